/*
 * A resizable float array owned through new[] and delete[], tracking size_ and capacity_. Capacity
 * can be recorded while no storage exists, and the first allocation in resize then honours it.
 * Copying goes through operator=, which reuses storage of equal size; moves take the pointer and
 * leave the source empty.
 */
#include <zel/errors.h>
#include <zel/utils/vector.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace zel::utils {

_vector::_vector() : data_(nullptr), size_(0), capacity_(0) {}

_vector::_vector(unsigned count) : _vector() { resize(count); }

_vector::_vector(const _vector& other) : _vector() { *this = other; }

_vector& _vector::operator=(const _vector& other) {
    if (this == &other) return *this;
    // Differing sizes reallocate: resize(0) frees first, so the next resize copies no old elements
    // and always reaches the path that reads fill, here other's data with stride 1.
    if (size_ != other.size_ || (size_ != 0 && data_ == nullptr)) {
        resize(0);
        resize(other.size_, other.data_, 1);
    } else if (size_ != 0) {
        std::copy(other.data_, other.data_ + size_, data_);
    }
    return *this;
}

_vector::_vector(_vector&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0u)),
      capacity_(std::exchange(other.capacity_, 0u)) {}

_vector& _vector::operator=(_vector&& other) noexcept {
    if (this != &other) {
        delete[] data_;
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0u);
        capacity_ = std::exchange(other.capacity_, 0u);
    }
    return *this;
}

_vector::~_vector() { delete[] data_; }

void _vector::resize(unsigned count, const float* fill, unsigned stride) {
    if (count == 0) {
        delete[] data_;
        data_ = nullptr;
        size_ = 0;
        capacity_ = 0;
        return;
    }
    // Fitting within capacity just changes size_ and ignores fill; grown elements keep what the
    // buffer already held.
    if (data_ != nullptr && count <= capacity_) {
        size_ = count;
        return;
    }
    // A capacity preset without storage is honoured by the first allocation.
    const unsigned new_capacity = data_ == nullptr ? std::max(count, capacity_) : count;
    float* storage = nullptr;
    try {
        // The () zero-initializes, so new elements are 0 unless fill covers them.
        storage = new float[new_capacity]();
    } catch (const std::bad_alloc&) {
        // On allocation failure the vector is emptied before rethrowing, losing its old contents.
        resize(0);
        throw;
    }
    const unsigned kept = std::min(size_, count);
    std::copy(data_, data_ + kept, storage);
    if (fill != nullptr)
        for (unsigned i = kept; i < count; ++i)
            storage[i] = fill[static_cast<std::size_t>(i - kept) * stride];
    delete[] data_;
    data_ = storage;
    size_ = count;
    capacity_ = new_capacity;
}

void _vector::reserve(unsigned capacity) {
    if (capacity <= capacity_) return;
    if (data_ == nullptr) {
        // With no storage, only the capacity is recorded; resize allocates it later.
        capacity_ = capacity;
        return;
    }
    float* storage = new float[capacity]();
    std::copy(data_, data_ + size_, storage);
    delete[] data_;
    data_ = storage;
    capacity_ = capacity;
}

float& _vector::operator[](unsigned i) {
    ZEL_ASSERT(i < size_);
    return data_[i];
}

const float& _vector::operator[](unsigned i) const {
    ZEL_ASSERT(i < size_);
    return data_[i];
}

float _vector::norm() const {
    float sum = 0.0f;
    for (unsigned i = 0; i < size_; ++i) sum += data_[i] * data_[i];
    return std::sqrt(sum);
}

float norm(const _vector& v) { return v.norm(); }

_vector operator-(const _vector& a, const _vector& b) {
    ZEL_ASSERT(b.size() >= a.size());
    _vector result(a.size());
    for (unsigned i = 0; i < a.size(); ++i) result[i] = a[i] - b[i];
    return result;
}

_vector operator*(const _vector& v, float s) {
    _vector result(v.size());
    for (unsigned i = 0; i < v.size(); ++i) result[i] = v[i] * s;
    return result;
}

}  // namespace zel::utils
