// test-link: glinmere_qtbridge lcms2
// The display converter: brightness and profile changes, profiles checked
// against the built-in sRGB and against Little CMS, the dialog images and the
// Qt colours.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <zel/cmss/converter.h>
#include <zel/color/color.h>
#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/task_controller.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include <zel/errors.h>
#include <zel/utils/cpu_features.h>
#include <zel/utils/gradient.h>

#include "app/app_test_support.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/display_bitmap.h"
#include "helpers/image/display_profile.h"
#include "helpers/image/point_mapping.h"
#include "helpers/image/image_converter.h"

namespace {

const QString converter_icc_dir = QStringLiteral("/usr/share/color/icc/");

std::string read_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// A working image of n x n colours spread over the sRGB cube (device values
// 0.03 .. 0.97 through the sRGB.icc profile), made by the library's own
// conversion into the working space.
std::unique_ptr<zel::image::_internal_image> srgb_grid(const std::string& srgb_icc, int n,
                                                      std::vector<float>& device) {
    const int count = n * n * n;
    device.resize(std::size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
        int rest = i;
        for (int c = 0; c < 3; ++c) {
            device[std::size_t(i) * 3 + c] = 0.03f + 0.94f * float(rest % n) / float(n - 1);
            rest /= n;
        }
    }
    auto meta = std::make_unique<zel::image::_bitmap_image_meta>(count, 1, zel::color::make_colorspace_ICC(srgb_icc));
    auto bitmap = std::make_unique<zel::image::_bitmap_image_common<float>>(std::move(meta));
    std::copy(device.begin(), device.end(), bitmap->get_buffer().data());
    return zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
}

int converter_max_difference(const _bitmap_image_rgb32& a, const _bitmap_image_rgb32& b) {
    int worst = 0;
    for (int y = 0; y < a.get_height(); ++y)
        for (int x = 0; x < a.get_width(); ++x) {
            unsigned char p[3], q[3];
            a.get_pixel(x, y, p[0], p[1], p[2]);
            b.get_pixel(x, y, q[0], q[1], q[2]);
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(p[c]) - int(q[c])));
        }
    return worst;
}

class ImageConverter : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_library_for_tests(); }
    void SetUp() override {
        QSettings().clear();
        install_monitor_profile_provider({});
    }
    void TearDown() override { QSettings().clear(); }
};

}  // namespace

TEST_F(ImageConverter, StartsOnSrgbWithBrightnessZero) {
    _image_converter conv;
    EXPECT_EQ(conv.display_brightness(), 0.0f);
    EXPECT_STREQ(conv.converter().get_to().get_name(), "sRGB");
    EXPECT_EQ(conv.converter().get_to().get_state(), zel::color::_colorspace::STATE_DEVICE);
}

// The first use may come from the load task on the worker thread while the
// GUI thread asks for a ramp's colours: however many threads ask at once,
// one converter is built and all of them get it.
TEST_F(ImageConverter, FirstUseFromManyThreadsAtOnceBuildsOneConverter) {
    constexpr int threads = 8;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        _image_converter conv;
        std::latch start(threads);
        std::vector<const zel::cmss::_converter*> seen(threads, nullptr);
        std::vector<std::thread> askers;
        for (int i = 0; i < threads; ++i)
            askers.emplace_back([&, i] {
                start.arrive_and_wait();
                seen[std::size_t(i)] = &conv.converter();
            });
        for (std::thread& t : askers) t.join();
        EXPECT_EQ(conv.generation(), 1u);
        for (const zel::cmss::_converter* c : seen) EXPECT_EQ(c, &conv.converter());
    }
}

