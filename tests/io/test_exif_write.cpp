// The EXIF writer: the tags it writes for single entries (a table), its
// refusals, and round trips through our reader and through exiftool, whose
// validator must stay silent on what we wrote.
#include <gtest/gtest.h>

#include "io/exif_fixtures.h"
#include "io/temp_dir.h"
#include "support/peer_runner.h"

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/io/exif/exif_read.h>
#include <zel/io/exif/exif_write.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>

using namespace zel_test;
using namespace zel::io::tiff;
using zel::image::_meta_collection;
using mrational = zel::image::_rational;
namespace exif = zel::io::exif;
namespace img = zel::image;

namespace {

// Builds an sRGB bitmap meta of w x h. The block is copied into the external map under "EXIF" only
// when it is non-null, so passing nullptr gives a meta with no EXIF entry at all, which the
// refusal test relies on.
std::unique_ptr<img::_bitmap_image_meta> meta_with(const _meta_collection* block, int w = 4, int h = 2) {
    auto meta = std::make_unique<img::_bitmap_image_meta>(w, h, zel::color::make_colorspace_sRGB(true));
    if (block) meta->get_external_map()["EXIF"] = *block;
    return meta;
}

// The smallest block the writer accepts.
_meta_collection minimal_block() {
    // Tests set their own entries on top of these two, so a table case with no ColorSpace entry
    // still writes sRGB, and a case naming ColorSpace or FlashpixVersion replaces the default.
    _meta_collection b;
    b.set_tag("ColorSpace", img::wstring_to_meta_tag(L"sRGB"));
    b.set_tag("FlashpixVersion", img::wstring_to_meta_tag(L"0100"));
    return b;
}

// A w x h grey TIFF whose first directory links what write_exif made of meta.
std::string tiff_with_exif(const img::_generic_image_meta& meta, bool big_endian = false,
                           exif::exif_container container = exif::exif_container::tiff) {
    // A width or height outside 1..999 falls back to 4 or 2 for the carrier TIFF only. For
    // example, pixel_x_long at 70000 x 3 builds a 4 x 3 pixel file, while write_exif still sees
    // the meta's 70000.
    exif_tiff t(meta.get_width() > 0 && meta.get_width() < 1000 ? meta.get_width() : 4,
                meta.get_height() > 0 && meta.get_height() < 1000 ? meta.get_height() : 2);
    // The same big_endian flag goes to write_exif and to bytes(), so the EXIF values are encoded
    // in the byte order the file declares.
    exif::write_exif(t.ifd0(), meta, big_endian, container);
    return t.bytes(big_endian);
}

// A parsed file and its EXIF directory.
struct parsed {
    // in is declared before file, so file is built from a stream that already holds the bytes;
    // reordering the members would hand _tifffile an unbuilt stream. at(0) throws if the file has
    // no directory.
    explicit parsed(std::string bytes) : in(std::move(bytes)), file(in) {
        reader = exif::open_exif_ifd(*file.get_ifds().at(0), file.get_reader());
    }
    std::istringstream in;
    _tifffile file;
    std::unique_ptr<exif::_reader> reader;

