// test-link: lcms2 zel_facade
// The bitmap merge on bracket files read through the input drivers: exposure
// values against exiftool, the loaded samples against lcms2's sRGB decoding,
// and merged radiance against the scene the brackets were made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include <lcms2.h>
#include <oneapi/tbb/global_control.h>

#include <zel/color/colorspace.h>
#include <zel/hdri/light_amount.h>
#include <zel/hdri/img2img_curve.h>
#include <zel/hdri/merge.h>
#include <zel/io/factories.h>
#include <zel/library.h>
#include <zel/utils/charconv.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>

#include <zel/errors.h>
#include <zel/utils/logger.h>
#include <zel/utils/memory_budget.h>

#include "hdri/cancel_at.h"
#include "hdri/merge_support.h"
#include "support/brackets.h"
#include "support/dng_writer.h"
#include "support/peer_runner.h"

namespace {

using namespace zel_test;
using merge_test::cancel_at;
using bitmap = zel::image::_bitmap_image_common<float>;

class MergeFixtures : public ::testing::Test {
protected:
    void SetUp() override {
        // A function-local static runs zel::initialize and the driver registration once per
        // process, however many tests set up; the comma expression yields true.
        static const bool registered = (zel::initialize(), zel::io::register_io_drivers(), true);
        (void)registered;
    }
};

// The library takes wide-string paths, so this converts the UTF-8 test paths.
std::wstring fixture_wide(const std::string& s) { return zel::utils::utf8_to_wstring(s); }

std::unique_ptr<bitmap> load(const std::string& path) {
    // Uses a dummy controller, so nothing watches the progress of the load.
    zel::_task_controller_dummy quiet;
    return zel::hdri::load_merge_source(fixture_wide(path), quiet);
}

// A 1200 x 900 scene with fine features, for the alignment tests.
bracket_options alignment_scene(std::vector<double> ev_steps) {
    // 1200 x 900 with feature scale 4; the caller's EV steps are moved in.
    bracket_options o;
    o.scene.width = 1200;
    o.scene.height = 900;
    o.scene.feature_scale = 4.0;
    o.ev_steps = std::move(ev_steps);
    return o;
}

double exiftool_light_value(const std::string& path) {
    // -n prints numeric values and -s3 prints the value alone, so the whole output parses as one
    // number.
    const peer_result r = run_peer({"exiftool", "-n", "-s3", "-LightValue", path});
    // A failed run throws, carrying exiftool's error output.
    if (!r.ok())
        throw std::runtime_error("exiftool failed: " + r.err);
    return std::stod(r.out);
}

TEST_F(MergeFixtures, ExposureValuesAgreeWithExiftool) {
    if (!have_program("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    temp_folder tmp;
    // Makes both 8-bit JPEG and 16-bit TIFF brackets, each under its own file prefix in the same
    // folder.
    for (bracket_format format : {bracket_format::jpeg8, bracket_format::tiff16}) {
        bracket_options o;
        o.scene.width = 64;
        o.scene.height = 48;
        o.format = format;
        // Steps of two stops either way plus a third of a stop, around 1/60 s, f/5.6 and ISO 200.
        o.ev_steps = {-2.0, 0.0, 2.0, 1.0 / 3.0};
        o.base = {1.0 / 60.0, 5.6, 200};
        const bracket b = make_bracket(o, tmp.path(), format == bracket_format::jpeg8 ? "j" : "t");
        for (const std::string& path : b.paths) {
            auto image = load(path);
            const float ev = zel::hdri::light_amount(image->get_meta());
            // The EV from the metadata must agree with exiftool's LightValue within a quarter
            // stop.
            EXPECT_NEAR(ev, exiftool_light_value(path), 0.25) << path;
        }
    }
}

// Loading with the histogram gives the samples of the plain load and the
// histogram of those samples, bit for bit: counted from the codes for JPEG,
// from the float samples for 16-bit TIFF.
TEST_F(MergeFixtures, LoadWithHistogramMatchesHistogramOfSamples) {
    temp_folder tmp;
    for (bracket_format format : {bracket_format::jpeg8, bracket_format::tiff16}) {
        bracket_options o;
        o.scene.width = 301;
        o.scene.height = 67;
        o.format = format;
        o.ev_steps = {-3.0, 0.0, 3.0};
        // No EXIF is written, and this test makes no exiftool check.
        o.write_exif = false;
        const bracket b = make_bracket(o, tmp.path(), format == bracket_format::jpeg8 ? "hj" : "ht");
        for (const std::string& path : b.paths) {
            zel::_task_controller_dummy quiet;
            std::optional<zel::hdri::_rgb_histogram> counted;
            // The overload with an optional histogram fills counted while loading; the plain load
            // below reads the same file again to compare.
            const auto image = zel::hdri::load_merge_source(fixture_wide(path), quiet, counted);
            const auto plain = load(path);
            // 301 x 67 pixels, 3 channels and 4-byte floats give 242,004 bytes.
            const std::size_t bytes = std::size_t(301) * 67 * 3 * sizeof(float);
            ASSERT_EQ(std::memcmp(image->get_buffer().data(), plain->get_buffer().data(), bytes), 0) << path;
            ASSERT_TRUE(counted.has_value()) << path;
            // The reference histogram is built straight from the plain load's samples.
            const zel::hdri::_rgb_histogram direct(*plain);
            // Bins, cumulative counts and the maximum must all match exactly.
            EXPECT_EQ(counted->bins(), direct.bins()) << path;
            EXPECT_EQ(counted->cumulative(), direct.cumulative()) << path;
            EXPECT_EQ(counted->max_value(), direct.max_value()) << path;
        }
    }
}

TEST_F(MergeFixtures, JpegLoadsAsLinearSrgbDecoding) {
    temp_folder tmp;
    bracket_options o;
    o.scene.width = 48;
    o.scene.height = 32;
    o.ev_steps = {0.0};
    o.write_exif = false;
    const bracket b = make_bracket(o, tmp.path(), "s");
    auto image = load(b.paths[0]);
    EXPECT_EQ(image->get_meta().get_colorspace().get_state(), 1);
    int w = 0, h = 0;
    // The file's decoded values, before any linearization, with the image size written to w and h.
    const std::vector<float> codes = decode_jpeg(b.paths[0], w, h);
    ASSERT_EQ(w, 48);
    // lcms2: sRGB to the same primaries with a linear curve.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    // D65 and the sRGB primaries with a linear curve per channel give a profile that differs from
    // sRGB only in its transfer curve.
    cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE lin = cmsCreateRGBProfile(&d65, &primaries, curves);
    // Float RGB goes in and out. cmsFLAGS_NOOPTIMIZE keeps lcms from replacing the pipeline with
    // an optimized approximation.
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_FLT, lin, TYPE_RGB_FLT,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    std::vector<float> expected(codes.size());
    // Each pixel is three floats, so w * h pixels convert the whole buffer.
    cmsDoTransform(t, codes.data(), expected.data(), static_cast<cmsUInt32Number>(w * h));
    // The transform, both profiles and the curve are released once the expected values exist.
    cmsDeleteTransform(t);
    cmsCloseProfile(lin);
    cmsCloseProfile(srgb);
    cmsFreeToneCurve(linear);
    (void)white;
    const float* got = image->get_buffer().data();
    double worst = 0;
    // The largest absolute difference over all samples must stay below 1e-5.
    for (std::size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<double>(got[i]) - expected[i]));
    EXPECT_LT(worst, 1e-5);
}

// Errors in stops, that is, absolute log2 ratios.
struct accuracy {
    double median = 0, p99 = 0;
    double strip_median = 0;  // over the pixels the motion uncovers
};

// log2(result / (L x multiplier of the darkest x tint)) over the samples
// that some exposure records between 2^-6 and 0.9.
accuracy measure(const bitmap& result, const bracket& b, int strip_width = 0) {
    // The result is compared in the darkest frame's scale, and the brightest multiplier decides
    // which samples some exposure records.
    const double darkest = *std::min_element(b.multipliers.begin(), b.multipliers.end());
    const double brightest = *std::max_element(b.multipliers.begin(), b.multipliers.end());
    std::vector<double> errors, strip;
    const float* p = result.get_buffer().data();
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Scene radiance at the pixel times the channel's tint.
                const double L = b.radiance[static_cast<std::size_t>(y) * b.width + x] * scene::tint[c];
                // Some exposure records it: the brightest below 0.9 or the
                // darkest above 2^-6, or one in between.
                if (!(L * brightest >= 1.0 / 64 && L * darkest <= 0.9))
                    continue;
                const double v = p[(static_cast<std::size_t>(y) * b.width + x) * 3 + c];
                // Clamping v at 1e-30 keeps a zero or negative sample from giving an infinite or
                // NaN log. Samples left of strip_width go to the strip list; with the default of
                // 0, none do.
                const double e = std::abs(std::log2(std::max(v, 1e-30) / (L * darkest)));
                (x < strip_width ? strip : errors).push_back(e);
            }
    accuracy a;
    auto quantile = [](std::vector<double>& v, double q) {
        if (v.empty())
            return 0.0;
        // The index is floor(q * (n - 1)): with 100 errors, q = 0.99 picks index 98 and q = 0.5
        // picks index 49.
        const std::size_t k = static_cast<std::size_t>(q * (v.size() - 1));
        // nth_element reorders the vector in place, which is why the vector is taken by non-const
        // reference.
        std::nth_element(v.begin(), v.begin() + k, v.end());
        return v[k];
    };
    a.median = quantile(errors, 0.5);
    a.p99 = quantile(errors, 0.99);
    a.strip_median = quantile(strip, 0.5);
    return a;
}

std::unique_ptr<bitmap> merge_files(const bracket& b, bool align) {
    // The wide paths go, in bracket order, to merge_bitmaps with no controller.
    std::list<std::wstring> files;
    for (const std::string& p : b.paths)
        files.push_back(fixture_wide(p));
    return zel::hdri::merge_bitmaps(files, nullptr, align);
}

struct end_to_end_case {
    // name labels the case, noise is the noise sigma, and median_bar is the largest median error
    // accepted, in stops.
    const char* name;
    bracket_format format;
    std::vector<double> ev_steps;
    double noise;
    double median_bar;
};

class MergeEndToEnd : public MergeFixtures,
                      public ::testing::WithParamInterface<end_to_end_case> {};

TEST_P(MergeEndToEnd, RadianceWithinBars) {
    if (!have_program("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    const end_to_end_case& c = GetParam();
    temp_folder tmp;
    bracket_options o;
    o.scene.width = 1200;
    o.scene.height = 900;
    o.format = c.format;
    o.ev_steps = c.ev_steps;
    o.noise_sigma = c.noise;
    const bracket b = make_bracket(o, tmp.path(), "b");
    // Merged without alignment.
    auto result = merge_files(b, false);
    const accuracy a = measure(*result, b);
    EXPECT_LE(a.median, c.median_bar);
    // The p99 bar of 0.2 stops applies only to noiseless brackets.
    if (c.noise == 0) {
        EXPECT_LE(a.p99, 0.2);
    }
    // RecordProperty adds the figures to gtest's XML output, and printf shows them on the console.
    RecordProperty("median", std::to_string(a.median));
    RecordProperty("p99", std::to_string(a.p99));
    std::printf("%s: median %.4f p99 %.4f\n", c.name, a.median, a.p99);
    if (c.noise > 0) {
        // The noise floor: per sample, the brightest exposure below 0.9 of
        // the noisy linear frames, scaled into the darkest one.
        std::vector<std::vector<float>> frames;
        // The bracket's linear frames, with index k matching b.multipliers[k].
        for (std::size_t k = 0; k < c.ev_steps.size(); ++k)
            frames.push_back(linear_frame(o, static_cast<int>(k)));
        auto best = std::make_unique<bitmap>(std::make_unique<zel::image::_bitmap_image_meta>(
            b.width, b.height, zel::color::make_colorspace_sRGB(false)));
        const double darkest = *std::min_element(b.multipliers.begin(), b.multipliers.end());
        // Each sample ends with the largest multiplier among frame 0 and the frames whose sample
        // is below 0.9; frame 0 stays if no other frame qualifies.
        for (std::size_t i = 0; i < frames[0].size(); ++i) {
            double v = frames[0][i];
            double m = b.multipliers[0];
            for (std::size_t k = 1; k < frames.size(); ++k)
                if (b.multipliers[k] > m && frames[k][i] < 0.9) {
                    v = frames[k][i];
                    m = b.multipliers[k];
                }
            // Scaled into the darkest frame: a sample of 0.5 at multiplier 4, with a darkest
            // multiplier of 1, becomes 0.125.
            best->get_buffer()[i] = static_cast<float>(v * darkest / m);
        }
        // The floor is only printed, to compare with the merge's median; nothing is asserted on
        // it.
        const accuracy floor = measure(*best, b);
        std::printf("%s: noise floor median %.4f\n", c.name, floor.median);
    }
}

// The name generator turns each case's name into the test's suffix, so the names must be unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Brackets, MergeEndToEnd,
    ::testing::Values(
        end_to_end_case{"Jpeg3", bracket_format::jpeg8, {-2, 0, 2}, 0.0, 0.05},
        end_to_end_case{"Jpeg5", bracket_format::jpeg8, {-4, -2, 0, 2, 4}, 0.0, 0.05},
        end_to_end_case{"Tiff16x3", bracket_format::tiff16, {-2, 0, 2}, 0.0, 0.05},
        end_to_end_case{"Tiff16x5", bracket_format::tiff16, {-4, -2, 0, 2, 4}, 0.0, 0.05},
        end_to_end_case{"Jpeg3Noise", bracket_format::jpeg8, {-2, 0, 2}, 0.001, 0.1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MergeFixtures, AlignmentCompensatesKnownMotion) {
    if (!have_program("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    temp_folder tmp;
    bracket_options o = alignment_scene({-2, 0, 2});
    // The brighter frames moved: the left strip of the reference frame
    // (sx = x - tx < 0) is not covered by them.
    o.motions = {motion{}, motion{6.0, 2.0, 0.0}, motion{12.0, -3.0, 0.0}};
    const bracket b = make_bracket(o, tmp.path(), "m");
    // Merged with alignment on.
    auto result = merge_files(b, true);
    const accuracy a = measure(*result, b, 12);
    std::printf("aligned: median %.4f p99 %.4f strip %.4f\n", a.median, a.p99, a.strip_median);
    EXPECT_LE(a.median, 0.05);
    EXPECT_LE(a.p99, 0.2);
    // The darkest frame alone over the strip.
    auto darkest = load(b.paths[0]);
    // The darkest frame alone gives the baseline over the uncovered strip; the merge must do no
    // worse there, with 1e-6 of slack.
    const accuracy d = measure(*darkest, b, 12);
    EXPECT_LE(a.strip_median, d.strip_median + 1e-6);
}

// Collects the log lines.
class collected_log : public zel::utils::logger::_logger {
public:
    // Ignores the image pointer and forwards to the other overload.
    void log(const std::string& message, const zel::image::_generic_image*) override { log(message); }
    void log(const std::string& message) override {
        // The merge may log from several TBB threads, so appending is locked.
        std::lock_guard<std::mutex> lock(m_);
        lines.push_back(message);
    }
    std::vector<std::string> lines;

private:
    std::mutex m_;
};

// The swap files in a folder at every progress report.
class swap_watch : public zel::_task_controller {
public:
    explicit swap_watch(std::string folder) : folder_(std::move(folder)) {}
    // Each report stores its progress fraction together with the number of files in the folder at
    // that moment.
    void set_progress(float f) override { seen.emplace_back(f, merge_test::count_files(folder_)); }
    // The counts seen at reports within [from, to].
    std::vector<int> between(float from, float to) const {
        std::vector<int> out;
        for (const auto& [f, n] : seen)
            if (f >= from && f <= to)
                out.push_back(n);
        return out;
    }
    std::vector<std::pair<float, int>> seen;

private:
    std::string folder_;
};

// With a budget that cannot hold two frames, the brighter frame of each pair
// waits parked while the darker one's edge mask is made and the motion
// estimated; the result is byte for byte the one of an unlimited budget,
// with 1 and 8 threads.
TEST_F(MergeFixtures, ParkingWhileEstimatingKeepsTheResult) {
    if (!have_program("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    temp_folder tmp, swaps;
    bracket_options o = alignment_scene({-2, 0, 2});
    o.motions = {motion{}, motion{6.0, 2.0, 0.0}, motion{12.0, -3.0, 0.0}};
    const bracket b = make_bracket(o, tmp.path(), "p");
    std::list<std::wstring> files;
    for (const std::string& p : b.paths)
        files.push_back(fixture_wide(p));
    // set_logger takes ownership. lines stays a raw pointer to the logger, valid until
    // set_logger(nullptr) at the end.
    auto log = std::make_unique<collected_log>();
    collected_log* lines = log.get();
    zel::utils::logger::set_logger(std::move(log));
    const std::int64_t old_budget = zel::utils::get_memory_budget();
    // The reference is merged under the default budget before TMPDIR is redirected.
    zel::utils::set_memory_budget(zel::utils::default_memory_budget());
    const auto reference = zel::hdri::merge_bitmaps(files, nullptr, true);
    const std::string old_tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    // From here on, swap files land in swaps, where the watch counts them.
    setenv("TMPDIR", swaps.path().c_str(), 1);
    // With a zero budget, frames are parked rather than held in memory.
    zel::utils::set_memory_budget(0);
    for (int threads : {1, 8}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        swap_watch watch(swaps.path());
        const auto parked = zel::hdri::merge_bitmaps(files, &watch, true);
        // While a pair's motion is estimated (0.3..0.8 of its step, the
        // loop's steps splitting 0.5..0.9 in three), its brighter frame is
        // parked, beside the darkest frame in the first step.
        const auto first = watch.between(0.5f + 0.4f * 0.35f / 3, 0.5f + 0.4f * 0.75f / 3);
        const auto second = watch.between(0.5f + 0.4f * 1.35f / 3, 0.5f + 0.4f * 1.75f / 3);
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        for (int n : first)
            EXPECT_EQ(n, 2) << threads;
        for (int n : second)
            EXPECT_EQ(n, 1) << threads;
        // Every swap file must be gone once the merge returns.
        EXPECT_EQ(merge_test::count_files(swaps.path()), 0);
        ASSERT_EQ(parked->get_buffer().count(), reference->get_buffer().count());
        // The parked run must match the default-budget reference bit for bit.
        EXPECT_EQ(std::memcmp(parked->get_buffer().data(), reference->get_buffer().data(),
                              static_cast<std::size_t>(reference->get_buffer().count()) * sizeof(float)),
                  0)
            << threads;
    }
    zel::utils::set_memory_budget(old_budget);
    // An empty saved value means TMPDIR was either unset or empty, and in both cases it is unset
    // again.
    if (old_tmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", old_tmp.c_str(), 1);
    // The motion was estimated, not given up.
    for (const std::string& line : lines->lines)
        EXPECT_EQ(line.find("no camera motion compensation"), std::string::npos) << line;
    // Removes collected_log; from this point lines dangles.
    zel::utils::logger::set_logger(nullptr);
}

TEST_F(MergeFixtures, AlignmentWithoutMotionChangesLittle) {
    if (!have_program("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    temp_folder tmp;
    bracket_options o = alignment_scene({-2, 0, 2});
    const bracket b = make_bracket(o, tmp.path(), "n");
    // The same bracket with no motion, merged both ways.
    const accuracy plain = measure(*merge_files(b, false), b);
    const accuracy aligned = measure(*merge_files(b, true), b);
    std::printf("no motion: median %.4f aligned %.4f\n", plain.median, aligned.median);
    // Aligning may move the median error by at most 0.01 stops.
    EXPECT_LE(std::abs(aligned.median - plain.median), 0.01);
}

// "ISO speed", "Shutter" and "Aperture" as raw-identify -v prints them.
bool raw_identify_shot(const std::string& path, double& iso, double& shutter, double& aperture) {
    // raw-identify -v prints the shot settings, one per line.
    const peer_result r = run_peer({"raw-identify", "-v", path});
    if (!r.ok())
        return false;
    int found = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        double a = 0, b = 0;
        // The "Shutter: 1/" pattern is tried before the plain one, because the plain one would
        // read only the 1 of 1/60 and succeed with 1 second.
        if (std::sscanf(line.c_str(), "ISO speed: %lf", &a) == 1) {
            iso = a;
            ++found;
        } else if (std::sscanf(line.c_str(), "Shutter: 1/%lf", &a) == 1) {
            shutter = 1.0 / a;
            ++found;
        } else if (std::sscanf(line.c_str(), "Shutter: %lf", &a) == 1) {
            shutter = a;
            ++found;
        } else if (std::sscanf(line.c_str(), "Aperture: f/%lf", &a) == 1) {
            aperture = a;
            ++found;
        }
        (void)b;
    }
    // Succeeds only when three setting lines matched.
    return found == 3;
}

TEST_F(MergeFixtures, DngExposureValuesFollowRawIdentify) {
    if (!have_program("raw-identify"))
        GTEST_SKIP() << "raw-identify missing";
    temp_folder tmp;
    const shot_settings shots[] = {{1.0 / 60.0, 5.6, 100}, {1.0 / 4.0, 8.0, 400}, {2.0, 2.8, 200}};
    int k = 0;
    for (const shot_settings& shot : shots) {
        dng_options o;
        o.scene.width = 64;
        o.scene.height = 48;
        o.shot = shot;
        const std::string path = tmp.file("shot" + std::to_string(k++) + ".dng");
        write_dng(o, path);
        double iso = 0, t = 0, N = 0;
        ASSERT_TRUE(raw_identify_shot(path, iso, t, N)) << path;
        auto image = load(path);
        // has_libraw_aperture must hold before the EV is compared.
        ASSERT_TRUE(zel::hdri::has_libraw_aperture(*image)) << path;
        // f/5.6, 1/60 s and ISO 100 give log2(1881.6), about 10.88. f/8, 1/4 s and ISO 400 give 6.
        // f/2.8, 2 s and ISO 200 give about 0.97.
        const double expected = std::log2(N * N * 100.0 / (iso * t));
        EXPECT_NEAR(zel::hdri::light_amount(image->get_meta()), expected, 1e-3) << path;
    }
}

TEST_F(MergeFixtures, CancellingJpegBracketLeavesNoSwapFile) {
    temp_folder tmp, swaps;
    bracket_options o;
    o.scene.width = 96;
    o.scene.height = 64;
    o.ev_steps = {-2, 0, 2};
    // EXIF is written only when exiftool exists; without exiftool the test is skipped.
    o.write_exif = have_program("exiftool");
    if (!o.write_exif)
        GTEST_SKIP() << "exiftool missing";
    const bracket b = make_bracket(o, tmp.path(), "c");
    std::list<std::wstring> files;
    for (const std::string& p : b.paths)
        files.push_back(fixture_wide(p));
    const std::string old_tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", swaps.path().c_str(), 1);
    // set_memory_budget returns the previous budget, which is kept so it can be restored
    // afterwards.
    const std::int64_t old_budget = zel::utils::set_memory_budget(0);
    for (bool align : {false, true}) {
        // A target of -1 runs to the end and counts this mode's reports.
        cancel_at all(-1);
        zel::hdri::merge_bitmaps(files, &all, align);
        // The step is count / 60, but at least 1, giving roughly 60 cancellation points per mode:
        // 130 reports give a step of 2 and 65 runs.
        for (int n = 1; n <= all.count(); n += std::max(1, all.count() / 60)) {
            cancel_at c(n);
            EXPECT_THROW(zel::hdri::merge_bitmaps(files, &c, align), zel::_nvserror_cancelled) << n;
            // Each cancelled merge must leave the swap folder empty.
            EXPECT_EQ(merge_test::count_files(swaps.path()), 0) << n;
        }
    }
    zel::utils::set_memory_budget(old_budget);
    if (old_tmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", old_tmp.c_str(), 1);
}

TEST_F(MergeFixtures, AlignmentFindsNoMotionWhereThereIsNone) {
    if (!have_program("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    temp_folder tmp;
    bracket_options o = alignment_scene({-2, 0});
    const bracket b = make_bracket(o, tmp.path(), "z");
    // The pair as the merge loop sees it: the brighter frame in the darker
    // one's scale, thresholds from the histograms.
    zel::hdri::_merge_raster P(load(b.paths[0])), Q(load(b.paths[1]));
    // P comes from the first path and Q from the second. The curve is built from both histograms
    // and the EV difference Q minus P, then applied to Q's samples in place.
    const auto curve = zel::hdri::_img2img_curve::build(Q.histogram(), P.histogram(),
                                                        Q.get_ev() - P.get_ev());
    curve.apply(Q.image());
    const auto& hP = P.histogram();
    // L and H are levels of P's histogram at the fraction of samples below -7 in P and below -1 in
    // Q; exp2 turns the levels into sample values.
    const float L = std::exp2(hP.level_at(hP.fraction_below(-7.0f)));
    const float H = std::exp2(hP.level_at(Q.histogram().fraction_below(-1.0f)));
    zel::_task_controller_dummy quiet;
    const zel::hdri::_plane_motion_shift_rotate m(P.image(), Q.image(), L, H, quiet);
    // Nine points: the corners, the edge midpoints and the centre of the 1200 x 900 frame.
    for (int y : {0, 450, 899})
        for (int x : {0, 600, 1199}) {
            float sx, sy;
            m.source_point(x, y, sx, sy);
            // Each mapped point must stay within 0.1 pixel of where it started.
            EXPECT_LT(std::hypot(sx - x, sy - y), 0.1) << x << "," << y;
        }
}

}  // namespace