TEST_F(ImageConverter, EqualBrightnessKeepsTheConverterAnotherRebuildsIt) {
    _image_converter conv;
    const zel::cmss::_converter* first = &conv.converter();
    const auto generation = conv.generation();
    conv.set_display_brightness(0.0f);
    EXPECT_EQ(conv.generation(), generation);
    EXPECT_EQ(&conv.converter(), first);

    std::vector<float> device;
    const std::string srgb = read_bytes(converter_icc_dir + "sRGB.icc");
    if (srgb.empty()) GTEST_SKIP() << "icc-profiles-free is not installed";
    auto image = srgb_grid(srgb, 4, device);
    auto before = conv.render(*image);

    conv.set_display_brightness(1.0f);
    EXPECT_EQ(conv.generation(), generation + 1);
    EXPECT_EQ(conv.display_brightness(), 1.0f);
    EXPECT_EQ(conv.converter().get_to().get_highlight(), 1.0f);
    auto after = conv.render(*image);
    EXPECT_EQ(after->get_display_exposure(), 1.0f);
    // A brighter exposure makes no pixel darker and some brighter.
    long sum_before = 0, sum_after = 0;
    for (int x = 0; x < before->get_width(); ++x) {
        unsigned char p[3], q[3];
        before->get_pixel(x, 0, p[0], p[1], p[2]);
        after->get_pixel(x, 0, q[0], q[1], q[2]);
        for (int c = 0; c < 3; ++c) {
            sum_before += p[c];
            sum_after += q[c];
        }
    }
    EXPECT_GT(sum_after, sum_before);
    conv.set_display_brightness(1.0f);
    EXPECT_EQ(conv.generation(), generation + 1);
}

// Each rendering intent rebuilds the converter with it: the display bytes
// equal those of a converter built directly with that intent on the same
// profile. An intent outside the ICC numbering changes nothing.
TEST_F(ImageConverter, RenderingIntentRebuildsTheConverterWithIt) {
    const QString path = converter_icc_dir + "compatibleWithAdobeRGB1998.icc";
    const std::string srgb = read_bytes(converter_icc_dir + "sRGB.icc");
    const std::string profile = read_bytes(path);
    if (srgb.empty() || profile.empty()) GTEST_SKIP() << "icc-profiles-free is not installed";
    QSettings().setValue("Settings/ICC Profile", path);
    std::vector<float> device;
    auto image = srgb_grid(srgb, 4, device);
    _image_converter conv;
    EXPECT_EQ(conv.rendering_intent(), 0);
    static zel::_task_controller_dummy none;
    for (int intent : {1, 2, 3, 0}) {
        const auto generation = conv.generation();
        conv.set_rendering_intent(intent);
        EXPECT_EQ(conv.rendering_intent(), intent);
        EXPECT_EQ(conv.generation(), generation + 1) << intent;
        auto space = zel::color::make_colorspace_ICC(profile);
        if (space->get_state() == zel::color::_colorspace::STATE_UNKNOWN)
            space->set_state(zel::color::_colorspace::STATE_DEVICE);
        space->set_highlight(0.0f);
        const zel::cmss::_converter direct(*zel::color::make_colorspace_Qor(), *space, intent, true);
        auto want = make_display_bitmap(*image, 1, &none, direct, 0.0f);
        auto got = conv.render(*image);
        EXPECT_EQ(converter_max_difference(*got, *want), 0) << intent;
    }
    const auto generation = conv.generation();
    conv.set_rendering_intent(0);
    EXPECT_EQ(conv.generation(), generation);
    for (int bad : {-1, 4}) {
        EXPECT_THROW(conv.set_rendering_intent(bad), std::invalid_argument);
        EXPECT_EQ(conv.rendering_intent(), 0);
    }
    EXPECT_EQ(conv.generation(), generation);
}

TEST_F(ImageConverter, TextFileIsRefusedAndTheConverterStays) {
    _image_converter conv;
    const QString text = QString::fromStdString(app_test_root()) + "/notes.icc";
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a profile at all\n");
    }
    const zel::cmss::_converter* first = &conv.converter();
    EXPECT_FALSE(conv.test_profile(text));
    EXPECT_FALSE(conv.set_display_profile(text));
    EXPECT_FALSE(conv.set_display_profile(text + ".missing"));
    EXPECT_EQ(&conv.converter(), first);
    EXPECT_STREQ(conv.converter().get_to().get_name(), "sRGB");
    // Grey and CMYK profiles cannot drive a three-channel display.
    for (const QString& name : {QString("Gray.icc"), QString("ghostscript/default_cmyk.icc")}) {
        if (!QFile::exists(converter_icc_dir + name)) continue;
        EXPECT_FALSE(conv.set_display_profile(converter_icc_dir + name)) << name.toStdString();
        EXPECT_EQ(&conv.converter(), first);
    }
}

