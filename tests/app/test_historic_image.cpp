// test-link: TIFF::TIFF
// Image states of the document: loading files made at test time by other
// tools, copies, and parking a state in its swap file and restoring it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <OpenEXR/ImfRgbaFile.h>
#include <tiffio.h>

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_string.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>

#include <cmath>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/quiet_fork.h"
#include <cstring>
#include <stdexcept>

#include "app/app_test_support.h"
#include "core/historic_image.h"
#include "helpers/image/bitmap_image_float_ex.h"
#include "helpers/image/power.h"
#include "task/progress_reporter.h"

namespace {

// Every file this suite writes goes into the "states" scratch folder through app_test_scratch, so
// two tests that pick the same name share and overwrite one file.
QString historic_scratch(const QString& name) { return app_test_scratch("states", name); }

// Arguments for ImageMagick's convert that draw a 24 x 16 swirled gradient. The loading tests
// below expect width 24 and height 16, so a size change here must be matched there.
const QStringList kScene = {"-size", "24x16", "gradient:#204080-#f0c020", "-swirl", "90"};

// A working image with a pixel pattern that no conversion would reproduce by
// chance, a chosen B0 and some metadata.
std::unique_ptr<zel::image::_internal_image> historic_make_image(int width, int height, float B0) {
    // The metadata carries width, height and B0. The three float planes are then filled through
    // get_channel_B, get_channel_e and get_channel_f, indexed [y][x].
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, B0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Worked values at x = 1, y = 2: B = 0.25 + 0.01 * 13 = 0.38, e = 0.001 * (1 - 2) =
            // -0.001, and f = -0.002 * 5 + 1e-7 = -0.0099999. At (0, 0), e is 0 and f is 1e-7, so
            // f is not zero there.
            image->get_channel_B()[y][x] = 0.25f + 0.01f * float(x * 7 + y * 3);
            image->get_channel_e()[y][x] = 0.001f * float(x - y);
            image->get_channel_f()[y][x] = -0.002f * float(x + 2 * y) + 1e-7f;
        }
    return image;
}

// Compares all three planes bit for bit, with memcmp over width * height floats per plane. It
// relies on each plane being stored contiguously, and it tells apart values that == would call
// equal, such as 0 and -0. For a 2 x 1 image it compares 8 bytes per plane.
bool historic_same_planes(const zel::image::_internal_image& a, const zel::image::_internal_image& b) {
    if (a.get_width() != b.get_width() || a.get_height() != b.get_height()) return false;
    const std::size_t bytes = std::size_t(a.get_width()) * a.get_height() * sizeof(float);
    return std::memcmp(a.get_channel_B().data(), b.get_channel_B().data(), bytes) == 0 &&
           std::memcmp(a.get_channel_e().data(), b.get_channel_e().data(), bytes) == 0 &&
           std::memcmp(a.get_channel_f().data(), b.get_channel_f().data(), bytes) == 0;
}

class HistoricImage : public ::testing::Test {
protected:
    // Runs once for the suite. It clears the stored QSettings before start_library_for_tests, so
    // loading does not see settings left by an earlier run.
    static void SetUpTestSuite() {
        QSettings().clear();
        start_library_for_tests();
    }
    // Each test starts from a reset progress reporter. A cancel flag left raised changes what a
    // task hands out, as the find-images tests show.
    void SetUp() override { _progress_reporter::get_instance()->reset(); }
    // Dummy task controller, handed to from_working_image and output_driver_save wherever a
    // controller is required.
    zel::_task_controller_dummy controller_;
};

}  // namespace

// pow2(-1.5) is 2^-1.5 = 1 / (2 * sqrt 2) ≈ 0.35355339. The integer-valued cases must come out
// exact, hence EXPECT_EQ.
TEST(Power, SinglePrecisionPowers) {
    EXPECT_NEAR(glinmere::pow2(-1.5f), 0.35355339f, 1e-7f);
    EXPECT_EQ(glinmere::pow2(3.0f), 8.0f);
    EXPECT_EQ(glinmere::pow(10.0f, 2.0f), 100.0f);
    // In double precision, then rounded once.
    EXPECT_EQ(glinmere::pow(1.0001f, 10000.0f), float(std::pow(double(1.0001f), 10000.0)));
}

