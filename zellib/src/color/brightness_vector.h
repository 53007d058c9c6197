// b -> B over many values at once on processors with AVX2 and FMA.
#pragma once

namespace zel::color::detail {

// True when this build and processor run b2B_vector.
bool b2B_vector_available() noexcept;

// Maps n values of `source` into `destination` (which may be the same
// array) exactly as _b2B_mapping(t).map does, eight at a time: the
// exponential is the C library's single-precision algorithm for processors
// with FMA, step for step, so every value is bit-identical to the library's
// expf. Groups with a value outside the exponential's ordinary range are
// handed to `scalar`, which maps one value.
void b2B_vector(const float* source, float* destination, int n, float t, float limit,
                float (*scalar)(const void* mapping, float b), const void* mapping) noexcept;

// Maps n values of `source` into `destination` (which may be the same
// array) exactly as _B2b_mapping(t).map does (`inverse` is its 1 / t), eight
// at a time: the logarithm is the C library's single-precision algorithm for
// processors with FMA, step for step. Groups holding a value the logarithm
// does not take on its ordinary path (a ratio B / t of exactly 1, an infinite
// ratio, NaN) are handed to `scalar`.
void B2b_vector(const float* source, float* destination, int n, float t, float inverse,
                float (*scalar)(const void* mapping, float B), const void* mapping) noexcept;

}  // namespace zel::color::detail