// Version 2 sRGB profiles (icc-profiles-free, Ghostscript's) installed as
// the display profile give the codes of the built-in sRGB.
TEST_F(ImageConverter, SrgbProfileAgreesWithTheBuiltInSrgb) {
    const std::string grid_profile = read_bytes(converter_icc_dir + "sRGB.icc");
    if (grid_profile.empty()) GTEST_SKIP() << "icc-profiles-free is not installed";
    std::vector<float> device;
    auto image = srgb_grid(grid_profile, 12, device);
    _image_converter builtin;
    auto ours = builtin.render(*image);
    int tried = 0;
    for (const QString& name : {QString("sRGB.icc"), QString("ghostscript/srgb.icc")}) {
        const QString path = converter_icc_dir + name;
        if (!QFile::exists(path)) continue;
        ++tried;
        _image_converter profiled;
        ASSERT_TRUE(profiled.set_display_profile(path)) << name.toStdString();
        EXPECT_STREQ(profiled.converter().get_to().get_name(), "ICC");
        auto theirs = profiled.render(*image);
        // Within one code; in the steep toe of the tone curve (device value
        // below 0.1), beside a saturated primary, the built-in primaries and
        // the profile's adapted matrix part by up to two.
        for (int x = 0; x < ours->get_width(); ++x) {
            unsigned char p[3], q[3];
            ours->get_pixel(x, 0, p[0], p[1], p[2]);
            theirs->get_pixel(x, 0, q[0], q[1], q[2]);
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(std::abs(int(p[c]) - int(q[c])), device[std::size_t(x) * 3 + c] < 0.1f ? 2 : 1)
                    << name.toStdString() << " colour " << x << " channel " << c;
        }
    }
    EXPECT_GT(tried, 0);
}

// colord's sRGB is a version 4 profile: in the perceptual intent the colour
// engine maps black to the version 4 perceptual reference black, so its
// shadows come out lifted (0.03 -> 0.068) where Little CMS keeps them. Kept
// disabled until the engine decides about matrix/TRC profiles of version 4.
TEST_F(ImageConverter, DISABLED_ColordVersion4SrgbAgreesWithTheBuiltInSrgb) {
    const std::string grid_profile = read_bytes(converter_icc_dir + "sRGB.icc");
    const QString path = converter_icc_dir + "colord/sRGB.icc";
    if (grid_profile.empty() || !QFile::exists(path)) GTEST_SKIP() << "colord-data is not installed";
    std::vector<float> device;
    auto image = srgb_grid(grid_profile, 12, device);
    _image_converter builtin, profiled;
    ASSERT_TRUE(profiled.set_display_profile(path));
    EXPECT_LE(converter_max_difference(*builtin.render(*image), *profiled.render(*image)), 1);
}

// The colord sRGB profile is usable as a display profile and agrees with the
// built-in sRGB from the mid-tones up.
TEST_F(ImageConverter, ColordSrgbIsUsable) {
    const std::string grid_profile = read_bytes(converter_icc_dir + "sRGB.icc");
    const QString path = converter_icc_dir + "colord/sRGB.icc";
    if (grid_profile.empty() || !QFile::exists(path)) GTEST_SKIP() << "colord-data is not installed";
    std::vector<float> device;
    auto image = srgb_grid(grid_profile, 12, device);
    _image_converter builtin, profiled;
    ASSERT_TRUE(profiled.set_display_profile(path));
    auto ours = builtin.render(*image);
    auto theirs = profiled.render(*image);
    for (int i = 0; i < ours->get_width(); ++i) {
        if (std::min({device[i * 3], device[i * 3 + 1], device[i * 3 + 2]}) < 0.5f) continue;
        unsigned char p[3], q[3];
        ours->get_pixel(i, 0, p[0], p[1], p[2]);
        theirs->get_pixel(i, 0, q[0], q[1], q[2]);
        for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(int(p[c]) - int(q[c])), 1) << i;
    }
}

