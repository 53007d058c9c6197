// The sQor compressor and decompressor: record layout, round trips, refusals
// of damaged records and golden records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include <oneapi/tbb/global_control.h>

#include <zel/errors.h>
#include <zel/iQor/sqor_compressor.h>
#include <zel/iQor/sqor_decompressor.h>
#include <zel/image/internal_image.h>
#include <zel/utils/cpu_features.h>

#include "codec/synthetic_scene.h"

using namespace zel::iQor;
using zel::image::_internal_image;
using zel::image::_internal_image_meta;

namespace {

// Builds an empty w×h image whose meta carries B0, the value that decompress later takes from the
// record's Blin.
std::unique_ptr<_internal_image> make_image(int w, int h, float B0 = 1.f) {
    return std::make_unique<_internal_image>(std::make_unique<_internal_image_meta>(w, h, B0));
}

// Copies the scene's three planes into a fresh image in B, e, f order; each plane must hold at
// least width·height samples.
std::unique_ptr<_internal_image> from_planes(const scene::planes& p, float B0 = 1.f) {
    auto img = make_image(p.width, p.height, B0);
    std::copy(p.B.begin(), p.B.end(), img->get_channel_B().data());
    std::copy(p.e.begin(), p.e.end(), img->get_channel_e().data());
    std::copy(p.f.begin(), p.f.end(), img->get_channel_f().data());
    return img;
}

// Runs the compressor once and returns its _compressed_data part by value, so callers hold only
// the record and not the coder state.
_compressed_data compress(_internal_image& img, float p) {
    _sqor_compressor c;
    c.compress(&img, p, nullptr);
    return c;
}

// Decodes into an image of the header's size (or of the given size, for
// records whose header is damaged).
std::unique_ptr<_internal_image> decompress(const _compressed_data& rec, int w = 0, int h = 0) {
    // The record is copied into the decompressor's _compressed_data base, which is the only input
    // decompress reads besides the target image.
    _sqor_decompressor d;
    static_cast<_compressed_data&>(d) = rec;
    // A zero w or h falls back to the header, so callers pass explicit sizes only when the header
    // itself is edited, such as a width of 0 or 1048577.
    auto img = make_image(w ? w : rec.header.width, h ? h : rec.header.height, rec.background.Blin);
    d.decompress(img.get(), nullptr);
    return img;
}

// Gap from |x| to the next larger float; for x = 1.0f this is 2^-23, about 1.19e-7, and for 0 it
// is the smallest denormal.
float ulp(float x) {
    const float a = std::fabs(x);
    return std::nextafter(a, std::numeric_limits<float>::infinity()) - a;
}

// Every sample within p/60 (B) and p/200 (e, f) of the source, plus one float
// ulp of the sample. The float reciprocal of a quantiser multiplier is not
// exact, so a residual of r steps may be off by r times its rounding error
// as well: at most 2^-22 of the largest residual, itself bounded by the
// plane's largest magnitude (plus one).
void expect_within(const _internal_image& src, const _internal_image& out, float p) {
    const std::int64_t n = src.get_channel_B().size();
    const float* planes_src[3] = {src.get_channel_B().data(), src.get_channel_e().data(), src.get_channel_f().data()};
    const float* planes_out[3] = {out.get_channel_B().data(), out.get_channel_e().data(), out.get_channel_f().data()};
    // With p = 1 the bounds are about 0.0167 for B and 0.005 for e and f; they scale linearly with
    // p.
    const float bound[3] = {p / 60.f, p / 200.f, p / 200.f};
    for (int c = 0; c < 3; ++c) {
        float largest = 0;
        for (std::int64_t i = 0; i < n; ++i)
            largest = std::max(largest, std::fabs(planes_src[c][i]));
        // With a largest magnitude of 3 the slack is 4·2^-22 = 2^-20, about 9.5e-7, added to every
        // sample's bound in that plane.
        const float reciprocal_error = std::ldexp(largest + 1.f, -22);
        for (std::int64_t i = 0; i < n; ++i) {
            const float d = std::fabs(planes_out[c][i] - planes_src[c][i]);
            // ASSERT stops this helper at the first sample out of bound, and the message shows the
            // plane, the index and both values.
            ASSERT_LE(d, bound[c] + ulp(planes_src[c][i]) + reciprocal_error)
                << "plane " << c << " sample " << i << ": " << planes_src[c][i] << " -> " << planes_out[c][i];
        }
    }
}

// Bitwise comparison, so -0 and +0 differ and identical NaN payloads match; both images must have
// the same sample count.
bool same_planes(const _internal_image& a, const _internal_image& b) {
    const auto n = sizeof(float) * static_cast<std::size_t>(a.get_channel_B().size());
    return std::memcmp(a.get_channel_B().data(), b.get_channel_B().data(), n) == 0 &&
           std::memcmp(a.get_channel_e().data(), b.get_channel_e().data(), n) == 0 &&
           std::memcmp(a.get_channel_f().data(), b.get_channel_f().data(), n) == 0;
}

bool same_record(const _compressed_data& a, const _compressed_data& b) {
    // Tile counts are compared first so that index i is valid in both records inside the loop.
    if (a.tiles.size() != b.tiles.size())
        return false;
    for (std::size_t i = 0; i < a.tiles.size(); ++i)
        if (a.tiles[i].bytes != b.tiles[i].bytes || a.tiles[i].width != b.tiles[i].width ||
            a.tiles[i].height != b.tiles[i].height)
            return false;
    return a.header.width == b.header.width && a.header.height == b.header.height &&
           a.header.precision == b.header.precision && a.background.Blin == b.background.Blin &&
           a.background.codelen_B == b.background.codelen_B && a.background.codelen_C == b.background.codelen_C &&
           a.background.miniature == b.background.miniature &&
           a.background.i32MiniatureWidth == b.background.i32MiniatureWidth &&
           a.background.i32MiniatureHeight == b.background.i32MiniatureHeight;
}

// Expects a library error whose message (and details, when given) match.
template <typename E, typename F>
void expect_sqor_error(F&& f, const std::string& what, const std::string& details = "") {
    // The catch order matters: E is tried before the library base class, so an error of the wrong
    // library kind fails the test, while a non-library exception escapes it.
    try {
        f();
        // Reached only if f returns normally, which counts as a failure.
        ADD_FAILURE() << "no error, expected " << what;
    } catch (const E& e) {
        EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
        // Empty details means the details string is not checked.
        if (!details.empty()) {
            EXPECT_EQ(std::string(e.details()), details);
        }
    } catch (const zel::_nvserror& e) {
        ADD_FAILURE() << "other library error: " << e.what() << " / " << e.details();
    }
}

}  // namespace

