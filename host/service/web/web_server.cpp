/*
 * Answers the pages' requests over HTTP, with the listener on a thread of its own. GET and POST
 * share one handler, which turns the request into a web_request and passes it to the web_api. An
 * event stream goes to serve_events() instead, whose provider the library calls again and again on
 * a worker thread; each call waits for a sample, then writes the new log records and the sample as
 * one chunk. streams_ limits the open streams, and stopping_ tells their providers to finish when
 * the server is destroyed.
 */
#include "service/web/web_server.h"

#include "service/service_options.h"

#include "net.h"

#include <httplib.h>

#include <cctype>
#include <cstring>

namespace qxhost {

namespace {

// How long an idle stream waits before it sends a keep-alive comment,
// which also finds a page that has gone.
constexpr int kStreamIdleMs = 500;
// A page that reads nothing for this long is dropped.
constexpr int kWriteTimeoutS = 10;
// Streams, page loads and changes at once.
constexpr size_t kServerThreads = kWebMaxStreams + 8;

// HTTP header names ignore case, so they are stored in lower case and can be looked up by one
// spelling. The cast to unsigned char is needed because std::tolower is undefined for negative
// values.
web_request request_of(const httplib::Request &request)
{
    web_request out;
    out.method = request.method;
    out.path = request.path;
    out.body = request.body;
    for (const auto &[name, value] : request.headers) {
        std::string lower = name;
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.headers.emplace(lower, value);
    }
    return out;
}

void put(const web_response &from, httplib::Response &to)
{
    to.status = from.status;
    to.set_content(from.body, from.content_type.c_str());
    // HTTP requires a 401 to name the scheme the client should use.
    if (from.status == 401)
        to.set_header("WWW-Authenticate", "Bearer");
}

// One stream's state between the provider's calls.
struct event_stream {
    // Not owned: the web_plc must outlive the stream.
    web_plc *plc;
    stream_position position;
    // Number of the newest log record sent; 0 makes the first event carry all the records still
    // kept.
    uint64_t log_seen = 0;
    bool started = false;
};

std::string sample_event(event_stream &stream, const shared_sample &sample)
{
    const auto frame = stream.plc->frame(sample, stream.position.seen);
    // The frame is shared by all readers, so this stream's own fields are put in front of it:
    // substr(1) drops the frame's opening brace, and {"number":7} becomes
    // {"missed":2,"cycles":90,"number":7}. The frame must be a JSON object with at least one
    // member.
    return "event: sample\ndata: {\"missed\":" +
           std::to_string(stream.position.missed) +
           ",\"cycles\":" + std::to_string(stream.plc->cycles()) + "," +
           frame->substr(1) + "\n\n";
}

std::string log_event(event_stream &stream)
{
    uint64_t newest = 0;
    const nlohmann::json records =
        stream.plc->log_since(stream.log_seen, &newest);
    stream.log_seen = newest;
    if (records.empty())
        return "";
    // Log text may hold bytes that are not UTF-8; replace substitutes them where dump() would
    // otherwise throw. Without indentation the JSON stays on one line, as an event's data line
    // must.
    return "event: log\ndata: " +
           records.dump(-1, ' ', false,
                        nlohmann::json::error_handler_t::replace) +
           "\n\n";
}

} // namespace

web_server::web_server(web_api &api, const std::string &address, uint16_t port)
    : api_(api), server_(std::make_unique<httplib::Server>())
{
    // An open stream holds its worker thread until it ends, so the pool is larger than the stream
    // limit: with 16 streams open, 8 threads still answer other requests.
    server_->new_task_queue = [] {
        return new httplib::ThreadPool(kServerThreads);
    };
    server_->set_socket_options([](socket_t socket) {
        plat_net_exclusive_address(static_cast<int>(socket));
    });
    server_->set_payload_max_length(kWebMaxBody);
    server_->set_write_timeout(kWriteTimeoutS, 0);
    route();
    // Either way of binding ends in a positive port or a failure value, so one test covers both.
    // Binding here rather than on the thread lets the constructor throw.
    const int bound = port == 0 ? server_->bind_to_any_port(address)
                                : (server_->bind_to_port(address, port)
                                       ? static_cast<int>(port)
                                       : -1);
    if (bound <= 0)
        throw service_error("web: cannot listen on " + address + ":" +
                            std::to_string(port) +
                            " (in use, or not an address of this machine)");
    port_ = static_cast<uint16_t>(bound);
    // The api learns the real port, which matters when 0 was asked for, before the thread can pass
    // it a request.
    api_.set_port(port_);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

web_server::~web_server()
{
    // Set before stop() and the join: the listening thread returns only when its workers are done,
    // and a stream's worker is done only once its provider sees this flag or a closed stream.
    stopping_ = true;
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void web_server::route()
{
    const auto answer = [this](const httplib::Request &request,
                               httplib::Response &response) {
        const web_request asked = request_of(request);
        std::string name, what;
        if (asked.method == "GET" &&
            split_plc_path(asked.path, "/api/plc/", &name, &what) &&
            what == "events") {
            // The stream bypasses handle(), so the right to view is checked here. An unknown name
            // falls through to handle() for its answer.
            if (auto refused = api_.view_refusal(asked))
                return put(*refused, response);
            if (web_plc *plc = api_.plc_named(name))
                return serve_events(*plc, response);
        }
        put(api_.handle(asked), response);
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("X-Frame-Options", "DENY");
        response.set_header("Cache-Control", "no-store");
        response.set_header("Content-Security-Policy",
                            "default-src 'self'; style-src 'self' "
                            "'unsafe-inline'; frame-ancestors 'none'");
    };
    server_->Get(".*", answer);
    server_->Post(".*", answer);
}

void web_server::serve_events(web_plc &plc, httplib::Response &response)
{
    // Counting first and looking at the old value keeps two requests from both taking the last
    // place: with 16 open, fetch_add returns 16 and the place is given back.
    if (streams_.fetch_add(1) >= kWebMaxStreams) {
        streams_.fetch_sub(1);
        response.status = 503;
        response.set_content("{\"error\":\"too many open streams\"}",
                             "application/json");
        return;
    }
    // Shared because the provider runs after this method has returned, and std::function needs a
    // callable it can copy.
    auto stream = std::make_shared<event_stream>();
    stream->plc = &plc;
    response.set_header("Cache-Control", "no-store");
    // The last argument gives the stream's place back when the response ends, whether it succeeded
    // or not.
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](size_t, httplib::DataSink &sink) {
            std::string out;
            if (!stream->started) {
                out = "retry: 1000\n\n";
                stream->started = true;
            }
            const shared_sample sample =
                stopping_ ? nullptr
                          : stream->plc->stream().next(&stream->position,
                                                       kStreamIdleMs);
            // Read after the wait, so records that arrived meanwhile go out in this chunk, ahead
            // of the sample.
            out += log_event(*stream);
            if (sample) {
                out += sample_event(*stream, sample);
            } else if (stopping_ || stream->plc->stream().closed()) {
                // No sample and nothing more to come: the page is told, and done() ends the
                // chunked body properly.
                out += "event: state\ndata: \"stopped\"\n\n";
                sink.write(out.data(), out.size());
                sink.done();
                return true;
            } else {
                out += ": idle\n\n";
            }
            // A failed write returns false, which makes the library end the response and so frees
            // the place.
            return sink.write(out.data(), out.size());
        },
        [this](bool) { streams_.fetch_sub(1); });
}

} // namespace qxhost
