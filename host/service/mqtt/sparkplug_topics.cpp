/*
 * Builds topics and reads the device back out of a DCMD topic, both from the same prefix.
 */
#include "service/mqtt/sparkplug_topics.h"

namespace qxhost::sparkplug {

std::string topic(const node_name &name, const char *kind,
                  const std::string &device)
{
    std::string text = "spBv1.0/" + name.group + "/" + kind + "/" + name.node;
    if (!device.empty())
        text += "/" + device;
    return text;
}

std::string dcmd_device(const node_name &name, const std::string &text)
{
    // The closing slash keeps node "N1" from matching a topic of node "N10".
    const std::string prefix = topic(name, "DCMD") + "/";
    if (text.size() <= prefix.size() || text.rfind(prefix, 0) != 0)
        return {};
    const std::string device = text.substr(prefix.size());
    // A further level after the device makes it no device command.
    return device.find('/') == std::string::npos ? device : std::string();
}

} // namespace qxhost::sparkplug
