// Loading image files through Qt's file classes into a working image and its
// display bitmap, checked against ImageMagick's decoded pixels; and the
// display bitmaps made through the facade's display converter.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>

#include <stdexcept>
#include <vector>

#include "app/app_test_support.h"
#include "core/zelinstance.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/display_bitmap.h"
#include "helpers/image/display_profile.h"
#include "helpers/image/image_converter.h"
#include "task/progress_reporter.h"

namespace {

QString load_scratch(const QString& name) { return app_test_scratch("load", name); }

// Runs ImageMagick's convert; false when it is missing or fails.
bool run_convert(const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start("convert", args);
    // The process gets 60000 ms; a timeout, a crash, a nonzero exit code or a program that does
    // not start all give false, and out receives only standard output.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    if (out) *out = p.readAllStandardOutput();
    return true;
}

// The largest code difference between the display bitmap and ImageMagick's
// decoded 8-bit RGB of the same file.
int load_max_difference(const _bitmap_image_rgb32& bitmap, const QByteArray& rgb) {
    int worst = 0;
    for (int y = 0; y < bitmap.get_height(); ++y)
        for (int x = 0; x < bitmap.get_width(); ++x) {
            unsigned char p[3];
            bitmap.get_pixel(x, y, p[0], p[1], p[2]);
            for (int c = 0; c < 3; ++c) {
                // The decoded bytes run row after row, three per pixel: pixel (1, 2) of a 48-wide
                // image starts at (2 * 48 + 1) * 3 = 291. The cast to unsigned char keeps bytes
                // above 127 from reading as negative.
                const int want = static_cast<unsigned char>(rgb[(y * bitmap.get_width() + x) * 3 + c]);
                worst = std::max(worst, std::abs(int(p[c]) - want));
            }
        }
    return worst;
}

class LoadImageFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Clearing the stored settings first keeps a display profile or other setting left by an
        // earlier run from changing the bitmaps; the instance is then made once for all tests.
        QSettings().clear();
        _zelinstance::get_instance();
    }
};

}  // namespace

