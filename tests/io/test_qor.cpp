// The Qor writer and reader: the layout byte for byte, libtiff's and
// ImageMagick's view of the thumbnail directory, the CRCs against zlib,
// round trips of both payload versions with their metadata, and one edited
// file per refusal.
// test-link: ZLIB::ZLIB
#include <gtest/gtest.h>

#include "io/drivers_test.h"
#include "io/qor_fixtures.h"
#include "io/temp_dir.h"

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/iQor/iqor_decompressor.h>
#include <zel/iQor/sqor_decompressor.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/history.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_history.h>
#include <zel/image/meta_tag_int.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/io/qor/qor_input.h>
#include <zel/io/qor/qor_output.h>
#include <zel/task_controller.h>
#include <zel/utils/cpu_features.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>

namespace {

using qor_test::bytes_editor;
using zel::image::_internal_image;
namespace qin = zel::io::qor_input;
namespace qout = zel::io::qor_output;

// Test fixture on top of drivers_test that owns a temporary directory, so tests that hand files to
// external command-line tools have a real path to pass them.
class Qor : public zel_test::drivers_test {
protected:
    // Writes the bytes unchanged in binary mode and returns the full path. The ofstream is a
    // temporary, so it is flushed and closed before the path is returned, and a tool run next sees
    // the complete file.
    std::string put(const std::string& name, const std::string& bytes) {
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }

    // Every path made by put or dir.file lies inside this directory, so each test's files stay
    // apart.
    zel_test::temp_dir dir;
};

// Runs the command through the shell with stderr sent to /dev/null and returns everything it wrote
// to stdout. If popen fails, the result is an empty string, so a missing tool makes the string
// comparisons fail instead of crashing.
std::string run_qor_command(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

// Opens the input explicitly as "qor" rather than by probing. The callers keep the istringstream
// alive for as long as the returned file object is used.
std::unique_ptr<zel::io::_input_file_itf> open_bytes(std::istringstream& in) {
    return zel::io::input_factories().open("qor", in);
}

// Parses the bytes, builds the image with a dummy task controller, and hands back ownership as the
// concrete _internal_image so the planes can be compared.
std::unique_ptr<_internal_image> load_qor(const std::string& bytes) {
    std::istringstream in(bytes);
    auto file = open_bytes(in);
    zel::_task_controller_dummy controller;
    auto image = file->create_image(controller);
    return std::unique_ptr<_internal_image>(dynamic_cast<_internal_image*>(image.release()));
}

// The planes the codec itself gives back for the image at that precision.
std::unique_ptr<_internal_image> codec_round_trip(const _internal_image& img, float precision) {
    // Compresses the image at the given precision, exactly as a writer would.
    zel::iQor::_sqor_compressor c;
    c.compress(const_cast<_internal_image*>(&img), precision, nullptr);
    zel::iQor::_sqor_decompressor d;
    // Assigning through the _compressed_data base copies the compressor's encoded state into the
    // decompressor, so the decode sees exactly the encoder's output without going through a file.
    static_cast<zel::iQor::_compressed_data&>(d) = c;
    // The target gets the source's width, height and B0, so decompress fills planes of the same
    // size as the input.
    auto out = std::make_unique<_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(img.get_width(), img.get_height(), img.get_B0()));
    d.decompress(out.get(), nullptr);
    return out;
}

// Compares the B, e and f planes bit for bit with memcmp, so the result is exact equality down to
// the last float bit. The size comes from a's B plane. The width and height checks run first, and
// && short-circuits, so memcmp never runs on images of different size.
bool same_planes(const _internal_image& a, const _internal_image& b) {
    const auto n = sizeof(float) * static_cast<std::size_t>(a.get_channel_B().size());
    return a.get_width() == b.get_width() && a.get_height() == b.get_height() &&
           std::memcmp(a.get_channel_B().data(), b.get_channel_B().data(), n) == 0 &&
           std::memcmp(a.get_channel_e().data(), b.get_channel_e().data(), n) == 0 &&
           std::memcmp(a.get_channel_f().data(), b.get_channel_f().data(), n) == 0;
}

// A 255x191 image fits within the thumbnail unchanged. Its strip therefore holds 255*191*3 =
// 146115 bytes and starts at 206: an 8-byte header, a 2-byte entry count, 16 entries of 12 bytes,
// and a 4-byte next pointer.
TEST_F(Qor, LayoutOfA255By191Thumbnail) {
    auto img = qor_test::working_image(255, 191);
    const bytes_editor f{qor_test::write_qor(*img)};
    // Big-endian TIFF header, with the first directory D0 right after it at offset 8.
    EXPECT_EQ(f.b.substr(0, 4), std::string("MM\0*", 4));
    EXPECT_EQ(f.d0(), 8u);
    EXPECT_EQ(f.entry_count(8), 16u);
    EXPECT_EQ(f.u32(f.next_field(8)), 0u);  // one main directory
    EXPECT_EQ(f.value(8, 273), 206u);
    EXPECT_EQ(f.value(8, 279), 146115u);
    // 206 + 146115 = 146321 is odd, so one zero pad byte follows the strip and H starts on the
    // even offset 146322.
    EXPECT_EQ(f.b[206 + 146115], '\0');
    // chain lists the sub-directory offsets reached from H by next pointers: H, then B, then at
    // least one tile directory for this size.
    const auto chain = f.chain();
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(chain[0], 146322u);
    EXPECT_EQ(f.value(8, 32790), 146322u);
    // D0's entries: tag, type, count, in ascending order.
    const std::uint32_t expected[][3] = {{254, 4, 1},   {256, 4, 1}, {257, 4, 1}, {258, 3, 3},
                                         {259, 3, 1},   {262, 3, 1}, {273, 4, 1}, {274, 3, 1},
                                         {277, 3, 1},   {278, 4, 1}, {279, 4, 1}, {282, 5, 1},
                                         {283, 5, 1},   {284, 3, 1}, {296, 3, 1}, {32790, 4, 1}};
    // Entry i starts at 8 + 2 + 12*i. Each entry holds its tag (2 bytes), type (2), count (4),
    // then a value or offset (4).
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint32_t e = 8 + 2 + 12 * i;
        EXPECT_EQ(f.u16(e), expected[i][0]);
        EXPECT_EQ(f.u16(e + 2), expected[i][1]) << expected[i][0];
        EXPECT_EQ(f.u32(e + 4), expected[i][2]) << expected[i][0];
    }
    // 258, 282, 283 out of line at the very end, in that order.
    const std::uint32_t bps = f.u32(f.entry(8, 258) + 8), xres = f.u32(f.entry(8, 282) + 8),
                        yres = f.u32(f.entry(8, 283) + 8);
    EXPECT_EQ(xres, bps + 8);
    EXPECT_EQ(yres, xres + 8);
    EXPECT_EQ(f.b.size(), yres + 8u);
    // Samples 0 and 2 of BitsPerSample, at 2-byte steps, must both be 8.
    EXPECT_EQ(f.u16(bps), 8u);
    EXPECT_EQ(f.u16(bps + 4), 8u);
    // With no DPI tag, the resolution falls back to 72/1.
    EXPECT_EQ(f.u32(xres), 72u);  // no "DPI"
    EXPECT_EQ(f.u32(xres + 4), 1u);
    // H: versions inline, the metadata XML right after H.
    const std::uint32_t h = chain[0];
    // The version texts are 4 bytes long, so they sit inline in the value field at entry+8.
    EXPECT_EQ(f.b.substr(f.entry(h, 32800) + 8, 4), "0100");
    EXPECT_EQ(f.b.substr(f.entry(h, 32810) + 8, 4), "0204");
    // Type 11 is FLOAT for the precision tag 32830.
    EXPECT_EQ(f.u16(f.entry(h, 32830) + 2), 11u);
    // The XML starts 4 bytes past H's next pointer field, which is right where H's directory ends.
    EXPECT_EQ(f.u32(f.entry(h, 32820) + 8), f.next_field(h) + 4);
    // B starts right after the XML and its padding.
    const std::uint32_t xml_at = f.u32(f.entry(h, 32820) + 8), xml_len = f.u32(f.entry(h, 32820) + 4);
    // The XML length is rounded up to a multiple of 4, for example 10 becomes 12, and B starts at
    // that boundary.
    EXPECT_EQ(chain[1], xml_at + (xml_len + 3) / 4 * 4);
}

