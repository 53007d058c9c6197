// Files written by the output drivers with the options the save-option
// dialogs hand over, read back by programs we did not write (tiffinfo,
// exiftool, exrheader, ImageMagick's identify) and, for Qor, by our reader.
#include <gtest/gtest.h>
#include <zel/color/brightness.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_history.h>

#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/task_test_support.h"
#include "app/ui/gui_test_support.h"
#include "core/historic_image.h"
#include "app/ui/support/operation_host.h"
#include "core/image_processor.h"
#include "core/rotate_operations.h"
#include "helpers/image/operations_history.h"
#include "helpers/image/display_profile.h"
#include "support/peer_runner.h"
#include "task/progress_reporter.h"
#include "ui/dialogs/save_options/exr_setting_dlg.h"
#include "ui/dialogs/save_options/jpeg_setting_dlg.h"
#include "ui/dialogs/save_options/qor_setting.h"
#include "ui/dialogs/save_options/tiff_setting_dlg.h"

namespace {

const QString written_icc_dir = QStringLiteral("/usr/share/color/icc/");
const QString adobe_icc = written_icc_dir + "compatibleWithAdobeRGB1998.icc";

QString written_scratch(const QString& name) { return app_test_scratch("save_options", name); }

// A textured state: smooth ramps with a seeded fine texture, so that the
// lossy writers have detail to lose. The first bright_columns columns hold
// highlights above display white.
std::unique_ptr<_historic_image> textured_state(int width, int height, int bright_columns = 0) {
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, 0.2f));
    unsigned seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 16) & 0x7fff) / 32767.0f;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            image->get_channel_B()[y][x] =
                x < bright_columns ? 3.0f : 0.1f + 0.6f * float(x) / float(width) + 0.05f * noise();
            image->get_channel_e()[y][x] = 0.01f * float(y % 16) - 0.05f + 0.01f * noise();
            image->get_channel_f()[y][x] = -0.01f * float(x % 12) + 0.04f + 0.01f * noise();
        }
    zel::_task_controller_dummy none;
    return _historic_image::from_working_image(*image, none);
}

void save(const _historic_image* state, zel::_config_params options, const QString& path) {
    QFile::remove(path);
    options.set("file", path.toStdWString());
    _progress_reporter::get_instance()->reset();
    _image_processor().save(state, options);
}

std::string tool(const std::vector<std::string>& argv) {
    const zel_test::peer_result r = zel_test::run_peer(argv);
    EXPECT_TRUE(r.ok()) << argv[0] << ": " << r.err;
    return r.out;
}

class SaveOptionFiles : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        QSettings().clear();
        state = textured_state(160, 120);
    }
    void TearDown() override { QSettings().clear(); }
    std::unique_ptr<_historic_image> state;
};

}  // namespace

TEST_F(SaveOptionFiles, ExrheaderReportsEachCompression) {
    const struct {
        int format, index;
        const char* name;
    } cases[] = {{0, 0, "none"}, {1, 0, "run-length"},  {1, 1, "zip, multi-scanline"}, {1, 2, "zip, individual"},
                 {2, 0, "b44"},  {2, 1, "b44a"}, {2, 2, "piz"},                   {2, 3, "pxr24"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().setValue("Settings/Batch Output/exr/format", c.format);
        QSettings().setValue("Settings/Batch Output/exr/compression", c.index);
        exrSettingDlg dialog(false, QStringLiteral("Settings/Batch Output/exr"));
        const QString path = written_scratch("out.exr");
        save(state.get(), dialog.getOptions(), path);
        ASSERT_TRUE(QFileInfo::exists(path));
        const std::string out = tool({"exrheader", path.toStdString()});
        // exrheader: "compression (type compression): <name>"
        const auto at = out.find("compression (type compression):");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        EXPECT_NE(line.find(c.name), std::string::npos) << line;
        if (std::string(c.name) == "b44") {
            EXPECT_EQ(line.find("b44a"), std::string::npos) << line;
        }
    }
}

TEST_F(SaveOptionFiles, TiffinfoShowsBitsSampleFormatAndTheProfileOnlyWhenChosen) {
    const QString group = QStringLiteral("Settings/Batch Output/tif");
    const struct {
        int bits;
        int embed;
        const char* bits_line;
        bool float_samples;
        bool icc;
    } cases[] = {{8, 0, "Bits/Sample: 8", false, false},
                 {8, 2, "Bits/Sample: 8", false, true},
                 {16, 2, "Bits/Sample: 16", false, true},
                 {16, 0, "Bits/Sample: 16", false, false},
                 {32, 2, "Bits/Sample: 32", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits * 10 + c.embed);
        QSettings settings;
        settings.setValue(group + "/bits", c.bits);
        settings.setValue(group + "/embbed_icc", c.embed);
        settings.setValue(group + "/profile", adobe_icc);
        settings.sync();
        tiffSettingDlg dialog(false, group);
        const QString path = written_scratch("out.tif");
        save(state.get(), dialog.getOptions(), path);
        ASSERT_TRUE(QFileInfo::exists(path));
        const std::string out = tool({"tiffinfo", path.toStdString()});
        EXPECT_NE(out.find(c.bits_line), std::string::npos) << out;
        EXPECT_EQ(out.find("IEEE floating point") != std::string::npos, c.float_samples) << out;
        EXPECT_EQ(out.find("ICC Profile") != std::string::npos, c.icc) << out;
        if (c.icc) {
            const std::string exif = tool({"exiftool", "-ICC_Profile:ProfileDescription", path.toStdString()});
            EXPECT_NE(exif.find("Adobe"), std::string::npos) << exif;
        }
    }
}

TEST_F(SaveOptionFiles, JpegQualityProgressionAndProfileAsChosen) {
    const QString group = QStringLiteral("Settings/Batch Output/jpg");
    const struct {
        int quality;
        int progressive;
        int embed;
        int q;
    } cases[] = {{0, 0, 0, 75}, {1, 2, 2, 90}, {2, 0, 2, 98}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.q);
        QSettings settings;
        settings.setValue(group + "/quality", c.quality);
        settings.setValue(group + "/progressive", c.progressive);
        settings.setValue(group + "/embbed_icc", c.embed);
        settings.setValue(group + "/profile", adobe_icc);
        settings.sync();
        jpegSettingDlg dialog(false, group);
        const QString path = written_scratch("out.jpg");
        save(state.get(), dialog.getOptions(), path);
        ASSERT_TRUE(QFileInfo::exists(path));
        const int q = std::stoi(tool({"identify", "-format", "%Q", path.toStdString()}));
        EXPECT_NEAR(q, c.q, 1);
        const std::string exif = tool({"exiftool", "-EncodingProcess", "-ICC_Profile:ProfileDescription",
                                       path.toStdString()});
        EXPECT_EQ(exif.find("Progressive DCT") != std::string::npos, c.progressive == 2) << exif;
        EXPECT_EQ(exif.find("Adobe") != std::string::npos, c.embed == 2) << exif;
    }
}

