/*
 * Opens and queries IPv4 TCP sockets through POSIX calls, using plain descriptors as socket
 * numbers. With port 0 the kernel picks the port at bind, and plat_net_local_port reads it back.
 * No state is kept between calls; a listener stays the caller's until plat_net_close.
 */
#include "net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int plat_net_listen(const char *address, uint16_t port, int backlog, int *error)
{
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(port);
    if (inet_pton(AF_INET, address, &bound.sin_addr) != 1) {
        *error = EINVAL;
        return -1;
    }
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    // Stops at the first failing call, so errno is still that call's. SO_REUSEADDR has to be set
    // before bind to count.
    if (socket < 0 ||
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) ||
        bind(socket, reinterpret_cast<sockaddr *>(&bound), sizeof bound) ||
        listen(socket, backlog)) {
        *error = errno;
        // errno is saved by now, as close may overwrite it.
        if (socket >= 0)
            close(socket);
        return -1;
    }
    return socket;
}

void plat_net_exclusive_address(int socket)
{
    const int reuse = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
}

int plat_net_local_port(int socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) !=
        0)
        return -1;
    // Network order: port 502 read unconverted on a little-endian machine would be 62977.
    return ntohs(address.sin_port);
}

int plat_net_wait_readable(int socket, int timeout_ms)
{
    pollfd wanted{socket, POLLIN, 0};
    for (;;) {
        const int ready = poll(&wanted, 1, timeout_ms);
        // A hang-up or socket error also counts as ready, so the caller's next read reports it.
        if (ready >= 0)
            return ready > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
    }
}

bool plat_net_peer_text(int socket, char *text, size_t size)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getpeername(socket, reinterpret_cast<sockaddr *>(&address), &length) !=
        0)
        return false;
    char host[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address.sin_addr, host, sizeof host))
        return false;
    std::snprintf(text, size, "%s:%u", host, ntohs(address.sin_port));
    return true;
}

void plat_net_close(int socket) { close(socket); }

bool plat_net_host_name(char *text, size_t size)
{
    if (size == 0 || gethostname(text, size) != 0)
        return false;
    // gethostname may leave a cut name without its NUL.
    text[size - 1] = '\0';
    return text[0] != '\0';
}
