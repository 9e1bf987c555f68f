// The secrets of an MQTT connection, read from the file the settings name
// (credentials_file), never from the command line, and never logged:
//
//   username = "plant"           # with password, or neither
//   password = "..."
//   ca_file = "ca.crt"           # TLS: the broker's CA; paths relative
//   cert_file = "client.crt"     # to this file; a client certificate
//   key_file = "client.key"      # comes with its key
#pragma once

#include <string>
#include <string_view>

namespace qxhost {

struct mqtt_credentials {
    std::string username;
    std::string password;
    std::string ca_file;
    std::string cert_file;
    std::string key_file;
    bool tls() const { return !ca_file.empty(); }
};

// Throws service_error "FILE:LINE: reason" (never showing a value).
mqtt_credentials read_mqtt_credentials(const std::string &path);
mqtt_credentials parse_mqtt_credentials(std::string_view text,
                                        const std::string &file);

} // namespace qxhost
