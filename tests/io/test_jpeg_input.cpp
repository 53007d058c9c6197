// test-link: zel_test_support
#include <gtest/gtest.h>

#include "io/jpeg_fixtures.h"

#include <zel/color/colorspace.h>
#include <zel/common_driver/common_driver.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_string.h>
#include <zel/io/jpeg_thumbnail.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>

#include <jpeglib.h>

namespace {

using namespace zel_test;

// The real I/O drivers are registered once per suite. Every test gets a fresh temp_dir through
// which it passes files to the command-line tools.
class JpegInput : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Pools are cleared first so that factories registered by another suite, such as the
        // fakes, cannot answer for "jpeg".
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
    }
    static void TearDownTestSuite() { zel::common_driver::destroy_subdriver_pools(); }

    // cjpeg with the options on the test picture.
    std::string cjpeg(const std::vector<std::string>& options, int channels = 3, int w = 131, int h = 77) {
        // One channel needs a PGM source and more need a PPM. The source is rewritten on every
        // call with the size asked for, and the JPEG comes back as the tool's output.
        const std::string src = dir.file(channels == 1 ? "in.pgm" : "in.ppm");
        write_file(src, make_pnm(w, h, channels));
        std::vector<std::string> argv{"cjpeg"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(src);
        return run_tool(argv);
    }
    // The default "-pnm" makes djpeg produce a PNM that parse_pnm can read.
    std::string djpeg(const std::string& jpeg, const std::vector<std::string>& options = {"-pnm"}) {
        const std::string path = dir.file("djpeg.jpg");
        write_file(path, jpeg);
        std::vector<std::string> argv{"djpeg"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(path);
        return run_tool(argv);
    }
    std::string profile_file(const std::string& path) { return read_file(path); }

    temp_dir dir;
};

// These tests depend on these profile files being installed at these system paths.
const std::string jpeg_in_adobe_rgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
const std::string jpeg_in_cmyk_profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Marker segments inserted right after SOI.
std::string with_segments(const std::string& jpeg, const std::vector<std::string>& segments) {
    // The first two bytes are the SOI marker, and new segments go straight after it.
    std::string out = jpeg.substr(0, 2);
    for (const auto& s : segments) out += s;
    return out + jpeg.substr(2);
}

// The length field is big-endian and counts its own two bytes. For example, 14 data bytes give n =
// 16, written as 0x00 0x10.
std::string segment(int marker, const std::string& data) {
    const std::size_t n = data.size() + 2;
    return std::string{char(0xFF), char(marker), char(n >> 8), char(n & 0xFF)} + data;
}

std::string icc_chunk(int sequence, int count, const std::string& bytes) {
    // An APP2 ICC segment: the identifier with its NUL, then the 1-based sequence number of this
    // chunk and the total chunk count.
    return segment(0xE2, std::string("ICC_PROFILE", 11) + '\0' + char(sequence) + char(count) + bytes);
}

std::string profile_of(const decoded& d) {
    const auto* icc = dynamic_cast<const zel::color::_colorspace_ICC*>(&d.meta->get_colorspace());
    // Returns a marker string in place of a profile when the colourspace is not ICC, so the
    // comparison fails without a null dereference.
    return icc ? icc->get_profile() : std::string("<not ICC>");
}

// The offset of the first marker `code` (0xFF code) after SOI.
std::size_t marker_offset(const std::string& jpeg, int code) {
    std::size_t pos = 2;
    // The walk stops at the first byte that is not 0xFF or when fewer than 4 bytes remain. Markers
    // inside or after entropy-coded data are never found.
    while (pos + 4 <= jpeg.size() && (unsigned char)jpeg[pos] == 0xFF) {
        if ((unsigned char)jpeg[pos + 1] == code) return pos;
        // Each step skips the 2 marker bytes plus the segment length, which already includes its
        // own 2 length bytes.
        pos += 2 + ((unsigned char)jpeg[pos + 2] << 8 | (unsigned char)jpeg[pos + 3]);
    }
    throw std::runtime_error("marker not found");
}

TEST_F(JpegInput, DecodesLikeDjpeg) {
    // Two quantisation tables for "-qtables", one per line, which "-qslots 0,1,1" assigns to luma
    // and chroma.
    write_file(dir.file("q.txt"), "16 11 10 16 24 40 51 61 12 12 14 19 26 58 60 55 14 13 16 24 40 57 69 56 14 17 22 29 51 87 80 62 "
                                   "18 22 37 56 68 109 103 77 24 35 55 64 81 104 113 92 49 64 78 87 103 121 120 101 "
                                   "72 92 95 98 112 100 103 99\n"
                                   "3 5 7 9 11 13 15 17 5 7 9 11 13 15 17 19 7 9 11 13 15 17 19 21 9 11 13 15 17 19 21 23 "
                                   "11 13 15 17 19 21 23 25 13 15 17 19 21 23 25 27 15 17 19 21 23 25 27 29 17 19 21 23 25 27 29 31\n");
    struct variant {
        std::vector<std::string> options;
        int channels;
    };
    // Each option set takes the decoder through a different path: sampling, progressive and
    // arithmetic coding, restart markers, custom tables and optimised Huffman tables.
    const std::vector<variant> variants = {
        {{}, 3},
        {{"-sample", "1x1"}, 3},
        {{"-sample", "2x1"}, 3},
        {{"-progressive"}, 3},
        {{"-arithmetic"}, 3},
        {{"-progressive", "-arithmetic"}, 3},
        {{"-grayscale"}, 3},
        {{}, 1},
        {{"-restart", "1"}, 3},
        {{"-qtables", dir.file("q.txt"), "-qslots", "0,1,1"}, 3},
        {{"-quality", "100", "-optimize"}, 3},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(testing::PrintToString(v.options));
        const std::string jpeg = cjpeg(v.options, v.channels);
        const pnm reference = parse_pnm(djpeg(jpeg));
        const decoded d = decode_jpeg_bytes(jpeg);
        ASSERT_EQ(d.meta->get_width(), reference.width);
        ASSERT_EQ(d.meta->get_height(), reference.height);
        // Without a profile, every variant is reported as sRGB.
        EXPECT_STREQ(d.meta->get_colorspace().get_name(), "sRGB");
        const std::string ours = d.samples();
        if (reference.channels == 3) {
            // Byte-exact with djpeg: no tolerance is allowed.
            EXPECT_TRUE(ours == reference.samples);
        } else {
            // A grey file without a profile comes out as three equal components.
            std::string grey;
            for (char c : reference.samples) grey.append(3, c);
            EXPECT_TRUE(ours == grey);
        }
    }
}

TEST_F(JpegInput, JpegBlockMatchesDjpegTrace) {
    for (const auto& options : std::vector<std::vector<std::string>>{{}, {"-sample", "1x1", "-progressive"}, {"-arithmetic", "-quality", "30"}}) {
        SCOPED_TRACE(testing::PrintToString(options));
        const std::string jpeg = cjpeg(options);
        // The lambda inside the argument list writes the file and yields its path. The trace comes
        // from djpeg's stderr.
        const std::string trace = run_peer({"djpeg", "-verbose", "-verbose", "-outfile", "/dev/null", [&] {
                                                write_file(dir.file("t.jpg"), jpeg);
                                                return dir.file("t.jpg");
                                            }()}).err;
        const decoded d = decode_jpeg_bytes(jpeg);
        const auto& block = d.meta->get_external("JPEG");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(trace, m, std::regex("Start Of Frame 0x(..): width=(\\d+), height=(\\d+), components=(\\d+)")));
        EXPECT_EQ(zel::image::meta_tag_to_int(block.get_tag("Width")), std::stoi(m[2]));
        EXPECT_EQ(zel::image::meta_tag_to_int(block.get_tag("Height")), std::stoi(m[3]));
        EXPECT_EQ(zel::image::meta_tag_to_int(block.get_tag("Components")), std::stoi(m[4]));
        // The second byte of the SOF marker encodes mode and coding. 0xC0 is sequential Huffman,
        // 0xC2 progressive Huffman, 0xC9 sequential arithmetic and 0xCA progressive arithmetic.
        // The two checks below follow from (sof & 3) == 2 and sof >= 0xC9.
        const int sof = std::stoi(m[1], nullptr, 16);
        EXPECT_EQ(zel::image::meta_tag_to_string(block.get_tag("Mode")), (sof & 3) == 2 ? "progressive" : "sequential");
        EXPECT_EQ(zel::image::meta_tag_to_string(block.get_tag("Coding")), sof >= 0xC9 ? "arithmetic" : "Huffman");
        EXPECT_EQ(zel::image::meta_tag_to_string(block.get_tag("JPEG Colorspace")), "YCbCr");
        std::vector<int> ids, hs, vs, qs;
        // The frame header lines come first in the trace, so the first three matches are the
        // frame's own components.
        const std::regex comp("Component (\\d+): (\\d+)hx(\\d+)v q=(\\d+)");
        for (auto it = std::sregex_iterator(trace.begin(), trace.end(), comp); it != std::sregex_iterator(); ++it) {
            ids.push_back(std::stoi((*it)[1]));
            hs.push_back(std::stoi((*it)[2]));
            vs.push_back(std::stoi((*it)[3]));
            qs.push_back(std::stoi((*it)[4]));
        }
        ids.resize(3);  // the scan headers list the components again
        hs.resize(3), vs.resize(3), qs.resize(3);
        EXPECT_EQ(zel::image::meta_tag_to_int_vector(block.get_tag("Component ID")), ids);
        EXPECT_EQ(zel::image::meta_tag_to_int_vector(block.get_tag("H Sampling")), hs);
        EXPECT_EQ(zel::image::meta_tag_to_int_vector(block.get_tag("V Sampling")), vs);
        EXPECT_EQ(zel::image::meta_tag_to_int_vector(block.get_tag("Qtable index")), qs);
        // The tables, as the trace prints them (natural order, 8 a line).
        std::vector<int> tables{0, 64};
        std::map<int, std::vector<int>> by_number;
        // Only 8-bit tables ("precision 0") printed as exactly eight lines of eight values are
        // matched.
        const std::regex dqt("Define Quantization Table (\\d+)  precision 0\\n((?:\\s+\\d+(?:\\s+\\d+){7}\\n){8})");
        for (auto it = std::sregex_iterator(trace.begin(), trace.end(), dqt); it != std::sregex_iterator(); ++it) {
            std::istringstream values((*it)[2]);
            auto& t = by_number[std::stoi((*it)[1])];
            for (int v; values >> v;) t.push_back(v);
        }
        // "QTables" is laid out as the table count, then 64 as the size of each table, then every
        // table's 64 values in ascending table number. std::map iteration gives that order. With
        // tables 0 and 1 the vector has 2 + 128 entries.
        tables[0] = int(by_number.size());
        for (auto& [n, t] : by_number) tables.insert(tables.end(), t.begin(), t.end());
        EXPECT_EQ(zel::image::meta_tag_to_int_vector(block.get_tag("QTables")), tables);
        EXPECT_EQ(zel::image::meta_tag_to_int_vector(block.get_tag("Info version")), (std::vector<int>{0, 0}));
    }
}

