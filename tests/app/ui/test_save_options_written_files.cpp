// Files written by the output drivers with the options the save-option
// dialogs hand over, read back by programs we did not write (tiffinfo,
// exiftool, exrheader, ImageMagick's identify) and, for Qor, by our reader.
#include <gtest/gtest.h>
#include <zel/image/internal_image.h>

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/task_test_support.h"
#include "app/ui/gui_test_support.h"
#include "core/historic_image.h"
#include "core/image_processor.h"
#include "helpers/image/display_profile.h"
#include "support/peer_runner.h"
#include "task/progress_reporter.h"
#include "ui/dialogs/save_options/exr_setting_dlg.h"
#include "ui/dialogs/save_options/jpeg_setting_dlg.h"
#include "ui/dialogs/save_options/qor_setting.h"
#include "ui/dialogs/save_options/tiff_setting_dlg.h"

namespace {

const QString icc_dir = QStringLiteral("/usr/share/color/icc/");
const QString adobe_icc = icc_dir + "compatibleWithAdobeRGB1998.icc";

QString scratch(const QString& name) { return app_test_scratch("save_options", name); }

// A textured state: smooth ramps with a seeded fine texture, so that the
// lossy writers have detail to lose.
std::unique_ptr<_historic_image> textured_state(int width, int height) {
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, 0.2f));
    unsigned seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 16) & 0x7fff) / 32767.0f;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            image->get_channel_B()[y][x] = 0.1f + 0.6f * float(x) / float(width) + 0.05f * noise();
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
        const QString path = scratch("out.exr");
        save(state.get(), dialog.getOptions(), path);
        ASSERT_TRUE(QFileInfo::exists(path));
        const std::string out = tool({"exrheader", path.toStdString()});
        // exrheader: "compression (type compression): <name>"
        const auto at = out.find("compression (type compression):");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        EXPECT_NE(line.find(c.name), std::string::npos) << line;
        if (std::string(c.name) == "b44") EXPECT_EQ(line.find("b44a"), std::string::npos) << line;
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
        const QString path = scratch("out.tif");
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
        const QString path = scratch("out.jpg");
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

TEST_F(SaveOptionFiles, QorLargerVisualErrorGivesSmallerFileAndLargerError) {
    const QString group = QStringLiteral("Settings/Batch Output/qor");
    const zel::image::_internal_image* source = _historic_image::get_image(state.get());
    qint64 last_size = -1;
    double last_error = -1;
    for (int position = 5; position >= 0; --position) {  // 0.1 VE up to 5 VE
        SCOPED_TRACE(position);
        QSettings().setValue(group + "/quality", position);
        qorSetting dialog(false, group);
        const QString path = scratch("out.qor");
        save(state.get(), dialog.getOptions(), path);
        ASSERT_TRUE(QFileInfo::exists(path));
        const qint64 size = QFileInfo(path).size();
        auto back = _historic_image::load_from_file(path, 0);
        ASSERT_NE(back, nullptr);
        const zel::image::_internal_image* read = _historic_image::get_image(back.get());
        ASSERT_NE(read, nullptr);
        double error = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                error = std::max<double>(error, std::fabs(read->get_channel_B()[y][x] - source->get_channel_B()[y][x]));
        if (last_size >= 0) {
            EXPECT_LT(size, last_size);
            EXPECT_GE(error, last_error);
        }
        last_size = size;
        last_error = error;
    }
    EXPECT_GT(last_error, 0.0);
}
