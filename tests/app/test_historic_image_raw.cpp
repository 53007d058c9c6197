// test-link: TIFF::TIFF
// Camera RAW files opened as document states in the three white-balance
// modes, on DNGs written at test time, against the same library calls made
// directly.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <zel/cmss/converter.h>
#include <zel/color/color.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/io/io_driver.h>
#include <zel/raw/development.h>
#include <zel/raw/raw_image.h>
#include <zel/task_controller.h>

#include <cstring>
#include <fstream>

#include "app/app_test_support.h"
#include "core/historic_image.h"
#include "helpers/image/power.h"
#include "support/dng_writer.h"
#include "task/progress_reporter.h"

namespace {

// RAW fixtures and their cut copies are written to the "raw_states" scratch folder.
QString raw_scratch(const QString& name) { return app_test_scratch("raw_states", name); }

// Settings shared by both DNGs. Their 96 x 64 scene is what the tests below expect as the RAW
// width and height.
zel_test::dng_options base_options() {
    zel_test::dng_options o;
    o.scene = {96, 64, 3, 1.0};
    o.white_level = 4095;
    o.shot = {1.0 / 250.0, 5.6, 400};
    o.offsets_as_long = true;
    return o;
}

// Bit-for-bit comparison of the three planes, using memcmp over width * height floats each.
bool raw_same_planes(const zel::image::_internal_image& a, const zel::image::_internal_image& b) {
    if (a.get_width() != b.get_width() || a.get_height() != b.get_height()) return false;
    const std::size_t bytes = std::size_t(a.get_width()) * a.get_height() * sizeof(float);
    return std::memcmp(a.get_channel_B().data(), b.get_channel_B().data(), bytes) == 0 &&
           std::memcmp(a.get_channel_e().data(), b.get_channel_e().data(), bytes) == 0 &&
           std::memcmp(a.get_channel_f().data(), b.get_channel_f().data(), bytes) == 0;
}

// The developed float bitmap of a RAW file, by the library alone.
std::unique_ptr<zel::image::_bitmap_image_common<float>> develop(const QString& path) {
    // Develops the file through the input driver and the RAW processor, with LibRaw turned off via
    // raw.libraw.
    zel::_config_params params;
    params.set("file", path.toStdWString());
    params.set("format", L"raw");
    params.set_bool("raw.libraw", false);
    std::ifstream in(path.toStdString(), std::ios::binary);
    auto input = zel::io::input_driver_open(params, in);
    zel::_task_controller_dummy none;
    auto image = input->create_image(none);
    // create_image returns a generic image, and only a _raw_image can go to the processor. If the
    // cast fails, image still owns the object and frees it during the throw. Otherwise release()
    // hands ownership over, so the new unique_ptr is the only owner.
    auto* raster = dynamic_cast<zel::raw::_raw_image*>(image.get());
    if (!raster) throw std::runtime_error("not a RAW raster");
    image.release();
    zel::raw::_processor processor{std::unique_ptr<zel::raw::_raw_image>(raster)};
    return processor.create_bitmap(none);
}

// Mode 0 or 1 made from direct library calls with the given white.
std::unique_ptr<zel::image::_internal_image> direct(const QString& path, float e, float f) {
    // The reference for modes 0 and 1: white balance at (e, f) in the ef colour space, then
    // highlight blending at pow2(-1.5) ≈ 0.3536 only when overlights are present, then conversion
    // to the internal image. The state's planes must match this bit for bit.
    auto bitmap = develop(path);
    zel::raw::apply_wb(*bitmap, zel::color::_color(zel::color::CCS_ef, e, f));
    if (zel::raw::has_overlights(*bitmap)) zel::raw::blend_overlights(*bitmap, glinmere::pow2(-1.5f));
    zel::_task_controller_dummy none;
    return zel::cmss::convert_to_internal(std::move(bitmap), none, 0);
}

class HistoricImageRaw : public ::testing::Test {
protected:
    // Runs once for the suite. It writes tinted.dng with an AsShotNeutral of 0.5, 1.0, 0.7 and
    // bright.dng with a multiplier of 0.6, both from the shared options.
    static void SetUpTestSuite() {
        QSettings().clear();
        start_library_for_tests();
        auto o = base_options();
        o.as_shot_neutral = {0.5, 1.0, 0.7};
        zel_test::write_dng(o, raw_scratch("tinted.dng").toStdString());
        o = base_options();
        o.multiplier = 0.6;  // clipped highlights
        zel_test::write_dng(o, raw_scratch("bright.dng").toStdString());
    }
    void SetUp() override {
        _progress_reporter::get_instance()->reset();
        // A zero desktop size makes manual_raw_factor return 1, as the first check of the
        // manual-mode test shows. Tests that need another size set it themselves.
        _historic_image::set_desktop_size(0, 0);
    }
};

}  // namespace