TEST_F(ImageConverter, AdobeCompatibleProfileAgreesWithLittleCms) {
    const QString adobe_path = converter_icc_dir + "compatibleWithAdobeRGB1998.icc";
    const std::string adobe = read_bytes(adobe_path);
    const std::string srgb = read_bytes(converter_icc_dir + "sRGB.icc");
    if (adobe.empty() || srgb.empty()) GTEST_SKIP() << "icc-profiles-free is not installed";
    std::vector<float> device;
    const int n = 12;
    auto image = srgb_grid(srgb, n, device);
    const int count = n * n * n;

    _image_converter conv;
    ASSERT_TRUE(conv.set_display_profile(adobe_path));
    auto ours = conv.render(*image);

    // Little CMS: the same sRGB device values straight into the Adobe RGB
    // profile, as floats, turned into codes as the display bitmap does
    // (truncation).
    cmsHPROFILE hs = cmsOpenProfileFromMem(srgb.data(), cmsUInt32Number(srgb.size()));
    cmsHPROFILE ha = cmsOpenProfileFromMem(adobe.data(), cmsUInt32Number(adobe.size()));
    cmsHTRANSFORM x = cmsCreateTransform(hs, TYPE_RGB_FLT, ha, TYPE_RGB_FLT, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    ASSERT_NE(x, nullptr);
    std::vector<float> out(device.size());
    cmsDoTransform(x, device.data(), out.data(), cmsUInt32Number(count));
    cmsDeleteTransform(x);
    cmsCloseProfile(hs);
    cmsCloseProfile(ha);

    int worst = 0;
    for (int i = 0; i < count; ++i) {
        unsigned char p[3];
        ours->get_pixel(i, 0, p[0], p[1], p[2]);
        for (int c = 0; c < 3; ++c) {
            const float v = std::clamp(out[std::size_t(i) * 3 + c], 0.0f, 1.0f) * 255.0f;
            worst = std::max(worst, std::abs(int(p[c]) - int(v)));
        }
    }
    EXPECT_LE(worst, 1);
}

TEST_F(ImageConverter, ChromaToColorOfZeroChromaIsGrey) {
    _image_converter conv;
    for (const float B0 : {0.25494695f, 1.0f, 4.0f}) {
        const QColor c = conv.chroma_to_color(zel::color::_color(zel::color::CCS_qor, 0.7f, 0.0f, 0.0f), B0);
        ASSERT_TRUE(c.isValid());
        EXPECT_LE(std::abs(c.red() - c.green()), 1) << B0;
        EXPECT_LE(std::abs(c.green() - c.blue()), 1) << B0;
        EXPECT_EQ(c.alpha(), 255);
    }
    // Some chroma gives a colour.
    const QColor red = conv.chroma_to_color(zel::color::_color(zel::color::CCS_qor, 1.0f, 0.3f, 0.1f), 1.0f);
    EXPECT_GT(std::abs(red.red() - red.blue()) + std::abs(red.red() - red.green()), 10);
}

TEST_F(ImageConverter, EfToColor) {
    _image_converter conv;
    const QColor grey = conv.ef_to_color(0.0f, 0.0f);
    ASSERT_TRUE(grey.isValid());
    EXPECT_LE(std::abs(grey.red() - grey.green()), 1);
    EXPECT_LE(std::abs(grey.green() - grey.blue()), 1);
    // The same colour as a swatch of linear brightness 1 and the same (e, f)
    // at the swatch's B0.
    const float B0 = 0.25494695f;
    const QColor tinted = conv.ef_to_color(0.2f, -0.1f);
    const auto qor = zel::color::_color::init_qor(zel::color::_color(zel::color::CCS_Qor, 1.0f, 0.2f, -0.1f), B0);
    auto swatch = conv.render_solid_color(qor, B0, 2, nullptr);
    QColor same;
    {
        unsigned char r, g, b;
        swatch->get_pixel(1, 1, r, g, b);
        same.setRgb(r, g, b);
    }
    EXPECT_GT(std::abs(tinted.red() - tinted.blue()), 10);
    EXPECT_LE(std::abs(tinted.red() - same.red()), 1);
    EXPECT_LE(std::abs(tinted.green() - same.green()), 1);
    EXPECT_LE(std::abs(tinted.blue() - same.blue()), 1);
    // Outside the chromatic plane no working image is made: invalid.
    EXPECT_FALSE(conv.ef_to_color(2.0f, 0.0f).isValid());
}

TEST_F(ImageConverter, RampsAndSwatches) {
    _image_converter conv;
    auto chroma = conv.render_chroma_gradient(64, 4, 1.0f, zel::utils::HORIZONTAL, false);
    ASSERT_EQ(chroma->get_width(), 64);
    ASSERT_EQ(chroma->get_height(), 4);
    EXPECT_EQ(chroma->get_channel_order(), 1);
    unsigned char a[3], b[3];
    chroma->get_pixel(0, 0, a[0], a[1], a[2]);
    EXPECT_LE(std::abs(a[0] - a[1]) + std::abs(a[1] - a[2]), 2);  // chroma 0: grey
    auto reversed = conv.render_chroma_gradient(64, 4, 1.0f, zel::utils::HORIZONTAL, true);
    reversed->get_pixel(63, 3, b[0], b[1], b[2]);
    EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));

    auto hue = conv.render_hue_gradient(8, 90, 0.5f, zel::utils::VERTICAL, false);
    EXPECT_EQ(hue->get_width(), 8);
    EXPECT_EQ(hue->get_height(), 90);
    hue->get_pixel(0, 0, a[0], a[1], a[2]);
    hue->get_pixel(0, 45, b[0], b[1], b[2]);
    EXPECT_NE(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));

    std::unique_ptr<zel::image::_internal_image> image;
    auto solid = conv.render_solid_color(zel::color::_color(zel::color::CCS_qor, 1.0f, 0.1f, 0.2f), 0.5f, 3, &image);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->get_width(), 3);
    EXPECT_EQ(image->get_B0(), 0.5f);
    EXPECT_EQ(image->get_channel_e().data()[8], 0.1f);
    EXPECT_EQ(solid->get_width(), 3);
    solid->get_pixel(0, 0, a[0], a[1], a[2]);
    solid->get_pixel(2, 2, b[0], b[1], b[2]);
    EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));
}

