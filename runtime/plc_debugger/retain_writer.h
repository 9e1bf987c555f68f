// The retain writer's side of a save: the image the cycle fills, and the
// hand-over to the writer thread. Internal to the retain unit.
#pragma once

#include <cstddef>
#include <cstdint>

// Three images of capacity bytes each, allocated at start (InitRetain).
bool retain_images_allocate(size_t capacity);
void retain_images_free();
// The image the cycle writes into now; null when none was allocated.
uint8_t *retain_cycle_image();
size_t retain_image_capacity();
// Hands the cycle's image, its first length bytes a whole file, to the
// writer (or writes it at once when no writer runs) and gives the cycle
// another image. Never waits.
void retain_hand_over(size_t length);
// The thread lives from the start-up restore to CleanupRetain.
void retain_writer_start();
void retain_writer_stop();