// DPI is truncated to a whole number: 299.9 gives 299. Values below 1 give 1 (0.5 and -3). NaN,
// infinity and an unset tag give 72. Huge values saturate at 4294967295. The numerators of X
// (xres) and Y (xres+8) are both checked.
TEST_F(Qor, ResolutionComesFromTheThumbnailDpi) {
    const struct {
        float dpi;
        bool set;
        std::uint32_t r;
    } cases[] = {{299.9f, true, 299}, {0.f, false, 72}, {0.5f, true, 1}, {NAN, true, 72}, {INFINITY, true, 72},
                 {1e12f, true, 4294967295u}, {-3.f, true, 1}};
    for (const auto& c : cases) {
        auto img = qor_test::working_image(30, 20);
        if (c.set) img->get_meta().set_tag("DPI", zel::image::float_to_meta_tag(c.dpi));
        const bytes_editor f{qor_test::write_qor(*img)};
        const std::uint32_t xres = f.u32(f.entry(8, 282) + 8);
        EXPECT_EQ(f.u32(xres), c.r) << c.dpi;
        EXPECT_EQ(f.u32(xres + 8), c.r) << c.dpi;
    }
}

// The high 16 bits give the major part and the low 16 bits the minor part, each as two decimal
// digits: 0x20004 becomes "0204".
TEST_F(Qor, VersionTexts) {
    EXPECT_EQ(qout::version_text(0x10000), "0100");
    EXPECT_EQ(qout::version_text(0x20004), "0204");
    EXPECT_EQ(qout::version_text(4), "0004");
}

