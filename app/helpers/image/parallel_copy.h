// Copies of large pixel buffers on the library's worker threads. A fresh
// buffer of a 24 Mpx image is hundreds of megabytes: copying it on one thread
// leaves the others idle while that thread also takes every first-touch page
// fault of the new memory. These copies split the bytes into pieces that the
// workers copy (and touch) at once, into memory that was never zero-filled.
#pragma once

#include <zel/channel.h>

#include <cstddef>
#include <functional>

// Splits [0, bytes) into pieces of `piece` bytes (the last one shorter) and
// runs body(begin, end) for runs of whole pieces on the worker threads; an
// exception from the body stops the loop and reaches the caller unchanged.
// Keeps the thread library out of files that include Qt.
void for_each_piece(std::size_t bytes, std::size_t piece,
                    const std::function<void(std::size_t begin, std::size_t end)>& body);

// Copies `bytes` bytes from `from` to `to` (not overlapping), in pieces on
// the worker threads when the buffer is large.
void parallel_copy_bytes(void* to, const void* from, std::size_t bytes);

// A new plane of the source's size holding the same samples. The plane is
// allocated without being zero-filled; std::bad_alloc on failure.
zel::_channel<float> parallel_copy_plane(const zel::_channel<float>& source);