TEST(SqorRecord, SmallImagesHaveNoTiles) {
    auto img = from_planes(scene::make(scene::kind::smooth, 20, 20), 3.5f);
    const auto rec = compress(*img, 0.5f);
    EXPECT_EQ(rec.header.width, 20);
    EXPECT_EQ(rec.header.height, 20);
    EXPECT_EQ(rec.header.precision, 0.5f);
    EXPECT_EQ(rec.background.Blin, 3.5f);
    EXPECT_EQ(rec.background.brightness_scale, 30.000002f);
    EXPECT_EQ(rec.background.chroma_scale, 100.f);
    // Together with 800 for the 10×10 miniature below, this pins eight bytes per miniature sample:
    // 20·20·8 = 3200.
    EXPECT_EQ(rec.background.miniature.size(), 3200u);
    EXPECT_EQ(rec.background.i32MiniatureWidth, 20);
    // At 20×20 the whole image lives in the miniature, so there are no tiles and both code tables
    // stay empty.
    EXPECT_TRUE(rec.tiles.empty());
    EXPECT_TRUE(rec.background.codelen_B.empty());
    EXPECT_TRUE(rec.background.codelen_C.empty());
    expect_within(*img, *decompress(rec), 0.5f);

    auto img30 = from_planes(scene::make(scene::kind::noisy, 30, 30));
    const auto rec30 = compress(*img30, 1.f);
    EXPECT_EQ(rec30.background.miniature.size(), 800u);
    EXPECT_EQ(rec30.background.i32MiniatureWidth, 10);
    EXPECT_EQ(rec30.background.i32MiniatureHeight, 10);
    ASSERT_EQ(rec30.tiles.size(), 1u);
    EXPECT_EQ(rec30.tiles[0].width, 30);
    EXPECT_EQ(rec30.tiles[0].height, 30);
    // Tile streams are whole 32-bit words, so their length is a multiple of 4.
    EXPECT_EQ(rec30.tiles[0].bytes.size() % 4, 0u);
    // Only the first four bytes of each table are compared: the brightness and chroma tables begin
    // with different signatures.
    EXPECT_EQ(std::string(rec30.background.codelen_B, 0, 4), std::string("RLE\x04"));
    EXPECT_EQ(std::string(rec30.background.codelen_C, 0, 4), std::string("RLE\x02"));
    expect_within(*img30, *decompress(rec30), 1.f);
}

