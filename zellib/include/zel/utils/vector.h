// Small float vector for colour and lookup-table arithmetic.
#pragma once

namespace zel::utils {

class _vector {
public:
    _vector();
    // `count` zeros.
    explicit _vector(unsigned count);
    _vector(const _vector& other);
    _vector& operator=(const _vector& other);
    _vector(_vector&& other) noexcept;
    _vector& operator=(_vector&& other) noexcept;
    ~_vector();

    // Count 0 frees the storage. A count within the capacity only sets the size
    // (values kept). A larger count allocates new storage, keeps the first
    // values and fills the rest from `fill` taking every `stride`-th float when
    // `fill` is given, with zeros otherwise.
    void resize(unsigned count, const float* fill = nullptr, unsigned stride = 1);
    // Presets the capacity the next allocation takes at least; with storage
    // present, grows it keeping the values.
    void reserve(unsigned capacity);

    unsigned size() const { return size_; }
    unsigned capacity() const { return capacity_; }
    float* data() { return data_; }
    const float* data() const { return data_; }

    // Element access; an index out of range raises _nvserror_logic.
    float& operator[](unsigned i);
    const float& operator[](unsigned i) const;

    // Square root of the sum of squares, summed in single precision.
    float norm() const;

private:
    float* data_;
    unsigned size_;
    unsigned capacity_;
};

float norm(const _vector& v);

// a[i] - b[i] over a's size (b must be at least as long).
_vector operator-(const _vector& a, const _vector& b);
// v[i] * s.
_vector operator*(const _vector& v, float s);

}  // namespace zel::utils