// At 20x20 the chain is only H and B, with no tile directories. The picture still reads back
// exactly as the codec would decode it at precision 1.
TEST_F(Qor, SmallImageWritesOnlyHeaderAndBackground) {
    auto img = qor_test::working_image(20, 20);
    const bytes_editor f{qor_test::write_qor(*img)};
    const auto chain = f.chain();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(f.value(8, 32790), chain[0]);
    EXPECT_EQ(f.value(chain[0], 256), 20u);
    auto back = load_qor(f.b);
    EXPECT_TRUE(same_planes(*back, *codec_round_trip(*img, 1.f)));
}

// B holds three sections, each as an offset tag (base), a length tag (base+10) and a CRC tag
// (base+20). Each tile directory from chain[2] on has 38000/38010/38020. Every stored CRC must
// equal qor_test::crc over that byte range.
TEST_F(Qor, EveryCrcEqualsZlibs) {
    auto img = qor_test::working_image(300, 200);
    const bytes_editor f{qor_test::write_qor(*img)};
    const auto chain = f.chain();
    ASSERT_GT(chain.size(), 2u);
    const std::uint32_t b = chain[1];
    for (std::uint32_t base : {35010u, 36010u, 37010u}) {
        const std::uint32_t off = f.value(b, base), len = f.value(b, base + 10);
        EXPECT_GT(len, 0u);
        EXPECT_EQ(f.value(b, base + 20), qor_test::crc(f.b, off, len)) << base;
    }
    for (std::size_t i = 2; i < chain.size(); ++i) {
        const std::uint32_t off = f.value(chain[i], 38000), len = f.value(chain[i], 38010);
        EXPECT_EQ(f.value(chain[i], 38020), qor_test::crc(f.b, off, len)) << i;
    }
}