TEST_F(HistoricImageRaw, DefaultAndAsShotModesMatchTheLibraryAndKeepNoSource) {
    const QString path = raw_scratch("tinted.dng");
    QByteArray neutral;
    // exiftool confirms that the written DNG carries the AsShotNeutral values.
    ASSERT_TRUE(run_tool("exiftool", {"-s3", "-AsShotNeutral", path}, &neutral)) << "exiftool is missing";
    const QStringList values = QString::fromLatin1(neutral).simplified().split(' ');
    ASSERT_EQ(values.size(), 3);
    EXPECT_NEAR(values[0].toDouble(), 0.5, 1e-6);
    EXPECT_NEAR(values[1].toDouble(), 1.0, 1e-6);
    EXPECT_NEAR(values[2].toDouble(), 0.7, 1e-6);

    float e = 0.0f, f = 0.0f;
    {
        // Mode 1's white comes from the Shot White Tone the library records for this file; its
        // first two values are e and f.
        const auto tone = zel::image::meta_tag_to_float_vector(
            develop(path)->get_meta().get_external("LibRaw").get_tag("Shot White Tone"));
        ASSERT_GE(tone.size(), 2u);
        e = tone[0];
        f = tone[1];
        // The tint must give a noticeable offset, or modes 0 and 1 could not be told apart below.
        EXPECT_GT(std::abs(e) + std::abs(f), 0.01f);
    }
    const struct {
        int mode;
        float e, f;
    } cases[] = {{0, 0.0f, 0.0f}, {1, e, f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        _progress_reporter::get_instance()->reset();
        auto state = _historic_image::load_from_file(path, c.mode);
        ASSERT_TRUE(state->is_resident());
        // Modes 0 and 1 keep no RAW source, no screen-size copy and no parameters.
        EXPECT_FALSE(state->has_raw_image());
        EXPECT_EQ(state->get_scaled_raw_image(), nullptr);
        EXPECT_TRUE(state->get_params().empty());
        EXPECT_EQ(state->get_bitmap()->get_width(), 96);
        EXPECT_TRUE(raw_same_planes(*state->get_image(), *direct(path, c.e, c.f)));
    }
    auto as_shot = _historic_image::load_from_file(path, 1);
    auto plain = _historic_image::load_from_file(path, 0);
    EXPECT_FALSE(raw_same_planes(*as_shot->get_image(), *plain->get_image()));
}

TEST_F(HistoricImageRaw, AsShotWithoutAsShotNeutralEqualsDefault) {
    const QString path = raw_scratch("no_neutral.dng");
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(raw_scratch("tinted.dng"), path));
    // "-AsShotNeutral=" with an empty value deletes the tag from the copy.
    if (!run_tool("exiftool", {"-overwrite_original", "-AsShotNeutral=", path})) GTEST_SKIP() << "exiftool is missing";
    QByteArray neutral;
    ASSERT_TRUE(run_tool("exiftool", {"-s3", "-AsShotNeutral", path}, &neutral));
    ASSERT_TRUE(neutral.trimmed().isEmpty());
    // Without AsShotNeutral the shot white is the camera white: no offset.
    const auto tone = zel::image::meta_tag_to_float_vector(
        develop(path)->get_meta().get_external("LibRaw").get_tag("Shot White Tone"));
    ASSERT_GE(tone.size(), 2u);
    // Without the tag the shot tone is close to zero, so modes 1 and 0 must produce identical
    // planes.
    EXPECT_LT(std::abs(tone[0]) + std::abs(tone[1]), 0.01f) << tone[0] << " " << tone[1];
    auto as_shot = _historic_image::load_from_file(path, 1);
    auto plain = _historic_image::load_from_file(path, 0);
    EXPECT_TRUE(raw_same_planes(*as_shot->get_image(), *plain->get_image()));
}

