/*
 * Turns a parsed web request into a response, without touching a socket. handle() sends GET to
 * get() and POST to post(); each runs its refusal checks first, then finds the deliverable by the
 * name in the path and passes the rest to plc_data() or change(). A refusal is an optional
 * response: empty means go on. Changes go through the deliverable's hub client, and errors are
 * JSON objects with an "error" text.
 */
#include "service/web/web_api.h"

#include "service/web/web_assets.h"
#include "service/web/web_frames.h"
#include "service/web/web_token.h"

#include "load/variable_lookup.h"

namespace qxhost {

namespace {

// The replace handler swaps invalid UTF-8 for the replacement character; the default handler would
// throw on it, and names or log texts may hold any bytes.
web_response json_response(int status, const nlohmann::json &body)
{
    return {
        status, "application/json",
        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

web_response error(int status, const std::string &reason)
{
    return json_response(status, {{"error", reason}});
}

web_response asset(std::string_view name)
{
    const web_asset *file = find_web_asset(name);
    if (!file)
        return error(404, "no such file");
    return {
        200, std::string(file->content_type),
        std::string(reinterpret_cast<const char *>(file->data), file->size)};
}

// Finds only lower-case names, as the map's keys are. A missing header and an empty one look the
// same to the callers.
std::string header(const web_request &request, const std::string &name)
{
    const auto found = request.headers.find(name);
    return found == request.headers.end() ? "" : found->second;
}

bool loopback(const std::string &address)
{
    return address.rfind("127.", 0) == 0;
}

// The exception carries the reply's text: change() catches it and answers 400.
std::string text_field(const nlohmann::json &body, const char *key)
{
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string())
        throw std::invalid_argument(std::string("the body needs \"") + key +
                                    "\" as a string");
    return found->get<std::string>();
}

// Accepts one name or a list; "name" wins when both are there. An empty list passes, so a watch of
// no names changes nothing and answers ok.
std::vector<std::string> names_field(const nlohmann::json &body)
{
    if (body.contains("name"))
        return {text_field(body, "name")};
    const auto found = body.find("names");
    if (found == body.end() || !found->is_array())
        throw std::invalid_argument(
            "the body needs \"name\" or \"names\" (a list)");
    std::vector<std::string> names;
    for (const nlohmann::json &name : *found) {
        if (!name.is_string())
            throw std::invalid_argument("\"names\" holds strings only");
        names.push_back(name.get<std::string>());
    }
    return names;
}

} // namespace

// For "/api/plc/dorvik1/force" the rest is "dorvik1/force", cut at its one slash. "dorvik1",
// "/force" and "dorvik1/a/b" are refused before the outputs are set; "dorvik1/" sets them and then
// gives false, so use them only after true.
bool split_plc_path(const std::string &path, const std::string &prefix,
                    std::string *name, std::string *what)
{
    if (path.rfind(prefix, 0) != 0)
        return false;
    const std::string rest = path.substr(prefix.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0 ||
        rest.find('/', slash + 1) != std::string::npos)
        return false;
    *name = rest.substr(0, slash);
    *what = rest.substr(slash + 1);
    return !what->empty();
}

// The pointers are borrowed: the web_plc objects must outlive this one.
web_api::web_api(std::vector<web_plc *> plcs, web_access access)
    : plcs_(std::move(plcs)), access_(std::move(access))
{
}

web_plc *web_api::plc_named(const std::string &name) const
{
    for (web_plc *plc : plcs_) {
        if (plc->name() == name)
            return plc;
    }
    return nullptr;
}

// A Bearer authorization decides alone: if its token is wrong, x-quabrix-token is not looked at.
// The other header counts when Authorization is absent or has another scheme.
bool web_api::has_token(const web_request &request) const
{
    const std::string bearer = "Bearer ";
    const std::string authorization = header(request, "authorization");
    if (authorization.rfind(bearer, 0) == 0)
        return same_token(authorization.substr(bearer.size()), access_.token);
    return same_token(header(request, "x-quabrix-token"), access_.token);
}

std::optional<web_response>
web_api::host_refusal(const web_request &request) const
{
    if (!loopback(access_.address))
        return std::nullopt;
    const std::string host = header(request, "host");
    // Appended, not ":" + ...: GCC 12 at -O3 warns falsely on that.
    std::string port = ":";
    port += std::to_string(access_.port);
    if (host == access_.address + port || host == "localhost" + port)
        return std::nullopt;
    return error(403, "this server answers only to " + access_.address + port);
}

std::optional<web_response>
web_api::view_refusal(const web_request &request) const
{
    if (auto refused = host_refusal(request))
        return refused;
    if (access_.require_token_to_view && !has_token(request))
        return error(401, "this server shows its data with the token only");
    return std::nullopt;
}

// Checks run from where the request comes from, through the token, to the body's form, and the
// first that fails gives the reply. The browser headers Origin and Sec-Fetch-Site count only when
// present, so a command-line client without them can still make changes with the token.
std::optional<web_response>
web_api::change_refusal(const web_request &request) const
{
    if (auto refused = host_refusal(request))
        return refused;
    const std::string origin = header(request, "origin");
    if (!origin.empty() && origin != "http://" + header(request, "host"))
        return error(403, "changes from another origin are refused");
    const std::string site = header(request, "sec-fetch-site");
    if (site == "cross-site" || site == "same-site")
        return error(403, "changes from another site are refused");
    if (!has_token(request))
        return error(401, "a change needs the token (Authorization: Bearer "
                          "TOKEN)");
    // Compared as a prefix, so "application/json; charset=utf-8" passes. A plain HTML form cannot
    // send this type, and a browser script from another origin must first ask by a preflight
    // request.
    if (header(request, "content-type").rfind("application/json", 0) != 0)
        return error(415, "a change needs a JSON body (Content-Type: "
                          "application/json)");
    // A body of exactly 16384 bytes still passes.
    if (request.body.size() > kWebMaxBody)
        return error(413, "the body is too large");
    return std::nullopt;
}

web_response web_api::handle(const web_request &request)
{
    if (request.method == "GET")
        return get(request);
    if (request.method == "POST")
        return post(request);
    return error(405, "only GET and POST");
}

// The pages and assets come before view_refusal(), so a browser can load the page without a token
// even when the data needs one. They still need the right Host.
web_response web_api::get(const web_request &request)
{
    if (auto refused = host_refusal(request))
        return *refused;
    const std::string &path = request.path;
    if (path == "/")
        return asset("index.html");
    // 8 is the length of "/assets/": "/assets/uPlot.min.css" looks up "uPlot.min.css".
    if (path.rfind("/assets/", 0) == 0)
        return asset(std::string_view(path).substr(8));
    // 5 is the length of "/plc/". The same page serves every deliverable; the name is checked here
    // so that an unknown one gives 404.
    if (path.rfind("/plc/", 0) == 0)
        return plc_named(path.substr(5)) ? asset("plc.html")
                                         : error(404, "no such deliverable");
    if (auto refused = view_refusal(request))
        return *refused;
    if (path == "/api/plcs") {
        nlohmann::json list = nlohmann::json::array();
        for (web_plc *plc : plcs_)
            list.push_back({{"name", plc->name()},
                            {"program", plc->description().program},
                            {"running", plc->running()},
                            {"tick_ns", plc->tick_ns()},
                            {"cycles", plc->cycles()}});
        return json_response(
            200, {{"deliverables", list},
                  {"token_to_view", access_.require_token_to_view}});
    }
    std::string name, what;
    if (!split_plc_path(path, "/api/plc/", &name, &what))
        return error(404, "no such page");
    web_plc *plc = plc_named(name);
    if (!plc)
        return error(404, "no deliverable " + name);
    return plc_data(*plc, what);
}

web_response web_api::plc_data(web_plc &plc, const std::string &what)
{
    if (what == "variables")
        return json_response(200, variables_json(plc.description()));
    if (what == "watches") {
        nlohmann::json list = nlohmann::json::array();
        for (const watch_entry &entry : plc.client().watch_list())
            list.push_back(
                {{"name", entry.name},
                 {"forced", entry.forced_value.empty()
                                ? nlohmann::json(nullptr)
                                : nlohmann::json(entry.forced_value)}});
        return json_response(200, list);
    }
    if (what == "log") {
        uint64_t newest = 0;
        nlohmann::json records = plc.log_since(0, &newest);
        return json_response(200, records);
    }
    return error(404, "no such data");
}

// Refusals come before the path is looked at: without the token, an unknown deliverable gives 401,
// not 404.
web_response web_api::post(const web_request &request)
{
    if (auto refused = change_refusal(request))
        return *refused;
    std::string name, what;
    if (!split_plc_path(request.path, "/api/plc/", &name, &what))
        return error(404, "no such page");
    web_plc *plc = plc_named(name);
    if (!plc)
        return error(404, "no deliverable " + name);
    return change(*plc, what, request.body);
}

web_response web_api::change(web_plc &plc, const std::string &what,
                             const std::string &text)
{
    // With exceptions turned off, parse() returns a discarded value for bad JSON, which is
    // answered with 400.
    const nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return error(400, "the body is not a JSON object");
    try {
        hub_client &client = plc.client();
        // Comes before names_field(), which would throw on a body such as {"all": true} that names
        // no variable.
        if (what == "release" && body.value("all", false) == true) {
            client.release_all();
            return json_response(200, {{"ok", true}});
        }
        const std::vector<std::string> names = names_field(body);
        // Looks up every name before the first change, so an unknown name in a list leaves the
        // names before it untouched. find_watchable() is called here for its reason text.
        for (const std::string &name : names) {
            if (!find_variable(plc.description(), name)) {
                std::string reason;
                find_watchable(plc.description(), name, &reason);
                return error(404, reason);
            }
        }
        if (what == "watch") {
            for (const std::string &name : names)
                client.watch(name);
        } else if (what == "unwatch") {
            for (const std::string &name : names)
                client.unwatch(name);
        } else if (what == "force" && names.size() == 1) {
            client.force(names[0], text_field(body, "value"));
        } else if (what == "write" && names.size() == 1) {
            client.write(names[0], text_field(body, "value"));
        } else if (what == "release" && names.size() == 1) {
            client.release(names[0]);
        } else {
            // force, write and release take exactly one name, so two names end here just as an
            // unknown change does.
            return error(404, "no such change");
        }
    } catch (const std::invalid_argument &e) {
        return error(400, e.what());
    } catch (const session_error &e) {
        return error(400, e.what());
    }
    return json_response(200, {{"ok", true}});
}

} // namespace qxhost