TEST_F(JpegInput, SubsampledBlockHoldsItsFactors) {
    // cjpeg's default sampling is 2x2 for luma and 1x1 for both chroma components, with the chroma
    // sharing table 1.
    const decoded d = decode_jpeg_bytes(cjpeg({}));
    const auto& block = d.meta->get_external("JPEG");
    EXPECT_EQ(zel::image::meta_tag_to_int_vector(block.get_tag("H Sampling")), (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(zel::image::meta_tag_to_int_vector(block.get_tag("V Sampling")), (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(zel::image::meta_tag_to_int_vector(block.get_tag("Qtable index")), (std::vector<int>{0, 1, 1}));
    const auto q = zel::image::meta_tag_to_int_vector(block.get_tag("QTables"));
    ASSERT_GE(q.size(), 2u);
    EXPECT_EQ(q[0], 2);
    EXPECT_EQ(q[1], 64);
    EXPECT_NEAR(zel::image::meta_tag_to_float(d.meta->get_tag("NVS::B0")), 0.022661950f, 1e-6);
}

TEST_F(JpegInput, ProfilesWrittenByExiftoolAreJoined) {
    // Each row embeds a profile with exiftool and expects the decoder to return exactly the bytes
    // of the profile file.
    struct row {
        std::string profile;
        std::vector<std::string> options;
    };
    for (const auto& r : std::vector<row>{{jpeg_in_adobe_rgb, {}}, {jpeg_in_cmyk_profile, {}}}) {
        SCOPED_TRACE(r.profile);
        const std::string path = dir.file("p.jpg");
        // The CMYK row converts the in.ppm that the first row's cjpeg call left behind, so the
        // rows must stay in this order.
        if (r.profile == jpeg_in_cmyk_profile)
            run_tool({"convert", dir.file("in.ppm"), "-colorspace", "CMYK", path});
        else
            write_file(path, cjpeg({}));
        if (r.profile == jpeg_in_cmyk_profile) {
            // convert needs the picture written first
        }
        // The "<=" form makes exiftool read the tag value from the named file.
        run_tool({"exiftool", "-q", "-overwrite_original", "-icc_profile<=" + r.profile, path});
        const std::string expected = read_file(r.profile);
        const decoded d = decode_jpeg_bytes(read_file(path));
        EXPECT_TRUE(profile_of(d) == expected);
    }
}

TEST_F(JpegInput, ChunksCountOnlyInOrderAndComplete) {
    const std::string jpeg = cjpeg({});
    const std::string p = read_file(jpeg_in_adobe_rgb);
    // The profile is split at 9000 bytes into chunks 1 and 2 of a two-chunk set.
    const std::string a = p.substr(0, 9000), b = p.substr(9000);
    struct row {
        const char* name;
        std::vector<std::string> segments;
        bool joined;
    };
    // A profile is accepted only when chunks 1 and 2 of one count appear in order. Chunks with a
    // different count, a count of 0 and repeated sequence numbers are passed over, while a missing
    // or out-of-order chunk drops the profile and the image falls back to sRGB.
    const std::vector<row> rows = {
        {"in order", {icc_chunk(1, 2, a), icc_chunk(2, 2, b)}, true},
        {"reversed", {icc_chunk(2, 2, b), icc_chunk(1, 2, a)}, false},
        {"lone", {icc_chunk(1, 2, a)}, false},
        {"other count skipped", {icc_chunk(1, 2, a), icc_chunk(2, 3, "junk"), icc_chunk(2, 2, b)}, true},
        {"count 0 ignored", {icc_chunk(1, 0, "junk"), icc_chunk(1, 2, a), icc_chunk(2, 2, b)}, true},
        {"duplicate skipped", {icc_chunk(1, 2, a), icc_chunk(1, 2, a), icc_chunk(2, 2, b)}, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const decoded d = decode_jpeg_bytes(with_segments(jpeg, r.segments));
        if (r.joined)
            EXPECT_TRUE(profile_of(d) == p);
        else
            EXPECT_STREQ(d.meta->get_colorspace().get_name(), "sRGB");
    }
}

TEST_F(JpegInput, NoprofileAndRejectedProfiles) {
    const std::string jpeg = cjpeg({});
    const std::string with_profile = with_segments(jpeg, {icc_chunk(1, 1, read_file(jpeg_in_adobe_rgb))});
    zel::_config_params noprofile;
    // With "noprofile" the embedded profile is ignored for the colourspace, which comes out as
    // sRGB.
    noprofile.set_bool("noprofile", true);
    EXPECT_STREQ(decode_jpeg_bytes(with_profile, noprofile).meta->get_colorspace().get_name(), "sRGB");
    // The pixels are the same either way: RGB samples as libjpeg gives them.
    EXPECT_TRUE(decode_jpeg_bytes(with_profile).samples() == decode_jpeg_bytes(jpeg).samples());

    // 300 bytes of 'x' do not form an ICC profile, so reading is refused. With "noprofile" the
    // chunk is never parsed, and decoding succeeds.
    const std::string bad = with_segments(jpeg, {icc_chunk(1, 1, std::string(300, 'x'))});
    EXPECT_EQ(jpeg_refusal(bad), "Incorrect ICC profile");
    EXPECT_NO_THROW(decode_jpeg_bytes(bad, noprofile));

    write_file(dir.file("in.ppm"), make_pnm(64, 48));
    run_tool({"convert", dir.file("in.ppm"), "-colorspace", "CMYK", dir.file("c.jpg")});
    run_tool({"exiftool", "-q", "-overwrite_original", "-icc_profile<=" + jpeg_in_cmyk_profile, dir.file("c.jpg")});
    // A CMYK file with its profile ignored cannot be turned into RGB, and the library's conversion
    // error is what the caller sees.
    EXPECT_EQ(jpeg_refusal(read_file(dir.file("c.jpg")), noprofile), "Unsupported color conversion request");
}

TEST_F(JpegInput, CmykSamplesPassAsStored) {
    write_file(dir.file("in.ppm"), make_pnm(64, 48));
    run_tool({"convert", dir.file("in.ppm"), "-colorspace", "CMYK", "-quality", "90", dir.file("c.jpg")});
    run_tool({"exiftool", "-q", "-overwrite_original", "-icc_profile<=" + jpeg_in_cmyk_profile, dir.file("c.jpg")});
    const decoded d = decode_jpeg_bytes(read_file(dir.file("c.jpg")));
    // CMYK keeps four components instead of being converted.
    ASSERT_EQ(d.meta->get_colorspace().datacount(), 4);
    // ImageMagick reports ink; the file (Adobe style) and the library hold
    // 1 - ink.
    const std::string ink = run_tool({"convert", dir.file("c.jpg"), "-depth", "8", "cmyk:-"});
    const std::string ours = d.samples();
    ASSERT_EQ(ours.size(), ink.size());
    int worst = 0;
    for (std::size_t k = 0; k < ink.size(); ++k)
        worst = std::max(worst, std::abs(int((unsigned char)ours[k]) - (255 - int((unsigned char)ink[k]))));
    EXPECT_LE(worst, 1);
}

TEST_F(JpegInput, Resolution) {
    const std::string jpeg = cjpeg({});
    // JFIF APP0 starts at offset 2. Its identifier is at 6 to 10, the version at 11 to 12, the
    // density unit at 13 and the big-endian X density at 14 to 15.
    ASSERT_EQ(jpeg.substr(6, 5), std::string("JFIF\0", 5));
    struct row {
        int unit, density;
        float dpi;
    };
    // Unit 1 means dots per inch, so 300 gives 300. Unit 0 gives only an aspect ratio, so the
    // result is the 72 dpi default. Unit 2 means dots per cm, so 118 × 2.54 = 299.72. A density of
    // 1 is taken as unset and also gives 72.
    for (const row& r : std::vector<row>{{1, 300, 300.0f}, {0, 300, 72.0f}, {2, 118, 299.72f}, {1, 1, 72.0f}}) {
        std::string f = jpeg;
        f[13] = char(r.unit);
        f[14] = char(r.density >> 8), f[15] = char(r.density & 0xFF);
        EXPECT_NEAR(zel::image::meta_tag_to_float(decode_jpeg_bytes(f).meta->get_tag("DPI")), r.dpi, 1e-3) << r.unit;
    }
}

// The EXIF resolution overrides the JFIF density when it is usable.
TEST_F(JpegInput, ExifResolution) {
    std::string jfif300 = cjpeg({});
    // JFIF is set to 300 dpi, so a dropped EXIF value shows up as 300 and a default as 72.
    jfif300[13] = 1, jfif300[14] = char(300 >> 8), jfif300[15] = char(300 & 0xFF);
    write_file(dir.file("base.jpg"), jfif300);
    auto with_exif = [&](const std::vector<std::string>& tags) {
        const std::string path = dir.file("e.jpg");
        write_file(path, jfif300);
        // "-n" makes exiftool write the numbers as given instead of through its print conversions.
        std::vector<std::string> argv{"exiftool", "-q", "-overwrite_original", "-n"};
        argv.insert(argv.end(), tags.begin(), tags.end());
        argv.push_back(path);
        run_tool(argv);
        return read_file(path);
    };
    // Makes the IFD0 XResolution 12345/1 into 12345/d by a byte edit.
    auto with_denominator = [](std::string f, std::uint32_t numerator, std::uint32_t d) {
        for (bool big : {true, false}) {
            // Builds the 32-bit word big-endian, or reversed for little-endian files. 12345 gives
            // 00 00 30 39 in the big-endian form.
            auto word = [big](std::uint32_t v) {
                std::string w(4, '\0');
                for (int k = 0; k < 4; ++k) w[big ? k : 3 - k] = char(v >> (24 - 8 * k));
                return w;
            };
            // The 12345/1 pair locates XResolution without parsing the TIFF structure, whichever
            // byte order exiftool used.
            const std::size_t at = f.find(word(12345) + word(1));
            if (at == std::string::npos) continue;
            f.replace(at, 8, word(numerator) + word(d));
            return f;
        }
        throw std::runtime_error("rational not found");
    };
    // ResolutionUnit 3 is centimetres and 2 is inches, so 100 per cm gives 254 dpi.
    const std::string cm = with_exif({"-IFD0:XResolution=100", "-IFD0:ResolutionUnit=3"});
    const std::string half = with_exif({"-IFD0:XResolution=0.5", "-IFD0:ResolutionUnit=2"});
    const std::string marked = with_exif({"-IFD0:XResolution=12345", "-IFD0:ResolutionUnit=2"});
    struct row {
        const char* name;
        std::string bytes;
        float dpi;
    };
    // A value under one dot per inch falls back to 72. A zero denominator drops the EXIF value and
    // keeps the JFIF 300.
    const std::vector<row> rows = {
        {"centimetres", cm, 254.0f},
        {"half a dot", half, 72.0f},
        {"n/0 is dropped", with_denominator(marked, 300, 0), 300.0f},
        {"0/0 is dropped", with_denominator(marked, 0, 0), 300.0f},
        {"inches", with_denominator(marked, 600, 1), 600.0f},
    };
    for (const auto& r : rows) {
        const decoded d = decode_jpeg_bytes(r.bytes);
        EXPECT_NEAR(zel::image::meta_tag_to_float(d.meta->get_tag("DPI")), r.dpi, 1e-3) << r.name;
        // IFD0 only, no EXIF directory: the "TIFF" block alone.
        EXPECT_EQ(d.meta->get_external_map().count("EXIF"), 0u) << r.name;
        EXPECT_NO_THROW(d.meta->get_external("TIFF")) << r.name;
    }
    // A damaged EXIF segment leaves the blocks out and the file readable.
    const std::string broken = with_segments(cjpeg({}), {segment(0xE1, std::string("Exif\0\0MM\0\x2a\0\0\0\x08\0", 15))});
    const decoded d = decode_jpeg_bytes(broken);
    EXPECT_EQ(d.meta->get_external_map().count("EXIF"), 0u);
}

TEST_F(JpegInput, RefusesDamagedFiles) {
    const std::string jpeg = cjpeg({});
    // Three bytes placed before the DQT marker trigger libjpeg's extraneous-bytes warning, which
    // the reader reports as a refusal.
    std::string extraneous = jpeg;
    extraneous.insert(marker_offset(jpeg, 0xDB), "\x01\x02\x03");
    std::string table4 = jpeg;
    const std::size_t sof = marker_offset(jpeg, 0xC0);
    // SOF layout: FF C0, 2 length bytes, 1 precision byte, 2 height bytes, 2 width bytes, 1
    // component count. Components start at offset 10 and take 3 bytes each (ID, sampling, table).
    // The +2 selects the table byte, and +3 moves to the second component.
    table4[sof + 10 + 2 + 3 * 1] = 4;  // second component's table number
    std::string forged = jpeg;
    // Height at offsets 5 to 6 and width at 7 to 8 are both set to 30000. The frame then claims
    // far more than the few kilobytes of data could hold.
    forged[sof + 5] = char(30000 >> 8), forged[sof + 6] = char(30000 & 0xFF);
    forged[sof + 7] = char(30000 >> 8), forged[sof + 8] = char(30000 & 0xFF);
    struct row {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const std::vector<row> rows = {
        {"not a JPEG", "P6 1 1 255\n...", "Not a JPEG file: starts with 0x50 0x36"},
        {"extraneous bytes", extraneous, "Corrupt JPEG data: 3 extraneous bytes before marker 0xdb"},
        // Tables 0 and 1 are defined: the first number without a table is 2.
        {"table index 4", table4, "Bad JPEG: missing quantization table N2"},
        {"forged size", forged, "Bad JPEG: the frame is larger than the file can hold"},
    };
    for (const auto& r : rows) EXPECT_EQ(jpeg_refusal(r.bytes), r.message) << r.name;
}

// The bound on the number of scans leaves room for what encoders write: a
// file of 96 scans (cjpeg's scripts stop at 100) reads as djpeg reads it.
TEST_F(JpegInput, ManyScansRead) {
    // The script sends the DC of each component first, then each AC coefficient up to
    // `coefficients` as a first pass at Al 9 followed by nine refinement scans, and finally one
    // scan for the rest of the band. With 3: 3 + 3 × (3 × 10 + 1) = 96 scans.
    auto script = [](int coefficients) {
        std::string s = "0: 0-0, 0, 0;\n1: 0-0, 0, 0;\n2: 0-0, 0, 0;\n";
        for (int c = 0; c < 3; ++c)
            for (int k = 1; k <= 63; ++k) {
                if (k > coefficients) {
                    if (k == coefficients + 1) s += std::to_string(c) + ": " + std::to_string(k) + "-63, 0, 0;\n";
                    continue;
                }
                s += std::to_string(c) + ": " + std::to_string(k) + "-" + std::to_string(k) + ", 0, 9;\n";
                for (int al = 9; al > 0; --al)
                    s += std::to_string(c) + ": " + std::to_string(k) + "-" + std::to_string(k) + ", " +
                         std::to_string(al) + ", " + std::to_string(al - 1) + ";\n";
            }
        return s;
    };
    write_file(dir.file("some.txt"), script(3));
    const std::string some = cjpeg({"-scans", dir.file("some.txt")}, 3, 32, 16);
    EXPECT_TRUE(decode_jpeg_bytes(some).samples() == parse_pnm(djpeg(some)).samples);
}

// A valid progressive file that sends each AC coefficient bit by bit: 1893
// scans, each a pass over the whole frame. libjpeg (djpeg) reads it; the
// reader refuses it before it spends that time.
TEST_F(JpegInput, TooManyScansAreRefused) {
    // The same progression for all 63 AC coefficients gives 3 + 3 × 63 × 10 = 1893 scans. It is
    // built through libjpeg directly, since a cjpeg script cannot go past 100 scans.
    std::vector<jpeg_scan_info> scans;
    for (int c = 0; c < 3; ++c) scans.push_back({1, {c}, 0, 0, 0, 0});
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < 64; ++k) {
            // The fields are the component count, the component indices, Ss, Se, Ah and Al, as in
            // libjpeg's jpeg_scan_info.
            scans.push_back({1, {c}, k, k, 0, 9});
            for (int al = 9; al > 0; --al) scans.push_back({1, {c}, k, k, al, al - 1});
        }
    const pnm picture = parse_pnm(make_pnm(32, 16));
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates `out` itself, which is why it is released with free.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 32;
    c.image_height = 16;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Setting scan_info after jpeg_set_defaults keeps the defaults from replacing it.
    c.scan_info = scans.data();
    c.num_scans = int(scans.size());
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < 16; ++y) {
        // Each row is 32 pixels of 3 bytes within the parsed PNM samples.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(picture.samples.data())) + y * 32 * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const std::string many(reinterpret_cast<const char*>(out), size);
    std::free(out);
    ASSERT_EQ(scans.size(), 1893u);
    EXPECT_NO_THROW(parse_pnm(djpeg(many)));
    EXPECT_EQ(jpeg_refusal(many), "JPEG: too many scans");
}

// A file that ends early says that it was cut, wherever the cut is; only a
// file with nothing after its start-of-image marker is an empty one. Cuts in
// the headers are refused by open, cuts in the scan by the decoding, which
// never pads the missing rows.
TEST_F(JpegInput, ACutFileSaysItIsCut) {
    const std::string jpeg = cjpeg({}, 3, 64, 48);
    const std::size_t sos = marker_offset(jpeg, 0xDA);
    // Skips the SOS marker and its segment, whose length counts its own bytes, so `scan` is the
    // first byte of entropy-coded data.
    const std::size_t scan = sos + 2 + (std::size_t(std::uint8_t(jpeg[sos + 2])) << 8 | std::uint8_t(jpeg[sos + 3]));
    ASSERT_LT(scan + 64, jpeg.size());
    enum road { at_open, at_decoding };
    struct row {
        const char* name;
        std::size_t length;
        road where;
        const char* message;
    };
    // Cuts up to the end of the headers fail in open. Cuts anywhere in the scan open normally and
    // fail only when the image is decoded.
    const row rows[] = {
        {"empty", 0, at_open, "Empty input file"},
        {"start-of-image marker only", 2, at_open, "Empty input file"},
        {"cut in the quantisation tables", marker_offset(jpeg, 0xDB) + 10, at_open, "Premature end of JPEG file"},
        {"headers only", scan, at_decoding, "Premature end of JPEG file"},
        {"cut at half of the scan", scan + (jpeg.size() - scan) / 2, at_decoding, "Premature end of JPEG file"},
        {"cut near the end of the scan", jpeg.size() - 6, at_decoding, "Premature end of JPEG file"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::istringstream in(jpeg.substr(0, r.length));
        std::unique_ptr<zel::io::_input_file_itf> file;
        try {
            file = zel::io::input_factories().open("jpeg", in);
        } catch (const zel::_nvserror_runtime& e) {
            // A cut detected at open must belong to a row that expects it there.
            EXPECT_EQ(r.where, at_open) << e.what();
            EXPECT_STREQ(e.what(), r.message);
            continue;
        }
        ASSERT_EQ(r.where, at_decoding) << "opened";
        // Options are applied before create_meta and create_image, following the order the reader
        // expects.
        file->apply_options({});
        EXPECT_NO_THROW(file->create_meta());
        zel::_task_controller_dummy controller;
        try {
            file->create_image(controller);
            ADD_FAILURE() << "decoded";
        } catch (const zel::_nvserror_runtime& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
}

// Cancelling in the middle of the rows leaves a file that closes cleanly.
TEST_F(JpegInput, CancelledDecodeCloses) {
    struct cancel_at_half : zel::_task_controller {
        void set_progress(float fraction) override {
            // Throwing from the progress callback is how a decode is cancelled part-way through.
            if (fraction > 0.5f) zel::raise_cancelled();
        }
    };
    // 256 rows give the decode many progress reports, so the cancel falls among the rows instead
    // of at the end.
    const std::string jpeg = cjpeg({}, 3, 64, 256);
    std::istringstream in(jpeg);
    auto file = zel::io::input_factories().open("jpeg", in);
    file->apply_options({});
    cancel_at_half controller;
    EXPECT_THROW(file->create_image(controller), zel::_nvserror_cancelled);
    // Destroying a reader whose decode was cancelled must not throw.
    EXPECT_NO_THROW(file.reset());
}

TEST_F(JpegInput, Thumbnails) {
    using record = zel::io::jpeg_input::_thumbnail_record;
    // Dropping the first 15 bytes leaves only raw RGB: the header is 3 + 8 + 4 bytes.
    const std::string rgb = make_pnm(300, 200).substr(15);  // "P6\n300 200\n255\n"
    record bitmap{record::FORMAT_BITMAP, 300, 200, std::uint32_t(rgb.size()), 3,
                  reinterpret_cast<const unsigned char*>(rgb.data())};
    const auto t = zel::io::jpeg_input::decode_thumbnail(bitmap);
    // The longer side is scaled to 256, so 200 × 256 / 300 = 170.67 rows, kept as 170.
    EXPECT_EQ(t->get_meta().get_width(), 256);
    EXPECT_EQ(t->get_meta().get_height(), 170);
    EXPECT_EQ(t->get_buffer().data()[0], (unsigned char)rgb[0]);

    const std::string jpeg = cjpeg({}, 3, 300, 200);
    record j{record::FORMAT_JPEG, 300, 200, std::uint32_t(jpeg.size()), 3,
             reinterpret_cast<const unsigned char*>(jpeg.data())};
    const auto tj = zel::io::jpeg_input::decode_thumbnail(j);
    const pnm reference = parse_pnm(djpeg(jpeg));
    EXPECT_EQ(tj->get_meta().get_width(), 256);
    // A JPEG thumbnail is decoded as djpeg decodes it, shown by one sample compared with the
    // reference.
    EXPECT_EQ(tj->get_buffer().data()[5], (unsigned char)reference.samples[5]);

    auto message = [](const record& r) -> std::string {
        try {
            zel::io::jpeg_input::decode_thumbnail(r);
        } catch (const zel::_nvserror_runtime& e) {
            return e.what();
        }
        return "<no runtime error>";
    };
    record short_bitmap = bitmap;
    // One byte less than 300 × 200 × 3 cannot hold the bitmap, so it is refused.
    short_bitmap.data_size -= 1;
    record format3 = bitmap;
    // A format value that is neither bitmap nor JPEG is refused with the same message.
    format3.format = 3;
    EXPECT_EQ(message(short_bitmap), "Can''t decompress thumbnail");
    EXPECT_EQ(message(format3), "Can''t decompress thumbnail");
}

}  // namespace
