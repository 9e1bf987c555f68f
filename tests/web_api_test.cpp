// The web monitor's requests on a running dorvik1, without sockets: what
// needs the token, the origin and the JSON body, and what a refused request
// leaves (nothing changed); forces, writes and releases by name with the
// value parser's messages; pages and the chart library built in; data
// behind the token when asked.
#include "plc_test.h"
#include "service/web/web_api.h"
#include "service/web/web_assets.h"
#include "service/web/web_frames.h"
#include "service/web/web_token.h"

#include "clock/host_clock.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace {

using qxhost::web_request;
using qxhost::web_response;

// It has 64 characters, the length make_web_token gives, so a test can send a different token of
// equal length.
const std::string kToken(64, 'a');

// Sends requests built by post and get straight to web_api::handle, and checks their effect
// through web_'s client and stream. The library, hub, web_plc and web_api are each built on the
// one before, so they are set up in that order and taken down in reverse.
class web_api_test : public qxtest::plc_test {
protected:
    void SetUp() override
    {
        // The tick set right after loading, 2000000 ns or 2 ms, is what the /api/plcs case later
        // expects back as tick_ns.
        plc_ = load("dorvik1");
        *plc_->api().common_ticktime__ = 2000000;
        hub_ = std::make_unique<qxhost::plc_hub>(plc_->lib());
        web_ = std::make_unique<qxhost::web_plc>("dorvik1", *hub_);
        // A failure here returns before make_api, so api_ stays null. GoogleTest then skips the
        // test body but still runs TearDown, where resetting a null pointer does nothing.
        ASSERT_TRUE(hub_->start());
        make_api(false);
    }
    void TearDown() override
    {
        // Users go before what they use: api_ holds a plain pointer to web_, and web_ was built on
        // the hub. The hub is stopped while plc_ still holds the library.
        api_.reset();
        web_.reset();
        hub_->stop();
    }
    // Replaces only the api. The hub and web_ stay as they are, so a test can call this again
    // midway to change the viewing rule on the same running program.
    void make_api(bool token_to_view)
    {
        qxhost::web_access access;
        access.token = kToken;
        access.require_token_to_view = token_to_view;
        // The list takes a plain pointer; web_ keeps the ownership and must outlive api_.
        api_ = std::make_unique<qxhost::web_api>(
            std::vector<qxhost::web_plc *>{web_.get()}, access);
        // The host and origin headers in post and get, and the expected refusal text, carry this
        // same port. Changing it here alone would turn accepted requests into refused ones.
        api_->set_port(8080);
    }

    // A change as the page sends it, before the given edit.
    web_response post(const std::string &what, const std::string &body,
                      const std::function<void(web_request &)> &edit = {})
    {
        web_request request;
        request.method = "POST";
        request.path = "/api/plc/dorvik1/" + what;
        // The edits in the tests replace or erase headers by these same lower-case names, so the
        // spelling must agree.
        request.headers = {{"host", "127.0.0.1:8080"},
                           {"origin", "http://127.0.0.1:8080"},
                           {"content-type", "application/json"},
                           {"authorization", "Bearer " + kToken}};
        request.body = body;
        // The default edit is an empty std::function, and calling that would throw. The edit runs
        // last, so it can override anything set above, including the path and the body.
        if (edit)
            edit(request);
        return api_->handle(request);
    }
    // Sends neither token nor origin, which is enough for reading as long as the api was made with
    // make_api(false).
    web_response get(const std::string &path,
                     const std::function<void(web_request &)> &edit = {})
    {
        web_request request;
        request.method = "GET";
        request.path = path;
        request.headers = {{"host", "127.0.0.1:8080"}};
        if (edit)
            edit(request);
        return api_->handle(request);
    }
    static std::string reason(const web_response &response)
    {
        // With exceptions switched off, a body that is not JSON parses to a discarded value, which
        // is no object. The result is then an empty text, and the caller's search for a reason
        // fails as an ordinary expectation instead of throwing.
        const auto body = nlohmann::json::parse(response.body, nullptr, false);
        return body.is_object() ? body.value("error", "") : "";
    }

