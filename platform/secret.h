// Secrets for the host's servers: bytes from the system's cryptographic
// random source, and a file only the current user may read. Backends:
// secret_linux.cpp (getrandom, open with mode 0600) and secret_win32.cpp
// (BCryptGenRandom; a file in the user's own folder keeps the folder's
// access list). Part of qx_platform_net.
#pragma once

#include <cstddef>

// Fills buffer with size random bytes; false when the source fails.
bool plat_random_bytes(void *buffer, size_t size);
// Creates or replaces the file at path with size bytes of data, readable
// and writable by the owner alone where the system has such modes; false
// on failure, with the error in *error (an errno value).
bool plat_write_private_file(const char *path, const void *data, size_t size,
                             int *error);
