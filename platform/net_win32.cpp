#include "net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>

int plat_net_local_port(int socket)
{
    sockaddr_in address{};
    int length = sizeof address;
    if (getsockname(static_cast<SOCKET>(socket),
                    reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}

int plat_net_wait_readable(int socket, int timeout_ms)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<SOCKET>(socket), &readable);
    timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    const int ready = select(0, &readable, nullptr, nullptr, &timeout);
    if (ready == SOCKET_ERROR)
        return -1;
    return ready > 0 ? 1 : 0;
}

bool plat_net_peer_text(int socket, char *text, size_t size)
{
    sockaddr_in address{};
    int length = sizeof address;
    if (getpeername(static_cast<SOCKET>(socket),
                    reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    // inet_ntoa's buffer is per thread in Winsock.
    std::snprintf(text, size, "%s:%u", inet_ntoa(address.sin_addr),
                  ntohs(address.sin_port));
    return true;
}

void plat_net_close(int socket) { closesocket(static_cast<SOCKET>(socket)); }