TEST(SqorRecord, UniformImagesUseOneBitPerSample) {
    auto img = make_image(97, 31, 2.f);
    std::fill_n(img->get_channel_B().data(), 97 * 31, 1.25f);
    std::fill_n(img->get_channel_e().data(), 97 * 31, -0.2f);
    std::fill_n(img->get_channel_f().data(), 97 * 31, 0.3f);
    const auto rec = compress(*img, 1.f);
    ASSERT_EQ(rec.tiles.size(), 1u);
    // Expected tables for a single zero symbol: an 8-byte prefix followed by zero bytes, 20 bytes
    // for brightness and 14 for chroma.
    const std::string one_symbol_zero_B = std::string("RLE\x04\x0c\0\0\0", 8) + std::string(12, '\0');
    const std::string one_symbol_zero_C = std::string("RLE\x02\x06\0\0\0", 8) + std::string(6, '\0');
    EXPECT_EQ(rec.background.codelen_B, one_symbol_zero_B);
    EXPECT_EQ(rec.background.codelen_C, one_symbol_zero_C);
    // One bit per sample across three planes, rounded up to 32-bit words: 3·97·31 = 9021 bits,
    // (9021+31)/32 = 282 words, 1128 zero bytes.
    EXPECT_EQ(rec.tiles[0].bytes, std::string((3 * 97 * 31 + 31) / 32 * 4, '\0'));
    const auto out = decompress(rec);
    // Every decoded sample in each plane must equal that plane's first sample.
    for (int c = 0; c < 3; ++c) {
        const auto& ch = c == 0 ? out->get_channel_B() : c == 1 ? out->get_channel_e() : out->get_channel_f();
        for (std::int64_t i = 1; i < ch.size(); ++i)
            ASSERT_EQ(ch.data()[i], ch.data()[0]);
    }
    expect_within(*img, *out, 1.f);

    // Constant brightness with varying colour: the chroma planes follow the
    // brightness plane's one-bit samples.
    auto tinted = from_planes(scene::make(scene::kind::noisy, 90, 84));
    std::fill_n(tinted->get_channel_B().data(), 90 * 84, 0.75f);
    const auto rec2 = compress(*tinted, 0.1f);
    // Exactly the 20-byte single-symbol brightness table, while a chroma table longer than 14
    // bytes shows chroma kept more than one symbol.
    EXPECT_EQ(rec2.background.codelen_B.size(), 20u);
    EXPECT_GT(rec2.background.codelen_C.size(), 14u);
    expect_within(*tinted, *decompress(rec2), 0.1f);
}

TEST(SqorRecord, InvalidColoursAreRefusedBeforeTheRecordChanges) {
    auto img = from_planes(scene::make(scene::kind::smooth, 40, 40));
    // A single NaN in the e plane is enough to refuse the whole image.
    img->get_channel_e().data()[77] = std::numeric_limits<float>::quiet_NaN();
    _sqor_compressor c;
    expect_sqor_error<zel::_nvserror_runtime>([&] { c.compress(img.get(), 1.f, nullptr); },
                                         "Image could not be saved because some colors in the image are invalid");
    // After the refusal the compressor's record still holds its default values: width 0 and no
    // miniature or tiles.
    EXPECT_EQ(c.header.width, 0);
    EXPECT_TRUE(c.background.miniature.empty());
    EXPECT_TRUE(c.tiles.empty());
    // A null image is an assertion (logic) error rather than a runtime one.
    expect_sqor_error<zel::_nvserror_logic>([&] { c.compress(nullptr, 1.f, nullptr); }, "Assertion 'pimage != 0'");
}

TEST(SqorRecord, StoredPrecisionIsNotClamped) {
    auto img = from_planes(scene::make(scene::kind::noisy, 50, 40));
    const auto fine = compress(*img, 0.001f);
    const auto clamped = compress(*img, 0.01f);
    EXPECT_EQ(fine.header.precision, 0.001f);
    // Only the precision field is patched, so same_record checks that every other stored field
    // matches the record compressed at 0.01.
    auto a = fine;
    a.header.precision = 0.01f;
    EXPECT_TRUE(same_record(a, clamped));
    EXPECT_TRUE(same_planes(*decompress(fine), *decompress(clamped)));
}

