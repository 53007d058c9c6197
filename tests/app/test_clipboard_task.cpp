// test-link: glinmere_qtbridge lcms2
// Copy and Paste through the clipboard task and the QImage bridges: a copied
// image owns its pixels (it stays readable after its state is gone, which the
// sanitizer build checks), a pasted image of known pixels comes back in the
// sRGB display within one code whatever its QImage format, a monitor profile
// is used for pasted pixels (checked against Little CMS), and the clipboard
// bitmap's row reader refuses rows outside the image.
#include <QFile>
#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/task_controller.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app/app_test_support.h"
#include "core/historic_image.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/display_bitmap.h"
#include "helpers/image/display_profile.h"
#include "helpers/image/image_converter.h"
#include "qtbridge/bitmap_clibpoard.h"
#include "qtbridge/clipboard_task.h"
#include "qtbridge/qimage_bridge.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"

namespace {

const QString clipboard_icc_dir = QStringLiteral("/usr/share/color/icc/");

std::unique_ptr<_historic_image> clipboard_make_state(int width, int height) {
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, 0.2f));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            image->get_channel_B()[y][x] = 0.05f + 0.02f * float((x * 7 + y * 3) % 40);
            image->get_channel_e()[y][x] = 0.002f * float((x - y) % 20);
            image->get_channel_f()[y][x] = -0.003f * float((x + 2 * y) % 20);
        }
    zel::_task_controller_dummy none;
    return _historic_image::from_working_image(*image, none);
}

// Pixels spread over the RGB cube, with black, white and the primaries.
QImage known_pixels() {
    QImage image(40, 24, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 13 + y * 53) % 256, (x * 5 + y * 97) % 256));
    const QRgb fixed[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                          qRgb(128, 128, 128)};
    for (int i = 0; i < 6; ++i) image.setPixel(i, 0, fixed[i]);
    return image;
}

// The largest difference of a state's display bitmap (order 0: R, G, B) to the
// image's pixels.
int worst_difference(const _bitmap_image_rgb32& bitmap, const QImage& image) {
    int worst = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            unsigned char r = 0, g = 0, b = 0;
            bitmap.get_pixel(x, y, r, g, b);
            const QRgb p = image.pixel(x, y);
            worst = std::max({worst, std::abs(int(r) - qRed(p)), std::abs(int(g) - qGreen(p)),
                              std::abs(int(b) - qBlue(p))});
        }
    return worst;
}

std::unique_ptr<_historic_image> paste(const QImage& image, QString* error = nullptr) {
    _progress_reporter_dialog runner(nullptr, "Pasting image");
    clipboardTask task;
    task.setMode(2);
    task.setClipboardImage(image);
    runner.set_task(&task);
    EXPECT_TRUE(runner.run_task(false, false));
    if (error) *error = task.error_text();
    EXPECT_EQ(task.has_error(), task.resultImage() == nullptr);
    return task.take_result();
}

class ClipboardTask : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_library_for_tests(); }
    void SetUp() override {
        QSettings().clear();
        install_monitor_profile_provider({});
        _progress_reporter::get_instance()->reset();
    }
    void TearDown() override {
        install_monitor_profile_provider({});
        _progress_reporter::get_instance()->reset();
    }
};

}  // namespace

// The copy is a Format_RGB32 image with the state's display colours that owns
// its pixels: it is read after the state and the task are gone.
TEST_F(ClipboardTask, CopiedImageOutlivesItsState) {
    auto state = clipboard_make_state(37, 21);
    QImage copied;
    std::vector<QRgb> expected;
    {
        _progress_reporter_dialog runner(nullptr, "Copying image");
        clipboardTask task;
        task.setMode(1);
        task.setSourceImage(state.get());
        runner.set_task(&task);
        EXPECT_TRUE(runner.run_task(false, false));
        EXPECT_FALSE(task.has_error()) << task.error_text().toStdString();
        copied = task.clipboardImage();
        const _bitmap_image_rgb32* bitmap = state->get_bitmap();
        for (int y = 0; y < bitmap->get_height(); ++y)
            for (int x = 0; x < bitmap->get_width(); ++x) {
                unsigned char r = 0, g = 0, b = 0;
                bitmap->get_pixel(x, y, r, g, b);
                expected.push_back(qRgb(r, g, b));
            }
    }
    state.reset();
    ASSERT_EQ(copied.format(), QImage::Format_RGB32);
    ASSERT_EQ(copied.width(), 37);
    ASSERT_EQ(copied.height(), 21);
    std::size_t i = 0;
    for (int y = 0; y < copied.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(copied.constScanLine(y));
        for (int x = 0; x < copied.width(); ++x, ++i) {
            EXPECT_EQ(line[x], expected[i]) << x << "," << y;
            EXPECT_EQ(qAlpha(line[x]), 255);
        }
    }
}

