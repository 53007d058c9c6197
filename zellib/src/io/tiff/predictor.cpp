/*
 * Reverses horizontal differencing in place, so each sample becomes the running sum of its own
 * channel along the row, with the sample type's wraparound arithmetic. The 8- and 16-bit entry
 * points skip rows with fewer than two pixels or zero samples, then pass the row to a dispatcher
 * that picks a fixed-stride loop for one to four samples and a generic loop otherwise. The
 * floating-point path first undoes byte-wise differencing over the whole row, then rebuilds each
 * float from four byte planes, most significant plane first.
 */
#include <zel/io/tiff32_input/predictor.h>

#include <bit>
#include <cstring>

namespace zel::io::tiff32_input {

namespace {

// The common pixel sizes get loops with a constant stride, which the
// compiler keeps in registers.
template <typename T, std::uint32_t S>
void accumulate_fixed(T* row, std::size_t pixels) {
    // Running sum per channel, seeded from the first pixel, which is stored undifferenced.
    T previous[S];
    for (std::uint32_t c = 0; c < S; ++c) previous[c] = row[c];
    for (std::size_t x = 1; x < pixels; ++x) {
        T* p = row + x * S;
        for (std::uint32_t c = 0; c < S; ++c) {
            // The cast cuts the promoted sum back to T, so for uint8 the sum 200 + 100 becomes 44.
            previous[c] = static_cast<T>(previous[c] + p[c]);
            p[c] = previous[c];
        }
    }
}

template <typename T>
void accumulate(T* row, std::size_t pixels, std::uint32_t samples) {
    switch (samples) {
    case 1: accumulate_fixed<T, 1>(row, pixels); return;
    case 2: accumulate_fixed<T, 2>(row, pixels); return;
    case 3: accumulate_fixed<T, 3>(row, pixels); return;
    case 4: accumulate_fixed<T, 4>(row, pixels); return;
    default: break;
    }
    // Each sample adds the one `samples` positions earlier, and starting at i = samples leaves the
    // first pixel as it is; with 5 samples, row[5] += row[0].
    const std::size_t count = pixels * samples;
    for (std::size_t i = samples; i < count; ++i) row[i] = static_cast<T>(row[i] + row[i - samples]);
}

}  // namespace

void undo_horizontal_differencing(std::uint8_t* row, std::size_t pixels, std::uint32_t samples) {
    if (pixels > 1 && samples > 0) accumulate(row, pixels, samples);
}

void undo_horizontal_differencing(std::uint16_t* row, std::size_t pixels, std::uint32_t samples) {
    if (pixels > 1 && samples > 0) accumulate(row, pixels, samples);
}

void undo_floating_point_prediction(std::uint8_t* bytes, std::size_t pixels, std::uint32_t samples, float* out) {
    const std::size_t count = pixels * samples;  // floats in the row
    if (count == 0) return;
    // The byte stream is differenced as one row of 4 x pixels "pixels" of
    // `samples` bytes each.
    if (samples > 0) accumulate(bytes, 4 * pixels, samples);
    // After accumulation the row is four planes of count bytes each, so float i takes its bytes
    // from i, count + i, 2 * count + i and 3 * count + i.
    const std::uint8_t* p0 = bytes;
    const std::uint8_t* p1 = bytes + count;
    const std::uint8_t* p2 = bytes + 2 * count;
    const std::uint8_t* p3 = bytes + 3 * count;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = std::uint32_t(p0[i]) << 24 | std::uint32_t(p1[i]) << 16 |
                                std::uint32_t(p2[i]) << 8 | std::uint32_t(p3[i]);
        // The first plane is placed in the top byte whatever the host byte order, and bit_cast
        // reinterprets those 32 bits as the float.
        out[i] = std::bit_cast<float>(v);
    }
}

}  // namespace zel::io::tiff32_input
