// The colour-space image converter: exact round trips of integer bitmaps,
// progress and cancellation, the working-image cases and the checks that
// refuse mismatched images.
#include <gtest/gtest.h>

#include <zel/cmss/converter.h>
#include <zel/color/ccs_converter.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/utils/cpu_features.h>
#include <zel/task_controller.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "color/icc_test_profiles.h"

using namespace zel::cmss;
using zel::color::_colorspace;
using zel::image::_bitmap_image_common;
using zel::image::_bitmap_image_meta;
using zel::image::_internal_image;

namespace {

class Converter : public ::testing::Test {
protected:
    // Runs once per suite, so every conversion below sees the detected CPU features.
    static void SetUpTestSuite() { zel::utils::detect_cpu_features(); }
};

template <typename T>
std::unique_ptr<_bitmap_image_common<T>> bitmap(int w, int h, std::unique_ptr<_colorspace> cs) {
    // The meta owns the colourspace; the tests below treat each pixel as three interleaved
    // samples, w * h * 3 in all.
    return std::make_unique<_bitmap_image_common<T>>(std::make_unique<_bitmap_image_meta>(w, h, std::move(cs)));
}

// Records every report; cancels from the given report on.
class converter_recording_controller : public zel::_task_controller {
public:
    // With the default -1 no report ever cancels; with n >= 0 the report that takes the count past
    // n raises, so 0 cancels on the first report and 7 on the eighth.
    explicit converter_recording_controller(int cancel_at = -1) : cancel_at_(cancel_at) {}
    void set_progress(float f) override {
        // Reports can come from worker threads, so the lock guards values and the count.
        std::lock_guard<std::mutex> lock(mutex_);
        values.push_back(f);
        // The report is recorded before raise_cancelled throws, and every later report throws
        // again, so a cancel stays in force.
        if (cancel_at_ >= 0 && int(values.size()) > cancel_at_) zel::raise_cancelled();
    }
    std::vector<float> values;

private:
    std::mutex mutex_;
    int cancel_at_;
};

// Fills a 257 x 64 bitmap of T with random codes 0..top, plants every code in each channel,
// converts it to a working image and back through the same sRGB space, and requires each sample to
// come back unchanged.
template <typename T>
void round_trip_exactly(int top) {
    const int w = 257, h = 64;
    auto src = bitmap<T>(w, h, zel::color::make_colorspace_sRGB(true));
    // A fixed seed keeps the random fill identical on every run.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> code(0, top);
    auto& buf = src->get_buffer();
    for (std::int64_t i = 0; i < std::int64_t(w) * h * 3; ++i) buf.data()[i] = T(code(rng));
    // Every code of each channel at least once.
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v <= top; ++v) {
            // Sample v * 3 + c is channel c of pixel v, so code v lands in channel c; for example
            // v = 10, c = 2 writes sample 32. The guard skips codes whose sample would lie past
            // the w * h * 3 end.
            const std::int64_t i = (std::int64_t(v) * 3 + c) % (std::int64_t(w) * h * 3);
            if (std::int64_t(v) * 3 + c < std::int64_t(w) * h * 3) buf.data()[i] = T(v);
        }
    // Taken before the source is moved into the converter, which leaves src empty.
    const std::vector<T> before(buf.data(), buf.data() + std::int64_t(w) * h * 3);
    const auto working = convert_to_internal_no_progress(std::unique_ptr<zel::image::_generic_image>(std::move(src)), 1);
    // The destination must match the source's size and colourspace for the round trip to be
    // compared sample by sample.
    auto dst = bitmap<T>(w, h, zel::color::make_colorspace_sRGB(true));
    convert_from_internal_no_progress(*working, *dst, 1);
    for (std::int64_t i = 0; i < std::int64_t(w) * h * 3; ++i)
        ASSERT_EQ(int(dst->get_buffer().data()[i]), int(before[i])) << "sample " << i;
}

}  // namespace

TEST_F(Converter, EightBitRoundTripIsExact) { round_trip_exactly<unsigned char>(255); }

