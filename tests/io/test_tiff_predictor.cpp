#include <gtest/gtest.h>

// libtiff names two macros like the predictor constants of this header; where
// a source before this one in the same build unit included <tiffio.h>, they
// are set aside while the header is read.
#pragma push_macro("PREDICTOR_NONE")
#pragma push_macro("PREDICTOR_HORIZONTAL")
#undef PREDICTOR_NONE
#undef PREDICTOR_HORIZONTAL
#include <zel/io/tiff32_input/predictor.h>
#pragma pop_macro("PREDICTOR_HORIZONTAL")
#pragma pop_macro("PREDICTOR_NONE")

#include <cstdint>
#include <random>
#include <vector>

using namespace zel::io::tiff32_input;

// Horizontal differencing undone on bytes of every row length and pixel size
// against the plain running sum (the vector path works in blocks of 16).
TEST(TiffPredictor, ByteRowsEqualTheRunningSum) {
    std::mt19937 rng(5);
    for (std::uint32_t samples = 1; samples <= 5; ++samples)
        for (std::size_t pixels = 0; pixels <= 70; ++pixels) {
            std::vector<std::uint8_t> row(pixels * samples);
            for (auto& b : row) b = static_cast<std::uint8_t>(rng());
            std::vector<std::uint8_t> expect = row;
            for (std::size_t i = samples; i < expect.size(); ++i)
                expect[i] = static_cast<std::uint8_t>(expect[i] + expect[i - samples]);
            undo_horizontal_differencing(row.data(), pixels, samples);
            ASSERT_EQ(row, expect) << samples << " samples, " << pixels << " pixels";
        }
}

// 16-bit rows and the floating-point predictor's byte planes.
TEST(TiffPredictor, WordsAndFloats) {
    std::vector<std::uint16_t> words = {1, 2, 3, 65535, 1, 1, 10, 20, 30};
    undo_horizontal_differencing(words.data(), 3, 3);
    EXPECT_EQ(words, (std::vector<std::uint16_t>{1, 2, 3, 0, 3, 4, 10, 23, 34}));

    // Two floats of one sample: 1.0f (3F800000) and -2.5f (C0200000), planes
    // MSB first, differenced byte by byte.
    const std::uint8_t planes[] = {0x3F, 0xC0, 0x80, 0x20, 0x00, 0x00, 0x00, 0x00};
    std::vector<std::uint8_t> stored(8);
    stored[0] = planes[0];
    for (int i = 1; i < 8; ++i) stored[std::size_t(i)] = static_cast<std::uint8_t>(planes[i] - planes[i - 1]);
    float out[2];
    undo_floating_point_prediction(stored.data(), 2, 1, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -2.5f);
}