    // The text of name in a frame of the web's stream within a few seconds
    // that satisfies wanted.
    bool frame_shows(const std::string &name, const std::string &text)
    {
        // Kept across the loop, so that next carries on from the frames already taken.
        qxhost::stream_position position;
        // Five seconds in nanoseconds. A text that does not turn up costs this whole time before
        // the test fails.
        const int64_t deadline = qxhost::now_ns() + 5000000000;
        while (qxhost::now_ns() < deadline) {
            const qxhost::shared_sample sample =
                web_->stream().next(&position, 100);
            // No sample came in this round; the loop goes back to check the deadline.
            if (!sample)
                continue;
            const auto frame =
                nlohmann::json::parse(*web_->frame(sample, position.seen));
            // An entry is a list that starts with the name and the printed text, such as
            // ["B","TRUE",1.0,"TRUE"]. One match is enough, so frames still showing an earlier
            // text are passed over. The variable must be watched by the web's client, or it has no
            // entry here.
            for (const auto &value : frame["values"]) {
                if (value[0] == name && value[1] == text)
                    return true;
            }
        }
        return false;
    }

    // Members are destroyed in reverse order, so plc_, which owns the library, must stay first.
    std::unique_ptr<qxtest::plc> plc_;
    std::unique_ptr<qxhost::plc_hub> hub_;
    std::unique_ptr<qxhost::web_plc> web_;
    std::unique_ptr<qxhost::web_api> api_;
};

using edit_fn = std::function<void(web_request &)>;

// One way to spoil an otherwise valid force: the edit makes the change, and reason_part need only
// occur somewhere in the error text.
struct refusal {
    const char *what;
    edit_fn edit;
    int status;
    const char *reason_part;
};

// Each refused change leaves the web's client with no watch and no force.
TEST_F(web_api_test, a_refused_change_changes_nothing)
{
    // The last post of this test sends this same body unedited and gets 200, so the refusals are
    // due to the edits.
    const std::string force = R"({"name":"IN_A","value":"TRUE"})";
    const std::vector<refusal> refusals = {
        {"no token", [](web_request &r) { r.headers.erase("authorization"); },
         401, "needs the token"},
        {"a wrong token of the same length",
         [](web_request &r) {
             // As long as the real token, so a comparison of lengths alone would let it through.
             r.headers["authorization"] = "Bearer " + std::string(64, 'b');
         },
         401, "needs the token"},
        {"a prefix of the token",
         [](web_request &r) { r.headers["authorization"] = "Bearer aaaa"; },
         401, "needs the token"},
        {"the token without Bearer",
         [](web_request &r) { r.headers["authorization"] = kToken; }, 401,
         "needs the token"},
        {"another origin",
         [](web_request &r) { r.headers["origin"] = "http://evil.example"; },
         403, "another origin"},
        {"another port as origin",
         [](web_request &r) { r.headers["origin"] = "http://127.0.0.1:9999"; },
         403, "another origin"},
        {"a cross-site fetch",
         [](web_request &r) { r.headers["sec-fetch-site"] = "cross-site"; },
         403, "another site"},
        {"a name pointing here from elsewhere",
         [](web_request &r) {
             // Host and origin agree with each other here, so comparing the two would find nothing
             // wrong; the host itself has to be checked against the monitor's own address.
             r.headers["host"] = "evil.example:8080";
             r.headers["origin"] = "http://evil.example:8080";
         },
         403, "answers only to 127.0.0.1:8080"},
        {"a form's content type",
         [](web_request &r) {
             // Browsers let a plain HTML form send this type to another origin without a CORS
             // preflight, which application/json requires.
             r.headers["content-type"] = "application/x-www-form-urlencoded";
         },
         415, "JSON body"},
        {"no content type",
         [](web_request &r) { r.headers.erase("content-type"); }, 415,
         "JSON body"},
        {"bad JSON", [](web_request &r) { r.body = R"({"name":"IN_A",)"; }, 400,
         "not a JSON object"},
        {"a JSON list", [](web_request &r) { r.body = R"(["IN_A","TRUE"])"; },
         400, "not a JSON object"},
        {"an oversize body",
         [](web_request &r) {
             // Still valid JSON with a right name and value. The padding alone is kWebMaxBody
             // long, so the text around it takes the body over the limit and size is the only
             // thing wrong.
             r.body = R"({"name":"IN_A","value":"TRUE","pad":")" +
                      std::string(qxhost::kWebMaxBody, ' ') + "\"}";
         },
         413, "too large"},
        {"no value", [](web_request &r) { r.body = R"({"name":"IN_A"})"; }, 400,
         "\"value\""},
        {"a value that is not text",
         [](web_request &r) { r.body = R"({"name":"IN_A","value":true})"; },
         400, "\"value\""},
        {"an unknown variable",
         [](web_request &r) { r.body = R"({"name":"IN_Q","value":"TRUE"})"; },
         404, "no variable named IN_Q in dorvik1 (did you mean IN_A?)"},
        {"a literal that does not fit",
         [](web_request &r) { r.body = R"({"name":"IN_A","value":"7"})"; }, 400,
         "IN_A (BOOL): '7' is not a BOOL (TRUE, FALSE, 1 or 0)"},
        {"an unknown deliverable",
         [](web_request &r) { r.path = "/api/plc/dorvik9/force"; }, 404,
         "no deliverable dorvik9"},
        {"an unknown change",
         [](web_request &r) { r.path = "/api/plc/dorvik1/toggle"; }, 404,
         "no such change"},
    };
    for (const refusal &refused : refusals) {
        const web_response answer = post("force", force, refused.edit);
        EXPECT_EQ(answer.status, refused.status) << refused.what;
        EXPECT_NE(reason(answer).find(refused.reason_part), std::string::npos)
            << refused.what << ": " << answer.body;
        // An accepted force adds its variable to the watch list, as the size of 1 at the end
        // shows, so an empty list means that no force got through.
        EXPECT_TRUE(web_->client().watch_list().empty()) << refused.what;
    }
    // The same with nothing edited is accepted.
    EXPECT_EQ(post("force", force).status, 200);
    EXPECT_EQ(web_->client().watch_list().size(), 1u);
}