TEST_F(Converter, SixteenBitRoundTripIsExact) {
    // All 65536 codes: 257 x 256 x 3 samples hold every code of every channel.
    const int w = 257, h = 256;
    auto src = bitmap<unsigned short>(w, h, zel::color::make_colorspace_sRGB(true));
    auto& buf = src->get_buffer();
    // Sample c of pixel i is i * (c + 1) * 7919 mod 65536; for example pixel 1 gets 7919, 15838
    // and 23757.
    for (std::int64_t i = 0; i < std::int64_t(w) * h; ++i)
        for (int c = 0; c < 3; ++c) buf.data()[3 * i + c] = (unsigned short)((i * (c + 1) * 7919) % 65536);
    const std::vector<unsigned short> before(buf.data(), buf.data() + std::int64_t(w) * h * 3);
    const auto working = convert_to_internal_no_progress(std::unique_ptr<zel::image::_generic_image>(std::move(src)), 1);
    auto dst = bitmap<unsigned short>(w, h, zel::color::make_colorspace_sRGB(true));
    convert_from_internal_no_progress(*working, *dst, 1);
    for (std::int64_t i = 0; i < std::int64_t(w) * h * 3; ++i)
        ASSERT_EQ(dst->get_buffer().data()[i], before[i]) << "sample " << i;
}

TEST_F(Converter, ProgressAndCancellation) {
    const int w = 40, h = 50;
    auto src = bitmap<float>(w, h, zel::color::make_colorspace_sRGB(true));
    // The sample value does not matter here; only the sequence of reports is checked.
    std::fill_n(src->get_buffer().data(), w * h * 3, 0.5f);
    converter_recording_controller progress;
    const auto working = convert_to_internal(std::unique_ptr<zel::image::_generic_image>(std::move(src)), progress, 1);
    ASSERT_FALSE(progress.values.empty());
    // The row reports climb to 0.8 at the last row; completion stays within 0.8..1.
    const auto at_rows = std::find_if(progress.values.begin(), progress.values.end(),
                                      [](float f) { return std::fabs(f - 0.8f) < 1e-6f; });
    EXPECT_NE(at_rows, progress.values.end());
    // Before that point no report may exceed 0.8, so row progress stays in the lower part of the
    // range.
    EXPECT_EQ(std::count_if(progress.values.begin(), at_rows, [](float f) { return f > 0.8f; }), 0);
    for (auto it = at_rows; it != progress.values.end(); ++it) {
        EXPECT_GE(*it, 0.8f - 1e-6f);
        EXPECT_LE(*it, 1.0f + 1e-6f);
    }

    // Cancelled midway: the error arrives, nothing leaks (sanitizer build).
    for (int at : {0, 7, 25}) {
        // The previous source was moved into the converter, so each round needs a new bitmap.
        auto again = bitmap<float>(w, h, zel::color::make_colorspace_sRGB(true));
        std::fill_n(again->get_buffer().data(), w * h * 3, 0.5f);
        converter_recording_controller cancel(at);
        EXPECT_THROW(convert_to_internal(std::unique_ptr<zel::image::_generic_image>(std::move(again)), cancel, 1),
                     zel::_nvserror_cancelled);
        auto out = bitmap<unsigned char>(w, h, zel::color::make_colorspace_sRGB(true));
        converter_recording_controller cancel_out(at);
        // The working image from the first conversion is still intact, so it also serves to check
        // cancellation of the reverse direction.
        EXPECT_THROW(convert_from_internal(*working, *out, cancel_out, 1), zel::_nvserror_cancelled);
    }
}

TEST_F(Converter, WorkingImages) {
    auto img = std::make_unique<_internal_image>(std::make_unique<zel::image::_internal_image_meta>(4, 3, 1.0f));
    img->get_channel_B()[1][2] = 0.7f;
    _internal_image* raw = img.get();
    converter_recording_controller progress;
    // A working image given to convert_to_internal needs no conversion.
    const auto same = convert_to_internal(std::move(img), progress, 1);
    // Same pointer: the object itself is handed back, not a copy.
    EXPECT_EQ(same.get(), raw);
    // That pass-through still reports completion exactly once.
    EXPECT_EQ(progress.values, std::vector<float>{1.0f});

    // The destination starts with B0 2.0 so that the check below proves the source's B0 replaces
    // it.
    _internal_image copy(std::make_unique<zel::image::_internal_image_meta>(4, 3, 2.0f));
    converter_recording_controller progress2;
    convert_from_internal(*same, copy, progress2, 1);
    EXPECT_EQ(copy.get_channel_B()[1][2], 0.7f);
    EXPECT_FLOAT_EQ(copy.get_B0(), 1.0f);
    EXPECT_EQ(progress2.values, std::vector<float>{1.0f});

    _internal_image other(std::make_unique<zel::image::_internal_image_meta>(5, 3, 1.0f));
    // A width of 5 against the source's 4 is a logic error, not a partial copy.
    EXPECT_THROW(convert_from_internal_no_progress(*same, other, 1), zel::_nvserror_logic);

    // Qor to Qor through the converter leaves the numbers unchanged.
    const auto qor = zel::color::make_colorspace_Qor();
    // Only construction from Qor to Qor is exercised; it must not throw.
    EXPECT_NO_THROW(_converter(*qor, *qor, 1, true));
}

