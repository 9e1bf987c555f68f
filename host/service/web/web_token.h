// The web monitor's token: what a request that changes anything (and, when
// asked, any request for data) must carry. Made fresh at each start from
// the system's cryptographic random source and written to a file only the
// user may read.
#pragma once

#include <string>
#include <string_view>

namespace qxhost {

// 64 hexadecimal digits (256 random bits); throws service_error when the
// random source fails.
std::string make_web_token();

// Writes the token and a newline to path, readable by the user alone;
// throws service_error naming the file.
void write_web_token(const std::string &path, const std::string &token);

// Compares in a time that depends on the lengths only, so that a wrong
// token tells nothing of the right one.
bool same_token(std::string_view given, std::string_view token);

} // namespace qxhost