// The steps build on one another: the watches, forces and releases of one step are the starting
// state of the next.
TEST_F(web_api_test, forces_writes_and_releases_by_name)
{
    EXPECT_EQ(post("watch", R"({"names":["AND_OUT1","IN_B"]})").status, 200);
    EXPECT_TRUE(frame_shows("AND_OUT1", "FALSE"));
    EXPECT_EQ(post("force", R"({"name":"IN_A","value":"TRUE"})").status, 200);
    // The token may come in its own header too.
    EXPECT_EQ(post("force", R"({"name":"in_b","value":"1"})",
                   [](web_request &r) {
                       r.headers.erase("authorization");
                       r.headers["x-quabrix-token"] = kToken;
                   })
                  .status,
              200);
    EXPECT_TRUE(frame_shows("AND_OUT1", "TRUE"));
    // The answer lists IN_A, IN_B, AND_OUT1 although AND_OUT1 was watched first, so it does not
    // follow the order of the requests. The force sent as in_b with the value 1 comes back as IN_B
    // and TRUE, and null marks a variable that is watched but not forced.
    const auto watches =
        nlohmann::json::parse(get("/api/plc/dorvik1/watches").body);
    EXPECT_EQ(watches, nlohmann::json::parse(R"([
        {"name":"IN_A","forced":"TRUE"},{"name":"IN_B","forced":"TRUE"},
        {"name":"AND_OUT1","forced":null}])"));

    // A forced variable takes no write until released.
    const web_response refused =
        post("write", R"({"name":"IN_B","value":"FALSE"})");
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(reason(refused).find("IN_B"), std::string::npos);
    EXPECT_EQ(post("release", R"({"name":"IN_B"})").status, 200);
    EXPECT_EQ(post("write", R"({"name":"IN_B","value":"FALSE"})").status, 200);
    EXPECT_TRUE(frame_shows("AND_OUT1", "FALSE"));
    EXPECT_EQ(post("release", R"({"name":"IN_B"})").status, 400)
        << "not forced any more";
    // Only IN_A is still forced at this point.
    EXPECT_EQ(post("release", R"({"all":true})").status, 200);
    // IN_A was not in the watch request; it joined the list through its force and has to be named
    // here too.
    EXPECT_EQ(post("unwatch", R"({"names":["IN_A","IN_B","AND_OUT1"]})").status,
              200);
    EXPECT_TRUE(web_->client().watch_list().empty());
}