// The static getters accept a null state and return null.
TEST_F(HistoricImage, NullStateHasNoBitmapOrImage) {
    EXPECT_EQ(_historic_image::get_bitmap(nullptr), nullptr);
    EXPECT_EQ(_historic_image::get_image(nullptr), nullptr);
}

// Parked layout for 2 x 1: width and height as two int32 (8 bytes), B0 as one float (4 bytes),
// then B, e and f with 2 floats each (24 bytes), 36 bytes in all.
TEST_F(HistoricImage, TwoByOneStateParksToThirtySixBytes) {
    auto source = historic_make_image(2, 1, 0.75f);
    auto state = _historic_image::from_working_image(*source, controller_);
    // swap_out writes the swap file but leaves the state resident, and get_swap_file then names
    // that file.
    state->swap_out();
    const QString path = state->get_swap_file()->file_name();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), 36);

    // od reads the layout: width, height as int32; B0 and the planes as floats.
    QByteArray ints, floats;
    // -N 8 reads only the first 8 bytes, printed as two 4-byte signed integers with no offset
    // column (-A n).
    ASSERT_TRUE(run_tool("od", {"-A", "n", "-t", "d4", "-N", "8", path}, &ints));
    EXPECT_EQ(QString::fromLatin1(ints).simplified(), "2 1");
    // -j 8 skips the two integers. -v stops od from folding repeated lines into '*', which would
    // otherwise hide repeated values.
    ASSERT_TRUE(run_tool("od", {"-A", "n", "-t", "f4", "-j", "8", "-v", path}, &floats));
    const QStringList values = QString::fromLatin1(floats).simplified().split(' ');
    // 7 values: B0 followed by the 6 plane samples.
    ASSERT_EQ(values.size(), 7);
    EXPECT_FLOAT_EQ(values[0].toFloat(), 0.75f);
    // The expected order is plane by plane (B, then e, then f), each row-major, matching the
    // 36-byte layout above.
    const float expect[6] = {source->get_channel_B()[0][0], source->get_channel_B()[0][1],
                             source->get_channel_e()[0][0], source->get_channel_e()[0][1],
                             source->get_channel_f()[0][0], source->get_channel_f()[0][1]};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(values[i + 1].toFloat(), expect[i]) << i;

    // The file goes with the state.
    state.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(HistoricImage, ParkAndRestoreKeepsPixelsB0AndMetadata) {
    // 0.4375 is 7/16, exactly representable as a float, so B0 can be compared with EXPECT_EQ after
    // a round trip.
    auto source = historic_make_image(37, 23, 0.4375f);
    auto& meta = source->get_meta();
    // Tags go into three named external groups and one top-level tag, so the round trip checks
    // both levels of the metadata.
    meta.get_external_map()["EXIF"].set_tag("Make", zel::image::wstring_to_meta_tag(L"Glinmere Cam"));
    meta.get_external_map()["LibRaw"].set_tag("Shot White Tone", zel::image::float_to_meta_tag(0.125f));
    meta.get_external_map()["Operations History"].set_tag("1", zel::image::wstring_to_meta_tag(L"Crop"));
    meta.set_tag("DPI", zel::image::float_to_meta_tag(300.0f));
    auto state = _historic_image::from_working_image(*source, controller_);
    // Read before the first park, because after release_memory the bitmap reports 0 x 0.
    const int bitmap_width = state->get_bitmap()->get_width();

    // Two rounds: a restored state must park and restore again with the same result.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        state->swap_out();
        // release_memory after swap_out sets the image to null and empties the bitmap to 0 x 0,
        // but get_bitmap still returns an object.
        state->release_memory();
        EXPECT_FALSE(state->is_resident());
        EXPECT_EQ(state->get_image(), nullptr);
        EXPECT_EQ(state->get_bitmap()->get_width(), 0);
        EXPECT_EQ(state->get_bitmap()->get_height(), 0);

        // swap_in rebuilds both the working image and the bitmap from the swap file.
        state->swap_in();
        ASSERT_TRUE(state->is_resident());
        const auto& back = *state->get_image();
        EXPECT_TRUE(historic_same_planes(back, *source));
        EXPECT_EQ(back.get_B0(), 0.4375f);
        EXPECT_EQ(state->get_bitmap()->get_width(), bitmap_width);

        // The "Stale" group, created empty by operator[], must be gone after copy_meta_to, so the
        // copy replaces the external map rather than merging into it.
        zel::image::_internal_image_meta shown(1, 1, 1.0f);
        shown.get_external_map()["Stale"];
        ASSERT_TRUE(state->copy_meta_to(&shown));
        EXPECT_EQ(shown.get_external_map().count("Stale"), 0u);
        EXPECT_EQ(zel::image::meta_tag_to_string(shown.get_external("EXIF").get_tag("Make")), "Glinmere Cam");
        EXPECT_EQ(zel::image::meta_tag_to_float(shown.get_external("LibRaw").get_tag("Shot White Tone")), 0.125f);
        EXPECT_EQ(shown.get_external("Operations History").get_tag_map().size(), 1u);
        EXPECT_EQ(zel::image::meta_tag_to_float(shown.get_tag("DPI")), 300.0f);
        // The B0 given at construction also appears as the NVS::B0 tag.
        EXPECT_EQ(zel::image::meta_tag_to_float(shown.get_tag("NVS::B0")), 0.4375f);
    }
}