// A 400x300 image gives a 256x192 thumbnail. libtiff's tiffinfo and ImageMagick's identify must
// both read D0 as a plain 8-bit RGB TIFF with the 240 DPI taken from the metadata.
TEST_F(Qor, LibtiffAndImageMagickSeeTheThumbnail) {
    auto img = qor_test::working_image(400, 300);
    img->get_meta().set_tag("DPI", zel::image::float_to_meta_tag(240.f));
    const std::string path = put("x.qor", qor_test::write_qor(*img));
    const std::string info = run_qor_command("tiffinfo " + path);
    EXPECT_NE(info.find("Image Width: 256 Image Length: 192"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
    EXPECT_NE(info.find("Photometric Interpretation: RGB color"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 240, 240 pixels/inch"), std::string::npos) << info;
    EXPECT_EQ(run_qor_command("identify -format '%w %h %z %[channels]' tiff:" + path), "256 192 8 srgb");

    // The pixels ImageMagick decodes, converted to raw 8-bit RGB, must match
    // thumbnail_from_internal's buffer byte for byte: 256*192*3 bytes.
    const auto thumb = zel::io::thumbnail_from_internal(0, *img);
    const std::string ours(reinterpret_cast<const char*>(thumb->get_buffer().data()), 256 * 192 * 3);
    EXPECT_EQ(run_qor_command("convert tiff:" + path + " png:- 2>/dev/null | convert png:- -depth 8 rgb:-"), ours);
}

// tiffdump without options prints only D0 (300x200 gives a 256x170 thumbnail, 256*170*3 = 130560
// bytes). With -o at the 32790 offset, it follows the sub-directory chain from H.
TEST_F(Qor, TiffdumpWalksAllDirectories) {
    auto img = qor_test::working_image(300, 200);
    const std::string bytes = qor_test::write_qor(*img);
    const bytes_editor f{bytes};
    const std::string path = put("x.qor", bytes);
    const std::string d0 = run_qor_command("tiffdump " + path);
    for (const char* line : {"ImageWidth (256) LONG (4) 1<256>", "BitsPerSample (258) SHORT (3) 3<8 8 8>",
                             "StripByteCounts (279) LONG (4) 1<130560>", "XResolution (282) RATIONAL (5) 1<72>",
                             "32790 (0x8016) LONG (4) 1<"})
        EXPECT_NE(d0.find(line), std::string::npos) << line << "\n" << d0;
    const auto chain = f.chain();
    const std::string sub = run_qor_command("tiffdump -o " + std::to_string(f.value(8, 32790)) + " " + path);
    // One "Directory" block per sub-directory, H first.
    std::size_t dirs = 0;
    // Counts each "Directory" header in the dump. The count must equal the number of directories
    // in the chain, so tiffdump reaches every one of them by next pointers.
    for (std::size_t p = sub.find("Directory"); p != std::string::npos; p = sub.find("Directory", p + 1)) ++dirs;
    EXPECT_EQ(dirs, chain.size()) << sub;
    for (const char* line : {"32800 (0x8020) UNDEFINED (7) 4<0x30 0x31 0x30 0x30>",
                             "32810 (0x802a) UNDEFINED (7) 4<0x30 0x32 0x30 0x34>", "32830 (0x803e) FLOAT (11) 1<1>",
                             "34020 (0x84e4) FLOAT (11) 1<1>", "34040 (0x84f8) FLOAT (11) 1<30>",
                             "34050 (0x8502) FLOAT (11) 1<100>", "35010 (0x88c2) LONG (4) 1<",
                             "37030 (0x90a6) LONG (4) 1<", "38000 (0x9470) LONG (4) 1<", "38020 (0x9484) LONG (4) 1<"})
        EXPECT_NE(sub.find(line), std::string::npos) << line << "\n" << sub;
}

// Saves through the generic output driver at precision 0.5 and reloads through the generic input
// driver. Checks B0, the planes against the codec at 0.5, every plain tag, an EXIF tag, the added
// Thumbnail tag and the iQor facts.
TEST_F(Qor, SavedImageReopensWithMetadataAndPlanes) {
    auto img = qor_test::working_image(333, 222, 2.75f);
    auto& meta = img->get_meta();
    meta.set_tag("DPI", zel::image::float_to_meta_tag(299.9f));
    meta.set_tag("History", zel::image::history_to_meta_tag(zel::image::_history_operations(
                                L"Glinmere", L"1.0", L"2026-12-14 23:00", {L"Exposure +1", L"Crop"})));
    meta.get_external_map()["EXIF"].set_tag("Model", zel::image::int_to_meta_tag(7));
    const std::string path = dir.file("saved.qor");
    zel::_config_params params;
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", L"qor");
    params.set_float("qor.precision", 0.5f);
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, *img, params, controller);

    zel::_config_params in_params;
    in_params.set("file", std::wstring(path.begin(), path.end()));
    auto back = zel::io::input_driver_load_file(controller, 0, in_params);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get_B0(), 2.75f);
    EXPECT_TRUE(same_planes(*back, *codec_round_trip(*img, 0.5f)));
    const auto& got = back->get_meta();
    for (const auto& [name, tag] : meta.get_tag_map()) EXPECT_EQ(got.get_tag(name), tag) << name;
    EXPECT_EQ(got.get_external("EXIF").get_tag("Model"), meta.get_external("EXIF").get_tag("Model"));
    EXPECT_TRUE(got.get_tag_map().count("Thumbnail"));
    const auto& facts = got.get_external("iQor");
    // 65536 is 0x10000, shown as "0100", and 131076 is 0x20004, shown as "0204", matching the
    // version texts in H.
    EXPECT_EQ(zel::image::meta_tag_to_int(facts.get_tag("iQorVersion")), 65536);
    EXPECT_EQ(zel::image::meta_tag_to_int(facts.get_tag("iQorCCSQorVersion")), 131076);
    EXPECT_EQ(zel::image::meta_tag_to_int(facts.get_tag("iQorWidth")), 333);
    EXPECT_EQ(zel::image::meta_tag_to_int(facts.get_tag("iQorHeight")), 222);
    EXPECT_EQ(zel::image::meta_tag_to_float(facts.get_tag("iQorPrecision")), 0.5f);
    EXPECT_EQ(zel::image::meta_tag_to_float(facts.get_tag("iQorBrightnessLinearThreshold")), 2.75f);
    // Float tags hold their text form.
    EXPECT_EQ(facts.get_tag("iQorBrightnessMultiplier"), zel::image::float_to_meta_tag(30.000002f));
    EXPECT_EQ(zel::image::meta_tag_to_float(facts.get_tag("iQorChromaticMultiplier")), 100.f);
    EXPECT_GT(zel::image::meta_tag_to_int(facts.get_tag("iQorMiniatureWidth")), 0);
    EXPECT_GT(zel::image::meta_tag_to_int(facts.get_tag("iQorMiniatureHeight")), 0);
}

// The output file starts at precision 1.0 and accepts 0.01 to 10.0 inclusive. Values outside that
// range throw _nvserror_bad_argument with the fixed message.
TEST_F(Qor, DriverDescriptionsAndPrecisionOption) {
    const auto& out = zel::io::output_factories();
    auto file = out.create_output_file("qor", nullptr, false);
    EXPECT_EQ(file->format_key(), "qor");
    EXPECT_EQ(dynamic_cast<qout::_qor_output_file&>(*file).precision, 1.0f);
    // The last accepted value is 1.0, so the check after the empty option set expects 1.0.
    for (float ok : {0.01f, 10.0f, 1.0f}) {
        zel::_config_params p;
        p.set_float("precision", ok);
        EXPECT_NO_THROW(file->apply_options(p)) << ok;
        EXPECT_EQ(dynamic_cast<qout::_qor_output_file&>(*file).precision, ok);
    }
    for (float bad : {0.0099f, 10.01f, -1.f}) {
        zel::_config_params p;
        p.set_float("precision", bad);
        try {
            file->apply_options(p);
            ADD_FAILURE() << bad;
        } catch (const zel::_nvserror_bad_argument& e) {
            EXPECT_STREQ(e.what(), "Incorrect iQor parameter: 0.01 <= precision <= 10.0");
        }
    }
    zel::_config_params none;
    file->apply_options(none);
    EXPECT_EQ(dynamic_cast<qout::_qor_output_file&>(*file).precision, 1.0f);
    const qout::_qor_output_factory of;
    EXPECT_EQ(of.describe().get_name(), "qor");
    const qin::_input_qor_factory inf;
    EXPECT_EQ(inf.describe().get_name(), "qor");
}

// A Qor file is also valid TIFF, so open_any must choose the qor reader for it.
TEST_F(Qor, ProbingFindsQorFirst) {
    auto img = qor_test::working_image(64, 48);
    std::istringstream in(qor_test::write_qor(*img));
    auto file = zel::io::input_factories().open_any(in);
    EXPECT_EQ(file->format_key(), "qor");
}

// Metadata without "NVS::B0" (or none at all) takes the payload's Blin.
TEST_F(Qor, MissingB0TakesBlin) {
    // B0 of 3.25 goes into the payload as its Blin when compressed.
    auto img = qor_test::working_image(64, 48, 3.25f);
    zel::iQor::_sqor_compressor c;
    c.compress(img.get(), 1.f, nullptr);
    // The record as the writer stores it, with metadata lacking B0.
    auto plain = std::make_unique<zel::image::_internal_image_meta>(64, 48, 3.25f);
    plain->get_tag_map().erase(zel::image::b0_tag_name());
    const auto thumb = zel::io::thumbnail_from_internal(0, *img);
    qout::_oqorfile file(c, *thumb, *plain);
    std::ostringstream out;
    zel::io::basic_types::_writer_be writer(out);
    file.write(writer);
    std::istringstream in(out.str());
    auto opened = open_bytes(in);
    auto meta = opened->create_meta();
    // Both the metadata and the decoded image must take B0 from the payload.
    EXPECT_EQ(zel::image::meta_tag_to_float(meta->get_tag(zel::image::b0_tag_name())), 3.25f);
    zel::_task_controller_dummy controller;
    auto back = opened->create_image(controller);
    EXPECT_EQ(dynamic_cast<_internal_image&>(*back).get_B0(), 3.25f);
}

// A file without 32820 opens without saved metadata; without 32830 it reports
// precision 0.
TEST_F(Qor, OptionalHeaderTags) {
    // Changing the tag numbers hides the entries from the reader while keeping the file's size and
    // layout. 32821 and 32831 still sort below the tags that follow them in H.
    auto img = qor_test::working_image(50, 40, 1.5f);
    bytes_editor f{qor_test::write_qor(*img)};
    const std::uint32_t h = f.chain()[0];
    f.put16(f.entry(h, 32820), 32821);
    f.put16(f.entry(h, 32830), 32831);
    std::istringstream in(f.b);
    auto file = open_bytes(in);
    auto meta = file->create_meta();
    // With 32830 gone, the precision reads as 0. With the XML gone, DPI is absent, while B0 and
    // the width still come from the payload and H.
    EXPECT_EQ(zel::image::meta_tag_to_float(meta->get_external("iQor").get_tag("iQorPrecision")), 0.f);
    EXPECT_EQ(zel::image::meta_tag_to_float(meta->get_tag(zel::image::b0_tag_name())), 1.5f);
    EXPECT_EQ(meta->get_tag_map().count("DPI"), 0u);
    EXPECT_EQ(meta->get_width(), 50);
}

// D0 without 259, 274 and 284 is accepted with their defaults.
TEST_F(Qor, ThumbnailDefaults) {
    auto img = qor_test::working_image(50, 40);
    bytes_editor f{qor_test::write_qor(*img)};
    // Renumbering to 60259, 60274 and 60284 makes the three D0 entries unknown tags, so the reader
    // must use its defaults.
    for (std::uint32_t tag : {259u, 274u, 284u}) f.put16(f.entry(8, tag), 60000 + tag);
    std::istringstream in(f.b);
    EXPECT_NO_THROW(open_bytes(in)->create_meta());
}

// Downcasts a generic image to _internal_image, giving null if it is some other type.
_internal_image* as_working(zel::image::_generic_image* p) { return dynamic_cast<_internal_image*>(p); }

// A legacy payload written by the test encoder, with its version edited to
// "0004", reads back exactly through the colour adapter.
TEST_F(Qor, LegacyPayloadOpens) {
    const int w = 61, h = 47;
    legacy_test::_llb_image ints(w, h);
    std::mt19937 rng(5);
    for (std::int64_t i = 0; i < ints.B.size(); ++i) {
        ints.B.data()[i] = std::int32_t(rng() % 4000) - 100;
        ints.e.data()[i] = std::int16_t(int(rng() % 200) - 100);
        ints.f.data()[i] = std::int16_t(int(rng() % 200) - 100);
    }
    legacy_test::_llb_image work(w, h);
    std::copy(ints.B.data(), ints.B.data() + ints.B.size(), work.B.data());
    std::copy(ints.e.data(), ints.e.data() + ints.e.size(), work.e.data());
    std::copy(ints.f.data(), ints.f.data() + ints.f.size(), work.f.data());
    const auto rec = legacy_test::encode(work, 30.000002f, 100.f, 2.5f);
    auto img = qor_test::working_image(w, h, 2.5f);
    bytes_editor f{qor_test::write_record(rec, *img)};
    f.b.replace(f.entry(f.chain()[0], 32800) + 8, 4, "0004");
    std::istringstream in(f.b);
    auto file = open_bytes(in);
    auto meta = file->create_meta();
    // The file says "0004", yet the reported iQorVersion is 65536.
    EXPECT_EQ(zel::image::meta_tag_to_int(meta->get_external("iQor").get_tag("iQorVersion")), 65536);
    zel::_task_controller_dummy controller;
    auto image = file->create_image(controller);
    const _internal_image& back = *as_working(image.get());
    EXPECT_EQ(back.get_B0(), 2.5f);
    for (std::int64_t i = 0; i < ints.B.size(); ++i) {
        // Expected values use the same multiply by a reciprocal, since ASSERT_EQ needs equal bits.
        // Negative B becomes 0. e is clamped to ±0.96: for example -100 gives -1.0, which becomes
        // -0.96.
        const float b = ints.B.data()[i] < 0 ? 0.f : float(ints.B.data()[i]) * (1.f / 30.000002f);
        ASSERT_EQ(back.get_channel_B().data()[i], b) << i;
        const float e = std::clamp(float(ints.e.data()[i]) * (1.f / 100.f), -0.96f, 0.96f);
        ASSERT_EQ(back.get_channel_e().data()[i], e) << i;
    }
}

// Runs f and returns "accepted", or the error's what() text, followed by " / " and details() when
// details is not empty. Only _nvserror is caught.
std::string refusal_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::_nvserror& e) {
        return std::string(e.what()) + (e.details()[0] ? std::string(" / ") + e.details() : std::string());
    }
    return "accepted";
}

