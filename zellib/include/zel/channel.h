// One image plane: width x height samples, row-major.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <zel/errors.h>
#include <zel/task_controller.h>
#include <zel/utils/autobuf.h>
#include <zel/utils/zero_fill.h>

namespace zel {

// A column of a plane: the sample (col, row) is data[row * stride].
template <typename T>
struct _channel_column {
    T* data;
    std::int64_t stride;

    T& operator[](int row) const noexcept { return data[row * stride]; }
};

// A width x height plane of samples (float as a rule; unsigned short for the
// 16-bit bitmaps of the file drivers; 32-bit and 16-bit integers for the
// legacy decoder), held row-major in a zel::utils::_autobuf: the sample
// (col, row) is at index row * width + col. Sizes are 64-bit, so any
// non-negative width and height give a buffer of exactly width x height
// samples (or std::bad_alloc). A plane of width or height 0 is valid; its
// buffer holds one sample that is never read.
//
// Float planes can be copied; all planes can be moved (the source is left
// 0 x 0). No locking: row-parallel loops may touch disjoint rows of one plane
// from several threads.
// Asks a plane's constructor to leave its samples uninitialised, for a plane
// that is written whole before it is read: zeroing it first would cost a
// pass over memory (and the kernel's page faults) for nothing.
struct _uninitialised_t {
    explicit _uninitialised_t() = default;
};
inline constexpr _uninitialised_t uninitialised{};

template <typename T>
class _channel {
    static_assert(std::is_arithmetic_v<T>, "a plane holds arithmetic samples");

public:
    using value_type = T;

    // A zero-filled plane.
    _channel(int width, int height)
        : width_(check_size(width, height)), height_(height),
          size_(static_cast<std::int64_t>(width) * height), buffer_(size_) {
        // All-zero bytes are the value 0 of every arithmetic type.
        utils::zero_fill(buffer_.data(), static_cast<std::size_t>(size_) * sizeof(T));
    }

    // A plane whose samples are left uninitialised (to be written whole).
    _channel(int width, int height, _uninitialised_t)
        : width_(check_size(width, height)), height_(height),
          size_(static_cast<std::int64_t>(width) * height), buffer_(size_) {}

    _channel(const _channel&)
        requires std::is_same_v<T, float>
    = default;

    _channel(_channel&& other) noexcept
        : width_(std::exchange(other.width_, 0)),
          height_(std::exchange(other.height_, 0)),
          size_(std::exchange(other.size_, 0)),
          buffer_(std::move(other.buffer_)) {}

    _channel& operator=(_channel&& other) noexcept {
        if (this != &other) {
            width_ = std::exchange(other.width_, 0);
            height_ = std::exchange(other.height_, 0);
            size_ = std::exchange(other.size_, 0);
            buffer_ = std::move(other.buffer_);
        }
        return *this;
    }

    _channel& operator=(const _channel&) = delete;
    ~_channel() = default;

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    // width x height.
    std::int64_t size() const noexcept { return size_; }

    // Gives the plane a new size. The new samples are NOT initialised. On
    // failure (std::bad_alloc) the plane keeps its old size and samples.
    void resize(int width, int height) {
        check_size(width, height);
        const std::int64_t size = static_cast<std::int64_t>(width) * height;
        buffer_.reallocate(size);
        width_ = width;
        height_ = height;
        size_ = size;
    }

    // The first sample of a row (checked).
    T* operator[](int row) {
        ZEL_ASSERT(( row >= 0 ) && ( row < height() ));
        return buffer_.data() + static_cast<std::int64_t>(row) * width_;
    }
    const T* operator[](int row) const {
        ZEL_ASSERT(( row >= 0 ) && ( row < height() ));
        return buffer_.data() + static_cast<std::int64_t>(row) * width_;
    }

    // A column as a strided view starting at the sample (col, 0) (checked).
    _channel_column<T> col(int col) {
        ZEL_ASSERT(( col >= 0 ) && ( col < width() ));
        return {buffer_.data() + col, width_};
    }
    _channel_column<const T> col(int col) const {
        ZEL_ASSERT(( col >= 0 ) && ( col < width() ));
        return {buffer_.data() + col, width_};
    }

    // All samples, row after row (null while the buffer is parked).
    T* data() noexcept { return buffer_.data(); }
    const T* data() const noexcept { return buffer_.data(); }

    // The buffer under the plane, e.g. to park it with unload() / load().
    utils::_autobuf<T>& buffer() noexcept { return buffer_; }
    const utils::_autobuf<T>& buffer() const noexcept { return buffer_; }

    // -- averaging filters --
    // Low-pass versions of a float plane (zellib/src/core/averaging/).
    // Each gives this plane the source's size and fills it, rows in parallel;
    // progress goes to the controller, which may cancel by raising (the plane
    // then holds a partial result). Radii and thresholds are in samples and
    // in the units of the samples. A mask (null for none) is a plane of the
    // source's size: m <= 0 keeps the source sample, otherwise the result is
    // m * average + (1 - m) * source (m above 1 is not clamped). The source
    // or the mask may be this plane itself.

    // Separable Gaussian (scale radius + 0.5). Radii above 5 run on a copy
    // box-downsampled by floor(radius / 5), interpolated back to full size.
    void gauss_average(const _channel& source, _task_controller& controller, float radius)
        requires std::is_same_v<T, float>;
    void gauss_average(const _channel& source, _task_controller& controller, float radius,
                       const _channel* mask)
        requires std::is_same_v<T, float>;

    // Edge-preserving (bilateral) average at full resolution: a 2-D Gaussian
    // of the radius times about exp(-((neighbour - centre) / threshold)^2).
    void advanced_average(const _channel& source, _task_controller& controller, float radius,
                          float threshold)
        requires std::is_same_v<T, float>;
    void advanced_average(const _channel& source, _task_controller& controller, float radius,
                          float threshold, const _channel* mask)
        requires std::is_same_v<T, float>;

    // The edge-preserving average computed on a copy box-downsampled by
    // floor(radius / downsampling) (when radius > downsampling) and
    // interpolated back; where a sample differs from the downsampled image by
    // the tolerance or more it is averaged directly against the small image.
    void fast_advanced_average(const _channel& source, _task_controller& controller,
                               float radius, float threshold, float tolerance,
                               float downsampling)
        requires std::is_same_v<T, float>;
    void fast_advanced_average(const _channel& source, _task_controller& controller,
                               float radius, float threshold, float tolerance,
                               float downsampling, const _channel* mask)
        requires std::is_same_v<T, float>;

private:
    static int check_size(int width, int height) {
        ZEL_ASSERT(( width >= 0 ) && ( height >= 0 ));
        return width;
    }

    int width_;
    int height_;
    std::int64_t size_;
    utils::_autobuf<T> buffer_;
};

// A plane of bytes (blend weights, masks): the same layout, zero fill,
// checks and parking as every other plane.
using _byte_channel = _channel<unsigned char>;

}  // namespace zel