// swap_out keeps the state resident, so the following swap_in meets a loaded image. It must throw
// with this exact text and leave the image pointer, the bitmap pointer and the pixels as they
// were.
TEST_F(HistoricImage, SwapInOnAResidentStateThrowsAndChangesNothing) {
    auto source = historic_make_image(5, 4, 0.5f);
    auto state = _historic_image::from_working_image(*source, controller_);
    state->swap_out();
    const auto* image = state->get_image();
    const auto* bitmap = state->get_bitmap();
    try {
        state->swap_in();
        FAIL() << "swap_in on a resident state";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Internal image already exist");
    }
    EXPECT_EQ(state->get_image(), image);
    EXPECT_EQ(state->get_bitmap(), bitmap);
    EXPECT_TRUE(historic_same_planes(*image, *source));
}

// release_memory without a prior swap_out leaves no file to read. swap_in then throws "Can't read
// temporary file", and the state stays non-resident.
TEST_F(HistoricImage, SwapInOfANeverParkedStateFailsAndStaysParked) {
    auto source = historic_make_image(3, 3, 0.5f);
    auto state = _historic_image::from_working_image(*source, controller_);
    state->release_memory();
    try {
        state->swap_in();
        FAIL() << "nothing was parked";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can't read temporary file");
    }
    EXPECT_FALSE(state->is_resident());
}

TEST_F(HistoricImage, CopiesShareNothingAndLeaveRawSourceAndParametersBehind) {
    auto source = historic_make_image(9, 6, 0.3f);
    source->get_meta().get_external_map()["EXIF"].set_tag("Model", zel::image::wstring_to_meta_tag(L"X1"));
    auto state = _historic_image::from_working_image(*source, controller_);
    // from_working_image copies its source: the result is a different object with bit-identical
    // planes.
    EXPECT_NE(state->get_image(), source.get());
    EXPECT_TRUE(historic_same_planes(*state->get_image(), *source));

    zel::_config_params params;
    params.set_float("tone_e", 0.01f);
    state->set_params(params);
    auto raw_meta = std::make_unique<zel::image::_bitmap_image_meta>(
        2, 2, zel::image::get_internal_colorspace().clone());
    // A RAW source can be set only once; a second set_raw_image throws _nvserror_logic.
    state->set_raw_image(std::make_unique<_historic_image::raw_bitmap>(std::move(raw_meta)));
    EXPECT_THROW(state->set_raw_image(std::make_unique<_historic_image::raw_bitmap>(
                     std::make_unique<zel::image::_bitmap_image_meta>(
                         2, 2, zel::image::get_internal_colorspace().clone()))),
                 zel::_nvserror_logic);

    // The copy constructor duplicates image and bitmap (new addresses, same bytes) and makes its
    // own swap file. It takes neither the parameters nor the RAW source, but the metadata still
    // comes along.
    _historic_image copy(*state);
    EXPECT_TRUE(historic_same_planes(*copy.get_image(), *source));
    EXPECT_NE(copy.get_image(), state->get_image());
    EXPECT_NE(copy.get_bitmap(), state->get_bitmap());
    EXPECT_EQ(std::memcmp(copy.get_bitmap()->get_data(), state->get_bitmap()->get_data(),
                          std::size_t(state->get_bitmap()->byte_count())),
              0);
    EXPECT_NE(copy.get_swap_file(), nullptr);
    EXPECT_NE(copy.get_swap_file(), state->get_swap_file());
    EXPECT_TRUE(copy.get_params().empty());
    EXPECT_FALSE(copy.has_raw_image());
    // get_raw_image on a state without a source throws _nvserror_logic, and its text names the
    // failed assertion.
    try {
        copy.get_raw_image();
        FAIL() << "the copy has no RAW source";
    } catch (const zel::_nvserror_logic& e) {
        EXPECT_STREQ(e.what(), "Assertion 'm_raw_image.get() != 0'");
    }
    zel::image::_internal_image_meta shown(1, 1, 1.0f);
    ASSERT_TRUE(copy.copy_meta_to(&shown));
    EXPECT_EQ(zel::image::meta_tag_to_string(shown.get_external("EXIF").get_tag("Model")), "X1");
    // copy_meta_to returns false for a null target.
    EXPECT_FALSE(copy.copy_meta_to(nullptr));
}