    // Returns null for an absent tag, which describe() turns into "none".
    const _tagbase* tag(std::uint32_t n) const { return reader->find_tag(n); }
    // The jpeg flag is passed straight to read_meta; compare read_file_block's jpeg_tags, which
    // decides whether JPEG-only tags such as the pixel dimensions come back as entries.
    _meta_collection block(bool jpeg = false) const {
        _meta_collection b;
        reader->read_meta(b, jpeg);
        return b;
    }
};

// What one tag holds, in a form a table can state: type, then the values
// ("u:1,2", "r:-1/3", "s:text|text", "b:" and hex bytes).
std::string describe(const _tagbase* t) {
    // The output starts with the numeric TIFF type and a space. For example, a SHORT tag holding
    // 5, 6 and 7 gives "3 u:5,6,7", as in subject_area_circle.
    if (!t) return "none";
    std::string out = std::to_string(t->type) + " ";
    switch (t->type) {
    case TYPE_BYTE: case TYPE_SHORT: case TYPE_LONG: {
        out += "u:";
        bool first = true;
        // The comma expression appends the value and then clears first, so commas go only between
        // values.
        for (auto v : t->as_unsigned()) out += (first ? "" : ",") + std::to_string(v), first = false;
        return out;
    }
    case TYPE_RATIONAL: case TYPE_SRATIONAL: {
        out += "r:";
        // _rational keeps its sign apart from the numerator, so -1/3 prints as "r:-1/3" whether
        // the type is RATIONAL or SRATIONAL; the type prefix tells the two apart.
        for (const auto& r : t->as_rational())
            out += (r.sign < 0 ? "-" : "") + std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
        return out;
    }
    case TYPE_ASCII: {
        out += "s:";
        bool first = true;
        // Several strings in one ASCII tag are joined with '|'.
        for (const auto& s : t->as_string()) out += (first ? "" : "|") + s, first = false;
        return out;
    }
    default: {
        out += "b:";
        // Any other type is dumped as two lowercase hex digits per byte; four chars hold two
        // digits plus the terminator.
        char buf[4];
        for (unsigned char c : t->as_undefined()) {
            std::snprintf(buf, sizeof buf, "%02x", c);
            out += buf;
        }
        return out;
    }
    }
}

img::_meta_tag T(const std::wstring& s) { return img::wstring_to_meta_tag(s); }
img::_meta_tag R(std::int32_t n, std::uint32_t d) { return img::rational_to_meta_tag(n, d); }
img::_meta_tag I(std::vector<int> v) { return img::int_vector_to_meta_tag(v); }

// The entries are layered over minimal_block in order. tag is the numeric tag looked up in the
// written EXIF directory, width and height size the meta, and container chooses between the JPEG
// and TIFF tag rules.
struct write_case {
    const char* name;
    std::vector<std::pair<std::string, img::_meta_tag>> entries;
    std::uint32_t tag;
    std::string expected;  // describe() of the tag, "none" when not written
    bool big_endian = false;
    int width = 4, height = 2;
    exif::exif_container container = exif::exif_container::tiff;
};

class ExifWriteTag : public ::testing::TestWithParam<write_case> {};

// set_tag replaces an earlier value under the same name, so an entry here overrides the minimal
// block's defaults. Only the one tag named by the case is checked, through describe().
TEST_P(ExifWriteTag, Written) {
    _meta_collection block = minimal_block();
    for (const auto& [name, tag] : GetParam().entries) block.set_tag(name, tag);
    const auto meta = meta_with(&block, GetParam().width, GetParam().height);
    parsed p(tiff_with_exif(*meta, GetParam().big_endian, GetParam().container));
    EXPECT_EQ(describe(p.tag(GetParam().tag)), GetParam().expected);
}

// "none" rows are entries the writer drops without refusing: malformed text, a value past a SHORT
// (70000 > 65535), a rational given as text, or a wrong value count. For CFAPattern, the first two
// values are the grid's width and height and one value per cell must follow, so 2,2 needs four
// more and 1,1,0,1 has one too many. Words map by exact, case-sensitive match, and unlisted words
// become the row's fixed value. Pixel dimensions take the saved size, not the entry, and switch
// from SHORT (3) to LONG (4) when the size is past 65535.
const write_case write_cases[] = {
    {"exif_version_always_0220", {{"ExifVersion", T(L"0230")}}, 36864, "7 b:30323230"},
    {"flashpix_version_0100", {{"FlashpixVersion", T(L"0200")}}, 40960, "7 b:30313030"},
    {"color_space_srgb", {}, 40961, "3 u:1"},
    {"color_space_uncalibrated", {{"ColorSpace", T(L"Uncalibrated")}}, 40961, "3 u:65535"},
    {"color_space_reserved", {{"ColorSpace", T(L"reserved (2)")}}, 40961, "3 u:0"},
    {"exposure_bias_signed", {{"ExposureBiasValue", R(-1, 3)}}, 37380, "10 r:-1/3"},
    {"aperture_unsigned", {{"ApertureValue", R(45, 10)}}, 37378, "5 r:45/10"},
    {"shutter_signed", {{"ShutterSpeedValue", R(-2, 1)}}, 37377, "10 r:-2/1"},
    {"exposure_time", {{"ExposureTime", R(1, 60)}}, 33434, "5 r:1/60"},
    {"rational_entry_of_other_kind", {{"FNumber", T(L"2.8")}}, 33437, "none"},
    // Tags EXIF allows only in JPEG files: fixed or of the saved image there,
    // absent from TIFF files.
    {"components_jpeg_fixed", {{"ComponentsConfiguration", T(L"R G B -")}}, 37121, "7 b:01020300", false, 4, 2, exif::exif_container::jpeg},
    {"components_jpeg_without_entry", {}, 37121, "7 b:01020300", false, 4, 2, exif::exif_container::jpeg},
    {"components_not_in_tiff", {{"ComponentsConfiguration", T(L"Y Cb Cr -")}}, 37121, "none"},
    {"compressed_bits_jpeg", {{"CompressedBitsPerPixel", R(3, 1)}}, 37122, "5 r:3/1", false, 4, 2, exif::exif_container::jpeg},
    {"compressed_bits_not_in_tiff", {{"CompressedBitsPerPixel", R(3, 1)}}, 37122, "none"},
    {"subject_area_circle", {{"SubjectArea", T(L"Circle: X: 5, Y: 6, Diameter: 7")}}, 37396, "3 u:5,6,7"},
    {"subject_area_point", {{"SubjectArea", T(L"Point: X: 5, Y: 6")}}, 37396, "3 u:5,6"},
    {"subject_area_rectangle", {{"SubjectArea", T(L"Rectangle: X: 1, Y: 2, Width: 3, Height: 4")}}, 37396,
     "3 u:1,2,3,4"},
    {"subject_area_missing_comma", {{"SubjectArea", T(L"Point: X: 5 Y: 6")}}, 37396, "none"},
    {"subject_area_unknown", {{"SubjectArea", T(L"unknown")}}, 37396, "none"},
    {"subject_area_word_out_of_place", {{"SubjectArea", T(L"Circle: X: 5, Y: 6, Width: 7")}}, 37396, "none"},
    {"subject_area_beyond_short", {{"SubjectArea", T(L"Point: X: 70000, Y: 6")}}, 37396, "none"},
    {"comment_ascii", {{"UserComment", T(L"Hello")}}, 37510, "7 b:415343494900000048656c6c6f"},
    {"comment_unicode_little", {{"UserComment", T(L"G\u00FC")}}, 37510, "7 b:554e49434f444500fffe4700fc00"},
    {"comment_unicode_big", {{"UserComment", T(L"G\u00FC")}}, 37510, "7 b:554e49434f444500feff004700fc", true},
    {"comment_beyond_bmp", {{"UserComment", T(L"\U0001F600")}}, 37510, "7 b:554e49434f444500fffe3dd800de"},
    {"cfa_little", {{"CFAPattern", I({2, 2, 0, 1, 1, 2})}}, 41730, "7 b:0200020000010102"},
    {"cfa_big", {{"CFAPattern", I({2, 2, 0, 1, 1, 2})}}, 41730, "7 b:0002000200010102", true},
    {"cfa_too_few_values", {{"CFAPattern", I({2, 2, 0, 1, 1})}}, 41730, "none"},
    {"cfa_too_many_values", {{"CFAPattern", I({1, 1, 0, 1})}}, 41730, "none"},
    {"cfa_negative_size", {{"CFAPattern", I({-1, -2, 0, 1})}}, 41730, "none"},
    {"file_source_dsc", {{"FileSource", T(L"DSC")}}, 41728, "7 b:03"},
    {"file_source_reserved", {{"FileSource", T(L"reserved")}}, 41728, "7 b:00"},
    {"scene_type", {{"SceneType", T(L"A directly photographed image")}}, 41729, "7 b:01"},
    {"scene_type_reserved", {{"SceneType", T(L"reserved")}}, 41729, "7 b:00"},
    {"pixel_x_saved_size", {{"PixelXDimension", I({100})}}, 40962, "3 u:4", false, 4, 2, exif::exif_container::jpeg},
    {"pixel_y_saved_size", {{"PixelYDimension", I({100})}}, 40963, "3 u:2", false, 4, 2, exif::exif_container::jpeg},
    {"pixel_x_long", {{"PixelXDimension", I({100})}}, 40962, "4 u:70000", false, 70000, 3, exif::exif_container::jpeg},
    {"pixel_x_without_entry", {}, 40962, "3 u:4", false, 4, 2, exif::exif_container::jpeg},
    {"pixel_x_not_in_tiff", {{"PixelXDimension", I({100})}}, 40962, "none"},
    {"focal_unit_word", {{"FocalPlaneResolutionUnit", T(L"Centimeter")}, {"FocalPlaneXResolution", R(3443, 1)}}, 41488,
     "3 u:3"},
    {"focal_unit_default_alone", {{"FocalPlaneResolutionUnit", T(L"Inch")}}, 41488, "none"},
    {"focal_unit_integer", {{"FocalPlaneResolutionUnit", I({2})}}, 41488, "3 u:2"},
    {"focal_unit_unknown_word", {{"FocalPlaneResolutionUnit", T(L"Unknown (5)")}, {"FocalPlaneYResolution", R(1, 1)}},
     41488, "none"},
    {"subject_location_text", {{"SubjectLocation", T(L"X: 1200, Y: 800")}}, 41492, "3 u:1200,800"},
    {"subject_location_bad_text", {{"SubjectLocation", T(L"X: 1200 Y: 800")}}, 41492, "none"},
    {"subject_location_integer", {{"SubjectLocation", I({7})}}, 41492, "3 u:7"},
    {"iso_one_value", {{"ISOSpeedRatings", I({400})}}, 34855, "3 u:400"},
    {"iso_two_values", {{"ISOSpeedRatings", I({100, 200})}}, 34855, "none"},
    {"iso_beyond_short", {{"ISOSpeedRatings", I({70000})}}, 34855, "none"},
    {"focal_length_35", {{"FocalLengthLn35mmFilm", I({75})}}, 41989, "3 u:75"},
    {"map_flash", {{"Flash", T(L"Flash fired, auto mode, return light detected, red-eye reduction mode")}}, 37385,
     "3 u:95"},
    {"map_reserved", {{"ExposureProgram", T(L"reserved")}}, 34850, "3 u:65535"},
    {"map_exact_case", {{"MeteringMode", T(L"pattern")}}, 37383, "3 u:65535"},
    {"map_light_source", {{"LightSource", T(L"Cool white fluorescent (W 3900 - 4500K)")}}, 37384, "3 u:14"},
    {"sensing_reserved_is_9", {{"SensingMethod", T(L"reserved")}}, 41495, "3 u:9"},
    {"sensing_unlisted", {{"SensingMethod", T(L"Four-chip")}}, 41495, "3 u:65535"},
    {"sensing_trilinear", {{"SensingMethod", T(L"Trilinear sensor")}}, 41495, "3 u:7"},
    {"gain_control", {{"GainControl", T(L"High gain down")}}, 41991, "3 u:4"},
    {"saturation", {{"Saturation", T(L"Low saturation")}}, 41993, "3 u:1"},
    {"distance_range", {{"SubjectDistanceRange", T(L"Distant view")}}, 41996, "3 u:3"},
    {"maker_note", {{"MakerNote", img::binary_to_meta_tag(std::string("AB\0C", 4))}}, 37500, "7 b:41420043"},
    {"date_ascii", {{"DateTimeOriginal", T(L"2009:05:01 10:20:30")}}, 36867, "2 s:2009:05:01 10:20:30"},
    {"latin1_ascii", {{"ImageUniqueID", T(L"Zo\u00EB")}}, 42016, "2 s:Zo\xEB"},
    {"beyond_latin1_becomes_question_mark", {{"SpectralSensitivity", T(L"a\u20ACb")}}, 34852, "2 s:a?b"},
};

// Test names are taken from the case names, so these must stay unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Entries, ExifWriteTag, ::testing::ValuesIn(write_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// With no FlashpixVersion entry the writer still writes the tag, with the same bytes as the
// flashpix_version_0100 row.
TEST(ExifWrite, FlashpixVersionMissing) {
    _meta_collection block;
    block.set_tag("ColorSpace", T(L"sRGB"));
    parsed p(tiff_with_exif(*meta_with(&block)));
    EXPECT_EQ(describe(p.tag(40960)), "7 b:30313030");
}

std::string exif_runtime_message(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::_nvserror& e) {
        return e.what();
    }
    return "<none>";
}