// The colour-tuning view: the source's reachable destinations shown bright,
// the rest of the gamut dim, outside it nearly black.
TEST_F(ImageConverter, TuningInfluence) {
    _image_converter conv;
    zel::ccol::_point_mapping mapping;
    mapping.add_point({0.4f, 0.5f});
    mapping.add_point({0.6f, 2.5f});
    std::unique_ptr<zel::image::_internal_image> image;
    auto view = conv.render_tuning_influence(mapping, 0, &image, 1.0f, 41);
    ASSERT_TRUE(image);
    ASSERT_EQ(view->get_width(), 41);
    ASSERT_EQ(view->get_height(), 41);
    EXPECT_EQ(view->get_channel_order(), 1);
    EXPECT_EQ(image->get_B0(), 1.0f);

    // The working image handed out is the model's own rendering.
    const auto direct = mapping.render_influence(0, 41, 1.0f);
    for (int r = 0; r < 41; ++r)
        ASSERT_EQ(std::memcmp(image->get_channel_B()[r], direct->get_channel_B()[r], 41 * sizeof(float)), 0);

    const auto luma = [&](int x, int y) {
        unsigned char c[3];
        view->get_pixel(x, y, c[0], c[1], c[2]);
        return c[0] + c[1] + c[2];
    };
    // The centre is the source itself (reachable), a corner lies outside the
    // reach but possibly inside the gamut, and both beat black.
    EXPECT_GT(luma(20, 20), luma(0, 0));
    EXPECT_THROW(conv.render_tuning_influence(mapping, 2, nullptr, 1.0f, 41), zel::_nvserror_logic);
}

TEST_F(ImageConverter, DisplayBitmapMatchesTheBareConversion) {
    // The display bitmap's codes against the library's own conversion into an
    // 8-bit sRGB bitmap (which rounds where the display bitmap truncates).
    const std::string srgb = read_bytes(converter_icc_dir + "sRGB.icc");
    if (srgb.empty()) GTEST_SKIP() << "icc-profiles-free is not installed";
    std::vector<float> device;
    auto image = srgb_grid(srgb, 10, device);
    _image_converter conv;
    static zel::_task_controller_dummy none;
    auto bitmap = make_display_bitmap(*image, 0, &none, conv.converter(), 0.0f);
    EXPECT_EQ(zel::image::meta_tag_to_float(bitmap->get_meta().get_tag(zel::image::b0_tag_name())), image->get_B0());
    zel::image::_bitmap_image_common<unsigned char> bare(
        std::make_unique<zel::image::_bitmap_image_meta>(image->get_width(), 1, conv.converter().get_to().clone()));
    conv.converter().convert_from_internal(*image, bare, none);
    for (int x = 0; x < image->get_width(); ++x) {
        unsigned char p[3];
        bitmap->get_pixel(x, 0, p[0], p[1], p[2]);
        for (int c = 0; c < 3; ++c) {
            const int want = bare.get_buffer().data()[std::size_t(x) * 3 + c];
            EXPECT_TRUE(p[c] == want || p[c] + 1 == want) << x << " " << c;
        }
    }
}