// One refusal case: a label for SCOPED_TRACE, an in-place edit applied to a fresh copy of the good
// file, and the expected outcome.
struct edit_case {
    const char* name;
    std::function<void(bytes_editor&)> edit;
    const char* expected;  // at open, or "image: ..." when only create_image fails
};

// Takes H, B, the first tile T1 and the last tile Tn from the unedited file. None of the edits
// move a directory, so these offsets stay valid in every copy.
TEST_F(Qor, RefusalTable) {
    auto img = qor_test::working_image(300, 200);
    const std::string good = qor_test::write_qor(*img);
    const bytes_editor g{good};
    const auto chain = g.chain();
    const std::uint32_t H = chain[0], B = chain[1], T1 = chain[2], Tn = chain.back();
    const std::string broken = "Broken or unsupported Qor file / Qor input: ";
    // Rewrites a version entry in H. Its count becomes the text length. Texts of up to 4 bytes go
    // inline padded with zeros ("100" is stored as "100\0"). Longer ones are appended at the end
    // of the file, with their offset stored ("01000").
    auto version = [](std::uint32_t tag, const std::string& text) {
        return [tag, text](bytes_editor& f) {
            const std::uint32_t h = f.chain()[0], e = f.entry(h, tag);
            f.put32(e + 4, static_cast<std::uint32_t>(text.size()));
            if (text.size() <= 4) {
                f.b.replace(e + 8, 4, (text + std::string(4, '\0')).substr(0, 4));
            } else {
                f.put32(e + 8, static_cast<std::uint32_t>(f.b.size()));
                f.b += text;
            }
        };
    };
    const edit_case cases[] = {
        {"photometric", [](bytes_editor& f) { f.set_value(8, 262, 1); }, "unsupported thumbnail PhotometricInterpretation"},
        {"compression", [](bytes_editor& f) { f.set_value(8, 259, 5); }, "unsupported thumbnail Compression"},
        {"four samples", [](bytes_editor& f) { f.put32(f.entry(8, 258) + 4, 4); }, "only 3-color thumbnails are supported"},
        {"16 bits",
         [](bytes_editor& f) {
             // Changes all three out-of-line BitsPerSample shorts to 16.
             const std::uint32_t at = f.u32(f.entry(8, 258) + 8);
             for (int k = 0; k < 3; ++k) f.put16(at + 2 * k, 16);
         },
         "unsupported thumbnail color depth"},
        {"orientation", [](bytes_editor& f) { f.set_value(8, 274, 3); }, "unsupported thumbnail orientation"},
        {"planar", [](bytes_editor& f) { f.set_value(8, 284, 2); }, "unsupported thumbnail PlanarConfiguration"},
        {"two strips",
         [](bytes_editor& f) {
             // Claims two strip offsets stored at file offset 8, so the single-strip check refuses
             // the file.
             const std::uint32_t e = f.entry(8, 273);
             f.put32(e + 4, 2);
             f.put32(e + 8, 8);
         },
         "only one-strip thumbnails are supported"},
        {"byte count", [](bytes_editor& f) { f.set_value(8, 279, f.value(8, 279) + 3); }, "bad thumbnail raster size"},
        {"zero width",
         [](bytes_editor& f) {
             // Zero width with a matching zero byte count must still be refused as a bad raster
             // size.
             f.set_value(8, 256, 0);
             f.set_value(8, 279, 0);
         },
         "bad thumbnail raster size"},
        {"32-bit wrap",
         [](bytes_editor& f) {
             // 0x55555556 * 3 rows * 3 samples = 0x300000006. Truncated to 32 bits this is 6,
             // which is the byte count set here, so only a check done without wrapping refuses it.
             f.set_value(8, 256, 0x55555556u);
             f.set_value(8, 257, 3);
             f.set_value(8, 279, 6);  // 0x55555556 x 3 x 3 modulo 2^32
         },
         "bad thumbnail raster size"},
        {"strip past the end", [](bytes_editor& f) { f.set_value(8, 273, std::uint32_t(f.b.size()) - 100); }, "error reading file data"},
        {"no 32790", [](bytes_editor& f) { f.put16(f.entry(8, 32790), 32791); }, "IFDOffset tag not present"},
        {"0101", version(32800, "0101"), "unsupported file format version"},
        {"100", version(32800, "100"), "unsupported file format version"},
        {"01000", version(32800, "01000"), "unsupported file format version"},
        {"0205", version(32810, "0205"), "unsupported Qor version"},
        {"0099/0100", [&](bytes_editor& f) { version(32800, "0099")(f); version(32810, "0100")(f); }, "accepted"},
        {"0004 over a current payload", version(32800, "0004"), "payload does not match the file format version"},
        {"bad offset tag", [&](bytes_editor& f) { f.put16(f.entry(Tn, 38000) + 2, 11); }, "bad offset tag"},
        {"bad length tag", [&](bytes_editor& f) { f.put16(f.entry(B, 37020) + 2, 11); }, "bad length tag"},
        {"empty data strip",
         [&](bytes_editor& f) {
             f.put32(f.entry(T1, 38000) + 4, 0);
             f.put32(f.entry(T1, 38010) + 4, 0);
         },
         "empty data strip"},
        {"no background", [&](bytes_editor& f) { f.put32(f.next_field(H), 0); }, "background directory not present"},
        {"last tile directory missing", [&](bytes_editor& f) { f.put32(f.next_field(chain[chain.size() - 2]), 0); },
         "tile count does not match the image size"},
        {"flipped tile byte", [&](bytes_editor& f) { f.b[f.value(Tn, 38000) + 5] ^= 0x10; }, "image: CRC mismatch"},
        {"flipped miniature byte", [&](bytes_editor& f) { f.b[f.value(B, 37010)] ^= 1; }, "image: CRC mismatch"},
        {"flipped table byte, CRC recomputed",
         [&](bytes_editor& f) {
             f.b[f.value(B, 35010) + 1] ^= 0x40;
             f.fix_crc(B, 35010, 35020, 35030);
         },
         "image: decoder"},
        {"1048577 x 1 header",
         [&](bytes_editor& f) {
             f.set_value(H, 256, 1048577);
             f.set_value(H, 257, 1);
         },
         "Image is too large"},
        {"tile size", [&](bytes_editor& f) { f.set_value(Tn, 256, f.value(Tn, 256) - 1); }, "File read error / Tile sizes did not match prediction"},
        {"miniature length", [&](bytes_editor& f) { f.set_value(B, 37020, f.value(B, 37020) - 8); }, "File read error / Miniature sizes did not match prediction"},
        {"short tile", [&](bytes_editor& f) { f.set_value(Tn, 38010, 4); }, "File read error / Tile data did not match its codes"},
    };
    // Each case edits its own copy of the good bytes, then is judged on where the refusal happens
    // and with what text.
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        bytes_editor f{good};
        c.edit(f);
        std::istringstream in(f.b);
        std::unique_ptr<zel::io::_input_file_itf> file;
        const std::string at_open = refusal_of([&] { file = open_bytes(in); });
        const std::string expected = c.expected;
        // A starts-with test for "image: ". Such cases must open and give metadata, and fail only
        // in create_image.
        if (expected.rfind("image: ", 0) == 0) {
            ASSERT_EQ(at_open, "accepted");
            EXPECT_EQ(refusal_of([&] { file->create_meta(); }), "accepted");
            zel::_task_controller_dummy controller;
            const std::string at_image = refusal_of([&] { file->create_image(controller); });
            // The CRC was recomputed over the changed table, so the error must come from decoding,
            // not from a CRC check.
            if (expected == "image: decoder")
                EXPECT_TRUE(at_image != "accepted" && at_image.find("CRC") == std::string::npos) << at_image;
            else
                EXPECT_EQ(at_image, broken + expected.substr(7));
            // The file object stays usable.
            EXPECT_EQ(refusal_of([&] { file->create_meta(); }), "accepted");
        } else if (expected == "accepted" || expected.find("Image is too large") == 0 ||
                   expected.find("File read error") == 0) {
            // These texts come without the "Broken or unsupported Qor file" prefix, so they are
            // compared as they are.
            EXPECT_EQ(at_open, expected);
        } else {
            EXPECT_EQ(at_open, broken + expected);
        }
    }
}