TEST_F(HistoricImageRaw, ManualModeKeepsSourceAndScreenSizeCopy) {
    // With the zero desktop size from SetUp, the factor is 1.
    EXPECT_FLOAT_EQ(_historic_image::manual_raw_factor(4000, 3000), 1.0f);
    _historic_image::set_desktop_size(1920, 1080);
    // The factor is the smaller of the two ratios: 1920 / 4000 = 0.48 and 1080 / 3000 = 0.36, so
    // 0.36.
    EXPECT_FLOAT_EQ(_historic_image::manual_raw_factor(4000, 3000), 1080.0f / 3000.0f);
    // Never above 1: the screen-size copy is never larger than the RAW data.
    EXPECT_FLOAT_EQ(_historic_image::manual_raw_factor(400, 300), 1.0f);
    EXPECT_FLOAT_EQ(_historic_image::manual_raw_factor(1920, 1080), 1.0f);

    // 48 / 96 = 0.5 and 24 / 64 = 0.375. The smaller ratio wins, so the copy is 96 * 0.375 = 36
    // wide and 64 * 0.375 = 24 high.
    _historic_image::set_desktop_size(48, 24);  // 0.375 = 24 / 64, not 48 / 96
    const QString path = raw_scratch("bright.dng");
    auto state = _historic_image::load_from_file(path, 2);
    ASSERT_TRUE(state->is_resident());
    // Mode 2 keeps the full-size RAW source and a screen-size copy. The working image and the
    // bitmap take the copy's size.
    ASSERT_TRUE(state->has_raw_image());
    EXPECT_EQ(state->get_raw_image().get_meta().get_width(), 96);
    ASSERT_NE(state->get_scaled_raw_image(), nullptr);
    EXPECT_EQ(state->get_scaled_raw_image()->get_meta().get_width(), 36);
    EXPECT_EQ(state->get_scaled_raw_image()->get_meta().get_height(), 24);
    EXPECT_EQ(state->get_image()->get_width(), 36);
    EXPECT_EQ(state->get_bitmap()->get_height(), 24);
    const auto params = state->get_params();
    // bright.dng was written with clipped highlights, so has_overlights is set. tone_e and tone_f
    // hold the white, and the pointer entry names the screen-size copy.
    EXPECT_TRUE(params.get_bool("has_overlights"));
    EXPECT_TRUE(params.has_float("tone_e"));
    EXPECT_TRUE(params.has_float("tone_f"));
    EXPECT_EQ(params.get_pointer("bitmap_image_scaled"), state->get_scaled_raw_image());

    // The screen-size copy itself stays uncorrected: the working image comes
    // from a corrected copy of it.
    auto again = zel::raw::scale_bitmap(state->get_raw_image(), 0.375f);
    const auto& a = again->get_buffer();
    const auto& b = state->get_scaled_raw_image()->get_buffer();
    EXPECT_EQ(std::memcmp(a.data(), b.data(), 36 * 24 * 3 * sizeof(float)), 0);

    // A copy of the state carries neither source nor parameters.
    _historic_image copy(*state);
    EXPECT_FALSE(copy.has_raw_image());
    EXPECT_TRUE(copy.get_params().empty());

    // On a desktop larger than the RAW data (1500 x 1000 on 1920 x 1200,
    // here 96 x 64 on 192 x 120) the copy and the working image keep the
    // RAW's own size: 96 x 64, not 180 x 120.
    _historic_image::set_desktop_size(192, 120);
    auto small = _historic_image::load_from_file(path, 2);
    ASSERT_NE(small->get_scaled_raw_image(), nullptr);
    EXPECT_EQ(small->get_scaled_raw_image()->get_meta().get_width(), 96);
    EXPECT_EQ(small->get_scaled_raw_image()->get_meta().get_height(), 64);
    EXPECT_EQ(small->get_image()->get_width(), 96);
    EXPECT_EQ(small->get_bitmap()->get_height(), 64);
}

TEST_F(HistoricImageRaw, TruncatedRawFileGivesTheDriversError) {
    QFile whole(raw_scratch("tinted.dng"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(raw_scratch("cut.dng"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Only the first quarter of the DNG is kept. Both mode 0 and the manual mode 2 must throw
    // zel::_nvserror.
    cut.write(bytes.left(bytes.size() / 4));
    cut.close();
    for (int mode : {0, 2}) EXPECT_THROW(_historic_image::load_from_file(raw_scratch("cut.dng"), mode), zel::_nvserror);
}
