// Frees large buffers on a background thread. Giving back a 24 Mpx state
// (three planes of 96 MB and a 96 MB display bitmap) unmaps hundreds of
// megabytes page by page, which takes the thread that drops the state tens
// of milliseconds; the editor drops states on its GUI thread and between the
// steps of a merge or a batch. Buffers handed over here are freed, in the
// order given, by one thread of their own.
//
// Small buffers, and every buffer while the background thread cannot run
// (before it could be started, in a child process made by fork, at process
// exit after the thread was stopped, or while more than kMaxPendingBytes are
// still waiting), are freed at once by the caller. Everything handed over is
// freed before the process ends normally; fork waits until the thread is
// idle, so a child never inherits buffers in flight.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace background_release {

// Buffers below this size are freed by the caller.
constexpr std::size_t kMinBytes = std::size_t(8) << 20;
// Beyond this many bytes waiting, the caller frees its buffer itself.
constexpr std::size_t kMaxPendingBytes = std::size_t(2) << 30;

// Something to free; its destructor does the freeing.
struct garbage {
    virtual ~garbage() = default;
};

// Takes the object over; `bytes` is the memory that deleting it returns.
// Frees it at once or on the background thread (see above). Never throws.
void hand_over(std::unique_ptr<garbage> object, std::size_t bytes) noexcept;

// Takes a unique_ptr's object (null: nothing) over and frees it as above.
template <typename T, typename D>
void release(std::unique_ptr<T, D> object, std::size_t bytes) noexcept {
    if (!object) return;
    struct holder final : garbage {
        explicit holder(std::unique_ptr<T, D>&& o) : owned(std::move(o)) {}
        std::unique_ptr<T, D> owned;
    };
    if (bytes < kMinBytes) return;  // freed here, by `object`'s destructor
    std::unique_ptr<garbage> item;
    try {
        item = std::make_unique<holder>(std::move(object));
    } catch (...) {
        return;  // no memory for the holder: `object` still owns it, freed here
    }
    hand_over(std::move(item), bytes);
}

// Returns when everything handed over before the call has been freed.
void wait_until_idle() noexcept;

}  // namespace background_release
