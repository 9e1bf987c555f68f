/*
 * Turns a small TOML file into the login and TLS settings of an MQTT connection. Each key is
 * matched to a field, then the combinations are checked, and last the relative file paths are
 * resolved against the credentials file's own folder. Errors in the content carry file and line
 * and name the key at most, not its value. An empty file is accepted and means neither login nor
 * TLS.
 */
#include "service/mqtt/mqtt_credentials.h"

#include "service/service_options.h"

#include <toml++/toml.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qxhost {

namespace {

[[noreturn]] void fail(const std::string &file, const toml::source_region &at,
                       const std::string &reason)
{
    throw service_error(file + ":" + std::to_string(at.begin.line) + ": " +
                        reason);
}

// Points into the given credentials. Null marks an unknown key, which the parser refuses, so a
// misspelt key cannot pass unnoticed.
std::string *field(mqtt_credentials *credentials, std::string_view key)
{
    if (key == "username")
        return &credentials->username;
    if (key == "password")
        return &credentials->password;
    if (key == "ca_file")
        return &credentials->ca_file;
    if (key == "cert_file")
        return &credentials->cert_file;
    if (key == "key_file")
        return &credentials->key_file;
    return nullptr;
}

// An unset path must stay empty: joined with the folder it would look set, and tls() would turn
// true. With folder /etc/plant, "../ca.crt" becomes /etc/ca.crt.
void resolve(const std::filesystem::path &folder, std::string *path)
{
    if (!path->empty() && std::filesystem::path(*path).is_relative())
        *path = (folder / *path).lexically_normal().string();
}

void check_pairs(const std::string &file, const toml::table &root,
                 const mqtt_credentials &c)
{
    // The two differ only when exactly one is given; an empty string counts as not given. The
    // check needs the whole table read, since keys may come in any order.
    if (c.username.empty() != c.password.empty())
        fail(file, root.source(), "username and password come together");
    if (c.cert_file.empty() != c.key_file.empty())
        fail(file, root.source(), "cert_file and key_file come together");
    if (!c.cert_file.empty() && c.ca_file.empty())
        fail(file, root.source(), "a client certificate needs ca_file");
}

} // namespace

mqtt_credentials parse_mqtt_credentials(std::string_view text,
                                        const std::string &file)
{
    toml::table root;
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error &e) {
        // The parser's description may quote the text: keep to the place.
        fail(file, e.source(), "not a TOML file");
    }
    mqtt_credentials credentials;
    for (const auto &[key, node] : root) {
        std::string *value = field(&credentials, key.str());
        if (!value)
            fail(file, key.source(), "unknown key " + std::string(key.str()));
        // Must come before as_string(), which gives null for a node of another type.
        if (!node.is_string())
            fail(file, node.source(),
                 std::string(key.str()) + " must be a string");
        *value = node.as_string()->get();
    }
    check_pairs(file, root, credentials);
    // Made absolute first, because a bare file name has an empty parent path.
    const std::filesystem::path folder =
        std::filesystem::absolute(file).parent_path();
    resolve(folder, &credentials.ca_file);
    resolve(folder, &credentials.cert_file);
    resolve(folder, &credentials.key_file);
    return credentials;
}

mqtt_credentials read_mqtt_credentials(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw service_error("cannot read credentials file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return parse_mqtt_credentials(text.str(), path);
}

} // namespace qxhost