// A bitmap already in QImage byte order is copied, not shared: the QImage
// keeps its pixels after the bitmap is deleted.
TEST_F(ClipboardTask, BitmapInQImageOrderIsCopiedDeep) {
    auto state = clipboard_make_state(16, 9);
    auto bitmap = make_display_bitmap(*state->get_image(), 1, nullptr);
    const QImage image = qimage_from_display_bitmap(*bitmap);
    EXPECT_NE(image.constBits(), bitmap->get_data());
    std::vector<QRgb> expected;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x) {
            unsigned char r = 0, g = 0, b = 0;
            bitmap->get_pixel(x, y, r, g, b);
            expected.push_back(qRgb(r, g, b));
        }
    bitmap.reset();
    state.reset();
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(image.pixel(x, y), expected[std::size_t(y) * 16 + x]);
    // Another order is refused.
    auto state2 = clipboard_make_state(4, 4);
    EXPECT_THROW(qimage_from_display_bitmap(*state2->get_bitmap()), std::exception);
}

// Without a monitor profile a pasted image is sRGB: the new state's display
// bitmap (sRGB display) shows the same codes within one, whatever the
// QImage's format.
TEST_F(ClipboardTask, PastedPixelsComeBackInTheSrgbDisplay) {
    const QImage source = known_pixels();
    struct format_case {
        const char* what;
        QImage image;
    };
    const format_case cases[] = {
        {"RGB32", source},
        {"ARGB32", source.convertToFormat(QImage::Format_ARGB32)},
        {"ARGB32 premultiplied", source.convertToFormat(QImage::Format_ARGB32_Premultiplied)},
        {"RGB888", source.convertToFormat(QImage::Format_RGB888)},
        {"RGBA8888", source.convertToFormat(QImage::Format_RGBA8888)},
        {"RGBA64", source.convertToFormat(QImage::Format_RGBA64)},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        auto state = paste(c.image, &error);
        ASSERT_NE(state, nullptr) << error.toStdString();
        ASSERT_NE(state->get_bitmap(), nullptr);
        EXPECT_EQ(state->get_image()->get_width(), source.width());
        EXPECT_EQ(state->get_image()->get_height(), source.height());
        EXPECT_LE(worst_difference(*state->get_bitmap(), source), 1);
    }
    // A grey image becomes grey.
    QImage grey(8, 8, QImage::Format_Grayscale8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) grey.setPixel(x, y, qRgb(x * 30, x * 30, x * 30));
    auto state = paste(grey);
    ASSERT_NE(state, nullptr);
    EXPECT_LE(worst_difference(*state->get_bitmap(), grey.convertToFormat(QImage::Format_RGB32)), 1);
}