TEST_F(LoadImageFile, EightBitFilesMatchImageMagick) {
    // The uncompressed 8-bit TIFF may differ by one code, and the JPEG, saved at quality 95
    // without chroma subsampling, by two.
    const struct {
        const char* name;
        QStringList options;
        int tolerance;
    } cases[] = {
        {"scene.tif", {"-depth", "8", "-compress", "none"}, 1},
        {"scene.jpg", {"-quality", "95", "-sampling-factor", "1x1"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = load_scratch(c.name);
        // A swirled gradient blended 60 percent with seeded plasma gives the same 48 by 32 picture
        // on each run, with varied colours.
        QStringList args = {"-size", "48x32", "gradient:#204080-#f0c020", "-swirl", "90",
                            "(", "-size", "48x32", "plasma:fractal", "-seed", "7", ")",
                            "-compose", "blend", "-define", "compose:args=60", "-composite"};
        args << c.options << "-type" << "TrueColor" << path;
        if (!run_convert(args)) GTEST_SKIP() << "ImageMagick's convert is not installed";
        if (!_zelinstance::get_instance()->is_supported_file(path))
            GTEST_SKIP() << "no reader for " << c.name << " in this build";
        QByteArray rgb;
        // Decoding the written file back to raw 8-bit RGB on standard output gives 48 * 32 * 3 =
        // 4608 bytes to compare against.
        ASSERT_TRUE(run_convert({path, "-depth", "8", "rgb:-"}, &rgb));
        ASSERT_EQ(rgb.size(), 48 * 32 * 3);

        _progress_reporter::get_instance()->reset();
        std::unique_ptr<zel::image::_internal_image> image;
        // Passing &image asks for the working image as well as the display bitmap; the radiance
        // test passes nullptr and gets only the bitmap.
        auto bitmap = load_image_file(path, &image, 0);
        ASSERT_TRUE(bitmap);
        ASSERT_TRUE(image);
        EXPECT_EQ(bitmap->get_width(), 48);
        EXPECT_EQ(bitmap->get_height(), 32);
        EXPECT_EQ(image->get_width(), 48);
        EXPECT_LE(load_max_difference(*bitmap, rgb), c.tolerance);
    }
}

TEST_F(LoadImageFile, RadianceFileInANonAsciiFolderReportsTwoPasses) {
    const QString path = load_scratch(QString::fromUtf8("Ésplanade 写真/bright.hdr"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString plain = load_scratch("bright.hdr");
    // convert writes to a plain name and the file is then copied, so the tool itself never gets
    // the non-ASCII path.
    if (!run_convert({"-size", "40x20", "gradient:#102030-#ffe0c0", plain})) GTEST_SKIP() << "no convert";
    ASSERT_TRUE(QFile::copy(plain, path));

    _progress_reporter* reporter = _progress_reporter::get_instance();
    reporter->reset();
    std::vector<int> percents;
    QObject::connect(reporter, &_progress_reporter::report_progress, [&](int p) { percents.push_back(p); });
    auto bitmap = load_image_file(path, nullptr, 1);
    // The reporter outlives this test, so the lambda that writes to the local percents must be
    // disconnected before the test returns.
    QObject::disconnect(reporter, nullptr, nullptr, nullptr);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->get_width(), 40);
    EXPECT_EQ(bitmap->get_height(), 20);
    EXPECT_EQ(bitmap->get_channel_order(), 1);
    // Reading is the first of two passes, the display conversion the second.
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // Each pass takes half the range, so 50 must appear on the way to the final 100.
    EXPECT_NE(std::find(percents.begin(), percents.end(), 50), percents.end());
}

TEST_F(LoadImageFile, Failures) {
    EXPECT_THROW(load_image_file(load_scratch("notes.txt"), nullptr, 0), std::runtime_error);
    try {
        load_image_file(load_scratch("missing.hdr"), nullptr, 0);
        FAIL() << "no error";
    } catch (const zel::_nvserror& e) {
        // A missing file throws _nvserror whose text says it can't be opened; FAIL marks a load
        // that returns without throwing.
        EXPECT_NE(std::string(e.what()).find("can't be opened"), std::string::npos) << e.what();
    }
    const QString broken = load_scratch("broken.hdr");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The header claims a 100000 by 100000 image, but only two bytes of pixel data follow; the
        // load must throw _nvserror.
        f.write("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 100000 +X 100000\n\x02\x02");
    }
    EXPECT_THROW(load_image_file(broken, nullptr, 0), zel::_nvserror);
}

TEST_F(LoadImageFile, DisplayBitmapsFollowTheFacadeConverter) {
    _image_converter* display = _zelinstance::get_instance()->get_image_converter();
    ASSERT_NE(display, nullptr);
    std::unique_ptr<zel::image::_internal_image> wheel;
    // 1.4163719 is the sRGB white brightness checked in the last test of this file.
    auto bitmap = make_color_wheel_bitmap(65, &wheel, 1.4163719f);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(bitmap->get_width(), 65);
    EXPECT_EQ(bitmap->get_channel_order(), 1);
    // A bitmap records as its exposure the display brightness the converter had when the bitmap
    // was made.
    EXPECT_EQ(bitmap->get_display_exposure(), display->display_brightness());

    const float before = display->display_brightness();
    display->set_display_brightness(before + 1.0f);
    zel::_task_controller_dummy none;
    auto brighter = make_display_bitmap(*wheel, 1, &none);
    EXPECT_EQ(brighter->get_display_exposure(), before + 1.0f);
    // The brightness is set back so that later bitmaps, and later tests, use the original value;
    // the bitmap made after that matches the first one byte for byte.
    display->set_display_brightness(before);
    auto again = make_display_bitmap(*wheel, 1, &none);
    EXPECT_EQ(std::memcmp(again->get_data(), bitmap->get_data(), std::size_t(again->byte_count())), 0);
    EXPECT_NE(std::memcmp(brighter->get_data(), bitmap->get_data(), std::size_t(again->byte_count())), 0);
}

TEST_F(LoadImageFile, WhiteBrightnessOfTheDisplay) {
    // sRGB's white: D65 at Y = 1, the brightness the colour dialogs use as
    // their B0 (1.4163719).
    const float srgb = _zelinstance::get_instance()->display_white_brightness();
    EXPECT_NEAR(srgb, 1.4163719f, 1e-3f);
    // A stored display profile answers with its own white (D65 for an Adobe
    // RGB compatible one).
    const QString adobe = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
    if (!QFile::exists(adobe)) GTEST_SKIP() << "icc-profiles-free is not installed";
    store_icc_settings(adobe, QStringList{adobe});
    const float profiled = _zelinstance::get_instance()->display_white_brightness();
    // Settings are cleared before the check, so the stored profile never outlives this test even
    // when the expectation fails.
    QSettings().clear();
    // Both whites are D65, so the two brightness values agree within 0.01.
    EXPECT_NEAR(profiled, srgb, 1e-2f);
}
