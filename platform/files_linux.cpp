// Linux backend of the file calls a save survives a power cut with: plain
// descriptors, fsync of the file and of its folder, rename over the old
// name. Each call reports itself to the test seam after it returned.
#include "platform.h"
#include "test_seams.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void report(plat_file_call call, plat_file file, const char *path,
            const char *to, const void *data, size_t size, bool succeeded)
{
    plat_detail::report_file_call(
        {call, file, path, to, data, size, succeeded});
}

int descriptor(plat_file file) { return static_cast<int>(file); }

} // namespace

// rename(2) replaces the old name in one step; ext4 also writes out the
// data of a file renamed over another, a second line of defence behind
// the fsync a save does first.
bool plat_replace_file(const char *from, const char *to)
{
    const bool moved = std::rename(from, to) == 0;
    report(plat_file_call::replace, kPlatNoFile, from, to, nullptr, 0, moved);
    return moved;
}

plat_file plat_file_create(const char *path)
{
    const int fd =
        open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    const plat_file file = fd < 0 ? kPlatNoFile : fd;
    report(plat_file_call::create, file, path, nullptr, nullptr, 0, fd >= 0);
    return file;
}

bool plat_file_write(plat_file file, const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(descriptor(file), bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    report(plat_file_call::write, file, nullptr, nullptr, data, size,
           done == size);
    return done == size;
}

bool plat_file_sync(plat_file file)
{
    const bool synced = fsync(descriptor(file)) == 0;
    report(plat_file_call::sync, file, nullptr, nullptr, nullptr, 0, synced);
    return synced;
}

void plat_file_close(plat_file file)
{
    if (file == kPlatNoFile)
        return;
    close(descriptor(file));
    report(plat_file_call::close, file, nullptr, nullptr, nullptr, 0, true);
}

// A new name or a rename is on the disk only once its folder is.
bool plat_folder_sync(const char *folder)
{
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    report(plat_file_call::folder_sync, kPlatNoFile, folder, nullptr, nullptr,
           0, synced);
    return synced;
}

// O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
// The type is checked on the open descriptor, so a name swapped after the
// check cannot slip anything else in.
std::FILE *plat_open_regular_file(const char *path)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return nullptr;
    }
    std::FILE *stream = fdopen(fd, "rb");
    if (!stream)
        close(fd);
    return stream;
}