// Each refusal must throw before ifd0 is touched. The counts of real tags and of pseudo tags are
// both compared with those of a fresh exif_tiff taken just before the call.
TEST(ExifWrite, RefusalsLeaveIfd0Unchanged) {
    _meta_collection no_color_space;
    no_color_space.set_tag("FlashpixVersion", T(L"0100"));
    _meta_collection bad_color_space;
    // ColorSpace is present but holds integers, which takes a different refusal from a missing
    // ColorSpace.
    bad_color_space.set_tag("ColorSpace", I({1}));
    const struct {
        const _meta_collection* block;
        const char* message;
    } cases[] = {
        {nullptr, "Metadata format 'EXIF' not found"},
        {&no_color_space, "Non-existent meta tag 'ColorSpace' requested"},
        {&bad_color_space, "Meta tag is not string"},
    };
    for (const auto& c : cases) {
        exif_tiff t;
        const std::size_t tags = t.ifd0().tags().size(), pseudo = t.ifd0().pseudo_tags().size();
        const auto meta = meta_with(c.block);
        EXPECT_EQ(exif_runtime_message([&] { exif::write_exif(t.ifd0(), *meta, false, exif::exif_container::tiff); }), c.message);
        EXPECT_EQ(t.ifd0().tags().size(), tags);
        EXPECT_EQ(t.ifd0().pseudo_tags().size(), pseudo);
    }
}

