/*
 * Gives the same socket API on Winsock, whose calls fail until WSAStartup has run in the process.
 * plat_net_listen starts it on first use; the other socket functions do not, so they need an
 * earlier listen or a library that has started Winsock. Socket numbers are cast between int and
 * SOCKET at the calls. Failures to listen reach the caller as errno values, as on Linux.
 */
#include "net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cerrno>
#include <cstdio>

namespace {

bool winsock_started()
{
    // Initialised once, even when threads race here; a failed start is remembered and not retried.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

int errno_of(int winsock_error)
{
    switch (winsock_error) {
    case WSAEADDRINUSE:
        return EADDRINUSE;
    case WSAEADDRNOTAVAIL:
        return EADDRNOTAVAIL;
    case WSAEACCES:
        return EACCES;
    // Other errors, such as running out of sockets, all arrive as EINVAL.
    default:
        return EINVAL;
    }
}

} // namespace

int plat_net_listen(const char *address, uint16_t port, int backlog, int *error)
{
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(port);
    if (!winsock_started() ||
        inet_pton(AF_INET, address, &bound.sin_addr) != 1) {
        *error = EINVAL;
        return -1;
    }
    // Exclusive use: SO_REUSEADDR would let another program bind the same
    // port and take the connections meant for this one.
    const SOCKET listening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const BOOL exclusive = TRUE;
    if (listening == INVALID_SOCKET ||
        setsockopt(listening, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char *>(&exclusive),
                   sizeof exclusive) ||
        bind(listening, reinterpret_cast<sockaddr *>(&bound), sizeof bound) ||
        listen(listening, backlog)) {
        *error = errno_of(WSAGetLastError());
        // The error is already read, since closesocket may replace it.
        if (listening != INVALID_SOCKET)
            closesocket(listening);
        return -1;
    }
    return static_cast<int>(listening);
}

void plat_net_exclusive_address(int socket)
{
    // Has to be set before bind, which is when the option takes effect.
    const BOOL exclusive = TRUE;
    setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char *>(&exclusive), sizeof exclusive);
}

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
    // 1500 ms becomes 1 s and 500000 microseconds.
    timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    // Winsock ignores the first argument of select, hence 0.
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

bool plat_net_host_name(char *text, size_t size)
{
    // Passes the buffer size in. The call fails rather than cut a name that does not fit, so on
    // success the text ends in its NUL.
    DWORD length = static_cast<DWORD>(size);
    return size > 0 && GetComputerNameA(text, &length) && text[0] != '\0';
}