TEST_F(HistoricImage, ScreenSizeCopyIsOwnedAndNamedByAddress) {
    auto source = historic_make_image(4, 4, 0.5f);
    auto state = _historic_image::from_working_image(*source, controller_);
    auto scaled = std::make_unique<_historic_image::raw_bitmap>(
        std::make_unique<zel::image::_bitmap_image_meta>(2, 2, zel::image::get_internal_colorspace().clone()));
    const void* address = scaled.get();
    // Taking ownership also records the object's address under the "bitmap_image_scaled"
    // parameter.
    state->set_scaled_raw_image(std::move(scaled));
    EXPECT_EQ(state->get_params().get_pointer("bitmap_image_scaled"), address);
    // Parameters handed back (as a dialog or the processor does) never make
    // a second owner; the state's own copy stays named.
    auto other = _historic_image::from_working_image(*source, controller_);
    // other receives parameters holding that pointer. The state's own parameters are then replaced
    // by an empty set, yet its "bitmap_image_scaled" entry and get_scaled_raw_image still give the
    // same address.
    other->set_params(state->get_params());
    state->set_params(zel::_config_params());
    EXPECT_EQ(state->get_params().get_pointer("bitmap_image_scaled"), address);
    EXPECT_EQ(state->get_scaled_raw_image(), address);
}

TEST_F(HistoricImage, FilesMadeByOtherToolsLoad) {
    const struct {
        const char* name;
        QStringList options;
        const char* format;  // ImageMagick's output format prefix, when the suffix is not enough
    } cases[] = {
        {"eight.tif", {"-depth", "8"}, ""},
        {"sixteen.tif", {"-depth", "16"}, ""},
        {"photo.jpg", {"-quality", "92"}, ""},
        {"bright.hdr", {}, ""},
        {"plain.bmp", {"-type", "TrueColor"}, "BMP3:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = historic_scratch(c.name);
        // The format prefix is joined straight onto the path, e.g. "BMP3:" + path. An empty prefix
        // leaves convert to choose the format from the suffix.
        ASSERT_TRUE(run_tool("convert", QStringList(kScene) << c.options << QString::fromLatin1(c.format) + path))
            << "ImageMagick's convert failed";
        // Reset before each load, not only in SetUp, so each pass of the loop starts from a reset
        // reporter.
        _progress_reporter::get_instance()->reset();
        auto state = _historic_image::load_from_file(path, 0);
        ASSERT_TRUE(state);
        ASSERT_TRUE(state->is_resident());
        EXPECT_EQ(state->get_image()->get_width(), 24);
        EXPECT_EQ(state->get_image()->get_height(), 16);
        EXPECT_EQ(state->get_bitmap()->get_width(), 24);
        // A file loaded from disk gets a swap file at once, but no RAW source and no parameters.
        EXPECT_NE(state->get_swap_file(), nullptr);
        EXPECT_FALSE(state->has_raw_image());
        EXPECT_TRUE(state->get_params().empty());
    }
}

// ImageMagick refuses to write float TIFFs here; libtiff writes one directly.
TEST_F(HistoricImage, FloatTiffLoads) {
    const QString path = historic_scratch("float.tif");
    const int w = 10, h = 6;
    {
        // The inner block ends with TIFFClose, so the file is complete before load_from_file reads
        // it.
        TIFF* tif = TIFFOpen(path.toStdString().c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // One strip of h rows. With PLANARCONFIG_CONTIG, each scanline is w interleaved RGB
        // triples of 32-bit IEEE floats.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        std::vector<float> row(w * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Red rises with x, green is a constant 2.0 (above 1), and blue rises with y. At x
                // = 9, y = 5 the pixel is 0.9, 2.0, 0.25.
                row[x * 3] = 0.1f * x;
                row[x * 3 + 1] = 2.0f;
                row[x * 3 + 2] = 0.05f * y;
            }
            // TIFFWriteScanline returns 1 on success.
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
        }
        TIFFClose(tif);
    }
    auto state = _historic_image::load_from_file(path, 0);
    ASSERT_TRUE(state->is_resident());
    EXPECT_EQ(state->get_image()->get_width(), w);
    EXPECT_EQ(state->get_image()->get_height(), h);
    EXPECT_EQ(state->get_bitmap()->get_height(), h);
}