TEST(SqorRecord, ChromaSpanBeyondSixteenBitsIsRefused) {
    // Red dots on cyan and cyan dots on red: residuals of both signs near
    // the full chroma range at the finest precision.
    auto img = make_image(90, 90);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 90; ++x) {
            // e is 0.95 on the left half and -0.95 on the right, flipped at each dot where x and y
            // are both 4 mod 9; for example (4, 4) is a left-half dot and gets -0.95.
            const bool left = x < 45;
            const bool dot = (x % 9 == 4) && (y % 9 == 4);
            const float e = (left != dot) ? 0.95f : -0.95f;
            img->get_channel_B()[y][x] = 1.f;
            img->get_channel_e()[y][x] = e;
            img->get_channel_f()[y][x] = 0.f;
        }
    _sqor_compressor c;
    // At p = 0.01 the chroma residuals overflow the histogram and compression is refused, while p
    // = 0.1 compresses without error.
    expect_sqor_error<zel::_nvserror_runtime>([&] { c.compress(img.get(), 0.01f, nullptr); },
                                         "Histogram index out of range");
    EXPECT_NO_THROW(compress(*img, 0.1f));
}

namespace {

struct scene_case {
    int w, h;
    std::vector<scene::kind> kinds;
};

// Every scene kind of the given size, with seed 5, is compressed at four precisions spanning three
// orders of magnitude and decoded against the bound of expect_within.
void round_trips(const scene_case& sc) {
    for (scene::kind k : sc.kinds) {
        auto img = from_planes(scene::make(k, sc.w, sc.h, 5), 0.8f);
        for (float p : {0.01f, 0.1f, 1.f, 10.f}) {
            SCOPED_TRACE(testing::Message() << sc.w << "x" << sc.h << " kind " << int(k) << " p=" << p);
            const auto rec = compress(*img, p);
            const auto out = decompress(rec);
            expect_within(*img, *out, p);
            // After the first out-of-bound sample the remaining precisions and kinds are skipped,
            // so one failure does not repeat for every case.
            if (testing::Test::HasFatalFailure())
                return;
            // Decoding the same record a second time must give bit-identical planes.
            EXPECT_TRUE(same_planes(*out, *decompress(rec)));
        }
    }
}

const std::vector<scene::kind> all_kinds = {scene::kind::smooth, scene::kind::noisy, scene::kind::edges,
                                            scene::kind::photo};

}  // namespace

TEST(SqorRoundTrip, SmallScenes) {
    // Sizes around the 20×20 untiled case and the 30×30 single-tile case, including one very tall
    // narrow image.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{20, 20}, {29, 1000}, {30, 30}, {31, 97}})
        round_trips({w, h, all_kinds});
}

TEST(SqorRoundTrip, MidSizeScenes) { round_trips({1000, 667, all_kinds}); }

TEST(SqorRoundTrip, MegapixelScenes) { round_trips({1024, 1024, {scene::kind::photo, scene::kind::noisy}}); }

TEST(SqorRoundTrip, SameBytesWithOneAndManyThreads) {
    auto img = from_planes(scene::make(scene::kind::photo, 700, 450, 3), 1.5f);
    const auto many = compress(*img, 0.3f);
    const auto out_many = decompress(many);
    // The limit holds until the end of the test, so the first compression ran with default
    // parallelism and the second with one thread.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const auto single = compress(*img, 0.3f);
    EXPECT_TRUE(same_record(many, single));
    EXPECT_TRUE(same_planes(*out_many, *decompress(single)));
}