// The Qor codec stores the full-size level as residuals rounded to steps of
// VE / 30 in b and VE / 100 in e and f (its quantiser scale at the finest
// level is 100 / VE, times 0.3 for brightness), so every sample comes back
// within half a step of the chosen visual error.
void expect_within_visual_error(const zel::image::_internal_image& source, const zel::image::_internal_image& read,
                                float visual_error, double* largest_b = nullptr) {
    ASSERT_EQ(read.get_width(), source.get_width());
    ASSERT_EQ(read.get_height(), source.get_height());
    EXPECT_EQ(read.get_B0(), source.get_B0());
    // Half a step, and a little for the float arithmetic of the pyramid.
    const double b_bound = visual_error / 60.0 * 1.001 + 1e-5;
    const double ef_bound = visual_error / 200.0 * 1.001 + 1e-5;
    double b_error = 0, ef_error = 0;
    for (int y = 0; y < source.get_height(); ++y)
        for (int x = 0; x < source.get_width(); ++x) {
            b_error = std::max<double>(b_error, std::fabs(read.get_channel_B()[y][x] - source.get_channel_B()[y][x]));
            ef_error = std::max<double>({ef_error, std::fabs(read.get_channel_e()[y][x] - source.get_channel_e()[y][x]),
                                         std::fabs(read.get_channel_f()[y][x] - source.get_channel_f()[y][x])});
        }
    EXPECT_LE(b_error, b_bound) << "VE " << visual_error;
    EXPECT_LE(ef_error, ef_bound) << "VE " << visual_error;
    if (largest_b) *largest_b = b_error;
}

TEST_F(SaveOptionFiles, QorLargerVisualErrorGivesSmallerFileAndLargerError) {
    const QString group = QStringLiteral("Settings/Batch Output/qor");
    const zel::image::_internal_image* source = _historic_image::get_image(state.get());
    qint64 last_size = -1;
    double last_error = -1;
    for (int position = 5; position >= 0; --position) {  // 0.1 VE up to 5 VE
        SCOPED_TRACE(position);
        QSettings().setValue(group + "/quality", position);
        qorSetting dialog(false, group);
        const zel::_config_params options = dialog.getOptions();
        const QString path = written_scratch("out.qor");
        save(state.get(), options, path);
        ASSERT_TRUE(QFileInfo::exists(path));
        const qint64 size = QFileInfo(path).size();
        auto back = _historic_image::load_from_file(path, 0);
        ASSERT_NE(back, nullptr);
        const zel::image::_internal_image* read = _historic_image::get_image(back.get());
        ASSERT_NE(read, nullptr);
        double error = 0;
        expect_within_visual_error(*source, *read, options.get_float("qor.precision"), &error);
        if (last_size >= 0) {
            EXPECT_LT(size, last_size);
            EXPECT_GE(error, last_error);
        }
        last_size = size;
        last_error = error;
    }
    EXPECT_GT(last_error, 0.0);
}

