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

// A TCP socket listening on an IPv4 address ("127.0.0.1") and port (0
// picks a free one). No other program may bind the same address and port
// while it is open (Windows: exclusive address use; Linux: no SO_REUSEPORT,
// only SO_REUSEADDR so that a restart need not wait for closed connections
// to time out). -1 on failure, with the error in *error (an errno value).
int plat_net_listen(const char *address, uint16_t port, int backlog,
                    int *error);
// Gives a socket about to be bound for listening the same exclusive use
// plat_net_listen gives its own (for servers whose library binds).
void plat_net_exclusive_address(int socket);
// The local port a bound socket listens on (port 0 picks one); -1 on
// failure.
int plat_net_local_port(int socket);
// Waits until the socket has something to read (or the peer left):
// 1 readable, 0 timed out, -1 error.
int plat_net_wait_readable(int socket, int timeout_ms);
// "address:port" of the peer into text (NUL-terminated); false on failure.
bool plat_net_peer_text(int socket, char *text, size_t size);
// The machine's host name into text (NUL-terminated); false when it has
// none or it does not fit.
bool plat_net_host_name(char *text, size_t size);
// Closes a socket the caller owns.
void plat_net_close(int socket);
