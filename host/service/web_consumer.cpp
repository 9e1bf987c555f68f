#include "service/web_consumer.h"

#include "clock/host_clock.h"
#include "service/service_log.h"
#include "service/web/web_server.h"
#include "service/web/web_token.h"

#include "platform.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace qxhost {

namespace {

constexpr const char *kSource = "web";
// How often the message logs are read for the pages.
constexpr int kLogPollMs = 100;

bool loopback(const std::string &address)
{
    return address.rfind("127.", 0) == 0;
}

std::string token_path(const service_options &options)
{
    if (!options.web.token_file.empty())
        return options.web.token_file;
    return (std::filesystem::path(options.state_dir) / "web-token").string();
}

// The pages' view of every deliverable, the server, and the thread that
// reads the message logs. The server ends first, so no request reaches a
// client that is gone.
class web_service {
public:
    explicit web_service(service &running);
    ~web_service();
    web_service(const web_service &) = delete;
    web_service &operator=(const web_service &) = delete;

private:
    void read_logs();

    std::vector<std::unique_ptr<web_plc>> plcs_;
    std::unique_ptr<web_api> api_;
    std::unique_ptr<web_server> server_;
    std::atomic<bool> stopping_{false};
    std::thread log_thread_;
};

// The token is shown only to someone at a terminal: a log kept in a file
// or a journal names the file that holds it instead.
void announce_token(const std::string &token, const std::string &file,
                    const std::string &url)
{
    if (plat_is_terminal(stderr))
        service_log(kSource, "token %s (in %s); open %s#token=%s",
                    token.c_str(), file.c_str(), url.c_str(), token.c_str());
    else
        service_log(kSource, "token in %s; open %s#token=<the token>",
                    file.c_str(), url.c_str());
}

web_service::web_service(service &running)
{
    const web_options &options = running.options().web;
    web_access access;
    access.token = make_web_token();
    access.require_token_to_view = options.require_token_to_view;
    access.address = options.address;
    const std::string file = token_path(running.options());
    write_web_token(file, access.token);
    std::vector<web_plc *> plcs;
    for (served_plc &served : running.served()) {
        plcs_.push_back(
            std::make_unique<web_plc>(served.settings.name, *served.hub));
        plcs.push_back(plcs_.back().get());
    }
    api_ = std::make_unique<web_api>(plcs, access);
    server_ =
        std::make_unique<web_server>(*api_, options.address, options.port);
    log_thread_ = std::thread([this] { read_logs(); });
    const std::string url = "http://" + options.address + ":" +
                            std::to_string(server_->port()) + "/";
    service_log(kSource, "listening on %s%s", url.c_str(),
                loopback(options.address)
                    ? ""
                    : " (not loopback: reachable from other machines)");
    announce_token(access.token, file, url);
}

web_service::~web_service()
{
    server_.reset();
    stopping_ = true;
    log_thread_.join();
    plcs_.clear();
}

void web_service::read_logs()
{
    while (!stopping_) {
        for (const auto &plc : plcs_)
            plc->poll_log();
        sleep_ms(kLogPollMs);
    }
}

} // namespace

consumer_factory web_consumer()
{
    return [](service &running) -> service_consumer {
        if (!running.options().web.enabled)
            return nullptr;
        return std::make_shared<web_service>(running);
    };
}

} // namespace qxhost