// A second write_exif on the same directory throws _nvserror_logic and adds no pseudo tag. The
// link from the first call still serializes, as the ColorSpace check afterwards shows.
TEST(ExifWrite, SecondLinkRefused) {
    exif_tiff t;
    _meta_collection block = minimal_block();
    const auto meta = meta_with(&block);
    exif::write_exif(t.ifd0(), *meta, false, exif::exif_container::tiff);
    const std::size_t pseudo = t.ifd0().pseudo_tags().size();
    EXPECT_THROW(exif::write_exif(t.ifd0(), *meta, false, exif::exif_container::tiff), zel::_nvserror_logic);
    EXPECT_EQ(t.ifd0().pseudo_tags().size(), pseudo);
    // The first link still writes.
    parsed p(t.bytes());
    EXPECT_EQ(describe(p.tag(40961)), "3 u:1");
}

// ---- round trips ----

// exiftool's tags of the EXIF directory that the writer writes back
// (every camera-like tag the reader test sets, in the EXIF group).
const std::vector<std::pair<std::string, std::string>> camera_set = {
    {"DateTimeOriginal", "2009:05:01 10:20:30"}, {"CreateDate", "2009:05:01 10:20:31"},
    {"SubSecTime", "12"}, {"SubSecTimeOriginal", "345"}, {"SubSecTimeDigitized", "6"},
    {"ExposureTime", "0.0166666666666667"}, {"FNumber", "2.8"}, {"ExposureProgram", "3"},
    {"SpectralSensitivity", "panchromatic"}, {"ISO", "400"}, {"ShutterSpeedValue", "0.0166666666666667"},
    {"ApertureValue", "2.8"}, {"BrightnessValue", "-1.5"}, {"ExposureCompensation", "-0.333333333333333"},
    {"MaxApertureValue", "1.4"}, {"SubjectDistance", "3.5"}, {"MeteringMode", "5"}, {"LightSource", "21"},
    {"Flash", "25"}, {"SubjectArea", "10 20 30 40"}, {"FocalLength", "50"}, {"FlashEnergy", "12.5"},
    {"FocalPlaneXResolution", "3443.2"}, {"FocalPlaneYResolution", "3442.5"}, {"FocalPlaneResolutionUnit", "3"},
    {"SubjectLocation", "1200 800"}, {"ExposureIndex", "200"}, {"SensingMethod", "2"}, {"FileSource", "3"},
    {"SceneType", "1"}, {"CFAPattern", "2 2 0 1 1 2"}, {"CustomRendered", "1"}, {"ExposureMode", "2"},
    {"WhiteBalance", "1"}, {"DigitalZoomRatio", "1.5"}, {"FocalLengthIn35mmFormat", "75"},
    {"SceneCaptureType", "3"}, {"GainControl", "2"}, {"Contrast", "1"}, {"Saturation", "2"}, {"Sharpness", "2"},
    {"SubjectDistanceRange", "1"}, {"ImageUniqueID", "0123456789abcdef0123456789abcdef"}, {"ColorSpace", "65535"},
    {"ExifVersion", "0230"}, {"FlashpixVersion", "0100"}};