TEST(SqorRefusal, EditedRecords) {
    auto img = from_planes(scene::make(scene::kind::photo, 120, 100, 8));
    // A 120×100 photo scene at p = 1 gives two tiles, which the tile-count and front/back edits
    // rely on.
    const auto good = compress(*img, 1.f);
    ASSERT_EQ(good.tiles.size(), 2u);
    auto other_img = from_planes(scene::make(scene::kind::noisy, 120, 100, 9));
    // A different seed and precision, so its code tables do not fit the good record's tile
    // streams.
    const auto other = compress(*other_img, 0.05f);

    using edit = std::function<void(_compressed_data&)>;
    struct Case {
        const char* name;
        edit change;
        // Selects which error class the decode must raise: true for an assertion (logic) error,
        // false for a runtime error.
        bool logic;
        const char* message;
        const char* details;
    };
    const std::vector<Case> cases = {
        {"a tile too many", [](auto& r) { r.tiles.push_back(r.tiles.back()); }, true,
         "Assertion 'depth == m_tiles.size()'", ""},
        {"a tile too few", [](auto& r) { r.tiles.pop_back(); }, true, "Assertion 'depth == m_tiles.size()'", ""},
        {"last tile one pixel narrower", [](auto& r) { r.tiles.back().width -= 1; }, false, "File read error",
         "Tile sizes did not match prediction"},
        {"first tile one row higher", [](auto& r) { r.tiles.front().height += 1; }, false, "File read error",
         "Tile sizes did not match prediction"},
        {"miniature of the wrong size", [](auto& r) { r.background.i32MiniatureWidth += 1; }, false,
         "File read error", "Miniature sizes did not match prediction"},
        {"miniature one byte short", [](auto& r) { r.background.miniature.pop_back(); }, false, "File read error",
         "Miniature sizes did not match prediction"},
        {"miniature one byte long", [](auto& r) { r.background.miniature.push_back('x'); }, false,
         "File read error", "Miniature sizes did not match prediction"},
        {"tile stream cut in half",
         [](auto& r) { r.tiles.back().bytes.resize(r.tiles.back().bytes.size() / 2); }, false, "File read error",
         "Tile data did not match its codes"},
        {"empty tile stream", [](auto& r) { r.tiles.back().bytes.clear(); }, true, "Assertion 'm_is.eof() == false'",
         ""},
        {"tile stream with a word too many", [](auto& r) { r.tiles.front().bytes.append(4, '\0'); }, false,
         "File read error", "Tile data did not match its codes"},
        {"brightness table from another image",
         [&](auto& r) { r.background.codelen_B = other.background.codelen_B; }, false, "File read error",
         "Tile data did not match its codes"},
        {"chroma table from another image",
         [&](auto& r) { r.background.codelen_C = other.background.codelen_C; }, false, "File read error",
         "Tile data did not match its codes"},
        {"missing brightness table", [](auto& r) { r.background.codelen_B.clear(); }, true, "Assertion 'is.good()'",
         ""},
        {"tables swapped",
         [](auto& r) { std::swap(r.background.codelen_B, r.background.codelen_C); }, true,
         "Assertion 'signature_correct == signature'", ""},
        {"zero size", [](auto& r) { r.header.width = 0; }, false, "File read error", "Image sizes are not positive"},
        {"forged huge size", [](auto& r) { r.header.width = 1048577; }, false, "Image is too large", ""},
        {"precision NaN", [](auto& r) { r.header.precision = std::nanf(""); }, true, "m_dequant_reciprocal > 0",
         ""},
        {"precision 100", [](auto& r) { r.header.precision = 100.f; }, true, "m_dequant_reciprocal < 1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits its own copy of the good record, so edits never accumulate.
        _compressed_data rec = good;
        c.change(rec);
        // The size check alone, as a container runs it at open.
        bool size_error = false;
        try {
            check_record_sizes(rec);
        } catch (const zel::_nvserror&) {
            size_error = true;
        }
        const std::string msg = c.message;
        // The size check is expected to fire only for the huge size, for any details mentioning
        // sizes (image, tile or miniature) and for the tile-count assertion; stream, table and
        // precision edits pass it and fail only when decoded.
        const bool expect_size_error = msg == "Image is too large" || std::string(c.details).find("sizes") !=
                                                                          std::string::npos ||
                                       msg.find("m_tiles") != std::string::npos;
        EXPECT_EQ(size_error, expect_size_error);
        // Decoding always targets a 120×100 image, so edited header sizes do not change the image
        // the decoder writes into.
        if (c.logic)
            expect_sqor_error<zel::_nvserror_logic>([&] { decompress(rec, 120, 100); }, c.message, c.details);
        else
            expect_sqor_error<zel::_nvserror_runtime>([&] { decompress(rec, 120, 100); }, c.message, c.details);
    }
    // The unedited record passes both the size check and a full decode.
    EXPECT_NO_THROW(check_record_sizes(good));
    EXPECT_NO_THROW(decompress(good));
}

namespace {

// A 4-byte length in host byte order, then the raw bytes; the length is the size cast to 32 bits.
void put_str(std::ostream& o, const std::string& s) {
    const std::uint32_t n = static_cast<std::uint32_t>(s.size());
    o.write(reinterpret_cast<const char*>(&n), 4);
    o.write(s.data(), static_cast<std::streamsize>(s.size()));
}

// The record's fields in a fixed order, for byte comparisons.
std::string serialise(const _compressed_data& r) {
    std::ostringstream o;
    auto put = [&](const auto& v) { o.write(reinterpret_cast<const char*>(&v), sizeof(v)); };
    put(r.header.width);
    put(r.header.height);
    put(r.header.precision);
    put(r.background.Blin);
    put(r.background.brightness_scale);
    put(r.background.chroma_scale);
    put_str(o, r.background.codelen_B);
    put_str(o, r.background.codelen_C);
    put(r.background.i32MiniatureWidth);
    put(r.background.i32MiniatureHeight);
    put_str(o, r.background.miniature);
    const std::uint32_t n = static_cast<std::uint32_t>(r.tiles.size());
    put(n);
    for (const auto& t : r.tiles) {
        put(t.width);
        put(t.height);
        put_str(o, t.bytes);
    }
    return o.str();
}

// A missing file yields an empty string, which the caller reports through its ASSERT_FALSE.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(SqorGolden, RecordsStayByteIdentical) {
    const std::string dir = ZEL_TEST_DATA_DIR "/codec/";
    // Layout: an int32 image count, then per image int32 width, int32 height, float B0, and the B,
    // e and f planes of width·height floats each.
    std::ifstream in(dir + "golden_inputs.bin", std::ios::binary);
    ASSERT_TRUE(in);
    std::int32_t count = 0;
    in.read(reinterpret_cast<char*>(&count), 4);
    ASSERT_EQ(count, 3);
    // One precision per image, by index, which is why the count must be exactly 3.
    const float precisions[3] = {1.f, 0.05f, 3.f};
    for (int i = 0; i < count; ++i) {
        std::int32_t w = 0, h = 0;
        float B0 = 0;
        in.read(reinterpret_cast<char*>(&w), 4);
        in.read(reinterpret_cast<char*>(&h), 4);
        in.read(reinterpret_cast<char*>(&B0), 4);
        auto img = make_image(w, h, B0);
        for (auto* ch : {&img->get_channel_B(), &img->get_channel_e(), &img->get_channel_f()})
            in.read(reinterpret_cast<char*>(ch->data()), static_cast<std::streamsize>(4 * ch->size()));
        ASSERT_TRUE(in);
        const auto rec = compress(*img, precisions[i]);
        const std::string bytes = serialise(rec);
        const std::string name = dir + "golden_record_" + std::to_string(i) + ".bin";
        // With ZEL_WRITE_GOLDEN=1 the pinned records are rewritten from the current output and
        // neither comparison nor decode runs.
        if (const char* write = std::getenv("ZEL_WRITE_GOLDEN"); write && std::string(write) == "1") {
            std::ofstream(name, std::ios::binary) << bytes;
            continue;
        }
        const std::string pinned = read_file(name);
        ASSERT_FALSE(pinned.empty()) << name;
        // EXPECT_TRUE on the comparison reports only the record index rather than printing both
        // binary strings.
        EXPECT_TRUE(bytes == pinned) << "record " << i << " changed";
        expect_within(*img, *decompress(rec), precisions[i]);
    }
}

// A scene large enough that the compressor counts, codes and joins its
// levels in many pieces on several threads: the record keeps the bytes the
// plain one-thread coder gave it (pinned by their FNV-1a hash), with one
// thread and with all of them.
TEST(SqorGolden, LargeSceneKeepsItsBytes) {
    auto img = from_planes(scene::make(scene::kind::photo, 1800, 1200, 4), 1.25f);
    // 64-bit FNV-1a with the standard offset basis and prime, applied byte by byte.
    auto fnv = [](const std::string& bytes) {
        std::uint64_t h = 14695981039346656037ull;
        for (unsigned char c : bytes)
            h = (h ^ c) * 1099511628211ull;
        return h;
    };
    const std::string many = serialise(compress(*img, 1.f));
    // Compressed with default parallelism; the hash pins the exact bytes.
    EXPECT_EQ(fnv(many), 0x6c78daab9b94bf0eull);
    // From here to the end of the test only one thread is allowed, and the output must match the
    // many-thread bytes exactly.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_TRUE(serialise(compress(*img, 1.f)) == many);
    // The same bytes without the vector kernels.
    zel::utils::_force_scalar_guard scalar;
    EXPECT_TRUE(serialise(compress(*img, 1.f)) == many);
}
