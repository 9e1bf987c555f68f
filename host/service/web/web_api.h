// The web monitor's requests, apart from HTTP itself so that every check
// can be tried without a socket: which page, asset or data a GET gives,
// and what a POST changes. A request that changes anything needs the
// token, a JSON body and no other origin; with require_token_to_view, data
// needs the token too. The event stream itself is the server's
// (web_server.h); it asks view_refusal() first.
#pragma once

#include "service/web/web_plc.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qxhost {

struct web_request {
    std::string method;
    std::string path;
    // Names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;
};

struct web_response {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
};

struct web_access {
    std::string token;
    bool require_token_to_view = false;
    // Where the server listens: a loopback server answers only requests
    // whose Host names it (no page of another site reaches it through a
    // name that points at this machine).
    std::string address = "127.0.0.1";
    uint16_t port = 0;
};

// Bodies above this size are refused with 413 before they are read.
constexpr size_t kWebMaxBody = 16 * 1024;

class web_api {
public:
    web_api(std::vector<web_plc *> plcs, web_access access);

    // The port once the server has bound it (port 0 picks one).
    void set_port(uint16_t port) { access_.port = port; }
    web_response handle(const web_request &request);

    // Null when a request may read data; else the refusal to send.
    std::optional<web_response> view_refusal(const web_request &request) const;
    // The deliverable a path such as /api/plc/NAME/events names; null when
    // none.
    web_plc *plc_named(const std::string &name) const;

private:
    std::optional<web_response> host_refusal(const web_request &request) const;
    std::optional<web_response>
    change_refusal(const web_request &request) const;
    bool has_token(const web_request &request) const;

    web_response get(const web_request &request);
    web_response post(const web_request &request);
    web_response plc_data(web_plc &plc, const std::string &what);
    web_response change(web_plc &plc, const std::string &what,
                        const std::string &body);

    std::vector<web_plc *> plcs_;
    web_access access_;
};

// "/api/plc/dorvik1/force" gives {"dorvik1", "force"}; false when path is
// not below prefix in two parts.
bool split_plc_path(const std::string &path, const std::string &prefix,
                    std::string *name, std::string *what);

} // namespace qxhost