// exiftool -n values of the EXIF group, by tag name.
std::map<std::string, std::string> exiftool_values(const std::string& path, const std::vector<std::string>& tags) {
    // With -T, exiftool prints one tab-separated line with the values in the order the tags were
    // asked for, and -n keeps them numeric. The ExifIFD: prefix limits the lookup to the EXIF
    // directory, and a tag missing there reads as "-".
    std::vector<std::string> argv{"exiftool", "-n", "-T"};
    for (const auto& t : tags) argv.push_back("-ExifIFD:" + t);
    argv.push_back(path);
    const peer_result r = run_peer(argv);
    EXPECT_TRUE(r.ok()) << r.err;
    std::map<std::string, std::string> out;
    std::string line = r.out.substr(0, r.out.find('\n'));
    std::size_t start = 0;
    for (const auto& t : tags) {
        // Once no tab is left, start jumps to the end of the line, so any tags after the last
        // field map to empty strings rather than reading past the line.
        const std::size_t tab = line.find('\t', start);
        out[t] = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        start = tab == std::string::npos ? line.size() : tab + 1;
    }
    return out;
}

// exiftool's verdict: silent but for its "Validate : OK" line.
std::string validate(const std::string& path) {
    // stdout and stderr are concatenated, so a warning on either stream makes the result differ
    // from validate_ok.
    const peer_result r = run_peer({"exiftool", "-validate", "-warning", "-a", path});
    return r.out + r.err;
}
const std::string validate_ok = "Validate                        : OK\n";

