/*
 * Makes the token as hexadecimal text, writes it to its file and compares it with what a request
 * gives. Failures of the random source or the file are thrown as service_error, so a caller that
 * goes on has a usable token.
 */
#include "service/web/web_token.h"

#include "service/service_options.h"

#include "secret.h"

#include <array>
#include <cstring>

namespace qxhost {

std::string make_web_token()
{
    std::array<unsigned char, 32> bytes{};
    if (!plat_random_bytes(bytes.data(), bytes.size()))
        throw service_error("web: the system's random source failed");
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        // High half first: the byte 0x3f becomes "3f".
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

void write_web_token(const std::string &path, const std::string &token)
{
    const std::string line = token + "\n";
    int error = 0;
    if (!plat_write_private_file(path.c_str(), line.data(), line.size(),
                                 &error))
        throw service_error("web: cannot write the token file " + path + ": " +
                            std::strerror(error));
}

bool same_token(std::string_view given, std::string_view token)
{
    // An empty token matches nothing, not even an empty one given.
    if (given.size() != token.size() || token.empty())
        return false;
    // Differing bits are gathered over the whole length, with no early exit at the first wrong
    // character.
    unsigned char difference = 0;
    for (size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

} // namespace qxhost