// A state saved in the application's own format opens again as a state.
TEST_F(HistoricImage, QorFileLoads) {
    const QString source = historic_scratch("source.hdr");
    // A Radiance HDR file from convert is loaded first and then saved in the qor format. The
    // second load therefore reads a file the application wrote itself.
    ASSERT_TRUE(run_tool("convert", QStringList(kScene) << source)) << "ImageMagick's convert failed";
    auto first = _historic_image::load_from_file(source, 0);
    ASSERT_TRUE(first);
    const QString path = historic_scratch("saved.qor");
    const std::wstring wide = path.toStdWString();
    zel::_config_params params;
    params.set("file", wide);
    params.set("format", L"qor");
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, *first->get_image(), params, controller);

    auto state = _historic_image::load_from_file(path, 0);
    ASSERT_TRUE(state);
    ASSERT_TRUE(state->is_resident());
    EXPECT_EQ(state->get_image()->get_width(), 24);
    EXPECT_EQ(state->get_image()->get_height(), 16);
    // B0 travels through the qor file: the reloaded state has the same B0 as the state that was
    // saved.
    EXPECT_EQ(state->get_image()->get_B0(), first->get_image()->get_B0());
    EXPECT_EQ(state->get_bitmap()->get_width(), 24);
}

TEST_F(HistoricImage, OpenExrFileLoads) {
    const QString path = historic_scratch("scene.exr");
    {
        const int w = 12, h = 8;
        // Pixel (x, y) sits at px[y * w + x]. setFrameBuffer takes strides in Rgba units: 1 along
        // x and w along y.
        std::vector<Imf::Rgba> px(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[y * w + x] = Imf::Rgba(0.1f * x, 0.2f * y, 4.0f, 1.0f);
        Imf::RgbaOutputFile out(path.toStdString().c_str(), w, h, Imf::WRITE_RGBA);
        out.setFrameBuffer(px.data(), 1, w);
        // The RgbaOutputFile is destroyed at the end of the block, which finishes the file before
        // it is loaded.
        out.writePixels(h);
    }
    auto state = _historic_image::load_from_file(path, 0);
    ASSERT_TRUE(state->is_resident());
    EXPECT_EQ(state->get_image()->get_width(), 12);
    EXPECT_EQ(state->get_image()->get_height(), 8);
    // Park and restore a loaded file too.
    auto before = copy_working_image(*state->get_image());
    state->swap_out();
    state->release_memory();
    state->swap_in();
    EXPECT_TRUE(historic_same_planes(*state->get_image(), *before));
    EXPECT_EQ(state->get_image()->get_B0(), before->get_B0());
}

TEST_F(HistoricImage, UnsupportedAndTruncatedFilesFailCleanly) {
    // A working-image dump has no file type of its own in the application.
    const QString dump = historic_scratch("image.bin");
    {
        QFile f(dump);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Arbitrary text under an unknown suffix. load_from_file throws std::runtime_error with
        // "Unsupported file type".
        f.write("not an image");
    }
    try {
        _historic_image::load_from_file(dump, 0);
        FAIL() << "a dump file has no file type";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unsupported file type");
    }

    const QString whole = historic_scratch("whole.jpg");
    // From here on the test needs ImageMagick. Without it the test is skipped, after the dump case
    // above has already run.
    if (!run_tool("convert", QStringList(kScene) << whole)) GTEST_SKIP() << "ImageMagick is missing";
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // cuts[i] is cut from sources[i], which hold the same scene as JPEG, TIFF and Radiance HDR.
    const QStringList cuts = {"cut.jpg", "cut.tif", "cut.hdr"};
    const QStringList sources = {whole, historic_scratch("whole.tif"), historic_scratch("whole.hdr")};
    ASSERT_TRUE(run_tool("convert", QStringList(kScene) << sources[1]));
    ASSERT_TRUE(run_tool("convert", QStringList(kScene) << sources[2]));
    for (int i = 0; i < cuts.size(); ++i) {
        SCOPED_TRACE(cuts[i].toStdString());
        QFile src(sources[i]);
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        const QByteArray all = src.readAll();
        QFile out(historic_scratch(cuts[i]));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Only the first third is kept, so a 3000-byte source becomes a 1000-byte cut. Each such
        // load must throw zel::_nvserror.
        out.write(all.left(all.size() / 3));
        out.close();
        EXPECT_THROW(_historic_image::load_from_file(historic_scratch(cuts[i]), 0), zel::_nvserror);
    }
}

TEST_F(HistoricImage, ExifOfAParkedJpegSurvivesIntoASavedTiff) {
    const QString jpeg = historic_scratch("tagged.jpg");
    if (!run_tool("convert", QStringList(kScene) << jpeg)) GTEST_SKIP() << "ImageMagick is missing";
    // Three EXIF tags are written into the JPEG in place. Without exiftool the test is skipped.
    if (!run_tool("exiftool", {"-overwrite_original", "-Make=Glinmere Optics", "-Model=GX 1",
                          "-ExposureTime=1/125", jpeg}))
        GTEST_SKIP() << "exiftool is missing";
    // The state is parked, released and restored before saving, so the tags must survive the swap
    // file to reach the TIFF.
    auto state = _historic_image::load_from_file(jpeg, 0);
    state->swap_out();
    state->release_memory();
    state->swap_in();

    const QString tiff = historic_scratch("tagged.tif");
    zel::_config_params params;
    params.set("file", tiff.toStdWString());
    params.set("format", L"tiff");
    params.set("tiff.type", L"16bit");
    // Saved as a 16-bit TIFF. exiftool -s3 then prints the three values alone, one per line, in
    // the order asked.
    zel::io::output_driver_save(1, *state->get_image(), params, controller_);
    QByteArray out;
    ASSERT_TRUE(run_tool("exiftool", {"-s3", "-Make", "-Model", "-ExposureTime", tiff}, &out));
    EXPECT_EQ(QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts),
              QStringList({"Glinmere Optics", "GX 1", "1/125"}));
}

