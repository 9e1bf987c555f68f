// Win32 backend of the file calls a save survives a power cut with:
// FlushFileBuffers for the data, MoveFileEx with write-through for the
// move into place (nothing of a folder to flush apart). Each call reports
// itself to the test seam after it returned.
#include "platform.h"
#include "test_seams.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

void report(plat_file_call call, plat_file file, const char *path,
            const char *to, const void *data, size_t size, bool succeeded)
{
    plat_detail::report_file_call(
        {call, file, path, to, data, size, succeeded});
}

HANDLE handle_of(plat_file file) { return reinterpret_cast<HANDLE>(file); }

} // namespace

// The C runtime's rename fails when the new name exists; MoveFileEx
// replaces it in one step and, written through, returns once the move is
// on the disk.
bool plat_replace_file(const char *from, const char *to)
{
    const bool moved =
        MoveFileExA(from, to,
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    report(plat_file_call::replace, kPlatNoFile, from, to, nullptr, 0, moved);
    return moved;
}

plat_file plat_file_create(const char *path)
{
    // Shared, so that a handle left open by a thread the system ended at
    // process exit keeps no later create or rename from the name.
    HANDLE handle =
        CreateFileA(path, GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const plat_file file = handle == INVALID_HANDLE_VALUE
                               ? kPlatNoFile
                               : reinterpret_cast<plat_file>(handle);
    report(plat_file_call::create, file, path, nullptr, nullptr, 0,
           file != kPlatNoFile);
    return file;
}

bool plat_file_write(plat_file file, const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    size_t done = 0;
    while (done < size) {
        const size_t left = size - done;
        const DWORD chunk =
            left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(handle_of(file), bytes + done, chunk, &written,
                       nullptr) ||
            written == 0)
            break;
        done += written;
    }
    report(plat_file_call::write, file, nullptr, nullptr, data, size,
           done == size);
    return done == size;
}

bool plat_file_sync(plat_file file)
{
    const bool synced = FlushFileBuffers(handle_of(file)) != 0;
    report(plat_file_call::sync, file, nullptr, nullptr, nullptr, 0, synced);
    return synced;
}

void plat_file_close(plat_file file)
{
    if (file == kPlatNoFile)
        return;
    CloseHandle(handle_of(file));
    report(plat_file_call::close, file, nullptr, nullptr, nullptr, 0, true);
}

bool plat_folder_sync(const char *folder)
{
    report(plat_file_call::folder_sync, kPlatNoFile, folder, nullptr, nullptr,
           0, true);
    return true;
}

// A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; whatever else
// opens, only a file on a disk is taken.
std::FILE *plat_open_regular_file(const char *path)
{
    HANDLE handle =
        CreateFileA(path, GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE *stream = _fdopen(fd, "rb");
    if (!stream)
        _close(fd);
    return stream;
}