void tag_with_exiftool(const std::string& path, bool big_endian, const std::vector<std::string>& assignments) {
    // Makes a 4x3 grey 8-bit image, in MSB order when big_endian is set, and then has exiftool
    // write the assignments into it in place. An ASSERT failure here returns from this helper
    // only, and the caller keeps running.
    std::vector<std::string> make{"convert", "-size", "4x3", "xc:gray", "-depth", "8"};
    if (big_endian) make.insert(make.end(), {"-endian", "MSB"});
    make.push_back(path);
    ASSERT_TRUE(run_peer(make).ok());
    std::vector<std::string> argv{"exiftool", "-q", "-n", "-overwrite_original"};
    argv.insert(argv.end(), assignments.begin(), assignments.end());
    argv.push_back(path);
    const peer_result w = run_peer(argv);
    // -q silences the normal chatter, so any text at all on stderr counts as a failure.
    ASSERT_TRUE(w.ok() && w.err.empty()) << w.err;
}

// Reads the block of the first directory. jpeg_tags decides whether tags that EXIF allows only in
// JPEG files are read as entries.
_meta_collection read_file_block(const std::string& path, bool jpeg_tags = false) {
    std::ifstream in(path, std::ios::binary);
    _tifffile file(in);
    _meta_collection block;
    exif::read_exif_block(block, *file.get_ifds().at(0), file.get_reader(), jpeg_tags);
    return block;
}