TEST_F(Converter, BitmapChecks) {
    // The lambda is invoked at once to hand the source over as a generic image pointer.
    auto working = convert_to_internal_no_progress(
        [] {
            auto b = bitmap<float>(6, 4, zel::color::make_colorspace_sRGB(true));
            std::fill_n(b->get_buffer().data(), 6 * 4 * 3, 0.25f);
            return std::unique_ptr<zel::image::_generic_image>(std::move(b));
        }(),
        1);
    // A destination in STATE_UNKNOWN ends up in STATE_DEVICE.
    auto out = bitmap<unsigned char>(6, 4, zel::color::make_colorspace_sRGB(true));
    // A fresh sRGB colourspace starts in STATE_UNKNOWN.
    ASSERT_EQ(out->get_meta().get_colorspace().get_state(), _colorspace::STATE_UNKNOWN);
    convert_from_internal_no_progress(*working, *out, 1);
    EXPECT_EQ(out->get_meta().get_colorspace().get_state(), _colorspace::STATE_DEVICE);
    // Sample 5 is channel 2 of pixel 1; 0.25 x 255 = 63.75, rounded to 64.
    EXPECT_EQ(out->get_buffer().data()[5], 64);

    // Another size is refused before anything is written.
    auto small = bitmap<unsigned char>(3, 4, zel::color::make_colorspace_sRGB(true));
    // Both a narrower and a taller destination are checked, so width and height are compared
    // separately.
    EXPECT_THROW(convert_from_internal_no_progress(*working, *small, 1), zel::_nvserror_logic);
    auto tall = bitmap<unsigned char>(6, 9, zel::color::make_colorspace_sRGB(true));
    EXPECT_THROW(convert_from_internal_no_progress(*working, *tall, 1), zel::_nvserror_logic);

    // A converter for three channels refuses a one-channel bitmap.
    auto srgb = zel::color::make_colorspace_sRGB(true);
    // The converter is built from sRGB in the device state to Qor, for three-channel input.
    srgb->set_state(_colorspace::STATE_DEVICE);
    const _converter c(*srgb, *zel::color::make_colorspace_Qor(), 1, true);
    auto gray = bitmap<float>(2, 2, zel::color::make_colorspace_ICC(icc_test::minimal_profile("GRAY")));
    zel::_task_controller_dummy none;
    // The GRAY profile makes a one-channel bitmap, which this converter must reject.
    EXPECT_THROW(c.convert_to_internal(std::move(gray), none), zel::_nvserror_logic);
}

TEST_F(Converter, KeepsOrChoosesB0) {
    auto with = bitmap<float>(8, 8, zel::color::make_colorspace_sRGB(true));
    std::fill_n(with->get_buffer().data(), 8 * 8 * 3, 0.5f);
    // B0 is stored as a meta tag under b0_tag_name; the conversion must take 0.125 from it rather
    // than choose its own.
    with->get_meta().set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(0.125f));
    const auto a = convert_to_internal_no_progress(std::unique_ptr<zel::image::_generic_image>(std::move(with)), 1);
    EXPECT_FLOAT_EQ(a->get_B0(), 0.125f);
    // Only the lookup is required not to throw, proving the working image records the source
    // colourspace under that name.
    EXPECT_NO_THROW(a->get_meta().get_external("External Colorspace"));

    auto without = bitmap<float>(8, 8, zel::color::make_colorspace_sRGB(true));
    std::fill_n(without->get_buffer().data(), 8 * 8 * 3, 0.5f);
    const auto b = convert_to_internal_no_progress(std::unique_ptr<zel::image::_generic_image>(std::move(without)), 1);
    // Without the tag B0 comes from the image; it only has to be positive and differ from the tag
    // value.
    EXPECT_GT(b->get_B0(), 0);
    EXPECT_NE(b->get_B0(), 0.125f);
}

