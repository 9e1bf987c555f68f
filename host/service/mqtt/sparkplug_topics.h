// The topics of an edge node: spBv1.0/GROUP/KIND/NODE[/DEVICE], and which
// command an incoming topic is.
#pragma once

#include <string>

namespace qxhost::sparkplug {

struct node_name {
    std::string group;
    std::string node;
};

// KIND is NBIRTH, NDEATH, NDATA, NCMD, DBIRTH, DDEATH, DDATA or DCMD.
std::string topic(const node_name &name, const char *kind,
                  const std::string &device = {});

// The device a DCMD topic of this node names; empty when it is not one.
std::string dcmd_device(const node_name &name, const std::string &topic);

} // namespace qxhost::sparkplug
