// The web monitor's server over loopback on orvanta2 with every variable
// watched at a 1 ms tick: a page that stops reading its event stream
// blocks neither the hub nor another page, which goes on receiving
// samples; when it reads again it is told how many it missed. Changes go
// through HTTP with their checks, and the server ends its streams when it
// stops.
#include "plc_test.h"
#include "service/web/web_server.h"

#include "clock/host_clock.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

namespace {

const std::string kToken(64, 'c');

class web_server_test : public qxtest::plc_test {
protected:
    void SetUp() override
    {
        plc_ = load("orvanta2");
        *plc_->api().common_ticktime__ = 1000000;
        hub_ = std::make_unique<qxhost::plc_hub>(plc_->lib());
        web_ = std::make_unique<qxhost::web_plc>("orvanta2", *hub_);
        for (const qxhost::variable_info &variable :
             plc_->lib().description().variables)
            web_->client().watch(variable.name);
        ASSERT_TRUE(hub_->start());
        qxhost::web_access access;
        access.token = kToken;
        api_ = std::make_unique<qxhost::web_api>(
            std::vector<qxhost::web_plc *>{web_.get()}, access);
        server_ = std::make_unique<qxhost::web_server>(*api_, "127.0.0.1", 0);
    }
    void TearDown() override
    {
        server_.reset();
        api_.reset();
        web_.reset();
        hub_->stop();
    }
    httplib::Client client() const
    {
        httplib::Client made("127.0.0.1", server_->port());
        made.set_read_timeout(30, 0);
        return made;
    }

    std::unique_ptr<qxtest::plc> plc_;
    std::unique_ptr<qxhost::plc_hub> hub_;
    std::unique_ptr<qxhost::web_plc> web_;
    std::unique_ptr<qxhost::web_api> api_;
    std::unique_ptr<qxhost::web_server> server_;
};

// Takes the sample events out of a stream as it comes: the "missed" of
// each whole one.
class sample_events {
public:
    void add(const char *data, size_t size)
    {
        pending_.append(data, size);
        size_t end;
        while ((end = pending_.find("\n\n")) != std::string::npos) {
            const std::string key = "data: {\"missed\":";
            const size_t at = pending_.find(key);
            if (pending_.rfind("event: sample", 0) == 0 && at < end)
                missed_.push_back(
                    std::stoull(pending_.substr(at + key.size(), 20)));
            pending_.erase(0, end + 2);
        }
    }
    size_t count() const { return missed_.size(); }
    uint64_t last_missed() const
    {
        return missed_.empty() ? 0 : missed_.back();
    }

private:
    std::string pending_;
    std::vector<uint64_t> missed_;
};

TEST_F(web_server_test, a_page_that_stops_reading_blocks_no_one)
{
    std::atomic<bool> slow_reads{false};
    std::atomic<bool> slow_done{false};
    uint64_t slow_missed = 0;
    std::thread slow([&] {
        httplib::Client made = client();
        sample_events events;
        made.Get("/api/plc/orvanta2/events",
                 [&](const char *data, size_t size) {
                     // Reads nothing until told, while the server goes on.
                     while (!slow_reads)
                         qxhost::sleep_ms(10);
                     events.add(data, size);
                     slow_missed = events.last_missed();
                     return slow_missed == 0 && events.count() < 100000;
                 });
        slow_done = true;
    });
    // The stalled page's socket buffers fill; another page still gets
    // sample after sample, and the hub publishes on.
    qxhost::sleep_ms(1500);
    const uint64_t published_before = hub_->samples_published();
    sample_events fast_events;
    httplib::Client fast = client();
    fast.Get("/api/plc/orvanta2/events", [&](const char *data, size_t size) {
        fast_events.add(data, size);
        return fast_events.count() < 200;
    });
    EXPECT_GE(fast_events.count(), 200u);
    EXPECT_GT(hub_->samples_published(), published_before + 200);
    EXPECT_FALSE(slow_done) << "the stalled page's stream is still open";
    slow_reads = true;
    slow.join();
    EXPECT_GT(slow_missed, 0u)
        << "the stalled page was not told what it missed";
}

TEST_F(web_server_test, changes_over_http_keep_their_checks)
{
    httplib::Client made = client();
    const std::string body = R"({"name":"BUTTON","value":"TRUE"})";
    const httplib::Headers with_token = {{"Authorization", "Bearer " + kToken}};
    auto refused =
        made.Post("/api/plc/orvanta2/force", body, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(refused->get_header_value("WWW-Authenticate"), "Bearer");
    httplib::Headers cross = with_token;
    cross.emplace("Origin", "http://evil.example");
    refused =
        made.Post("/api/plc/orvanta2/force", cross, body, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    refused = made.Post("/api/plc/orvanta2/force", with_token,
                        std::string(qxhost::kWebMaxBody + 1, ' '),
                        "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    for (const qxhost::watch_entry &entry : web_->client().watch_list())
        EXPECT_EQ(entry.forced_value, "") << entry.name;
}

TEST_F(web_server_test, stopping_ends_the_open_streams)
{
    std::atomic<int> events{0};
    std::thread reader([&] {
        httplib::Client made = client();
        made.Get("/api/plc/orvanta2/events", [&](const char *, size_t) {
            ++events;
            return true;
        });
    });
    while (events < 10)
        qxhost::sleep_ms(5);
    server_.reset();
    reader.join();
    SUCCEED();
}

} // namespace
