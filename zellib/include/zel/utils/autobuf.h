// An owning array of a fixed element count that can be parked in a
// temporary file and brought back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include <zel/errors.h>
#include <zel/utils/block_cache.h>
#include <zel/utils/swap.h>

namespace zel::utils {

// The buffer is either loaded (data() set) or parked (data() null, the
// contents in a temporary file). Counts are 64-bit; a count of 0 or less
// allocates one element but keeps the given count. Elements of arithmetic
// types are left uninitialised; class types are default-constructed.
// Only float buffers can be copied (and only while loaded).
template <typename T>
class _autobuf {
public:
    using value_type = T;

    explicit _autobuf(std::int64_t count) : count_(count), data_(allocate(count)) {}

    _autobuf(const _autobuf& cab)
        requires std::is_same_v<T, float>
        : count_(cab.count_), data_(nullptr) {
        ZEL_ASSERT(cab.is_loaded());
        data_ = allocate(count_);
        if (count_ > 0)
            std::memcpy(data_, cab.data_, static_cast<std::size_t>(count_) * sizeof(T));
    }

    _autobuf(_autobuf&& other) noexcept
        : count_(std::exchange(other.count_, 0)),
          data_(std::exchange(other.data_, nullptr)),
          swap_(std::move(other.swap_)) {}

    _autobuf& operator=(_autobuf&& other) noexcept {
        if (this != &other) {
            deallocate(data_, count_);
            count_ = std::exchange(other.count_, 0);
            data_ = std::exchange(other.data_, nullptr);
            swap_ = std::move(other.swap_);
        }
        return *this;
    }

    ~_autobuf() {
        deallocate(data_, count_);
        data_ = nullptr;
        count_ = 0;
        swap_.reset();
    }

    // A new array of max(count, 1) elements; std::bad_alloc on failure,
    // including a byte size that does not fit the address range. Arrays of
    // plain samples come from the block cache (zel/utils/block_cache.h),
    // which keeps large ones for the next array of their size.
    static T* allocate(std::int64_t count) {
        const std::int64_t n = count > 0 ? count : 1;
        if (static_cast<std::uint64_t>(n) > PTRDIFF_MAX / sizeof(T))
            throw std::bad_alloc();
        if constexpr (kPlain)
            return static_cast<T*>(block_cache::take(static_cast<std::size_t>(n) * sizeof(T)));
        else
            return new T[static_cast<std::size_t>(n)];
    }

    // Frees an array from allocate(count) (null does nothing).
    static void deallocate(T* data, std::int64_t count) noexcept {
        if constexpr (kPlain)
            block_cache::give(data, static_cast<std::size_t>(count > 0 ? count : 1) * sizeof(T));
        else
            delete[] data;
    }

    std::int64_t count() const noexcept { return count_; }
    bool is_loaded() const noexcept { return swap_ == nullptr; }

    // The elements; null while parked.
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T& operator[](std::int64_t i) noexcept { return data_[i]; }
    const T& operator[](std::int64_t i) const noexcept { return data_[i]; }

    // Parks the contents (count x sizeof(T) bytes) in a temporary file and
    // frees the array; does nothing when already parked. On failure the
    // buffer stays loaded and unchanged.
    void unload() {
        static_assert(std::is_trivially_copyable_v<T>, "only plain data can be parked");
        if (!is_loaded())
            return;
        swap_ = std::make_unique<_swap>(data_, byte_count());
        deallocate(data_, count_);
        data_ = nullptr;
    }

    // Brings parked contents back into a new array and removes the file; does
    // nothing when already loaded. On failure the buffer stays parked.
    void load() {
        static_assert(std::is_trivially_copyable_v<T>, "only plain data can be parked");
        if (is_loaded())
            return;
        T* fresh = allocate(count_);
        try {
            swap_->load(fresh, byte_count());
        } catch (...) {
            deallocate(fresh, count_);
            throw;
        }
        data_ = fresh;
        swap_.reset();
    }

    // Replaces the contents by a new, uninitialised array of `count` elements
    // (parked contents are dropped). On failure nothing changes.
    void reallocate(std::int64_t count) {
        T* fresh = allocate(count);
        deallocate(data_, count_);
        data_ = fresh;
        count_ = count;
        swap_.reset();
    }

private:
    // Samples that need no construction or destruction.
    static constexpr bool kPlain = std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>;

    // The byte size of the contents; 0 for a count of 0 or less.
    std::int64_t byte_count() const noexcept {
        return count_ > 0 ? count_ * static_cast<std::int64_t>(sizeof(T)) : 0;
    }

    std::int64_t count_;
    T* data_;
    std::unique_ptr<_swap> swap_;
};

}  // namespace zel::utils
