/*
 * Draws random bytes from the kernel and writes a file for its owner alone. Both functions loop,
 * because one system call may handle only part of the buffer, and both repeat a call that a signal
 * interrupted. A write that fails can leave an empty or partial file behind.
 */
#include "secret.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

bool plat_random_bytes(void *buffer, size_t size)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool plat_write_private_file(const char *path, const void *data, size_t size,
                             int *error)
{
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) {
        *error = errno;
        return false;
    }
    // An older file keeps its mode through O_CREAT: narrow it as well.
    bool ok = fchmod(file, 0600) == 0;
    const auto *bytes = static_cast<const unsigned char *>(data);
    // Skipped when the mode could not be narrowed, so no data enters a file others might read.
    while (ok && size > 0) {
        const ssize_t put = write(file, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        ok = put > 0;
        if (ok) {
            bytes += put;
            size -= static_cast<size_t>(put);
        }
    }
    if (!ok)
        *error = errno;
    // The file is closed after a failure too, but the first error stored is the one reported.
    if (close(file) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    return ok;
}
