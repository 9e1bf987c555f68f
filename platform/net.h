// The few socket services the host's network servers need beside their
// protocol library, behind one API. Backends: net_linux.cpp (poll,
// getsockname) and net_win32.cpp (Winsock). Built as qx_platform_net, which
// only the host links: the PLC program libraries never import the
// socket library.
//
// Sockets are the library's own socket numbers (an int, as libmodbus hands
// them out).
#pragma once

#include <cstddef>
#include <cstdint>

// The local port a bound socket listens on (port 0 picks one); -1 on
// failure.
int plat_net_local_port(int socket);
// Waits until the socket has something to read (or the peer left):
// 1 readable, 0 timed out, -1 error.
int plat_net_wait_readable(int socket, int timeout_ms);
// "address:port" of the peer into text (NUL-terminated); false on failure.
bool plat_net_peer_text(int socket, char *text, size_t size);
// Closes a socket the caller owns.
void plat_net_close(int socket);