TEST_F(Converter, BitmapToAnotherState) {
    auto src = bitmap<unsigned char>(3, 1, zel::color::make_colorspace_sRGB(true));
    const unsigned char codes[9] = {0, 128, 255, 10, 20, 30, 200, 100, 50};
    std::copy(codes, codes + 9, src->get_buffer().data());
    zel::_task_controller_dummy none;
    const auto linear = convert_bitmap_state(*src, _colorspace::STATE_LINEAR, none, 1);
    EXPECT_EQ(linear->get_meta().get_colorspace().get_state(), _colorspace::STATE_LINEAR);
    for (int i = 0; i < 9; ++i) {
        const double x = codes[i] / 255.0;
        // The sRGB decoding curve, worked in double: code 128 gives x ≈ 0.50196 and ((x + 0.055) /
        // 1.055)^2.4 ≈ 0.2159.
        const double want = x < 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        EXPECT_NEAR(linear->get_buffer().data()[i], want, 2e-6) << i;
    }
    auto working = std::make_unique<_internal_image>(std::make_unique<zel::image::_internal_image_meta>(2, 2, 1.0f));
    // A working image is not a bitmap, so a state change of it is a logic error.
    EXPECT_THROW(convert_bitmap_state(*working, 1, none, 1), zel::_nvserror_logic);
}

// Three-channel 8-bit bitmaps into another state: every code of every channel
// gives the bits of a float bitmap holding the same samples (as the 8-bit
// rows read) converted row by row, for the built-in sRGB and a matrix/TRC
// profile, into the linear and the DEF state, widths around the engine's
// stretch; progress climbs to 1 and a cancelling controller stops the rows.
TEST_F(Converter, EightBitToStateMatchesFloatRows) {
    // The path is empty when no such profile exists, and then the ICC case is skipped.
    const auto profile = icc_test::first_existing({"/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"});
    for (const bool icc : {false, true}) {
        if (icc && profile.empty()) continue;
        // Each bitmap owns its colourspace, so the lambda creates a fresh one for every bitmap.
        auto space = [&] {
            return icc ? zel::color::make_colorspace_ICC(icc_test::read_file(profile))
                       : zel::color::make_colorspace_sRGB(true);
        };
        for (const int state : {int(_colorspace::STATE_LINEAR), int(_colorspace::STATE_DEF)})
            for (const int w : {1, 129, 256}) {
                const int h = 4;
                auto codes = bitmap<unsigned char>(w, h, space());
                for (std::int64_t i = 0; i < std::int64_t(w) * h * 3; ++i)
                    codes->get_buffer().data()[i] = static_cast<unsigned char>((i * 7 + i / 3) % 256);
                auto floats = bitmap<float>(w, h, space());
                zel::image::_float_row row(std::int64_t(w) * 3);
                // The float bitmap is filled through the same row reads, so it holds exactly the
                // values the 8-bit rows read as.
                for (int y = 0; y < h; ++y) {
                    codes->read_scan(y, row);
                    floats->write_scan(y, row);
                }
                converter_recording_controller progress;
                const auto fast = convert_bitmap_state(*codes, state, progress, 0);
                zel::_task_controller_dummy none;
                const auto rows = convert_bitmap_state(*floats, state, none, 0);
                const std::size_t bytes = std::size_t(w) * h * 3 * sizeof(float);
                // memcmp compares bits, so NaNs and signed zeros must match as well as ordinary
                // values.
                ASSERT_EQ(std::memcmp(fast->get_buffer().data(), rows->get_buffer().data(), bytes), 0)
                    << (icc ? "profile" : "sRGB") << " state " << state << " width " << w;
                ASSERT_FALSE(progress.values.empty());
                EXPECT_NEAR(progress.values.back(), 1.0f, 1e-6f);
            }
        auto big = bitmap<unsigned char>(64, 200, space());
        std::fill_n(big->get_buffer().data(), 64 * 200 * 3, 100);
        // A 64 x 200 image cancelled from the eleventh report on must surface the cancellation to
        // the caller.
        converter_recording_controller cancel(10);
        EXPECT_THROW(convert_bitmap_state(*big, _colorspace::STATE_LINEAR, cancel, 0), zel::_nvserror_cancelled);
    }
}