// The photographer's path: an image edited in the host (a quarter turn),
// saved as Qor and as 16-bit TIFF with the dialogs' options and the
// operations history the main window adds, reopened.
TEST_F(SaveOptionFiles, AnEditedImageSavedAsQorAndTiffReopensAsChosen) {
    operationHost host(QStringLiteral("save-options-story"));
    host.openImage(textured_state(96, 64, 6));  // highlights above white, a band of rows after the turn
    rotateCwOperation turn;
    host.applyOperation(turn.makeOperation());
    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join("; ").toStdString();
    const QStringList history = host.getCurrentHistory();
    ASSERT_EQ(history, QStringList{QStringLiteral("Rotate CW")});
    const zel::image::_internal_image* edited = host.getCurrentImage()->get_image();
    ASSERT_EQ(edited->get_width(), 64);

    auto with_history = [&] {
        auto copy = copy_working_image(*edited);
        QString entry;
        append_operations_history(*copy, history, entry);
        return _historic_image::adopt_working_image(std::move(copy));
    };
    const auto to_save = with_history();

    // Qor at 0.5 VE.
    qorSetting qor(false, QString());
    qor.sliderQuality->setValue(3);
    const zel::_config_params qor_options = qor.getOptions();
    ASSERT_EQ(qor_options.get_float("qor.precision"), 0.5f);
    const QString qor_path = written_scratch("story.qor");
    save(to_save.get(), qor_options, qor_path);
    // 16-bit TIFF without a profile.
    tiffSettingDlg tiff(false, QString());
    tiff.radio16bpp->setChecked(true);
    const QString tif_path = written_scratch("story.tif");
    save(to_save.get(), tiff.getOptions(), tif_path);

    auto qor_back = _historic_image::load_from_file(qor_path, 0);
    auto tif_back = _historic_image::load_from_file(tif_path, 0);
    ASSERT_TRUE(qor_back && tif_back);
    const zel::image::_internal_image* q = qor_back->get_image();
    const zel::image::_internal_image* t = tif_back->get_image();
    ASSERT_EQ(q->get_width(), 64);
    ASSERT_EQ(t->get_width(), 64);
    ASSERT_EQ(t->get_height(), 96);

    // A 16-bit TIFF holds display values scaled to white: sRGB (1, 1, 1),
    // code 65535, is the working brightness B of the D65 white, 1.41616 (B
    // is the length of the DEF vector). The reader chooses a new B0 for the
    // lin-log plane b from the darkest part of the image, so the b planes
    // differ by no single factor; what the file keeps is the linear
    // brightness, B0 * b up to b = 1 and B0 * e^(b - 1) above. Below white
    // it comes back within the 16-bit quantisation: a code loses less than
    // 1/65535 to truncation, at most 2.3/65535 of white through the sRGB
    // curve, and B is a weighted mean of the three channels. Highlights
    // above white roll off into the display range (the largest channel at
    // full scale): they come back at most white, and for these weakly
    // coloured highlights within a quarter of it.
    const double white = 1.41616;
    const zel::color::_b2B_mapping source_linear(edited->get_B0()), tiff_linear(t->get_B0());
    ASSERT_GT(t->get_B0(), 0.0f);
    const double step = white * 2.3 / 65535.0;
    double below = 0, colour = 0, brightest = 0, dimmest = white;
    int above_count = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 64; ++x) {
            const double source_B = source_linear.map(edited->get_channel_B()[y][x]);
            const double tiff_B = tiff_linear.map(t->get_channel_B()[y][x]);
            if (source_B < white) {
                below = std::max(below, std::fabs(tiff_B - source_B));
                colour = std::max({colour, std::fabs(double(t->get_channel_e()[y][x]) - edited->get_channel_e()[y][x]),
                                   std::fabs(double(t->get_channel_f()[y][x]) - edited->get_channel_f()[y][x])});
            } else {
                brightest = std::max(brightest, tiff_B);
                dimmest = std::min(dimmest, tiff_B);
                ++above_count;
            }
        }
    EXPECT_EQ(above_count, 6 * 64);
    EXPECT_LE(below, step);
    EXPECT_LT(colour, 2e-3);
    EXPECT_LE(brightest, white + step);
    EXPECT_GT(dimmest, 0.75 * white);

    // Qor keeps the working image's own scale, every sample within the
    // chosen visual error, and the history.
    expect_within_visual_error(*edited, *q, 0.5f);

    const zel::image::_meta_collection entries = read_operations_history(q);
    ASSERT_EQ(entries.get_tag_map().size(), 1u);
    const auto operations = zel::image::meta_tag_to_history(entries.get_tag_map().begin()->second).get_operations();
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_NE(operations[0].find(L"Rotate CW"), std::wstring::npos);
}