// A TIFF made by ImageMagick without tag 32790 is refused. The size assertion stops the test early
// if the tool made no file.
TEST_F(Qor, PlainTiffIsRefusedWithoutSubdirectoryTag) {
    const std::string path = dir.file("plain.tif");
    run_qor_command("convert -size 16x8 xc:red -depth 8 tiff:" + path);
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 8u) << "ImageMagick made no TIFF";
    std::istringstream in(bytes);
    EXPECT_EQ(refusal_of([&] { open_bytes(in); }),
              "Broken or unsupported Qor file / Qor input: IFDOffset tag not present");
    // PPM bytes fail the TIFF byte-order check before any Qor check runs.
    std::istringstream not_tiff("P6\n1 1\n255\nabc");
    EXPECT_EQ(refusal_of([&] { open_bytes(not_tiff); }), "File is not TIFF (illegal byte order marker)");
}

// A Qor file is a TIFF file with an 8-bit thumbnail: one that the Qor reader
// refuses must not open, under "auto", as that thumbnail through the TIFF
// reader, where a save would replace the HDR original with a preview.
TEST_F(Qor, RefusedQorFileGetsTheQorErrorWhenProbed) {
    // For both version edits, open_any must report the Qor refusal itself. The unedited file still
    // probes as qor.
    auto img = qor_test::working_image(40, 30);
    const std::string good = qor_test::write_qor(*img);
    const std::string broken = "Broken or unsupported Qor file / Qor input: ";
    const std::pair<const char*, const char*> rows[] = {
        {"0101", "unsupported file format version"},
        {"0004", "payload does not match the file format version"},
    };
    for (const auto& [text, message] : rows) {
        bytes_editor f{good};
        f.b.replace(f.entry(f.chain()[0], 32800) + 8, 4, text);
        std::istringstream in(f.b);
        EXPECT_EQ(refusal_of([&] { zel::io::input_factories().open_any(in); }), broken + message) << text;
    }
    std::istringstream in(good);
    EXPECT_EQ(zel::io::input_factories().open_any(in)->format_key(), "qor");
}