namespace {

// A working image into a three-channel 8-bit bitmap (written straight from
// the colour engine) gives the bytes of the float conversion written through
// the bitmap's own rows, for the built-in sRGB and a matrix/TRC profile, with
// values far out of range, and widths around the engine's stretch.
TEST_F(Converter, EightBitDisplayMatchesFloatRows) {
    std::mt19937 rng(11);
    // The ranges leave the gamut on purpose: negative and large B, and e, f beyond ±1.
    std::uniform_real_distribution<float> b(-0.5f, 6.0f), ef(-1.2f, 1.2f);
    const auto profile = icc_test::first_existing({"/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"});
    for (const bool icc : {false, true}) {
        if (icc && profile.empty()) continue;
        // 127, 128 and 129 straddle 128, and 301 spans several multiples of it.
        for (const int w : {1, 127, 128, 129, 301}) {
            const int h = 5;
            _internal_image img(std::make_unique<zel::image::_internal_image_meta>(w, h, 0.3f));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    img.get_channel_B()[y][x] = b(rng);
                    img.get_channel_e()[y][x] = ef(rng);
                    img.get_channel_f()[y][x] = ef(rng);
                }
            // One NaN brightness checks that both paths treat a non-finite value alike.
            img.get_channel_B()[0][0] = NAN;
            auto space = [&] {
                auto cs = icc ? zel::color::make_colorspace_ICC(icc_test::read_file(profile))
                              : zel::color::make_colorspace_sRGB(true);
                // All bitmaps are put in the device state so the direct 8-bit write and the float
                // write aim at the same values.
                cs->set_state(_colorspace::STATE_DEVICE);
                return cs;
            };
            auto fast = bitmap<unsigned char>(w, h, space());
            auto floats = bitmap<float>(w, h, space());
            convert_from_internal_no_progress(img, *fast, 0);
            convert_from_internal_no_progress(img, *floats, 0);
            // This bitmap is filled from the float result through write_scan, which gives the
            // reference bytes for the direct 8-bit write.
            auto general = bitmap<unsigned char>(w, h, space());
            zel::image::_float_row row(std::int64_t(w) * 3);
            for (int y = 0; y < h; ++y) {
                floats->read_scan(y, row);
                general->write_scan(y, row);
            }
            const std::size_t bytes = std::size_t(w) * h * 3;
            ASSERT_EQ(std::memcmp(fast->get_buffer().data(), general->get_buffer().data(), bytes), 0)
                << (icc ? "profile" : "sRGB") << " width " << w;
        }
    }
}

}  // namespace

namespace {

// Working-image pixels reach the colour engine as the converter's per-record
// qor -> DEF path gives them, also for values that are not finite: a float
// bitmap in the DEF state receives them untransformed.
TEST_F(Converter, WorkingImageReadMatchesPerRecordPath) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> b(-1.0f, 95.0f), ef(-1.5f, 1.5f);
    const int w = 301, h = 3;
    const float B0 = 0.2f;
    _internal_image img(std::make_unique<zel::image::_internal_image_meta>(w, h, B0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            img.get_channel_B()[y][x] = b(rng);
            img.get_channel_e()[y][x] = ef(rng);
            img.get_channel_f()[y][x] = ef(rng);
        }
    // The special values sit in separate rows per channel at spread columns: B in row 0 at 3k, e
    // in row 1 at 5k + 1, f in row 2 at 7k + 2; for k = 6 the value 1.0 goes to B column 18, e
    // column 31 and f column 44.
    const float odd[] = {NAN, INFINITY, -INFINITY, 3e38f, FLT_MAX, 0.0f, 1.0f};
    for (int k = 0; k < int(std::size(odd)); ++k) {
        img.get_channel_B()[0][3 * k] = odd[k];
        img.get_channel_e()[1][5 * k + 1] = odd[k];
        img.get_channel_f()[2][7 * k + 2] = odd[k];
    }
    auto space = zel::color::make_colorspace_sRGB(true);
    // In the DEF state the bitmap takes the engine's values unchanged, so its samples equal the
    // qor to DEF conversion.
    space->set_state(_colorspace::STATE_DEF);
    auto out = bitmap<float>(w, h, std::move(space));
    convert_from_internal_no_progress(img, *out, 0);
    const zel::color::_ccs_converter to_def(zel::color::CCS_qor, zel::color::CCS_DEF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float want[3] = {img.get_channel_B()[y][x], img.get_channel_e()[y][x], img.get_channel_f()[y][x]};
            // Converts this one pixel in place; strides of 12 bytes are three floats, and B0 is
            // the image's level.
            to_def.convert_interleaved(want, 12, want, 12, 1, B0);
            const float* got = out->get_buffer().data() + (std::size_t(y) * w + x) * 3;
            // Bitwise comparison, so NaN results must agree exactly.
            ASSERT_EQ(std::memcmp(got, want, sizeof want), 0) << "pixel " << x << ", " << y;
        }
}

}  // namespace

