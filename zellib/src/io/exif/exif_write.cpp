/*
 * Builds the EXIF sub-directory for a TIFF-structured directory from the "EXIF" metadata block of
 * an image, and links it from IFD0. Small add helpers turn each entry into a tag of a fixed number
 * and type. Entries the reader wrote as sentences are parsed back by _text_parser, and word-valued
 * entries go through code maps. The version and colour space tags, and for JPEG the size and
 * component tags, are written outside the handler that drops a failing tag; every other tag is
 * built inside it. IFD0 is touched only at the end, once the whole directory exists.
 */
#include "io/exif/exif_maps.h"

#include <zel/errors.h>
#include <zel/image/meta_tags.h>
#include <zel/io/exif/exif_write.h>
#include <zel/utils/charconv.h>

#include <cctype>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zel::io::exif {

namespace {

using image::_meta_collection;
using tiff::_ifd;

// Number of the IFD0 tag that links the EXIF directory; write_exif refuses a directory that
// already has it.
constexpr std::uint32_t WRITE_TAG_EXIF_IFD = 34665;
// Fallback code passed to map_code for the word-valued entries.
constexpr std::uint32_t NOT_LISTED = 65535;

const image::_meta_tag& entry(const _meta_collection& block, const char* name) { return block.get_tag(name); }

// A text entry as the bytes of an ASCII tag: Latin-1, as the reader widened
// it; a character beyond Latin-1 becomes '?'.
std::string latin1_text(const image::_meta_tag& tag) {
    const std::wstring wide = image::meta_tag_to_wstring(tag);
    // Prefilled with '?', so only code points below 256 overwrite their byte: U+00E9 becomes byte
    // 0xE9, while U+20AC stays '?'.
    std::string out(wide.size(), '?');
    for (std::size_t i = 0; i < wide.size(); ++i)
        if (static_cast<std::uint32_t>(wide[i]) < 256) out[i] = static_cast<char>(wide[i]);
    return out;
}

// An integer entry of exactly one value.
int single_int(const image::_meta_tag& tag) {
    const std::vector<int> values = image::meta_tag_to_int_vector(tag);
    // Any count other than one throws, including none; the callers treat that as a tag to drop.
    if (values.size() != 1) raise_runtime_error(ZEL_HERE, "Tag has multiple values");
    return values.front();
}

std::uint32_t to_short(long long value) {
    // 65535 passes, while 65536 or -1 throws, so the tag is dropped rather than truncated.
    if (value < 0 || value > 65535) raise_runtime_error(ZEL_HERE, "Value out of SHORT range");
    return static_cast<std::uint32_t>(value);
}

void exif_add_uint(_ifd& d, std::uint32_t number, int type, std::vector<std::uint32_t> values) {
    // The new tag is owned here only until add_tag takes it; the value list moves into the tag, so
    // one call writes one tag of any count.
    auto tag = std::make_unique<tiff::_tag_uint>(number, type);
    tag->as_unsigned() = std::move(values);
    d.add_tag(std::move(tag));
}

void add_short(_ifd& d, std::uint32_t number, std::uint32_t value) {
    exif_add_uint(d, number, tiff::TYPE_SHORT, {value});
}

void add_undefined(_ifd& d, std::uint32_t number, std::string bytes) {
    // UNDEFINED tags carry raw bytes, so the string may hold zeros, as the component bytes below
    // do.
    auto tag = std::make_unique<tiff::_tag_undefined>(number, tiff::TYPE_UNDEFINED);
    tag->as_undefined() = std::move(bytes);
    d.add_tag(std::move(tag));
}

void exif_add_ascii(_ifd& d, std::uint32_t number, std::string text) {
    auto tag = std::make_unique<tiff::_tag_string>(number, tiff::TYPE_ASCII);
    tag->as_string().push_back(std::move(text));
    d.add_tag(std::move(tag));
}

// {sign, |n|, d}: RATIONAL keeps the magnitude, SRATIONAL the signed value.
void exif_add_rational(_ifd& d, std::uint32_t number, int type, const image::_rational& r) {
    auto tag = std::make_unique<tiff::_tag_rational>(number, type);
    // Widened to 64 bits before negation, so even the most negative numerator gets a magnitude.
    // For example, -3/4 gives {-1, 3, 4} and 3/4 gives {1, 3, 4}.
    const std::int64_t n = r.numerator;
    tag->as_rational().emplace_back(n < 0 ? -1 : 1, static_cast<std::uint32_t>(n < 0 ? -n : n), r.denominator);
    d.add_tag(std::move(tag));
}

// Writes an eight-byte character-code header followed by the text. The text is ASCII when
// wstring_to_ascii accepts it; any exception from that conversion picks UCS-2 in the file's byte
// order. A failure of the UCS-2 conversion reaches the caller's handler.
std::string user_comment_bytes(const std::wstring& text, bool big_endian) {
    try {
        return std::string("ASCII\0\0\0", 8) + zel::utils::wstring_to_ascii(text);
    } catch (const std::exception&) {
    }
    return std::string("UNICODE\0", 8) + zel::utils::wstring_to_ucs2(text, big_endian);
}

// The reader's texts read back word by word: fixed words, unsigned numbers
// (SHORT range) and commas, nothing else.
class _text_parser {
public:
    // Keeps a reference to text, so the parser must not outlive that string; error is the one
    // message raised for every mismatch.
    explicit _text_parser(const std::string& text, const char* error) : text_(text), error_(error) {}

