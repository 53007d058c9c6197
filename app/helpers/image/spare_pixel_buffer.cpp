#include "helpers/image/spare_pixel_buffer.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>

#include "helpers/image/background_release.h"

namespace spare_pixel_buffer {
namespace {

// Set once the slot has been destroyed at exit: buffers are then freed at
// once.
std::atomic<bool> g_closed{false};

// The new-handler that was installed before ours.
std::new_handler g_previous_handler = nullptr;

void on_out_of_memory();

struct slot {
    std::mutex mutex;
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t bytes = 0;

    // The mutex is free in a child made by fork (held across the fork).
    slot() {
        pthread_atfork([] { instance().mutex.lock(); }, [] { instance().mutex.unlock(); },
                       [] { instance().mutex.unlock(); });
        g_previous_handler = std::set_new_handler(&on_out_of_memory);
    }

    ~slot() {
        std::lock_guard<std::mutex> lock(mutex);
        g_closed = true;
        buffer.reset();
        bytes = 0;
    }

    static slot& instance() {
        static slot the_slot;
        return the_slot;
    }
};

// An allocation that fails frees the spare and is tried again; without a
// spare, the handler installed before this one has its turn.
void on_out_of_memory() {
    if (!g_closed) {
        std::unique_ptr<unsigned char[]> spare;
        {
            slot& s = slot::instance();
            std::lock_guard<std::mutex> lock(s.mutex);
            spare = std::move(s.buffer);
            s.bytes = 0;
        }
        if (spare) return;  // freed here
    }
    if (g_previous_handler) {
        g_previous_handler();
        return;
    }
    throw std::bad_alloc();
}

std::size_t allocation_size(std::size_t bytes) { return std::max<std::size_t>(bytes, 1); }

}  // namespace

std::unique_ptr<unsigned char[]> take(std::size_t bytes) {
    const std::size_t size = allocation_size(bytes);
    if (size >= background_release::kMinBytes && !g_closed) {
        std::unique_ptr<unsigned char[]> other;
        std::size_t other_bytes = 0;
        {
            slot& s = slot::instance();
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.buffer && s.bytes == size) {
                s.bytes = 0;
                return std::move(s.buffer);
            }
            other = std::move(s.buffer);
            other_bytes = std::exchange(s.bytes, 0);
        }
        // A spare of another size is of no use for a while: let it go
        // before the new buffer is allocated.
        background_release::release(std::move(other), other_bytes);
    }
    return std::unique_ptr<unsigned char[]>(new unsigned char[size]);
}

void give(std::unique_ptr<unsigned char[]> buffer, std::size_t bytes) noexcept {
    if (!buffer) return;
    const std::size_t size = allocation_size(bytes);
    if (size >= background_release::kMinBytes && !g_closed) {
        slot& s = slot::instance();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.buffer) {
            s.buffer = std::move(buffer);
            s.bytes = size;
            return;
        }
    }
    background_release::release(std::move(buffer), size);
}

std::size_t spare_bytes() noexcept {
    if (g_closed) return 0;
    slot& s = slot::instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.buffer ? s.bytes : 0;
}

void drop() noexcept {
    if (g_closed) return;
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t bytes = 0;
    {
        slot& s = slot::instance();
        std::lock_guard<std::mutex> lock(s.mutex);
        buffer = std::move(s.buffer);
        bytes = std::exchange(s.bytes, 0);
    }
    background_release::release(std::move(buffer), bytes);
}

}  // namespace spare_pixel_buffer