// With a monitor profile the pasted codes are in that profile: shown on an
// sRGB display they agree with Little CMS's conversion into sRGB. A grey
// monitor profile cannot describe pasted colours and is refused.
TEST_F(ClipboardTask, PasteReadsTheMonitorProfile) {
    const QString adobe_path = clipboard_icc_dir + "compatibleWithAdobeRGB1998.icc";
    const QString srgb_path = clipboard_icc_dir + "sRGB.icc";
    if (!QFile::exists(adobe_path) || !QFile::exists(srgb_path))
        GTEST_SKIP() << "icc-profiles-free is not installed";
    install_monitor_profile_provider([&](const QString& path) {
        QFile::remove(path);
        return QFile::copy(adobe_path, path);
    });
    const QImage source = known_pixels();
    auto state = paste(source);
    ASSERT_NE(state, nullptr);

    _image_converter srgb_display;
    auto srgb = zel::color::make_colorspace_sRGB(true);
    srgb_display.set_display_colorspace(*srgb);
    auto shown = srgb_display.render(*state->get_image());  // order 1

    QFile fa(adobe_path), fs(srgb_path);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && fs.open(QIODevice::ReadOnly));
    const QByteArray adobe = fa.readAll(), srgb_bytes = fs.readAll();
    cmsHPROFILE ha = cmsOpenProfileFromMem(adobe.constData(), cmsUInt32Number(adobe.size()));
    cmsHPROFILE hs = cmsOpenProfileFromMem(srgb_bytes.constData(), cmsUInt32Number(srgb_bytes.size()));
    cmsHTRANSFORM x = cmsCreateTransform(ha, TYPE_RGB_FLT, hs, TYPE_RGB_FLT, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    ASSERT_NE(x, nullptr);
    int worst = 0, moved = 0, compared = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int xx = 0; xx < source.width(); ++xx) {
            const QRgb p = source.pixel(xx, y);
            const float in[3] = {qRed(p) / 255.0f, qGreen(p) / 255.0f, qBlue(p) / 255.0f};
            float out[3];
            cmsDoTransform(x, in, out, 1);
            unsigned char ours[3];
            shown->get_pixel(xx, y, ours[0], ours[1], ours[2]);
            // Colours outside the sRGB gamut are mapped into it by the
            // display, not clipped as the float transform does: only colours
            // inside it are compared.
            if (*std::min_element(out, out + 3) < 0.01f || *std::max_element(out, out + 3) > 0.99f) continue;
            ++compared;
            for (int c = 0; c < 3; ++c) {
                const int theirs = int(out[c] * 255.0f);
                worst = std::max(worst, std::abs(int(ours[c]) - theirs));
                const int original = c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p);
                if (std::abs(int(ours[c]) - original) > 3) ++moved;
            }
        }
    cmsDeleteTransform(x);
    cmsCloseProfile(ha);
    cmsCloseProfile(hs);
    EXPECT_GT(compared, 200);
    EXPECT_LE(worst, 2);
    EXPECT_GT(moved, 0);  // the profile really changed the colours

    const QString grey_path = clipboard_icc_dir + "Gray.icc";
    if (QFile::exists(grey_path)) {
        install_monitor_profile_provider([&](const QString& path) {
            QFile::remove(path);
            return QFile::copy(grey_path, path);
        });
        QString error;
        EXPECT_EQ(paste(source, &error), nullptr);
        EXPECT_EQ(error, "Can't use this ICC profile");
    }
}

TEST_F(ClipboardTask, ClipboardBitmapRows) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(10, 20, 30));
    auto meta = std::make_unique<zel::image::_bitmap_image_meta>(3, 2, zel::color::make_colorspace_sRGB(true));
    _bitmap_clibpoard bitmap(std::move(meta));
    bitmap.set_image(image);
    EXPECT_FALSE(bitmap.is_float());
    EXPECT_EQ(bitmap.get_channels(), 3);
    EXPECT_EQ(bitmap.get_type(), zel::image::IMGTYPE_BITMAP);
    zel::image::_float_row row(9);
    bitmap.read_scan(0, row);
    EXPECT_EQ(row[0], 255.0f * 0.003921569f);
    EXPECT_EQ(row[1], 255.0f * 0.003921569f);
    EXPECT_EQ(row[2], 255.0f * 0.003921569f);
    EXPECT_EQ(row[3], 10.0f * 0.003921569f);
    EXPECT_EQ(row[4], 20.0f * 0.003921569f);
    EXPECT_EQ(row[5], 30.0f * 0.003921569f);
    for (int y : {2, -1, 1000}) {
        SCOPED_TRACE(y);
        try {
            bitmap.read_scan(y, row);
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "in _bitmap_clibpoard::read_scan");
        }
    }
    // A row buffer shorter than the image's width is not overrun.
    zel::image::_float_row short_row(3);
    bitmap.read_scan(1, short_row);
    EXPECT_EQ(short_row[0], 255.0f * 0.003921569f);
}

TEST_F(ClipboardTask, EmptyPasteAndOtherModes) {
    clipboardTask task;
    task.setMode(2);
    task.setClipboardImage(QImage());
    task.run();
    EXPECT_EQ(task.error_text(), "Clipboard image is empty");
    EXPECT_EQ(task.resultImage(), nullptr);

    clipboardTask other;
    other.setMode(3);
    auto state = clipboard_make_state(4, 4);
    other.setSourceImage(state.get());
    other.run();
    EXPECT_FALSE(other.has_error());
    EXPECT_TRUE(other.clipboardImage().isNull());
    EXPECT_EQ(other.resultImage(), nullptr);
}