    // Matches expected after blanks, then demands a word boundary: a blank, a comma or the end
    // must follow, unless expected itself ends in a comma. So "X:" matches in "X: 5" and in "X:,",
    // but not in "X:5".
    void word(const char* expected) {
        skip_blanks();
        const std::size_t n = std::char_traits<char>::length(expected);
        if (text_.compare(pos_, n, expected) != 0) fail();
        pos_ += n;
        if (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])) && text_[pos_] != ',' &&
            expected[n - 1] != ',')
            fail();
    }
    // Reads decimal digits only and fails once the running value passes 65535, which also keeps
    // the uint32 from overflowing: "70000" fails at its fifth digit. A sign is not accepted, and
    // an empty digit run fails.
    std::uint32_t number() {
        skip_blanks();
        const std::size_t start = pos_;
        std::uint32_t value = 0;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            value = value * 10 + static_cast<std::uint32_t>(text_[pos_] - '0');
            if (value > 65535) fail();
            ++pos_;
        }
        if (pos_ == start) fail();
        return value;
    }
    void comma() { word(","); }
    // Only trailing blanks may remain after the last value.
    void end() {
        skip_blanks();
        if (pos_ != text_.size()) fail();
    }
    // Reports the end instead of raising, unlike end().
    bool at_end() {
        skip_blanks();
        return pos_ == text_.size();
    }

private:
    void skip_blanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    [[noreturn]] void fail() const { raise_runtime_error(ZEL_HERE, error_); }

    const std::string& text_;
    const char* error_;
    std::size_t pos_ = 0;
};

// Reads texts such as "Rectangle: X: 10, Y: 20, Width: 30, Height: 40", which gives {10, 20, 30,
// 40}, and "Circle: X: 5, Y: 6, Diameter: 7", which gives {5, 6, 7}.
std::vector<std::uint32_t> subject_area_values(const std::string& text) {
    _text_parser p(text, "Bad SubjectArea tag");
    std::vector<std::uint32_t> values;
    std::size_t count;
    // The stream's first token only chooses the shape and so the count; the parser then checks
    // that same word and the labelled numbers in order.
    std::istringstream first(text);
    std::string kind;
    first >> kind;
    if (kind == "Point:") count = 2;
    else if (kind == "Circle:") count = 3;
    else if (kind == "Rectangle:") count = 4;
    else raise_runtime_error(ZEL_HERE, "Bad SubjectArea tag");
    // The token came from the start of the text, so the parser's first word must be exactly it.
    p.word(kind.c_str());
    // Only the first two labels are fixed. The third depends on the shape, and a fourth exists
    // only for rectangles.
    static const char* const labels[] = {"X:", "Y:", nullptr, nullptr};
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) p.comma();
        const char* label = labels[i];
        if (i == 2) label = count == 3 ? "Diameter:" : "Width:";
        if (i == 3) label = "Height:";
        p.word(label);
        values.push_back(p.number());
    }
    p.end();
    return values;
}

