// The readable "TIFF" block of a directory: the edge cases on hand-made
// directories, and every entry against tiffinfo on files made by
// ImageMagick, tiffcp and exiftool at test time.
#include <gtest/gtest.h>

#include "io/exif_fixtures.h"
#include "io/temp_dir.h"
#include "support/peer_runner.h"

#include <zel/io/tiff_meta.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <regex>

using namespace zel_test;
using namespace zel::io::tiff;
using zel::io::_tiff_meta;

namespace {

// Parses the bytes as a TIFF stream and builds the readable block from the first directory only.
// The `.at(0)` throws `std::out_of_range` if no directory was parsed, which gtest reports as a
// failure of the case.
std::unique_ptr<_tiff_meta> meta_of(const std::string& bytes) {
    std::istringstream in(bytes);
    _tifffile file(in);
    return std::make_unique<_tiff_meta>(*file.get_ifds().at(0));
}

// A directory with only ImageWidth and ImageLength (no strips): hand-made.
std::string bare_directory(const std::function<void(_ifd&)>& more) {
    // Builds a one-directory file in memory and writes it out, so every edge case goes through the
    // real reader. `more` runs after the 640×480 size tags, so a case can add tags on top of them;
    // two_widths, for example, passes tag 256 again with two values.
    _wtifffile file;
    file.get_ifds().push_back(std::make_unique<_ifd>());
    _ifd& d = *file.get_ifds().back();
    exif_tiff::add_uints(d, 256, TYPE_SHORT, {640});
    exif_tiff::add_uints(d, 257, TYPE_SHORT, {480});
    if (more) more(d);
    std::ostringstream out;
    zel::io::basic_types::_writer w(out, false);
    // The returned string holds the written bytes, which `meta_of` then parses back.
    file.write(w);
    return out.str();
}

// `name` becomes the test name suffix. `tags` may be null, as in only_size, and `bare_directory`
// then adds nothing. `check` holds the assertions run on the parsed block.
struct meta_edge_case {
    const char* name;
    std::function<void(_ifd&)> tags;
    std::function<void(const _tiff_meta&)> check;
};

class TiffMetaEdge : public ::testing::TestWithParam<meta_edge_case> {};

TEST_P(TiffMetaEdge, Entries) {
    const auto meta = meta_of(bare_directory(GetParam().tags));
    GetParam().check(*meta);
}

const meta_edge_case meta_edge_cases[] = {
    {"only_size", nullptr,
     [](const _tiff_meta& m) {
         // With only the two size tags, Compression and ResolutionUnit still appear, with the
         // values Uncompressed and Inch, though tags 259 and 296 were never written. The expected
         // names are listed in alphabetical order.
         EXPECT_EQ(names(m), (std::vector<std::string>{"Compression", "Height", "ResolutionUnit", "Width"}));
         EXPECT_EQ(ints(m, "Height"), std::vector<int>{480});
         EXPECT_EQ(ints(m, "Width"), std::vector<int>{640});
         EXPECT_EQ(text(m, "Compression"), "Uncompressed");
         EXPECT_EQ(text(m, "ResolutionUnit"), "Inch");
     }},
    {"unknown_codes",
     [](_ifd& d) {
         // These codes are outside the known tables: photometric 7, compression 8 and resolution
         // unit 0. They must come out as "Unknown (n)" rather than be dropped.
         exif_tiff::add_uints(d, 262, TYPE_SHORT, {7});
         exif_tiff::add_uints(d, 259, TYPE_SHORT, {8});
         exif_tiff::add_uints(d, 296, TYPE_SHORT, {0});
     },
     [](const _tiff_meta& m) {
         EXPECT_EQ(text(m, "PhotometricInterpretation"), "Unknown (7)");
         EXPECT_EQ(text(m, "Compression"), "Unknown (8)");
         EXPECT_EQ(text(m, "ResolutionUnit"), "Unknown (0)");
     }},
    {"known_codes",
     [](_ifd& d) {
         // Known codes map to names: photometric 8 to CIELab, compression 32773 to PackBits, and
         // unit 3 to Centimeter.
         exif_tiff::add_uints(d, 262, TYPE_SHORT, {8});
         exif_tiff::add_uints(d, 259, TYPE_SHORT, {32773});
         exif_tiff::add_uints(d, 296, TYPE_SHORT, {3});
     },
     [](const _tiff_meta& m) {
         EXPECT_EQ(text(m, "PhotometricInterpretation"), "CIELab");
         EXPECT_EQ(text(m, "Compression"), "PackBits");
         EXPECT_EQ(text(m, "ResolutionUnit"), "Centimeter");
     }},
    {"two_widths",
     [](_ifd& d) {
         // Tag 256 with a count of 2 drops the Width entry entirely rather than taking its first
         // value. Height and the later Make tag still come through, so one bad tag does not abort
         // the directory.
         exif_tiff::add_uints(d, 256, TYPE_SHORT, {640, 641});
         exif_tiff::add_strings(d, 271, {"Make"});
     },
     [](const _tiff_meta& m) {
         EXPECT_FALSE(has_entry(m, "Width"));
         EXPECT_EQ(ints(m, "Height"), std::vector<int>{480});
         EXPECT_EQ(text(m, "Make"), "Make");
         EXPECT_TRUE(has_entry(m, "Compression"));
     }},
    {"signed_resolution",
     [](_ifd& d) { exif_tiff::add_rationals(d, 282, TYPE_SRATIONAL, {{-1, 300, 2}}); },
     [](const _tiff_meta& m) {
         // The signed rational written here must read back as -300/2, so its sign survives.
         // YResolution was never written and stays absent.
         EXPECT_EQ(rational(m, "XResolution"), (zel::image::_rational{-300, 2}));
         EXPECT_FALSE(has_entry(m, "YResolution"));
     }},
    {"rational_without_values",
     [](_ifd& d) {
         // A rational tag with a count of zero yields no XResolution. The YResolution of 300/1
         // next to it is still parsed.
         exif_tiff::add_rationals(d, 282, TYPE_RATIONAL, {});
         exif_tiff::add_rationals(d, 283, TYPE_RATIONAL, {{300, 1}});
     },
     [](const _tiff_meta& m) {
         EXPECT_FALSE(has_entry(m, "XResolution"));
         EXPECT_EQ(rational(m, "YResolution"), (zel::image::_rational{300, 1}));
     }},
    {"numerator_beyond_signed_range",
     [](_ifd& d) { exif_tiff::add_rationals(d, 282, TYPE_RATIONAL, {{3000000000u, 10}}); },
     [](const _tiff_meta& m) {
         // The numerator 3,000,000,000 exceeds the signed 32-bit maximum of 2,147,483,647. The
         // test only requires a positive numerator and a ratio of 3e8 within a relative 1e-6
         // (±300), so the reader may scale both parts, for example to 1,500,000,000/5.
         const auto r = rational(m, "XResolution");
         EXPECT_GT(r.numerator, 0);
         EXPECT_NEAR(double(r.numerator) / r.denominator, 3e8, 3e8 * 1e-6);
     }},
    {"first_string_only",
     [](_ifd& d) { exif_tiff::add_strings(d, 271, {"Canon", "X"}); },
     [](const _tiff_meta& m) { EXPECT_EQ(text(m, "Make"), "Canon"); }},
    {"latin1_copyright",
     [](_ifd& d) { exif_tiff::add_strings(d, 33432, {"\xA9 2009"}); },
     [](const _tiff_meta& m) { EXPECT_EQ(wtext(m, "Copyright"), L"\u00A9 2009"); }},
    {"page_number_single",
     [](_ifd& d) { exif_tiff::add_uints(d, 297, TYPE_SHORT, {3}); },
     [](const _tiff_meta& m) {
         // A single PageNumber value gives PageNumber alone, with no PageTotal.
         EXPECT_EQ(ints(m, "PageNumber"), std::vector<int>{3});
         EXPECT_FALSE(has_entry(m, "PageTotal"));
     }},
    {"page_number_pair",
     [](_ifd& d) { exif_tiff::add_uints(d, 297, TYPE_SHORT, {0, 5}); },
     [](const _tiff_meta& m) {
         // The pair 0, 5 splits into page 0 and total 5; a zero page number is kept.
         EXPECT_EQ(ints(m, "PageNumber"), std::vector<int>{0});
         EXPECT_EQ(ints(m, "PageTotal"), std::vector<int>{5});
     }},
    {"page_number_65536",
     [](_ifd& d) { exif_tiff::add_uints(d, 297, TYPE_LONG, {65536, 5}); },
     [](const _tiff_meta& m) {
         // 65536 is one past the 16-bit maximum of 65535. With it, neither entry is made, so the
         // valid total 5 is dropped as well.
         EXPECT_FALSE(has_entry(m, "PageNumber"));
         EXPECT_FALSE(has_entry(m, "PageTotal"));
     }},
    {"wrong_families",
     [](_ifd& d) {
         // Each tag is stored with a type family it does not take: strings for numeric tags, a
         // SHORT for the text tag Make, and a SHORT for the rational XResolution.
         exif_tiff::add_strings(d, 262, {"RGB"});
         exif_tiff::add_uints(d, 271, TYPE_SHORT, {1});
         exif_tiff::add_uints(d, 282, TYPE_SHORT, {300});
         exif_tiff::add_strings(d, 259, {"LZW"});
         exif_tiff::add_strings(d, 297, {"1"});
     },
     [](const _tiff_meta& m) {
         EXPECT_FALSE(has_entry(m, "PhotometricInterpretation"));
         EXPECT_FALSE(has_entry(m, "Make"));
         EXPECT_FALSE(has_entry(m, "XResolution"));
         EXPECT_FALSE(has_entry(m, "PageNumber"));
         // The other four entries vanish, but Compression still shows because it has a default, as
         // in only_size.
         EXPECT_EQ(text(m, "Compression"), "Uncompressed");  // the default stands in
     }},
};

// Case names become test names, so gtest needs them unique and made only of letters, digits and
// underscores, which both tables keep.
INSTANTIATE_TEST_SUITE_P(Directories, TiffMetaEdge, ::testing::ValuesIn(meta_edge_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- against tiffinfo ----

void meta_run_ok(const std::vector<std::string>& argv) {
    // ASSERT inside a void helper returns only from the helper, so the calling test carries on
    // after a failed command.
    const peer_result r = run_peer(argv);
    ASSERT_TRUE(r.ok()) << argv[0] << ": " << r.err << r.out;
}

// tiffinfo's "Name: value" lines of the first directory.
std::map<std::string, std::string> tiffinfo_fields(const std::string& path) {
    // EXPECT rather than ASSERT lets parsing go on with whatever output the tool gave.
    const peer_result r = run_peer({"tiffinfo", path});
    EXPECT_TRUE(r.ok()) << r.err;
    std::map<std::string, std::string> fields;
    std::istringstream in(r.out);
    std::string line;
    // tiffinfo prints width and length on one line. `field_line` would take "Image Width" as a
    // name with the rest as its value, so `size_line` is tried first.
    const std::regex size_line(R"(^\s*Image Width: (\d+) Image Length: (\d+)\s*$)");
    const std::regex field_line(R"(^\s*([A-Za-z/ ]+): (.*)$)");
    std::smatch m;
    int dirs = 0;
    while (std::getline(in, line)) {
        // `rfind(..., 0) == 0` is a prefix test. The first header only sets `dirs` to 1; the
        // second one ends the loop, so only the first directory's fields are kept.
        if (line.rfind("TIFF Directory", 0) == 0 && ++dirs > 1) break;
        if (std::regex_match(line, m, size_line)) {
            fields["Width"] = m[1];
            fields["Height"] = m[2];
        } else if (std::regex_match(line, m, field_line)) {
            // A name seen twice keeps its later value.
            fields[m[1]] = m[2];
        }
    }
    return fields;
}

double value_of(const zel::image::_rational& r) { return double(r.numerator) / r.denominator; }

// Commands run in order. Each argument equal to or containing "{f}" gets the temporary file path.
struct made_file {
    const char* name;
    std::vector<std::vector<std::string>> commands;  // "{f}" is the file
};

class TiffMetaVsTiffinfo : public ::testing::TestWithParam<made_file> {};

TEST_P(TiffMetaVsTiffinfo, SameFields) {
    temp_dir dir;
    const std::string path = dir.file("f.tif");
    // `argv` is copied, so the substitution leaves the parameter table untouched for later runs.
    for (auto argv : GetParam().commands) {
        for (auto& a : argv) a = std::regex_replace(a, std::regex("\\{f\\}"), path);
        meta_run_ok(argv);
    }
    auto fields = tiffinfo_fields(path);
    // The file is read only after every command has finished editing it in place.
    std::ifstream in(path, std::ios::binary);
    _tifffile file(in);
    const _tiff_meta m(*file.get_ifds().at(0));

    // A missing Width throws from `.at(0)`, and gtest reports that as a failure.
    EXPECT_EQ(std::to_string(ints(m, "Width").at(0)), fields["Width"]);
    EXPECT_EQ(std::to_string(ints(m, "Height").at(0)), fields["Height"]);

    // These tables turn tiffinfo's wording into the block's names. `.at` throws on any wording not
    // listed, so an unexpected value fails the test instead of being compared loosely.
    const std::map<std::string, std::string> photometric = {
        {"min-is-white", "WhiteIsZero"}, {"min-is-black", "BlackIsZero"}, {"RGB color", "RGB"},
        {"separated", "CMYK"},           {"YCbCr", "YCbCr"},              {"CIE L*a*b*", "CIELab"}};
    EXPECT_EQ(text(m, "PhotometricInterpretation"), photometric.at(fields["Photometric Interpretation"]));
    const std::map<std::string, std::string> compression = {
        {"None", "Uncompressed"}, {"LZW", "LZW"}, {"PackBits", "PackBits"}, {"JPEG", "JPEG"}};
    EXPECT_EQ(text(m, "Compression"), compression.at(fields["Compression Scheme"]));

    // "Resolution: 300, 150 pixels/cm"
    std::smatch r;
    const std::string res = fields["Resolution"];
    // The regex captures two numbers and the unit text. For example, "300, 150 pixels/cm" gives
    // 300, 150 and Centimeter, and the 72.5 file gives "(unitless)", mapped to Non-absolute. A
    // missing Resolution line fails the match and leads to the absence check.
    if (std::regex_match(res, r, std::regex(R"(([0-9.]+), ([0-9.]+)\s*(.*))"))) {
        EXPECT_NEAR(value_of(rational(m, "XResolution")), std::stod(r[1]), 1e-3);
        EXPECT_NEAR(value_of(rational(m, "YResolution")), std::stod(r[2]), 1e-3);
        const std::map<std::string, std::string> unit = {
            {"pixels/inch", "Inch"}, {"pixels/cm", "Centimeter"}, {"(unitless)", "Non-absolute"}};
        EXPECT_EQ(text(m, "ResolutionUnit"), unit.at(r[3]));
    } else {
        EXPECT_FALSE(has_entry(m, "XResolution"));
    }

    // Texts: the same bytes tiffinfo prints.
    for (const char* field : {"DocumentName", "PageName", "ImageDescription", "Make", "Model", "Software",
                              "DateTime", "Artist", "HostComputer", "Copyright"}) {
        // SCOPED_TRACE labels any failure below with the field being compared.
        SCOPED_TRACE(field);
        // Presence must agree both ways: the block has the entry exactly when tiffinfo printed the
        // field.
        if (fields.count(field))
            EXPECT_EQ(text(m, field), fields[field]);
        else
            EXPECT_FALSE(has_entry(m, field));
    }
    if (fields.count("Page Number")) {
        // The block's page and total are joined as "n-total" and compared with tiffinfo's text;
        // exiftool's "1 3" should appear as "1-3".
        EXPECT_EQ(std::to_string(ints(m, "PageNumber").at(0)) + "-" + std::to_string(ints(m, "PageTotal").at(0)),
                  fields["Page Number"]);
    } else {
        EXPECT_FALSE(has_entry(m, "PageNumber"));
    }
}

const std::vector<std::string> exiftool_texts = {
    "exiftool", "-q", "-overwrite_original", "-DocumentName=a document", "-PageName=page one",
    "-PageNumber=1 3", "-Make=Canon", "-Model=EOS 5D", "-Software=test", "-ModifyDate=2009:05:01 10:20:30",
    "-Artist=Someone", "-HostComputer=host", "-Copyright=\xC2\xA9 2009 Someone", "-ImageDescription=a scene",
    "-XResolution=300", "-YResolution=150", "-ResolutionUnit=cm", "{f}"};

// Each entry makes one file variant. Files with no text tags exercise the absence branch of each
// comparison, and the two tiffset commands store single-byte text as given.
const made_file made_files[] = {
    {"grey_texts", {{"convert", "-size", "8x6", "xc:gray", "-depth", "8", "{f}"}, exiftool_texts}},
    {"rgb_lzw_unitless",
     {{"convert", "-size", "5x7", "xc:red", "-depth", "16", "-compress", "lzw", "{f}"},
      {"exiftool", "-q", "-overwrite_original", "-XResolution=72.5", "-YResolution=72.5",
       "-ResolutionUnit=None", "{f}"}}},
    {"packbits_big_endian",
     {{"convert", "-size", "3x3", "xc:blue", "-depth", "8", "-compress", "RLE", "-endian", "MSB", "{f}"},
      {"exiftool", "-q", "-overwrite_original", "-Make=Nikon", "-Model=D700", "{f}"}}},
    {"cmyk", {{"convert", "-size", "4x4", "xc:red", "-colorspace", "CMYK", "-depth", "8", "{f}"}}},
    {"latin1_texts",
     {{"convert", "-size", "2x2", "xc:gray", "-depth", "8", "{f}"},
      // tiffset stores the bytes as given, with their terminator.
      {"tiffset", "-s", "315", "Zo\xEB Smith", "{f}"},
      {"tiffset", "-s", "33432", "\xA9 2026", "{f}"}}},
    {"min_is_white",
     {{"convert", "-size", "6x2", "xc:gray", "-depth", "8", "-define", "tiff:photometric=min-is-white", "{f}"}}},
};

INSTANTIATE_TEST_SUITE_P(Files, TiffMetaVsTiffinfo, ::testing::ValuesIn(made_files),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
