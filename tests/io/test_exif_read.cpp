// The EXIF reader: the edge cases on hand-made directories, and the numbers
// of every entry against exiftool -n on TIFF files that exiftool tagged at
// test time, in both byte orders.
#include <gtest/gtest.h>

#include "io/exif_fixtures.h"
#include "io/runtime_message.h"
#include "io/temp_dir.h"
#include "support/peer_runner.h"

#include <zel/errors.h>
#include <zel/io/exif/exif_read.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>

using namespace zel_test;
using namespace zel::io::tiff;
using zel::image::_meta_collection;
using mrational = zel::image::_rational;
namespace exif = zel::io::exif;

namespace {

// Parses the bytes as a TIFF file, reads the EXIF block behind its first directory into a new
// collection and returns it. Reader errors propagate to the caller, which the runtime_message
// tests rely on.
_meta_collection read_block(const std::string& bytes, bool with_jpeg_tags) {
    std::istringstream in(bytes);
    _tifffile file(in);
    _meta_collection block;
    // with_jpeg_tags decides whether the four entries that the without_jpeg_tags case checks are
    // read at all.
    exif::read_exif_block(block, *file.get_ifds().at(0), file.get_reader(), with_jpeg_tags);
    return block;
}

// One directory edge case: tags adds entries to the builder, and check inspects what the reader
// made of them. The flags choose the byte order and whether JPEG-only entries are read.
struct exif_edge_case {
    const char* name;
    bool big_endian;
    bool with_jpeg_tags;
    std::function<void(exif_tiff&)> tags;
    std::function<void(const _meta_collection&)> check;
};

class ExifReadEdge : public ::testing::TestWithParam<exif_edge_case> {};

TEST_P(ExifReadEdge, Entries) {
    // Builds the file from the case's entries, writes it in the case's byte order and hands what
    // the reader returns to the case's check.
    exif_tiff t;
    t.exif();
    GetParam().tags(t);
    // Every directory needs a tag; ExifVersion is always there.
    if (!t.exif().find_tag(36864)) exif_tiff::add_bytes(t.exif(), 36864, "0220");
    GetParam().check(read_block(t.bytes(GetParam().big_endian), GetParam().with_jpeg_tags));
}

// Short accessor for the builder's EXIF directory, used by the cases below.
auto& X(exif_tiff& t) { return t.exif(); }

// Each name becomes the suffix of the test name. The checks set out the reader's rules: defaults
// for missing entries, and dropping entries of the wrong type or count.
const exif_edge_case exif_edge_cases[] = {
    {"defaults", false, true, [](exif_tiff&) {},
     [](const _meta_collection& m) {
         // With no such entries in the file, these enumerations still come back with their default
         // texts.
         EXPECT_EQ(text(m, "ColorSpace"), "sRGB");
         EXPECT_EQ(text(m, "ExposureProgram"), "Not defined");
         EXPECT_EQ(text(m, "MeteringMode"), "unknown");
         EXPECT_EQ(text(m, "LightSource"), "unknown");
         EXPECT_EQ(text(m, "FocalPlaneResolutionUnit"), "Inch");
         EXPECT_EQ(text(m, "CustomRendered"), "Normal process");
         EXPECT_EQ(text(m, "SceneCaptureType"), "Standard");
         for (const char* n : {"Contrast", "Saturation", "Sharpness"}) EXPECT_EQ(text(m, n), "Normal");
         // The resolutions default to 72/1 and the unit to Inch even though IFD0 holds none of
         // them.
         EXPECT_EQ(rational(m, "XResolution"), (mrational{72, 1}));
         EXPECT_EQ(rational(m, "YResolution"), (mrational{72, 1}));
         EXPECT_EQ(text(m, "ResolutionUnit"), "Inch");
         // Entries without a default stay absent when the file lacks them.
         for (const char* n : {"Flash", "ExposureMode", "WhiteBalance", "SensingMethod", "GainControl",
                               "SubjectDistanceRange", "DateTimeOriginal", "UserComment", "CFAPattern"})
             EXPECT_FALSE(has_entry(m, n)) << n;
         // This value comes from the ExifVersion that the test adds when a case gives none.
         EXPECT_EQ(text(m, "ExifVersion"), "0220");
     }},
    {"rational_without_values", false, true,
     [](exif_tiff& t) {
         // A rational entry with zero values is ignored, so XResolution falls back to 72/1 and
         // ExposureTime is absent. FNumber, with one value, is kept.
         t.rationals(282, TYPE_RATIONAL, {});
         exif_tiff::add_rationals(X(t), 33434, TYPE_RATIONAL, {});
         exif_tiff::add_rationals(X(t), 33437, TYPE_RATIONAL, {{28, 10}});
     },
     [](const _meta_collection& m) {
         EXPECT_EQ(rational(m, "XResolution"), (mrational{72, 1}));
         EXPECT_FALSE(has_entry(m, "ExposureTime"));
         EXPECT_EQ(rational(m, "FNumber"), (mrational{28, 10}));
     }},
    {"dates", false, true,
     [](exif_tiff& t) {
         // A date made only of blanks and separators counts as no date, both in the EXIF directory
         // and in IFD0; a real date is kept.
         exif_tiff::add_strings(X(t), 36867, {"    :  :     :  :  "});
         exif_tiff::add_strings(X(t), 36868, {"2009:05:01 10:20:30"});
         t.strings(306, {"    :  :     :  :  "});
     },
     [](const _meta_collection& m) {
         EXPECT_FALSE(has_entry(m, "DateTimeOriginal"));
         EXPECT_FALSE(has_entry(m, "DateTime"));
         EXPECT_EQ(text(m, "DateTimeDigitized"), "2009:05:01 10:20:30");
     }},
    {"reserved_and_unknown", false, true,
     [](exif_tiff& t) {
         // Codes outside the listed values are named by family: ColorSpace 2 gives "reserved (2)",
         // ResolutionUnit 5 gives "Unknown (5)", and SensingMethod 6 and ExposureProgram 9 give
         // "reserved". 41488 = 3 is listed and gives Centimeter.
         exif_tiff::add_uints(X(t), 40961, TYPE_SHORT, {2});
         t.uints(296, TYPE_SHORT, {5});
         exif_tiff::add_uints(X(t), 41488, TYPE_SHORT, {3});
         exif_tiff::add_uints(X(t), 41495, TYPE_SHORT, {6});
         exif_tiff::add_uints(X(t), 34850, TYPE_SHORT, {9});
     },
     [](const _meta_collection& m) {
         EXPECT_EQ(text(m, "ColorSpace"), "reserved (2)");
         EXPECT_EQ(text(m, "ResolutionUnit"), "Unknown (5)");
         EXPECT_EQ(text(m, "FocalPlaneResolutionUnit"), "Centimeter");
         EXPECT_EQ(text(m, "SensingMethod"), "reserved");
         EXPECT_EQ(text(m, "ExposureProgram"), "reserved");
     }},
    {"flash_low_seven_bits", false, true, [](exif_tiff& t) { exif_tiff::add_uints(X(t), 37385, TYPE_SHORT, {0x89}); },
     [](const _meta_collection& m) { EXPECT_EQ(text(m, "Flash"), "Flash fired, compulsory flash mode"); }},
    {"flash_unlisted", false, true, [](exif_tiff& t) { exif_tiff::add_uints(X(t), 37385, TYPE_SHORT, {2}); },
     [](const _meta_collection& m) { EXPECT_EQ(text(m, "Flash"), "reserved"); }},
    {"components_rgb", false, true,
     [](exif_tiff& t) {
         // The bytes 4, 5, 6, 0 read as R, G, B and an unused slot shown as "-". PixelYDimension
         // stored as LONG keeps 70000, a value too large for 16 bits.
         exif_tiff::add_bytes(X(t), 37121, std::string("\4\5\6\0", 4));
         exif_tiff::add_rationals(X(t), 37122, TYPE_RATIONAL, {{4, 1}});
         exif_tiff::add_uints(X(t), 40962, TYPE_SHORT, {640});
         exif_tiff::add_uints(X(t), 40963, TYPE_LONG, {70000});
     },
     [](const _meta_collection& m) {
         EXPECT_EQ(text(m, "ComponentsConfiguration"), "R G B -");
         EXPECT_EQ(rational(m, "CompressedBitsPerPixel"), (mrational{4, 1}));
         // PixelXDimension comes back the same whether it is stored as SHORT or as LONG.
         EXPECT_EQ(ints(m, "PixelXDimension"), std::vector<int>{640});
         EXPECT_EQ(ints(m, "PixelYDimension"), std::vector<int>{70000});
     }},
    {"components_reserved", false, true,
     [](exif_tiff& t) { exif_tiff::add_bytes(X(t), 37121, std::string("\7\1\2\3", 4)); },
     [](const _meta_collection& m) { EXPECT_EQ(text(m, "ComponentsConfiguration"), "reserved Y Cb Cr"); }},
    {"without_jpeg_tags", false, false,
     [](exif_tiff& t) {
         // With with_jpeg_tags false these four entries are skipped even though the file holds
         // them.
         exif_tiff::add_bytes(X(t), 37121, std::string("\1\2\3\0", 4));
         exif_tiff::add_rationals(X(t), 37122, TYPE_RATIONAL, {{4, 1}});
         exif_tiff::add_uints(X(t), 40962, TYPE_SHORT, {640});
         exif_tiff::add_uints(X(t), 40963, TYPE_SHORT, {480});
     },
     [](const _meta_collection& m) {
         for (const char* n : {"ComponentsConfiguration", "CompressedBitsPerPixel", "PixelXDimension", "PixelYDimension"})
             EXPECT_FALSE(has_entry(m, n)) << n;
     }},
    {"rationals_as_stored", true, true,
     [](exif_tiff& t) {
         // Rationals are kept as stored, not reduced, in a big-endian file: 28/10 stays 28/10
         // rather than 14/5, and the signed bias stays -1/3.
         exif_tiff::add_rationals(X(t), 37380, TYPE_SRATIONAL, {{-1, 1, 3}});
         exif_tiff::add_rationals(X(t), 33437, TYPE_RATIONAL, {{28, 10}});
         exif_tiff::add_rationals(X(t), 37377, TYPE_SRATIONAL, {{1, 6, 1}, {1, 7, 1}});
     },
     [](const _meta_collection& m) {
         EXPECT_EQ(rational(m, "ExposureBiasValue"), (mrational{-1, 3}));
         EXPECT_EQ(rational(m, "FNumber"), (mrational{28, 10}));
         // Of two ShutterSpeedValue rationals, only the first, 6/1, is returned.
         EXPECT_EQ(rational(m, "ShutterSpeedValue"), (mrational{6, 1}));
     }},
    {"iso_two_values", false, true,
     [](exif_tiff& t) { exif_tiff::add_uints(X(t), 34855, TYPE_SHORT, {100, 200}); },
     [](const _meta_collection& m) { EXPECT_EQ(ints(m, "ISOSpeedRatings"), (std::vector<int>{100, 200})); }},
    {"iso_without_values", false, true, [](exif_tiff& t) { exif_tiff::add_uints(X(t), 34855, TYPE_SHORT, {}); },
     [](const _meta_collection& m) { EXPECT_FALSE(has_entry(m, "ISOSpeedRatings")); }},
    {"subject_location_one_value", false, true,
     [](exif_tiff& t) { exif_tiff::add_uints(X(t), 41492, TYPE_SHORT, {1200}); },
     [](const _meta_collection& m) { EXPECT_FALSE(has_entry(m, "SubjectLocation")); }},
    {"subject_location", false, true,
     [](exif_tiff& t) { exif_tiff::add_uints(X(t), 41492, TYPE_SHORT, {1200, 800}); },
     [](const _meta_collection& m) { EXPECT_EQ(text(m, "SubjectLocation"), "X: 1200, Y: 800"); }},
    {"subject_area_forms", false, true, [](exif_tiff& t) { exif_tiff::add_uints(X(t), 37396, TYPE_SHORT, {1, 2, 3, 4}); },
     [](const _meta_collection& m) { EXPECT_EQ(text(m, "SubjectArea"), "Rectangle: X: 1, Y: 2, Width: 3, Height: 4"); }},
    {"subject_area_five", false, true,
     [](exif_tiff& t) { exif_tiff::add_uints(X(t), 37396, TYPE_SHORT, {1, 2, 3, 4, 5}); },
     [](const _meta_collection& m) { EXPECT_EQ(text(m, "SubjectArea"), "unknown"); }},
    {"file_source_four_bytes", false, true,
     [](exif_tiff& t) {
         // FileSource held in four bytes gives "reserved" even with 3 first, while the single byte
         // 3 in the next case gives "DSC". SceneType 1 is listed here and 2 is not.
         exif_tiff::add_bytes(X(t), 41728, std::string("\3\0\0\0", 4));
         exif_tiff::add_bytes(X(t), 41729, std::string("\1", 1));
     },
     [](const _meta_collection& m) {
         EXPECT_EQ(text(m, "FileSource"), "reserved");
         EXPECT_EQ(text(m, "SceneType"), "A directly photographed image");
     }},
    {"file_source_one_byte", false, true,
     [](exif_tiff& t) {
         exif_tiff::add_bytes(X(t), 41728, std::string("\3", 1));
         exif_tiff::add_bytes(X(t), 41729, std::string("\2", 1));
     },
     [](const _meta_collection& m) {
         EXPECT_EQ(text(m, "FileSource"), "DSC");
         EXPECT_EQ(text(m, "SceneType"), "reserved");
     }},
    {"editor_copyright_only", false, true, [](exif_tiff& t) { t.strings(33432, {" ", "PQ"}); },
     [](const _meta_collection& m) {
         // A blank photographer part is dropped, while the editor part after it is still read.
         EXPECT_FALSE(has_entry(m, "Photographer copyright"));
         EXPECT_EQ(text(m, "Editor copyright"), "PQ");
     }},
    {"both_copyrights", false, true, [](exif_tiff& t) { t.strings(33432, {"\xA9 Me", "You"}); },
     [](const _meta_collection& m) {
         // The byte 0xA9 comes back as U+00A9, as 0xEB does in Artist below.
         EXPECT_EQ(wtext(m, "Photographer copyright"), L"\u00A9 Me");
         EXPECT_EQ(text(m, "Editor copyright"), "You");
     }},
    {"comment_too_short", false, true, [](exif_tiff& t) { exif_tiff::add_bytes(X(t), 37510, std::string("ASCII\0\0", 7)); },
     [](const _meta_collection& m) { EXPECT_FALSE(has_entry(m, "UserComment")); }},
    {"comment_code_only", false, true, [](exif_tiff& t) { exif_tiff::add_bytes(X(t), 37510, std::string("ASCII\0\0\0", 8)); },
     [](const _meta_collection& m) { EXPECT_EQ(wtext(m, "UserComment"), L""); }},
    {"comment_undefined_code_keeps_padding", false, true,
     [](exif_tiff& t) { exif_tiff::add_bytes(X(t), 37510, std::string(8, '\0') + std::string("Hi \xE9  \0", 7)); },
     [](const _meta_collection& m) { EXPECT_EQ(wtext(m, "UserComment"), std::wstring(L"Hi \u00E9  \0", 7)); }},
    {"comment_unicode_file_order", true, true,
     [](exif_tiff& t) { exif_tiff::add_bytes(X(t), 37510, std::string("UNICODE\0\0G\0\xFC\xD8\x3D\xDE\x00", 16)); },
     [](const _meta_collection& m) { EXPECT_EQ(wtext(m, "UserComment"), L"G\u00FC\U0001F600"); }},
    {"comment_unicode_mark_wins", true, true,
     [](exif_tiff& t) { exif_tiff::add_bytes(X(t), 37510, std::string("UNICODE\0\xFF\xFEG\0\xFC\0", 14)); },
     [](const _meta_collection& m) { EXPECT_EQ(wtext(m, "UserComment"), L"G\u00FC"); }},
    {"comment_unicode_odd", false, true,
     [](exif_tiff& t) { exif_tiff::add_bytes(X(t), 37510, std::string("UNICODE\0G\0\xFC", 11)); },
     [](const _meta_collection& m) { EXPECT_FALSE(has_entry(m, "UserComment")); }},
    {"cfa_pattern_little", false, true,
     [](exif_tiff& t) { exif_tiff::add_bytes(X(t), 41730, std::string("\2\0\2\0\0\1\1\2", 8)); },
     [](const _meta_collection& m) { EXPECT_EQ(ints(m, "CFAPattern"), (std::vector<int>{2, 2, 0, 1, 1, 2})); }},
    {"cfa_pattern_big", true, true,
     [](exif_tiff& t) { exif_tiff::add_bytes(X(t), 41730, std::string("\0\2\0\1\0\1", 6)); },
     [](const _meta_collection& m) { EXPECT_EQ(ints(m, "CFAPattern"), (std::vector<int>{2, 1, 0, 1})); }},
    {"cfa_pattern_short", false, true,
     [](exif_tiff& t) { exif_tiff::add_bytes(X(t), 41730, std::string("\2\0\2\0\0\1\1", 7)); },
     [](const _meta_collection& m) { EXPECT_FALSE(has_entry(m, "CFAPattern")); }},
    {"cfa_pattern_forged_size", false, true,
     [](exif_tiff& t) { exif_tiff::add_bytes(X(t), 41730, std::string("\xFF\xFF\xFF\xFF\0\1\1\2", 8)); },
     [](const _meta_collection& m) { EXPECT_FALSE(has_entry(m, "CFAPattern")); }},
    {"wrong_families", false, true,
     [](exif_tiff& t) {
         // Each entry here has a type its tag does not take: text for a rational, SHORT for the
         // version, the comment and a date, and text for a code. All of them are dropped, and
         // MeteringMode falls back to its default.
         exif_tiff::add_strings(X(t), 33434, {"1/60"});
         exif_tiff::add_uints(X(t), 36864 + 0, TYPE_SHORT, {220});
         exif_tiff::add_uints(X(t), 37510, TYPE_SHORT, {1});
         exif_tiff::add_strings(X(t), 37383, {"5"});
         exif_tiff::add_uints(X(t), 36867, TYPE_SHORT, {2009});
     },
     [](const _meta_collection& m) {
         EXPECT_FALSE(has_entry(m, "ExposureTime"));
         EXPECT_FALSE(has_entry(m, "ExifVersion"));
         EXPECT_FALSE(has_entry(m, "UserComment"));
         EXPECT_FALSE(has_entry(m, "DateTimeOriginal"));
         EXPECT_EQ(text(m, "MeteringMode"), "unknown");
     }},
    {"ifd0_texts", false, true,
     [](exif_tiff& t) {
         // Make holds two strings and only the first is returned. The calls chain because each
         // returns the builder.
         t.strings(270, {"scene"}).strings(271, {"Canon", "X"}).strings(272, {"EOS"}).strings(305, {"sw"});
         t.strings(315, {"Zo\xEB"}).strings(306, {"2009:05:01 10:20:30"});
         // 300/1 replaces the 72/1 default, and ResolutionUnit 3 reads as Centimeter.
         t.rationals(282, TYPE_RATIONAL, {{300, 1}}).uints(296, TYPE_SHORT, {3});
     },
     [](const _meta_collection& m) {
         EXPECT_EQ(text(m, "ImageDescription"), "scene");
         EXPECT_EQ(text(m, "Make"), "Canon");
         EXPECT_EQ(text(m, "Model"), "EOS");
         EXPECT_EQ(text(m, "Software"), "sw");
         EXPECT_EQ(wtext(m, "Artist"), L"Zo\u00EB");
         EXPECT_EQ(text(m, "DateTime"), "2009:05:01 10:20:30");
         EXPECT_EQ(rational(m, "XResolution"), (mrational{300, 1}));
         EXPECT_EQ(text(m, "ResolutionUnit"), "Centimeter");
     }},
};

// Each instance is named after its case, so a failure shows which directory broke.
INSTANTIATE_TEST_SUITE_P(Directories, ExifReadEdge, ::testing::ValuesIn(exif_edge_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExifRead, NoExifPointer) {
    exif_tiff t;
    // Without the pointer entry in IFD0, the reader fails at once with the missing-tag message.
    EXPECT_EQ(runtime_message([&] { read_block(t.bytes(), false); }), "Tag 34665 is not found");
}

TEST(ExifRead, PointerOutsideTheFile) {
    exif_tiff t;
    // 1 << 30 is 1073741824, far past the end of this small file, so following the pointer runs
    // out of data.
    t.uints(34665, TYPE_LONG, {1u << 30});
    EXPECT_EQ(runtime_message([&] { read_block(t.bytes(), false); }), "Truncated or malformed TIFF file (data past the end of the file)");
}

TEST(ExifRead, PointerToAnEmptyDirectory) {
    exif_tiff t;
    t.uints(34665, TYPE_LONG, {0});
    std::string bytes = t.bytes();
    // Offset 4 holds the first directory's offset; make 34665 point at two
    // zero bytes appended at the end.
    const std::uint32_t at = static_cast<std::uint32_t>(bytes.size());
    bytes += std::string(4, '\0');
    // The pointer entry as t.bytes() writes it in little-endian order with value 0. Its last four
    // bytes, at pos + 8, are the offset that is replaced with at.
    const std::string needle("\x69\x87\x04\x00\x01\x00\x00\x00\x00\x00\x00\x00", 12);
    const auto pos = bytes.find(needle);
    ASSERT_NE(pos, std::string::npos);
    std::memcpy(&bytes[pos + 8], &at, 4);
    // A directory of zero entries is refused rather than read as empty.
    EXPECT_EQ(runtime_message([&] { read_block(bytes, false); }), "Wrong TIFF IFD (tag count == 0)");
}

// libtiff writes the EXIF pointer with type 13 (IFD) rather than LONG; the
// directory behind it is read all the same, in either byte order.
TEST(ExifRead, PointerOfTypeIfd) {
    // Each byte order is read twice, first as written and then with only the pointer's type
    // changed. Both reads must give the same entries.
    for (bool big : {false, true}) {
        exif_tiff t;
        exif_tiff::add_uints(t.exif(), 34855, TYPE_SHORT, {400});
        std::string bytes = t.bytes(big);
        const _meta_collection as_long = read_block(bytes, false);
        const std::string entry = big ? std::string("\x87\x69\x00\x04\x00\x00\x00\x01", 8)
                                      : std::string("\x69\x87\x04\x00\x01\x00\x00\x00", 8);
        const auto pos = bytes.find(entry);
        ASSERT_NE(pos, std::string::npos) << big;
        // In a directory entry the two-byte tag comes first, then the two-byte type, whose low
        // byte sits at offset 2 in little-endian order and at offset 3 in big-endian order.
        bytes[pos + (big ? 3 : 2)] = 13;
        const _meta_collection as_ifd = read_block(bytes, false);
        EXPECT_EQ(as_ifd.get_tag_map(), as_long.get_tag_map()) << big;
        EXPECT_EQ(zel::image::meta_tag_to_int(as_ifd.get_tag("ISOSpeedRatings")), 400) << big;
    }
}

// open_exif_ifd returns a reader that keeps IFD0 and the file's byte order. The maker note is
// found through the EXIF directory, not through IFD0.
TEST(ExifRead, ReaderKeepsIfd0AndByteOrder) {
    for (bool big : {false, true}) {
        exif_tiff t;
        exif_tiff::add_bytes(t.exif(), 37500, std::string("Nikon\0\2\0\0\0XYZ", 13));
        const std::string bytes = t.bytes(big);
        std::istringstream in(bytes);
        _tifffile file(in);
        auto reader = exif::open_exif_ifd(*file.get_ifds().at(0), file.get_reader());
        EXPECT_EQ(reader->is_big_endian(), big);
        EXPECT_EQ(&reader->ifd0(), file.get_ifds().at(0).get());
        const _tagbase& note = exif::maker_note(*reader);
        EXPECT_EQ(note.as_undefined(), std::string("Nikon\0\2\0\0\0XYZ", 13));
        // offset is a position in the file's bytes, so the 13 bytes found there equal the note's
        // value.
        EXPECT_EQ(bytes.substr(note.offset, 13), note.as_undefined());
        // IFD0 has no maker note of its own, so asking it directly fails with the missing-tag
        // message.
        EXPECT_EQ(runtime_message([&] { exif::maker_note(*file.get_ifds().at(0)); }), "Tag 37500 is not found");
        // read_meta empties its collection first.
        _meta_collection block;
        block.set_tag("stale", zel::image::int_to_meta_tag(1));
        reader->read_meta(block, false);
        EXPECT_FALSE(has_entry(block, "stale"));
        // The maker note is reachable through maker_note but is not copied into the collection.
        EXPECT_FALSE(has_entry(block, "MakerNote"));
    }
}

// ---- against exiftool -n ----

// How an entry compares with exiftool's -n value.
// apex_time and apex_aperture: exiftool -n gives seconds (2^-v) and the
// f-number (2^(v/2)) for the APEX values stored.
enum class kind { text, number, apex_time, apex_aperture, ints, enumerated, area, location };

// One checked entry: how exiftool writes it, the tag read back, the name our reader gives it, and
// how the two values are compared.
struct exif_row {
    const char* write;  // exiftool assignment (numeric values, -n)
    const char* tag;    // exiftool tag to read back
    const char* entry;  // our entry
    kind how;
    const char* expected_text = nullptr;  // our text for enumerated values
};

// All rows are written in one exiftool call and read back in another. The values come back in the
// order of this table, and the comparison loop indexes them by that order.
const exif_row exif_rows[] = {
    {"-DateTimeOriginal=2009:05:01 10:20:30", "DateTimeOriginal", "DateTimeOriginal", kind::text},
    {"-CreateDate=2009:05:01 10:20:31", "CreateDate", "DateTimeDigitized", kind::text},
    {"-SubSecTime=12", "SubSecTime", "SubsecTime", kind::text},
    {"-SubSecTimeOriginal=345", "SubSecTimeOriginal", "SubsecTimeOriginal", kind::text},
    {"-SubSecTimeDigitized=6", "SubSecTimeDigitized", "SubsecTimeDigitized", kind::text},
    {"-ExposureTime=0.0166666666666667", "ExposureTime", "ExposureTime", kind::number},
    {"-FNumber=2.8", "FNumber", "FNumber", kind::number},
    {"-ExposureProgram=3", "ExposureProgram", "ExposureProgram", kind::enumerated, "Aperture priority"},
    {"-SpectralSensitivity=panchromatic", "SpectralSensitivity", "SpectralSensitivity", kind::text},
    {"-ISO=400", "ISO", "ISOSpeedRatings", kind::ints},
    {"-ShutterSpeedValue=0.0166666666666667", "ShutterSpeedValue", "ShutterSpeedValue", kind::apex_time},
    {"-ApertureValue=2.8", "ApertureValue", "ApertureValue", kind::apex_aperture},
    {"-BrightnessValue=-1.5", "BrightnessValue", "BrightnessValue", kind::number},
    {"-ExposureCompensation=-0.333333333333333", "ExposureCompensation", "ExposureBiasValue", kind::number},
    {"-MaxApertureValue=1.4", "MaxApertureValue", "MaxApertureValue", kind::apex_aperture},
    {"-SubjectDistance=3.5", "SubjectDistance", "SubjectDistance", kind::number},
    {"-MeteringMode=5", "MeteringMode", "MeteringMode", kind::enumerated, "Pattern"},
    {"-LightSource=21", "LightSource", "LightSource", kind::enumerated, "D65"},
    {"-Flash=25", "Flash", "Flash", kind::enumerated, "Flash fired, auto mode"},
    {"-SubjectArea=10 20 30", "SubjectArea", "SubjectArea", kind::area},
    {"-FocalLength=50", "FocalLength", "FocalLength", kind::number},
    {"-FlashEnergy=12.5", "FlashEnergy", "FlashEnergy", kind::number},
    {"-FocalPlaneXResolution=3443.2", "FocalPlaneXResolution", "FocalPlaneXResolution", kind::number},
    {"-FocalPlaneYResolution=3442.5", "FocalPlaneYResolution", "FocalPlaneYResolution", kind::number},
    {"-FocalPlaneResolutionUnit=3", "FocalPlaneResolutionUnit", "FocalPlaneResolutionUnit", kind::enumerated,
     "Centimeter"},
    {"-SubjectLocation=1200 800", "SubjectLocation", "SubjectLocation", kind::location},
    {"-ExposureIndex=200", "ExposureIndex", "ExposureIndex", kind::number},
    {"-SensingMethod=2", "SensingMethod", "SensingMethod", kind::enumerated, "One-chip color area sensor"},
    {"-FileSource=3", "FileSource", "FileSource", kind::enumerated, "DSC"},
    {"-SceneType=1", "SceneType", "SceneType", kind::enumerated, "A directly photographed image"},
    {"-ExifIFD:CFAPattern=2 2 0 1 1 2", "CFAPattern", "CFAPattern", kind::ints},
    {"-CustomRendered=1", "CustomRendered", "CustomRendered", kind::enumerated, "Custom process"},
    {"-ExposureMode=2", "ExposureMode", "ExposureMode", kind::enumerated, "Auto bracket"},
    {"-WhiteBalance=1", "WhiteBalance", "WhiteBalance", kind::enumerated, "Manual white balance"},
    {"-DigitalZoomRatio=1.5", "DigitalZoomRatio", "DigitalZoomRatio", kind::number},
    {"-FocalLengthIn35mmFormat=75", "FocalLengthIn35mmFormat", "FocalLengthLn35mmFilm", kind::ints},
    {"-SceneCaptureType=3", "SceneCaptureType", "SceneCaptureType", kind::enumerated, "Night scene"},
    {"-GainControl=2", "GainControl", "GainControl", kind::enumerated, "High gain up"},
    {"-Contrast=1", "Contrast", "Contrast", kind::enumerated, "Soft"},
    {"-Saturation=2", "Saturation", "Saturation", kind::enumerated, "High saturation"},
    {"-Sharpness=2", "Sharpness", "Sharpness", kind::enumerated, "Hard"},
    {"-SubjectDistanceRange=1", "SubjectDistanceRange", "SubjectDistanceRange", kind::enumerated, "Macro"},
    {"-ImageUniqueID=0123456789abcdef0123456789abcdef", "ImageUniqueID", "ImageUniqueID", kind::text},
    {"-ColorSpace=65535", "ColorSpace", "ColorSpace", kind::enumerated, "Uncalibrated"},
    {"-ExifVersion=0230", "ExifVersion", "ExifVersion", kind::text},
    {"-FlashpixVersion=0100", "FlashpixVersion", "FlashpixVersion", kind::text},
    {"-XResolution=240", "XResolution", "XResolution", kind::number},
    {"-YResolution=180", "YResolution", "YResolution", kind::number},
    {"-ResolutionUnit=3", "ResolutionUnit", "ResolutionUnit", kind::enumerated, "Centimeter"},
    {"-ModifyDate=2010:01:02 03:04:05", "ModifyDate", "DateTime", kind::text},
    {"-Make=Canon", "Make", "Make", kind::text},
    {"-Model=Canon EOS 5D", "Model", "Model", kind::text},
    {"-Software=Firmware 1.1", "Software", "Software", kind::text},
    {"-Artist=Someone", "Artist", "Artist", kind::text},
    {"-ImageDescription=A scene", "ImageDescription", "ImageDescription", kind::text},
};

// Joins with single spaces, so {2, 2, 0, 1, 1, 2} gives "2 2 0 1 1 2", the form exiftool -n prints
// for lists.
std::string joined_ints(const std::vector<int>& v) {
    std::string out;
    for (int x : v) out += (out.empty() ? "" : " ") + std::to_string(x);
    return out;
}

// Tags exiftool at test time, reads the block back, and compares entry by
// entry; comment is the UserComment text (UTF-8).
void compare_with_exiftool(bool big_endian, const std::string& comment) {
    // Makes a 4 by 3 gray 8-bit TIFF with ImageMagick, MSB first when big_endian, tags it with
    // exiftool, and then reads it back both with exiftool and with our EXIF reader.
    temp_dir dir;
    const std::string path = dir.file("tagged.tif");
    std::vector<std::string> make{"convert", "-size", "4x3", "xc:gray", "-depth", "8"};
    if (big_endian) make.insert(make.end(), {"-endian", "MSB"});
    make.push_back(path);
    ASSERT_TRUE(run_peer(make).ok());
    // -n writes and reads plain numbers instead of printed forms. -T prints all values
    // tab-separated on one line, with UserComment first because it is asked for first.
    std::vector<std::string> write{"exiftool", "-q", "-n", "-overwrite_original", "-ExifIFD:UserComment=" + comment};
    std::vector<std::string> read{"exiftool", "-n", "-T", "-UserComment"};
    // Rows named here are written to IFD0; all others go to the EXIF directory.
    const std::set<std::string> ifd0_entries = {"XResolution", "YResolution", "ResolutionUnit", "DateTime", "Make",
                                                "Model", "Software", "Artist", "ImageDescription"};
    for (const exif_row& row : exif_rows) {
        // The group named, so that exiftool writes EXIF and not XMP.
        std::string assignment = row.write;
        // A group is added unless a colon comes before "=". In "-DateTimeOriginal=2009:05:01 ..."
        // the first colon follows "=", so it becomes "-ExifIFD:DateTimeOriginal=...", while
        // "-ExifIFD:CFAPattern=..." stays as it is.
        if (assignment.find(':') > assignment.find('='))
            assignment.insert(1, ifd0_entries.count(row.entry) ? "IFD0:" : "ExifIFD:");
        write.push_back(assignment);
        read.push_back(std::string("-") + row.tag);
    }
    write.push_back(path);
    read.push_back(path);
    const peer_result w = run_peer(write);
    ASSERT_TRUE(w.ok()) << w.err << w.out;
    // Any output on stderr fails the run, even when exiftool exits with success.
    ASSERT_EQ(w.err, "");
    const peer_result r = run_peer(read);
    ASSERT_TRUE(r.ok()) << r.err;
    std::vector<std::string> values;
    {
        // Splits the first line at tabs. When no tab is left, substr takes the rest of the line,
        // so the last value is kept too.
        std::string line = r.out.substr(0, r.out.find('\n'));
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            values.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
    }
    // One value per row, plus the UserComment in front.
    ASSERT_EQ(values.size(), std::size(exif_rows) + 1) << r.out;

    std::ifstream in(path, std::ios::binary);
    _tifffile file(in);
    _meta_collection m;
    exif::read_exif_block(m, *file.get_ifds().at(0), file.get_reader(), false);

    // The comment must pass through both tools unchanged: our text in UTF-8 equals exiftool's, and
    // exiftool's equals what was written.
    EXPECT_EQ(zel::utils::wstring_to_utf8(wtext(m, "UserComment")), values[0]);
    EXPECT_EQ(values[0], comment);
    for (std::size_t i = 0; i < std::size(exif_rows); ++i) {
        const exif_row& row = exif_rows[i];
        const std::string& theirs = values[i + 1];
        SCOPED_TRACE(std::string(row.entry) + " exiftool: " + theirs);
        // exiftool -T prints "-" for a tag it did not find, which would mean the write never
        // stored it.
        ASSERT_NE(theirs, "-");
        ASSERT_TRUE(has_entry(m, row.entry));
        switch (row.how) {
        case kind::text: EXPECT_EQ(text(m, row.entry), theirs); break;
        case kind::number: {
            const mrational q = rational(m, row.entry);
            // The tolerance is relative, one part in a billion, so a value of 0 has to match
            // exactly.
            EXPECT_NEAR(double(q.numerator) / q.denominator, std::stod(theirs), 1e-9 * std::fabs(std::stod(theirs)));
            break;
        }
        case kind::apex_time: {
            const mrational q = rational(m, row.entry);
            // An APEX time v means 2^-v seconds: 1/60 s is stored as about 5.907, and 2^-5.907 ≈
            // 0.016667.
            EXPECT_NEAR(std::exp2(-double(q.numerator) / q.denominator), std::stod(theirs), 1e-9 * std::stod(theirs));
            break;
        }
        case kind::apex_aperture: {
            const mrational q = rational(m, row.entry);
            // An APEX aperture v means the f-number 2^(v/2): f/2.8 is stored as about 2.971, and
            // 2^1.486 ≈ 2.8.
            EXPECT_NEAR(std::exp2(double(q.numerator) / q.denominator / 2), std::stod(theirs), 1e-9 * std::stod(theirs));
            break;
        }
        case kind::ints: EXPECT_EQ(joined_ints(ints(m, row.entry)), theirs); break;
        case kind::enumerated: {
            EXPECT_EQ(text(m, row.entry), row.expected_text);
            // The value exiftool reads is the one that was written.
            const std::string written(row.write);
            EXPECT_EQ(written.substr(written.find('=') + 1), theirs);
            break;
        }
        // Three SubjectArea values describe a circle, unlike the four values of the rectangle case
        // above.
        case kind::area: EXPECT_EQ(text(m, row.entry), "Circle: X: 10, Y: 20, Diameter: 30"); EXPECT_EQ(theirs, "10 20 30"); break;
        case kind::location: EXPECT_EQ(text(m, row.entry), "X: 1200, Y: 800"); EXPECT_EQ(theirs, "1200 800"); break;
        }
    }
}

// Each byte order runs once with an ASCII comment and once with a comment that holds characters
// beyond ASCII, including a four-byte UTF-8 sequence.
TEST(ExifReadVsExiftool, LittleEndianAsciiComment) { compare_with_exiftool(false, "A plain comment"); }
TEST(ExifReadVsExiftool, BigEndianAsciiComment) { compare_with_exiftool(true, "A plain comment"); }
TEST(ExifReadVsExiftool, LittleEndianUnicodeComment) { compare_with_exiftool(false, "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80"); }
TEST(ExifReadVsExiftool, BigEndianUnicodeComment) { compare_with_exiftool(true, "\xC2\xA9 Zo\xC3\xAB \xE2\x82\xAC"); }

}  // namespace