// "X: <x>, Y: <y>", the reader's text.
std::vector<std::uint32_t> subject_location_values(const std::string& text) {
    _text_parser p(text, "Bad SubjectLocation tag");
    p.word("X:");
    const std::uint32_t x = p.number();
    p.comma();
    p.word("Y:");
    const std::uint32_t y = p.number();
    // For example, "X: 12, Y: 34" gives {12, 34}; any text after the second number fails.
    p.end();
    return {x, y};
}

std::string cfa_pattern_bytes(const std::vector<int>& v, bool big_endian) {
    // Both sides must be 1 to 65535, and exactly v[0] x v[1] codes must follow; the product of two
    // such sides fits size_t. For example, {2, 2, 0, 1, 1, 2} writes two 16-bit sides in the
    // file's byte order and then four single bytes, eight bytes in all.
    if (v.size() < 2 || v[0] < 1 || v[0] > 65535 || v[1] < 1 || v[1] > 65535 ||
        v.size() - 2 != static_cast<std::size_t>(v[0]) * static_cast<std::size_t>(v[1]))
        raise_runtime_error(ZEL_HERE, "Bad CFAPattern tag");
    std::ostringstream out;
    basic_types::_writer writer(out, big_endian);
    writer.write_int16(v[0]).write_int16(v[1]);
    // Each code is cut to its low 8 bits.
    for (std::size_t i = 2; i < v.size(); ++i) writer.write_int8(v[i] & 0xFF);
    return out.str();
}

// A saved image's side: SHORT while it fits, else LONG.
void add_dimension(_ifd& d, std::uint32_t number, int side) {
    // A negative side throws. A side of 4000 stays SHORT, while 70000 is written as LONG.
    if (side < 0) raise_runtime_error(ZEL_HERE, "Bad image size");
    const auto value = static_cast<std::uint32_t>(side);
    exif_add_uint(d, number, value > 65535 ? tiff::TYPE_LONG : tiff::TYPE_SHORT, {value});
}

}  // namespace