TEST_F(web_api_test, pages_and_the_chart_library_are_built_in)
{
    // type_part and body_part are searched for as substrings, so "[" accepts a log with or without
    // entries.
    struct page {
        const char *path;
        int status;
        const char *type_part;
        const char *body_part;
    };
    for (const page &wanted : std::vector<page>{
             {"/", 200, "text/html", "quabrix monitor"},
             {"/plc/dorvik1", 200, "text/html", "watch table"},
             {"/plc/dorvik9", 404, "json", "no such deliverable"},
             {"/assets/uPlot.iife.min.js", 200, "javascript", "uPlot"},
             {"/assets/uPlot.min.css", 200, "text/css", ".uplot"},
             {"/assets/plc.js", 200, "javascript", "openEventStream"},
             {"/assets/../plc.js", 404, "json", "no such file"},
             {"/api/plcs", 200, "json", "\"tick_ns\":2000000"},
             {"/api/plc/dorvik1/variables", 200, "json", "\"AND_OUT1\""},
             {"/api/plc/dorvik1/log", 200, "json", "["},
             {"/api/plc/dorvik1/nothing", 404, "json", "no such data"},
         }) {
        const web_response answer = get(wanted.path);
        EXPECT_EQ(answer.status, wanted.status) << wanted.path;
        EXPECT_NE(answer.content_type.find(wanted.type_part), std::string::npos)
            << wanted.path;
        EXPECT_NE(answer.body.find(wanted.body_part), std::string::npos)
            << wanted.path;
    }
    // Reading checks the host as well, even with no origin header; localhost is accepted beside
    // 127.0.0.1.
    EXPECT_EQ(
        get("/",
            [](web_request &r) { r.headers["host"] = "rebound.example:8080"; })
            .status,
        403);
    EXPECT_EQ(
        get("/", [](web_request &r) { r.headers["host"] = "localhost:8080"; })
            .status,
        200);
}

TEST_F(web_api_test, data_needs_the_token_when_asked)
{
    make_api(true);
    EXPECT_EQ(get("/").status, 200) << "the page itself holds no data";
    // Given straight to view_refusal, without method or path: the answer here depends on the
    // headers. The same request passes below once the token is added.
    web_request events;
    events.headers = {{"host", "127.0.0.1:8080"}};
    EXPECT_TRUE(api_->view_refusal(events));
    for (const char *path : {"/api/plcs", "/api/plc/dorvik1/variables",
                             "/api/plc/dorvik1/watches"}) {
        EXPECT_EQ(get(path).status, 401) << path;
        EXPECT_EQ(get(path,
                      [](web_request &r) {
                          r.headers["authorization"] = "Bearer " + kToken;
                      })
                      .status,
                  200)
            << path;
    }
    events.headers["authorization"] = "Bearer " + kToken;
    EXPECT_FALSE(api_->view_refusal(events));
}

TEST(web_token, is_random_hexadecimal_and_compared_whole)
{
    const std::string first = qxhost::make_web_token();
    const std::string second = qxhost::make_web_token();
    // 64 hexadecimal digits stand for 32 bytes.
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
    EXPECT_TRUE(qxhost::same_token(first, first));
    EXPECT_FALSE(qxhost::same_token(second, first));
    // The first 63 of 64 characters agree, so a comparison that stops at the shorter text would
    // wrongly accept it.
    EXPECT_FALSE(qxhost::same_token(first.substr(0, 63), first));
    EXPECT_FALSE(qxhost::same_token("", ""));
}

TEST(web_frames, plot_booleans_as_bits_and_times_in_milliseconds)
{
    qxhost::debug_sample sample;
    sample.tick = 7;
    sample.values = {
        {"B", "TRUE"}, {"T", "T#1s300ms"}, {"S", "'x'"}, {"N", "5"}};
    sample.raw = {{15, {1}, 0},
                  {10, {1, 0, 0, 0, 0x00, 0xa3, 0xe1, 0x11}, 1},
                  {16, std::vector<uint8_t>(127, 0), 2},
                  {3, {5, 0}, 3}};
    // The third argument lists the watched variables with their forced texts; N is missing from it
    // and so drops out of the frame. The third element of an entry is the number to plot: 1.0 for
    // TRUE, 1000 + 300 = 1300.0 for T#1s300ms, and null for a string.
    const auto frame = nlohmann::json::parse(
        qxhost::sample_json(sample, 3, {{"B", "TRUE"}, {"T", ""}, {"S", ""}}));
    EXPECT_EQ(frame, nlohmann::json::parse(R"({"number":3,"tick":7,"values":[
        ["B","TRUE",1.0,"TRUE"],["T","T#1s300ms",1300.0,null],
        ["S","'x'",null,null]]})"))
        << "N is not watched by this client";
}

} // namespace
