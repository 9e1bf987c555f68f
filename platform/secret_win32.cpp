/*
 * Fills buffers from the system's preferred generator and writes files through buffered stdio.
 * Opening discards the old content, so a later failure can leave a short file.
 */
#include "secret.h"

#include <windows.h>

#include <bcrypt.h>
#include <cerrno>
#include <cstdio>

bool plat_random_bytes(void *buffer, size_t size)
{
    return BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer),
                           static_cast<ULONG>(size),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

bool plat_write_private_file(const char *path, const void *data, size_t size,
                             int *error)
{
    FILE *file = std::fopen(path, "wb");
    if (!file) {
        *error = errno;
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, file) == size;
    if (!ok)
        *error = errno ? errno : EIO;
    // Buffered bytes may be written only here, so a failed close fails the call.
    if (std::fclose(file) != 0 && ok) {
        *error = errno ? errno : EIO;
        return false;
    }
    return ok;
}
