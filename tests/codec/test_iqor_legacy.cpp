// The legacy ("0004") payload decompressor, through a test-only encoder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include <zel/errors.h>
#include <zel/iQor/iqor_decompressor.h>
#include <zel/image/internal_image.h>

#include "codec/iqor_test_encoder.h"

using namespace zel::iQor;

namespace {

// B is a smooth pattern around 2000 with noise, plus one sample at (3, 2) pulled 5000 lower. e and
// f stay small enough for int16, and the seed fixes every value.
_llb_image random_ints(int w, int h, unsigned seed) {
    _llb_image img(w, h);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            img.B[y][x] = static_cast<std::int32_t>(2000 + 1500 * std::sin(x * 0.05) * std::cos(y * 0.03) +
                                                    40 * noise(rng)) - (x == 3 && y == 2 ? 5000 : 0);
            img.e[y][x] = static_cast<std::int16_t>(60 * std::sin(y * 0.1) + noise(rng));
            img.f[y][x] = static_cast<std::int16_t>(-30 + 20 * std::cos(x * 0.07) + noise(rng));
        }
    return img;
}

_llb_image copy_of(const _llb_image& a) {
    // encode receives a non-const image, so a separate deep copy of all three planes is passed and
    // the original is kept for the comparison.
    _llb_image b(a.width, a.height);
    std::copy(a.B.data(), a.B.data() + a.B.size(), b.B.data());
    std::copy(a.e.data(), a.e.data() + a.e.size(), b.e.data());
    std::copy(a.f.data(), a.f.data() + a.f.size(), b.f.data());
    return b;
}

_iqor_decompressor decompressor_of(const _compressed_data& rec) {
    _iqor_decompressor d;
    // Assigns the record into the decompressor's _compressed_data base part, leaving the rest of
    // the decompressor default-constructed.
    static_cast<_compressed_data&>(d) = rec;
    return d;
}

template <typename E, typename F>
void expect_legacy_error(F&& f, const std::string& what) {
    try {
        f();
        ADD_FAILURE() << "no error, expected " << what;
    } catch (const E& e) {
        EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
    }
}

}  // namespace

TEST(LegacyScheme, Layouts) {
    // Below 20 in both dimensions there is no split, so 19 x 19 is a single tile.
    const auto small = legacy_tile_scheme(19, 19);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].width, 19);
    const auto s = legacy_tile_scheme(40, 25);
    ASSERT_EQ(s.size(), 4u);
    // Expected 40 x 25 layout: the right half, 20 x 25 at x = 20, comes first. Next is the left
    // half's bottom, 20 x 12 at y = 13. Last, the top-left 20 x 13 splits into 10 x 13 at x = 10
    // and 10 x 13 at the origin.
    const int expect[4][4] = {{20, 0, 20, 25}, {0, 13, 20, 12}, {10, 0, 10, 13}, {0, 0, 10, 13}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s[i].left, expect[i][0]);
        EXPECT_EQ(s[i].top, expect[i][1]);
        EXPECT_EQ(s[i].width, expect[i][2]);
        EXPECT_EQ(s[i].height, expect[i][3]);
    }
}

TEST(LegacyLifting, TwoSampleLine) {
    std::int32_t line[2] = {10, 4};
    // The outputs differ by the second input (12 - 8 = 4), and the first output is 10 - 4/2. Both
    // sample types give the same result.
    inverse_lifting(line, 2, 1);
    EXPECT_EQ(line[0], 8);
    EXPECT_EQ(line[1], 12);
    std::int16_t s[2] = {10, 4};
    inverse_lifting(s, 2, 1);
    EXPECT_EQ(s[0], 8);
    EXPECT_EQ(s[1], 12);
}