// Several images from one file object, each a fresh pass over the payload.
TEST_F(Qor, RepeatedImagesFromOneFile) {
    // Twelve more create_image calls on the same file object must each match the first image bit
    // for bit.
    auto img = qor_test::working_image(120, 90);
    std::istringstream in(qor_test::write_qor(*img));
    auto file = open_bytes(in);
    zel::_task_controller_dummy controller;
    auto first = file->create_image(controller);
    for (int k = 0; k < 12; ++k) {
        auto again = file->create_image(controller);
        ASSERT_TRUE(same_planes(*as_working(first.get()), *as_working(again.get())));
    }
}

// Writes the fuzz seeds (both versions) when asked: ZEL_QOR_SEED_DIR=<dir>.
TEST_F(Qor, WriteFuzzSeeds) {
    // Skipped unless ZEL_QOR_SEED_DIR names a directory to write into.
    const char* where = std::getenv("ZEL_QOR_SEED_DIR");
    if (!where) GTEST_SKIP() << "ZEL_QOR_SEED_DIR not set";
    auto small = qor_test::working_image(45, 31, 1.5f);
    // A 45x31 file at precision 2 and a 12x9 file of a smooth scene at the default precision, both
    // current payloads.
    std::ofstream(std::string(where) + "/sqor_45x31.qor", std::ios::binary) << qor_test::write_qor(*small, 2.f);
    auto tiny = qor_test::working_image(12, 9, 1.f, scene::kind::smooth);
    std::ofstream(std::string(where) + "/sqor_12x9.qor", std::ios::binary) << qor_test::write_qor(*tiny);
    // Small deterministic integers, B in [0, 499], e in [-25, 24] and f in [-15, 14], encoded as a
    // legacy payload with its version set to "0004".
    legacy_test::_llb_image ints(40, 25);
    for (std::int64_t i = 0; i < ints.B.size(); ++i) {
        ints.B.data()[i] = std::int32_t((i * 37) % 500);
        ints.e.data()[i] = std::int16_t(i % 50 - 25);
        ints.f.data()[i] = std::int16_t(i % 30 - 15);
    }
    const auto rec = legacy_test::encode(ints, 30.000002f, 100.f, 1.f);
    auto img = qor_test::working_image(40, 25);
    bytes_editor f{qor_test::write_record(rec, *img)};
    f.b.replace(f.entry(f.chain()[0], 32800) + 8, 4, "0004");
    std::ofstream(std::string(where) + "/iqor_40x25.qor", std::ios::binary) << f.b;
    // Refusals: a newer format version, and the legacy version over a current payload.
    for (const char* text : {"0101", "0004"}) {
        bytes_editor g{qor_test::write_qor(*tiny)};
        g.b.replace(g.entry(g.chain()[0], 32800) + 8, 4, text);
        std::ofstream(std::string(where) + "/sqor_12x9_version_" + text + ".qor", std::ios::binary) << g.b;
    }
}

}  // namespace