TEST_F(ImageConverter, CancellationPassesThroughTheDisplayBitmap) {
    struct cancel_after : zel::_task_controller {
        std::atomic<int> reports{0};
        void set_progress(float) override {
            if (++reports > 3) zel::raise_cancelled();
        }
    } controller;
    zel::utils::_gradient_range range{};
    range.B0 = 1.0f;
    range.Bbeg = 0.1f;
    range.Bend = 2.0f;
    auto image = zel::utils::make_gradient(300, 200, range, zel::utils::HORIZONTAL);
    _image_converter conv;
    try {
        make_display_bitmap(*image, 0, &controller, conv.converter(), 0.0f);
        FAIL() << "no error";
    } catch (const zel::_nvserror_cancelled& e) {
        EXPECT_STREQ(e.what(), "Cancelled by user");
    }
    // Without a controller the same image converts.
    EXPECT_EQ(make_display_bitmap(*image, 0, nullptr, conv.converter(), 0.0f)->get_height(), 200);
}

TEST_F(ImageConverter, DisplayBitmapEqualsFloatRowsThroughWriteScan) {
    // The converter stores the display bitmap's codes straight from its pixel
    // buffer; they must be the bytes that the float rows of the same
    // conversion give through the bitmap's own write_scan, in every channel
    // order, for stretch-sized and odd widths, out-of-gamut and NaN values,
    // and with a display brightness.
    std::vector<std::unique_ptr<zel::color::_colorspace>> spaces;
    spaces.push_back(zel::color::make_colorspace_sRGB(true));
    const std::string adobe = read_bytes(converter_icc_dir + "compatibleWithAdobeRGB1998.icc");
    if (!adobe.empty()) spaces.push_back(zel::color::make_colorspace_ICC(adobe));
    static zel::_task_controller_dummy none;
    for (auto& space : spaces) {
        if (space->get_state() == zel::color::_colorspace::STATE_UNKNOWN)
            space->set_state(zel::color::_colorspace::STATE_DEVICE);
        for (const float brightness : {0.0f, 1.5f}) {
            auto target = space->clone();
            target->set_highlight(brightness);
            const auto qor = zel::color::make_colorspace_Qor();
            const zel::cmss::_converter converter(*qor, *target, 0, true);
            for (const int width : {1, 3, 5, 127, 128, 129, 301}) {
                const int height = 3;
                auto image = std::make_unique<zel::image::_internal_image>(
                    std::make_unique<zel::image::_internal_image_meta>(width, height, 0.18f));
                float* b = image->get_channel_B().data();
                float* e = image->get_channel_e().data();
                float* f = image->get_channel_f().data();
                for (int i = 0; i < width * height; ++i) {
                    b[i] = -0.5f + 6.5f * float((i * 37) % 101) / 100.0f;
                    e[i] = -1.2f + 2.4f * float((i * 53) % 97) / 96.0f;
                    f[i] = -1.2f + 2.4f * float((i * 29) % 89) / 88.0f;
                }
                b[(width * height) / 2] = std::nanf("");
                e[width * height - 1] = std::nanf("");
                zel::image::_bitmap_image_common<float> rows(
                    std::make_unique<zel::image::_bitmap_image_meta>(width, height, converter.get_to().clone()));
                converter.convert_from_internal(*image, rows, none);
                for (int k = 0; k < 6; ++k) {
                    // Vector and scalar paths.
                    const int order = k % 3;
                    std::optional<zel::utils::_force_scalar_guard> scalar;
                    if (k >= 3) scalar.emplace();
                    auto fast = make_display_bitmap(*image, order, &none, converter, brightness);
                    auto general = _bitmap_image_rgb32::create(
                        std::make_unique<zel::image::_bitmap_image_meta>(width, height, converter.get_to().clone()),
                        order);
                    zel::image::_float_row row(std::int64_t(width) * 3);
                    for (int y = 0; y < height; ++y) {
                        std::copy_n(rows.get_buffer().data() + std::int64_t(y) * width * 3, width * 3, row.data());
                        general->write_scan(y, row);
                    }
                    EXPECT_EQ(std::memcmp(fast->get_data(), general->get_data(), std::size_t(general->byte_count())), 0)
                        << space->get_name() << " brightness " << brightness << " width " << width << " order "
                        << order << (k >= 3 ? " scalar" : "");
                }
            }
        }
    }
}
