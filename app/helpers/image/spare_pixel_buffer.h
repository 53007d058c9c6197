// One spare display-bitmap pixel buffer. Every state the editor shows gets a
// display bitmap of the image's size, and the state before it usually gives
// its bitmap back at about the same time (a processed or merged state
// replaces its source; undo parks one state and restores another). A fresh
// 96 MB buffer costs the first touch of each of its pages while the colour
// conversion fills it; the buffer given back last is already mapped. At most
// one buffer is kept; it is freed at process exit.
#pragma once

#include <cstddef>
#include <memory>

namespace spare_pixel_buffer {

// A buffer of max(bytes, 1) bytes, uninitialised: the spare when it has
// exactly this size, else a new one (std::bad_alloc on failure; a spare of
// another size is then let go).
std::unique_ptr<unsigned char[]> take(std::size_t bytes);

// Keeps a large buffer of `bytes` bytes as the spare when there is none;
// otherwise frees it through the background releaser. Never throws.
void give(std::unique_ptr<unsigned char[]> buffer, std::size_t bytes) noexcept;

// The size of the spare (0 without one).
std::size_t spare_bytes() noexcept;

// Frees the spare (through the background releaser).
void drop() noexcept;

}  // namespace spare_pixel_buffer