// big_endian sets the byte order of multi-byte values inside UNDEFINED tags, and container decides
// whether the JPEG-only tags are written. An exception outside the optional handlers propagates
// with ifd0 still unchanged.
void write_exif(tiff::_ifd& ifd0, const image::_generic_image_meta& meta, bool big_endian,
                exif_container container) {
    // A second link would leave the first one's pseudo-tag without its
    // offsets tag.
    if (ifd0.find_tag(WRITE_TAG_EXIF_IFD)) raise_logic_error(ZEL_HERE, "The directory already links an EXIF directory");
    // Built detached and owned here, so an early exception frees it and ifd0 holds nothing of it.
    auto exif = std::make_unique<_ifd>();
    const _meta_collection& block = meta.get_external("EXIF");
    _ifd& d = *exif;

    // Fixed version bytes, written regardless of the block.
    add_undefined(d, 36864, "0220");
    // Written whatever the block says, and also when it has no entry.
    add_undefined(d, 40960, "0100");
    {
        // Outside the optional handlers, so an error reading ColorSpace aborts the whole write.
        // "sRGB" gives 1, "Uncalibrated" gives 65535, and any other text gives 0.
        const std::string space = image::meta_tag_to_string(entry(block, "ColorSpace"));
        add_short(d, 40961, space == "sRGB" ? 1 : space == "Uncalibrated" ? 65535 : 0);
    }

    // Every optional tag on its own: a missing or malformed entry drops only
    // its tag.
    auto optional = [](auto&& build) {
        try {
            build();
        } catch (const std::exception&) {
        }
    };
    // A presence test that reads no value, for places where an absent entry must not count as an
    // error.
    auto has = [&](const char* name) { return block.get_tag_map().count(name) != 0; };
    auto text = [&](const char* name) { return image::meta_tag_to_string(entry(block, name)); };
    auto rational = [&](const char* name, std::uint32_t number, int type) {
        optional([&] { exif_add_rational(d, number, type, image::meta_tag_to_rational(entry(block, name))); });
    };
    auto ascii = [&](const char* name, std::uint32_t number) {
        optional([&] { exif_add_ascii(d, number, latin1_text(entry(block, name))); });
    };
    // Words go through map_code, with NOT_LISTED passed as the fallback.
    auto mapped = [&](const char* name, std::uint32_t number, const code_map& map) {
        optional([&] { add_short(d, number, map_code(map, text(name), NOT_LISTED)); });
    };
    // One integer in SHORT range: an ISO of 100 writes 100, while 70000 drops the tag.
    auto integer = [&](const char* name, std::uint32_t number) {
        optional([&] { add_short(d, number, to_short(single_int(entry(block, name)))); });
    };

    if (container == exif_container::jpeg) {
        // Required in JPEG: the size of the image being saved, not the one
        // the block came with, and the components as the JPEG writer stores
        // them, whatever the block says.
        add_dimension(d, 40962, meta.get_width());
        add_dimension(d, 40963, meta.get_height());
        // Four bytes including a zero, so the length is given explicitly; the literal alone would
        // stop at the zero.
        add_undefined(d, 37121, std::string("\1\2\3\0", 4));
        rational("CompressedBitsPerPixel", 37122, tiff::TYPE_RATIONAL);
    }
    // The binary entry is copied byte for byte.
    optional([&] { add_undefined(d, 37500, image::meta_tag_to_binary(entry(block, "MakerNote"))); });
    optional([&] {
        // big_endian matters only when the text needs UCS-2.
        add_undefined(d, 37510, user_comment_bytes(image::meta_tag_to_wstring(entry(block, "UserComment")), big_endian));
    });
    ascii("DateTimeOriginal", 36867);
    ascii("DateTimeDigitized", 36868);
    ascii("SubsecTime", 37520);
    ascii("SubsecTimeOriginal", 37521);
    ascii("SubsecTimeDigitized", 37522);
    rational("ExposureTime", 33434, tiff::TYPE_RATIONAL);
    rational("FNumber", 33437, tiff::TYPE_RATIONAL);
    mapped("ExposureProgram", 34850, exposure_program_map());
    ascii("SpectralSensitivity", 34852);
    integer("ISOSpeedRatings", 34855);
    // SRATIONAL is used for values that may be negative. The RATIONAL tags keep only the
    // magnitude, so -2 written as RATIONAL reads back as 2.
    rational("ShutterSpeedValue", 37377, tiff::TYPE_SRATIONAL);
    rational("ApertureValue", 37378, tiff::TYPE_RATIONAL);
    rational("BrightnessValue", 37379, tiff::TYPE_SRATIONAL);
    rational("ExposureBiasValue", 37380, tiff::TYPE_SRATIONAL);
    rational("MaxApertureValue", 37381, tiff::TYPE_RATIONAL);
    rational("SubjectDistance", 37382, tiff::TYPE_RATIONAL);
    mapped("MeteringMode", 37383, metering_mode_map());
    mapped("LightSource", 37384, light_source_map());
    mapped("Flash", 37385, flash_map());
    // The SubjectArea text becomes two, three or four SHORTs; a bad text drops the tag.
    optional([&] { exif_add_uint(d, 37396, tiff::TYPE_SHORT, subject_area_values(text("SubjectArea"))); });
    rational("FocalLength", 37386, tiff::TYPE_RATIONAL);
    rational("FlashEnergy", 41483, tiff::TYPE_RATIONAL);
    rational("FocalPlaneXResolution", 41486, tiff::TYPE_RATIONAL);
    rational("FocalPlaneYResolution", 41487, tiff::TYPE_RATIONAL);
    // FocalPlaneResolutionUnit: an integer, or the reader's unit word. The
    // reader names a unit even for files that have none, so the word is
    // written only beside a focal plane resolution.
    optional([&] {
        // An integer entry is written as it stands; only when it is not a single SHORT-range
        // integer does the word path run.
        const image::_meta_tag& unit = entry(block, "FocalPlaneResolutionUnit");
        try {
            add_short(d, 41488, to_short(single_int(unit)));
            return;
        } catch (const std::exception&) {
        }
        // Tests the block rather than d, so a resolution entry that failed to write still lets the
        // unit through.
        if (!has("FocalPlaneXResolution") && !has("FocalPlaneYResolution")) return;
        // Fallback 0 is never written, so an unknown word adds no tag.
        const std::uint32_t code = map_code(unit_map(), image::meta_tag_to_string(unit), 0);
        if (code != 0) add_short(d, 41488, code);
    });
    // SubjectLocation: two SHORTs from the reader's "X: <x>, Y: <y>"; an
    // integer entry as it stands.
    optional([&] {
        const image::_meta_tag& location = entry(block, "SubjectLocation");
        try {
            // An integer entry gives a one-value tag; text falls through to the two-number parse.
            add_short(d, 41492, to_short(single_int(location)));
            return;
        } catch (const std::exception&) {
        }
        exif_add_uint(d, 41492, tiff::TYPE_SHORT, subject_location_values(image::meta_tag_to_string(location)));
    });
    rational("ExposureIndex", 41493, tiff::TYPE_RATIONAL);
    // The reader's "reserved" SensingMethod comes back as 9.
    optional([&] {
        const std::string method = text("SensingMethod");
        // map_code is tried first; "reserved" only changes the fallback from NOT_LISTED to 9.
        add_short(d, 41495, map_code(sensing_method_map(), method, method == "reserved" ? 9 : NOT_LISTED));
    });
    // Only "DSC" gives byte 3; any other text gives byte 0.
    optional([&] { add_undefined(d, 41728, std::string(1, text("FileSource") == "DSC" ? '\3' : '\0')); });
    optional([&] {
        // Only the reader's exact sentence gives byte 1; any other text gives 0.
        add_undefined(d, 41729, std::string(1, text("SceneType") == "A directly photographed image" ? '\1' : '\0'));
    });
    // Pattern bytes in the file's byte order; a pattern that fails the shape checks drops the tag.
    optional([&] { add_undefined(d, 41730, cfa_pattern_bytes(image::meta_tag_to_int_vector(entry(block, "CFAPattern")), big_endian)); });
    mapped("CustomRendered", 41985, custom_rendered_map());
    mapped("ExposureMode", 41986, exposure_mode_map());
    mapped("WhiteBalance", 41987, white_balance_map());
    rational("DigitalZoomRatio", 41988, tiff::TYPE_RATIONAL);
    integer("FocalLengthLn35mmFilm", 41989);
    mapped("SceneCaptureType", 41990, scene_capture_type_map());
    mapped("GainControl", 41991, gain_control_map());
    mapped("Contrast", 41992, contrast_map());
    mapped("Saturation", 41993, saturation_map());
    mapped("Sharpness", 41994, sharpness_map());
    mapped("SubjectDistanceRange", 41996, subject_distance_range_map());
    ascii("ImageUniqueID", 42016);

    // Link from IFD0 only now, so that a failure above leaves it unchanged.
    auto list = std::make_unique<tiff::_ifdlist>();
    // The new directory becomes the only element of a list, which the pseudo-tag will hold.
    list->push_back(std::move(exif));
    // add_tag returns the tag it stored, which is why the cast holds. This LONG tag gets no value
    // here and is handed to the pseudo-tag as its offsets tag.
    auto* pointer = static_cast<tiff::_tag_uint*>(
        ifd0.add_tag(std::make_unique<tiff::_tag_uint>(WRITE_TAG_EXIF_IFD, tiff::TYPE_LONG)));
    auto ifds = std::make_unique<tiff::_tag_ifds>(pointer);
    ifds->as_ifdlist().push_back(std::move(list));
    // The pseudo-tag enters ifd0 after its offsets tag; both are added only at this point.
    ifd0.add_tag(std::move(ifds));
}

}  // namespace zel::io::exif