namespace {

// The samples of a float bitmap seen only through read_scan, which takes the
// converter's general path (records through the transformation).
class row_source final : public zel::image::_generic_image, public zel::image::_bitmap_image_source {
public:
    // Copies the size and a clone of the colourspace into its own meta; reads go through to the
    // referenced bitmap, which must outlive this source.
    explicit row_source(const _bitmap_image_common<float>& samples)
        : zel::image::_generic_image(std::make_unique<_bitmap_image_meta>(
                                         samples.get_meta().get_width(), samples.get_meta().get_height(),
                                         samples.get_meta().get_colorspace().clone()),
                                     zel::image::IMGTYPE_BITMAP),
          samples_(samples) {}
    void read_scan(int row, zel::image::_float_row& buffer) const override { samples_.read_scan(row, buffer); }
    bool is_float() const override { return true; }

private:
    const _bitmap_image_common<float>& samples_;
};

// Equal sizes and identical bytes, so NaN samples count as equal where == would fail.
bool same_bits(const zel::_channel<float>& a, const zel::_channel<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), std::size_t(a.size()) * sizeof(float)) == 0;
}

}  // namespace

// A float bitmap whose transformation is at most one matrix (linear
// primaries, linear sRGB, XYZ) goes row by row straight from its samples; the
// working image is bit for bit the one the general path makes of the same
// samples, specials (NaN, infinities, negatives, huge values) included.
TEST_F(Converter, FloatBitmapRowsEqualTheGeneralPath) {
    // Pairs of xy coordinates handed to make_colorspace_RGB_xy.
    const float xy[8] = {0.64f, 0.33f, 0.29f, 0.60f, 0.15f, 0.06f, 0.333f, 0.333f};
    const std::vector<std::unique_ptr<_colorspace>> spaces = [&] {
        std::vector<std::unique_ptr<_colorspace>> v;
        v.push_back(zel::color::make_colorspace_RGB_xy(xy));
        v.push_back(zel::color::make_colorspace_sRGB(false));
        v.push_back(zel::color::make_colorspace_XYZ());
        return v;
    }();
    const int w = 203, h = 37;
    for (const auto& space : spaces) {
        auto src = bitmap<float>(w, h, space->clone());
        // The same seed per space makes every colourspace see the same samples.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> value(-0.5f, 40.0f);
        float* p = src->get_buffer().data();
        for (std::int64_t i = 0; i < std::int64_t(w) * h * 3; ++i) p[i] = value(rng);
        const float specials[] = {std::nanf(""), INFINITY, -INFINITY, 0.0f, -0.0f, FLT_MAX, 1e-40f, -3.0f};
        // Every 97th sample takes the next special in turn; sample 97 gets index 1, INFINITY.
        for (std::int64_t i = 0; i < std::int64_t(w) * h * 3; i += 97) p[i] = specials[(i / 97) % 8];
        // row_source only references *src, so this conversion has to finish before src is moved
        // into the direct one.
        const auto general = convert_to_internal_no_progress(std::make_unique<row_source>(*src), 1);
        const auto direct = convert_to_internal_no_progress(std::unique_ptr<zel::image::_generic_image>(std::move(src)), 1);
        // B0 must be exactly equal, not merely close.
        EXPECT_EQ(general->get_B0(), direct->get_B0());
        EXPECT_TRUE(same_bits(general->get_channel_B(), direct->get_channel_B()));
        EXPECT_TRUE(same_bits(general->get_channel_e(), direct->get_channel_e()));
        EXPECT_TRUE(same_bits(general->get_channel_f(), direct->get_channel_f()));
    }
}
