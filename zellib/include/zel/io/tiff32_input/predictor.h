// Undoing the TIFF predictors on one decoded row: horizontal differencing
// (Predictor 2) of 8- and 16-bit samples, and the floating-point predictor
// (Predictor 3) of 32-bit float samples. A row holds `pixels` pixels of
// `samples` interleaved samples; differencing runs per sample position, so
// sample c of pixel x was stored as its difference to sample c of pixel x - 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::io::tiff32_input {

inline constexpr std::uint32_t PREDICTOR_NONE = 1;
inline constexpr std::uint32_t PREDICTOR_HORIZONTAL = 2;
inline constexpr std::uint32_t PREDICTOR_FLOATING_POINT = 3;

// In place, modulo 2^8 or 2^16.
void undo_horizontal_differencing(std::uint8_t* row, std::size_t pixels, std::uint32_t samples);
void undo_horizontal_differencing(std::uint16_t* row, std::size_t pixels, std::uint32_t samples);

// `bytes` is the row as stored: pixels x samples x 4 bytes, laid out as four
// byte planes (most significant bytes of every sample first, whatever the
// file's byte order) and differenced byte by byte with a stride of `samples`.
// Undoes the differencing in place and writes the pixels x samples floats to
// `out` in machine order.
void undo_floating_point_prediction(std::uint8_t* bytes, std::size_t pixels, std::uint32_t samples, float* out);

}  // namespace zel::io::tiff32_input
