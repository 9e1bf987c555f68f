// The retain writer: a thread of the runtime that puts the saves the cycle
// prepares on the disk, so that the PLC thread never waits for it. The
// cycle fills a file image in memory and hands it over by swapping it with
// the one waiting slot (three images: the cycle's, the waiting one, the
// writer's); a newer image replaces one the writer has not taken yet, so
// nothing queues up. Without the thread (calls outside a run) the cycle
// writes the image itself.
#include "retain_writer.h"

#include "runtime.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kSlotMask = 3;
constexpr uint32_t kFresh = 4;

uint8_t *images = nullptr;
size_t image_capacity = 0;
// The images' lengths, set by the side that owns the image.
size_t image_length[3] = {};
uint32_t cycle_slot = 0;
uint32_t writer_slot = 2;
// The waiting slot's index, with kFresh while it holds an image the writer
// has not taken.
uint32_t waiting = 1;

plat_semaphore wake_object;
plat_thread writer_object;
bool writer_running = false;
bool stopping = false;
// Images handed to the writer, and those of them written or replaced by a
// newer one before the writer took them.
uint32_t handed = 0;
uint32_t retired = 0;

void retire()
{
    std::atomic_ref{retired}.fetch_add(1, std::memory_order_release);
}

uint8_t *image(uint32_t slot) { return images + slot * image_capacity; }

void remove_quietly(const char *path) { std::remove(path); }

void report_failure()
{
    std::fprintf(stderr, "Failed to create retain file : %s\n", rb_file);
}

// The new file under a temporary name, whole and flushed, before anything
// else changes: until the rename, the names hold what they held.
bool write_temporary(const uint8_t *bytes, size_t length)
{
    const plat_file file = plat_file_create(retain_temporary_path());
    if (file == kPlatNoFile)
        return false;
    const bool written =
        plat_file_write(file, bytes, length) && plat_file_sync(file);
    plat_file_close(file);
    if (!written)
        remove_quietly(retain_temporary_path());
    return written;
}

// The old file becomes the backup only when it is known complete; the
// renames replace their targets in one step, so every name holds a whole
// file at every moment, and the folder flush puts both on the disk.
void write_image(const uint8_t *bytes, size_t length)
{
    if (!write_temporary(bytes, length)) {
        report_failure();
        return;
    }
    if (retain_file_complete)
        plat_replace_file(retain_file_path(), retain_backup_path());
    retain_file_complete =
        plat_replace_file(retain_temporary_path(), retain_file_path());
    if (!retain_file_complete) {
        remove_quietly(retain_temporary_path());
        report_failure();
        return;
    }
    plat_folder_sync(retain_folder_path());
}

bool take_waiting()
{
    std::atomic_ref shared{waiting};
    if (!(shared.load(std::memory_order_acquire) & kFresh))
        return false;
    writer_slot =
        shared.exchange(writer_slot, std::memory_order_acq_rel) & kSlotMask;
    return true;
}

int writer_loop()
{
    for (;;) {
        const bool closed = !plat_sem_wait(&wake_object);
        const bool last =
            closed || std::atomic_ref{stopping}.load(std::memory_order_acquire);
        while (take_waiting()) {
            write_image(image(writer_slot), image_length[writer_slot]);
            retire();
        }
        if (last)
            return 0;
    }
}

} // namespace

bool retain_images_allocate(size_t capacity)
{
    images = static_cast<uint8_t *>(std::calloc(3, capacity));
    image_capacity = images ? capacity : 0;
    cycle_slot = 0;
    waiting = 1;
    writer_slot = 2;
    return images != nullptr;
}

void retain_images_free()
{
    std::free(images);
    images = nullptr;
    image_capacity = 0;
}

uint8_t *retain_cycle_image() { return images ? image(cycle_slot) : nullptr; }

size_t retain_image_capacity() { return image_capacity; }

void retain_hand_over(size_t length)
{
    if (!writer_running) {
        write_image(image(cycle_slot), length);
        return;
    }
    image_length[cycle_slot] = length;
    std::atomic_ref{handed}.fetch_add(1, std::memory_order_relaxed);
    const uint32_t replaced = std::atomic_ref{waiting}.exchange(
        cycle_slot | kFresh, std::memory_order_acq_rel);
    cycle_slot = replaced & kSlotMask;
    if (replaced & kFresh)
        retire();
    plat_sem_release(&wake_object);
}

void retain_writer_start()
{
    if (writer_running || !images)
        return;
    std::atomic_ref{stopping}.store(false, std::memory_order_relaxed);
    if (!plat_sem_create(&wake_object, 0))
        return;
    writer_running =
        plat_thread_start(&writer_object, writer_loop, plat_priority::normal);
    if (!writer_running)
        plat_sem_close(&wake_object);
}

// Returns once the last image handed over is on the disk.
void retain_writer_stop()
{
    if (!writer_running)
        return;
    std::atomic_ref{stopping}.store(true, std::memory_order_release);
    plat_sem_release(&wake_object);
    plat_thread_join(&writer_object);
    plat_thread_close(&writer_object);
    plat_sem_close(&wake_object);
    writer_running = false;
}

bool retain_writer_settled()
{
    return std::atomic_ref{retired}.load(std::memory_order_acquire) ==
           std::atomic_ref{handed}.load(std::memory_order_relaxed);
}

// The system ended the writer thread, perhaps in the middle of a save: the
// newest image handed over is whole in memory (the one waiting, else the
// one the writer had taken), and writing it again is harmless if the
// writer had finished it. Nothing is waited for: no other thread is left.
void retain_write_abandoned_save()
{
    if (!writer_running || retain_writer_settled())
        return;
    const uint32_t seen =
        std::atomic_ref{waiting}.load(std::memory_order_acquire);
    const uint32_t slot = (seen & kFresh) ? (seen & kSlotMask) : writer_slot;
    write_image(image(slot), image_length[slot]);
    writer_running = false;
}