void write_file_with_block(const std::string& path, const _meta_collection& block, bool big_endian, int w = 4,
                           int h = 3, exif::exif_container container = exif::exif_container::tiff) {
    // The default 4 x 3 matches the size of the image tag_with_exiftool makes.
    const auto meta = meta_with(&block, w, h);
    write_file(path, tiff_with_exif(*meta, big_endian, container));
}

class ExifRoundTrip : public ::testing::TestWithParam<std::tuple<bool, std::string>> {};

// Flow: exiftool writes the source, our reader turns it into a block, and our writer writes that
// block to ours. exiftool must then read every tag the same in both files, except ExifVersion.
// validate must stay silent, and our reader must get the block back intact.
TEST_P(ExifRoundTrip, SameValuesAndValidates) {
    const bool big = std::get<0>(GetParam());
    const std::string comment = std::get<1>(GetParam());
    temp_dir dir;
    const std::string source = dir.file("source.tif"), ours = dir.file("ours.tif");
    // UserComment is asked for first, and every camera_set tag is both written and later read back
    // by the same name.
    std::vector<std::string> assignments{"-ExifIFD:UserComment=" + comment};
    std::vector<std::string> tags{"UserComment"};
    for (const auto& [tag, value] : camera_set) {
        assignments.push_back("-ExifIFD:" + tag + "=" + value);
        tags.push_back(tag);
    }
    tag_with_exiftool(source, big, assignments);
    const _meta_collection block = read_file_block(source);
    write_file_with_block(ours, block, big);

    // exiftool reads the same numbers, but for the version written as 0220.
    auto theirs = exiftool_values(source, tags);
    auto again = exiftool_values(ours, tags);
    for (const auto& t : tags) {
        SCOPED_TRACE(t);
        // "-" means exiftool found no such tag, so every assigned tag must survive the rewrite.
        EXPECT_NE(again[t], "-");
        if (t == "ExifVersion")
            EXPECT_EQ(again[t], "0220");
        else
            EXPECT_EQ(again[t], theirs[t]);
    }
    // The comment must come back as exactly the text given, including the non-ASCII parameter
    // strings.
    EXPECT_EQ(again["UserComment"], comment);
    EXPECT_EQ(validate(ours), validate_ok);

    // Our reader gets the same block back, the version aside.
    _meta_collection back = read_file_block(ours);
    _meta_collection expected = block;
    // Only ExifVersion is expected to differ, since the writer writes its own version.
    expected.set_tag("ExifVersion", T(L"0220"));
    for (const auto& [name, tag] : expected.get_tag_map()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(has_entry(back, name));
        EXPECT_EQ(back.get_tag(name), tag);
    }
    // The loop only checks the expected names, so comparing the name lists also catches extra
    // entries in back.
    EXPECT_EQ(names(back), names(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExifRoundTrip,
    ::testing::Values(std::make_tuple(false, std::string("Plain comment")),
                      std::make_tuple(true, std::string("Plain comment")),
                      std::make_tuple(false, std::string("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80")),
                      std::make_tuple(true, std::string("\xC2\xA9 Zo\xC3\xAB \xE2\x82\xAC"))),
    [](const auto& info) {
        // Names are built from the byte order and the index, because the comment strings are not
        // valid test names.
        return std::string(std::get<0>(info.param) ? "big" : "little") + "_" + std::to_string(info.index);
    });

// The source carries pixel dimensions of 6000 x 4000 that match neither saved size. The loop
// covers a small size, a width past a SHORT (70000) and a height one past 65535 (65536).
TEST(ExifRoundTrip, StalePixelDimensions) {
    temp_dir dir;
    const std::string source = dir.file("source.tif");
    tag_with_exiftool(source, false, {"-ExifIFD:ExifImageWidth=6000", "-ExifIFD:ExifImageHeight=4000"});
    // As the JPEG reader reads it: the pixel dimensions are entries.
    const _meta_collection block = read_file_block(source, true);
    ASSERT_EQ(ints(block, "PixelXDimension"), std::vector<int>{6000});
    for (const auto& [w, h] : {std::pair{4, 3}, std::pair{70000, 3}, std::pair{5, 65536}}) {
        // Written for JPEG (carried here by a TIFF file), with the saved size.
        const std::string ours = dir.file("ours.tif");
        write_file_with_block(ours, block, false, w, h, exif::exif_container::jpeg);
        auto values = exiftool_values(ours, {"ExifImageWidth", "ExifImageHeight"});
        EXPECT_EQ(values["ExifImageWidth"], std::to_string(w));
        EXPECT_EQ(values["ExifImageHeight"], std::to_string(h));
        // Only "Invalid" and "Non-standard" warnings are checked for here; other validator output
        // is allowed.
        const std::string warnings = validate(ours);
        EXPECT_EQ(warnings.find("Invalid"), std::string::npos) << warnings;
        EXPECT_EQ(warnings.find("Non-standard"), std::string::npos) << warnings;
        // Pixel dimensions belong to compressed files: none in a TIFF file.
        write_file_with_block(ours, block, false, w, h, exif::exif_container::tiff);
        values = exiftool_values(ours, {"ExifImageWidth", "ExifImageHeight"});
        EXPECT_EQ(values["ExifImageWidth"], "-");
        EXPECT_EQ(values["ExifImageHeight"], "-");
    }
}

TEST(ExifRoundTrip, WithoutFlashpixVersion) {
    temp_dir dir;
    const std::string source = dir.file("source.tif"), ours = dir.file("ours.tif");
    // The empty assignment removes FlashpixVersion from the source, and the ASSERT below confirms
    // that our reader sees no entry.
    tag_with_exiftool(source, false, {"-ExifIFD:FlashpixVersion=", "-ExifIFD:ExposureTime=0.01"});
    _meta_collection block = read_file_block(source);
    ASSERT_FALSE(has_entry(block, "FlashpixVersion"));
    write_file_with_block(ours, block, false);
    auto values = exiftool_values(ours, {"FlashpixVersion", "ExposureTime"});
    // The value the writer supplied is read back as 0100 by exiftool, while the other tag passes
    // through unchanged.
    EXPECT_EQ(values["FlashpixVersion"], "0100");
    EXPECT_EQ(values["ExposureTime"], "0.01");
    EXPECT_EQ(validate(ours), validate_ok);
}

// Latin-1 bytes in the ASCII tags and in a comment without a character code:
// after one round trip the comment is UNICODE; after two, the file is the
// same byte for byte and the ASCII tags hold the source's bytes.
TEST(ExifRoundTrip, Latin1TextsStable) {
    // The source is built directly with exif_tiff rather than exiftool, so the ASCII tags can
    // carry bytes above 0x7F. The comment gets eight zero bytes in front of its text.
    for (bool big : {false, true}) {
        exif_tiff t;
        const std::map<std::uint32_t, std::string> texts = {
            {36867, "2009:05:01 10:20:30"}, {34852, "Zo\xEB \xA9 \xFF"}, {42016, "\xE9t\xE9"}, {37520, "\xB5"}};
        for (const auto& [n, s] : texts) exif_tiff::add_strings(t.exif(), n, {s});
        exif_tiff::add_bytes(t.exif(), 37510, std::string(8, '\0') + "caf\xE9");
        // The ColorSpace value is needed because the writer refuses a block without one; this is
        // the tag the color_space rows check.
        exif_tiff::add_uints(t.exif(), 40961, TYPE_SHORT, {1});
        const std::string source = t.bytes(big);

        // The EXIF block is the only meta carried from one pass to the next.
        auto round_trip = [&](const std::string& bytes) {
            parsed p(bytes);
            const auto meta = meta_with(nullptr, 4, 2);
            meta->get_external_map()["EXIF"] = p.block();
            return tiff_with_exif(*meta, big);
        };
        const std::string once = round_trip(source);
        const std::string twice = round_trip(once);
        // After the first pass the comment has been rewritten, so it is the second pass that must
        // reproduce its input byte for byte.
        EXPECT_EQ(once, twice);
        parsed p(twice);
        for (const auto& [n, s] : texts) EXPECT_EQ(describe(p.tag(n)), "2 s:" + s) << n;
        EXPECT_EQ(wtext(p.block(), "UserComment"), L"caf\u00E9");
    }
}

}  // namespace