TEST(BitmapImageFloatEx, CopyKeepsPixelsColourSpaceTagsAndTheHdrAnswer) {
    // 5 x 3 pixels in the internal colour space, so the bitmap holds 5 * 3 * 3 = 45 floats.
    auto meta = std::make_unique<zel::image::_bitmap_image_meta>(5, 3, zel::image::get_internal_colorspace().clone());
    meta->set_tag("Thumbnail", zel::image::wstring_to_meta_tag(L"thumb"));
    meta->set_tag("NVS::B0", zel::image::float_to_meta_tag(0.2f));
    meta->set_tag("DPI", zel::image::float_to_meta_tag(240.0f));
    meta->set_tag("Private", zel::image::float_to_meta_tag(1.0f));
    meta->get_external_map()["LibRaw"].set_tag("Shot White Tone", zel::image::float_to_meta_tag(0.5f));
    _bitmap_image_float_ex source(std::move(meta));
    auto& samples = source.get_buffer();
    // Sample i is 0.125 * i - 1, running from -1 at i = 0 to 4.5 at i = 44. Every sample differs,
    // and some fall outside 0 to 1.
    for (std::int64_t i = 0; i < 5 * 3 * 3; ++i) samples.data()[i] = 0.125f * float(i) - 1.0f;

    // is_float of the copy follows the source's set_hdr, both for true and for false.
    for (bool hdr : {true, false}) {
        SCOPED_TRACE(hdr);
        source.set_hdr(hdr);
        auto copy = copy_to_bitmap_image_float_ex(source);
        EXPECT_EQ(copy->is_float(), hdr);
        EXPECT_EQ(copy->get_meta().get_width(), 5);
        EXPECT_EQ(copy->get_meta().get_height(), 3);
        // The colour space is cloned: a different object with the same datacount.
        EXPECT_NE(&copy->get_meta().get_colorspace(), &source.get_meta().get_colorspace());
        EXPECT_EQ(copy->get_meta().get_colorspace().datacount(), source.get_meta().get_colorspace().datacount());
        EXPECT_EQ(std::memcmp(copy->get_buffer().data(), samples.data(), 5 * 3 * 3 * sizeof(float)), 0);
        const auto& tags = copy->get_meta().get_tag_map();
        EXPECT_EQ(zel::image::meta_tag_to_string(copy->get_meta().get_tag("Thumbnail")), "thumb");
        EXPECT_EQ(zel::image::meta_tag_to_float(copy->get_meta().get_tag("NVS::B0")), 0.2f);
        EXPECT_EQ(zel::image::meta_tag_to_float(copy->get_meta().get_tag("DPI")), 240.0f);
        // Thumbnail, NVS::B0, DPI and the LibRaw group are copied; "Private" is not.
        EXPECT_EQ(tags.count("Private"), 0u);
        EXPECT_EQ(zel::image::meta_tag_to_float(copy->get_meta().get_external("LibRaw").get_tag("Shot White Tone")),
                  0.5f);
    }
    // A freshly made bitmap answers true.
    _bitmap_image_float_ex fresh(
        std::make_unique<zel::image::_bitmap_image_meta>(1, 1, zel::image::get_internal_colorspace().clone()));
    EXPECT_TRUE(fresh.is_float());
}