TEST(LegacyRoundTrip, ExactOnTheIntegers) {
    for (auto [w, h] : std::vector<std::pair<int, int>>{{19, 19}, {40, 25}, {641, 479}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const _llb_image original = random_ints(w, h, static_cast<unsigned>(w + h));
        _llb_image work = copy_of(original);
        // encode is given the brightness multiplier (the value brightness_multiplier(100)
        // returns), a chroma scale of 100 and B0 2.5.
        const auto rec = legacy_test::encode(work, 30.000002f, 100.f, 2.5f);
        // The 40 x 25 scheme's last element becomes the 10 x 13 miniature, and the other three are
        // stored as tiles in reverse scheme order. 19 x 19 leaves only the miniature.
        if (w == 40) {
            ASSERT_EQ(rec.tiles.size(), 3u);
            EXPECT_EQ(rec.background.i32MiniatureWidth, 10);
            EXPECT_EQ(rec.background.i32MiniatureHeight, 13);
            EXPECT_EQ(rec.tiles[0].width, 10);
            EXPECT_EQ(rec.tiles[0].height, 13);
            EXPECT_EQ(rec.tiles[1].width, 20);
            EXPECT_EQ(rec.tiles[1].height, 12);
            EXPECT_EQ(rec.tiles[2].width, 20);
            EXPECT_EQ(rec.tiles[2].height, 25);
        }
        if (w == 19) {
            EXPECT_TRUE(rec.tiles.empty());
        }
        const auto d = decompressor_of(rec);
        const _llb_image back = d.decode_integers();
        // memcmp makes the check exact to the byte: 4 bytes per B sample and 2 per e or f sample.
        ASSERT_EQ(0, std::memcmp(back.B.data(), original.B.data(), 4 * original.B.size()));
        ASSERT_EQ(0, std::memcmp(back.e.data(), original.e.data(), 2 * original.e.size()));
        ASSERT_EQ(0, std::memcmp(back.f.data(), original.f.data(), 2 * original.f.size()));
    }
}

TEST(LegacyAdapter, ScalesAndClamps) {
    _llb_image ints(20, 19);  // below 20 rows: one band split by width
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 20; ++x) {
            ints.B[y][x] = 300;
            ints.e[y][x] = 50;
            ints.f[y][x] = -20;
        }
    ints.B[0][0] = -7;
    ints.e[1][1] = 120;
    ints.f[2][2] = -97;
    _llb_image work = copy_of(ints);
    auto rec = legacy_test::encode(work, 30.000002f, 100.f, 4.5f);
    auto d = decompressor_of(rec);
    zel::image::_internal_image img(std::make_unique<zel::image::_internal_image_meta>(20, 19, 1.f));
    // Decompressing to floats divides B by the multiplier and clamps it at 0, so -7 gives 0. e and
    // f are divided by 100 and clamped to ±0.96: 50 gives 0.5, -20 gives -0.2, 120 gives 0.96 and
    // -97 gives -0.96. B0 passes through as 4.5.
    d.decompress(&img, nullptr);
    EXPECT_EQ(img.get_B0(), 4.5f);
    EXPECT_EQ(img.get_channel_B()[0][0], 0.f);
    EXPECT_FLOAT_EQ(img.get_channel_B()[0][1], 300.f * (1.f / 30.000002f));
    EXPECT_FLOAT_EQ(img.get_channel_e()[0][0], 0.5f);
    EXPECT_EQ(img.get_channel_e()[1][1], 0.96f);
    EXPECT_EQ(img.get_channel_f()[2][2], -0.96f);
    EXPECT_FLOAT_EQ(img.get_channel_f()[0][0], -0.2f);

    auto bad = rec;
    // A zero brightness scale, or a negative chroma scale below, is refused by an assertion during
    // decompression.
    bad.background.brightness_scale = 0.f;
    auto dk = decompressor_of(bad);
    expect_legacy_error<zel::_nvserror_logic>([&] { dk.decompress(&img, nullptr); }, "( m_K > 0.f ) && ( m_Blin > 0. )");
    bad = rec;
    bad.background.chroma_scale = -1.f;
    auto dc = decompressor_of(bad);
    expect_legacy_error<zel::_nvserror_logic>([&] { dc.decompress(&img, nullptr); }, "m_C > 0.f");
}

TEST(LegacyRefusal, EditedRecords) {
    _llb_image work = random_ints(40, 25, 3);
    const auto good = legacy_test::encode(work, 30.000002f, 100.f, 1.f);
    using edit = std::function<void(_compressed_data&)>;
    // Each case edits a copy of a good 40 x 25 record, and the flag chooses between a logic error
    // (a failed assertion) and a runtime error. A forged height is caught by the size check.
    // Overwriting the first byte of a table breaks its signature.
    const std::vector<std::tuple<const char*, edit, bool, const char*>> cases = {
        {"a tile too many", [](auto& r) { r.tiles.push_back(r.tiles.back()); }, true, "! _tiles_info.empty()"},
        {"a tile too few", [](auto& r) { r.tiles.pop_back(); }, true, "_tiles_info.empty()"},
        {"tile of the wrong width", [](auto& r) { r.tiles[1].width += 1; }, true,
         "_iter->i32TileWidth == _cur_tile.width"},
        {"miniature of the wrong size", [](auto& r) { r.background.i32MiniatureHeight -= 1; }, true,
         "m_background.i32MiniatureHeight == _cur_tile.height"},
        {"miniature one byte short", [](auto& r) { r.background.miniature.pop_back(); }, false,
         "File read error"},
        {"forged size", [](auto& r) { r.header.height = 2000000; }, false, "Image is too large"},
        {"damaged table", [](auto& r) { r.background.codelen_C[0] = 'X'; }, true, "signature_correct == signature"},
    };
    for (const auto& [name, change, logic, message] : cases) {
        SCOPED_TRACE(name);
        auto rec = good;
        change(rec);
        const auto d = decompressor_of(rec);
        if (logic)
            expect_legacy_error<zel::_nvserror_logic>([&] { d.decode_integers(); }, message);
        else
            expect_legacy_error<zel::_nvserror_runtime>([&] { d.decode_integers(); }, message);
    }
}