// A load that runs out of memory says "Out of memory" and nothing else; run in
// a child whose data segment is limited (address sanitizer builds reserve
// their shadow memory up front and cannot run under such a limit).
TEST_F(HistoricImage, RunningOutOfMemoryWhileLoadingSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "not under the address sanitizer";
#else
    // A 2000 x 2000 image. Its three float planes alone take 2000 * 2000 * 4 * 3 = 48,000,000
    // bytes, more than the 40 MiB (41,943,040 bytes) of headroom given to the child below.
    const QString path = historic_scratch("large.hdr");
    if (!run_tool("convert", {"-size", "2000x2000", "gradient:#102030-#ffe0c0", path})) GTEST_SKIP() << "no convert";
    // The load runs in a forked child, so the memory limit binds only the child. The parent only
    // waits and reads its exit status.
    const pid_t child = zel_test::fork_after_workers_rest();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const long data_kb = data_segment_kb();
        rlimit limit{};
        // Limit = current data segment plus 40 MiB, in bytes: data_kb + 40 * 1024 kilobytes, times
        // 1024. For data_kb = 100000 that is 140960 * 1024 = 144,343,040 bytes.
        limit.rlim_cur = limit.rlim_max = rlim_t(data_kb + 40 * 1024) * 1024;
        setrlimit(RLIMIT_DATA, &limit);
        try {
            _historic_image::load_from_file(path, 0);
            // Exit codes: 0 for an _nvserror reading exactly "Out of memory", 2 for an _nvserror
            // with another message, 3 if the load succeeded, 4 for any other exception. _exit ends
            // the child without running destructors or atexit handlers.
            _exit(3);
        } catch (const zel::_nvserror& e) {
            _exit(std::string(e.what()) == "Out of memory" ? 0 : 2);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Fails if the child died from a signal instead of calling _exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}
