/*
 * Reads EXIF tags into a meta collection. open_exif_ifd finds the EXIF directory through the
 * pointer tag in IFD0, seeks the TIFF reader there and builds a _reader, which is that directory
 * together with a pointer to IFD0. read_meta then fills the collection from both directories
 * through small lambdas that catch exceptions, so a missing or malformed tag loses only its own
 * entry. Text values are widened from Latin-1 and enumerations are named through the exif_maps
 * tables.
 */
#include "io/exif/exif_maps.h"
#include "io/exif/rational.h"

#include <zel/errors.h>
#include <zel/image/meta_tags.h>
#include <zel/io/exif/exif_read.h>
#include <zel/utils/charconv.h>
#include <zel/utils/mformat.h>

#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace zel::io::exif {

namespace {

using image::_meta_collection;
using tiff::_ifd;

constexpr std::uint32_t READ_TAG_EXIF_IFD = 34665;
constexpr std::uint32_t TAG_MAKER_NOTE = 37500;

// The blank date of EXIF: every digit replaced by a space.
constexpr const char* BLANK_DATE = "    :  :     :  :  ";

// The bytes are taken as Latin-1 and widened to wide characters.
image::_meta_tag text_tag(const std::string& narrow) {
    return image::wstring_to_meta_tag(zel::utils::widen_latin1(narrow));
}

// The ways a value is read; each raises when the tag is missing or unusable.
image::_rational read_rational(const _ifd& d, std::uint32_t number) {
    // Only the first rational is used, even when the tag holds several.
    const auto& values = d.get_tag(number).as_rational();
    // A count of 0 has no first record.
    if (values.empty()) raise_runtime_error(ZEL_HERE, "Tag has no values");
    return detail::to_meta_rational(values.front());
}

// The result is a reference into the tag's own string list.
const std::string& read_string(const _ifd& d, std::uint32_t number) {
    const auto& strings = d.get_tag(number).as_string();
    if (strings.empty()) raise_runtime_error(ZEL_HERE, "Tag has no values");
    return strings.front();
}

const std::string& read_raw(const _ifd& d, std::uint32_t number) { return d.get_tag(number).as_undefined(); }

// Only the all-spaces form is rejected; any other content passes unchecked.
const std::string& read_date(const _ifd& d, std::uint32_t number) {
    const std::string& date = read_string(d, number);
    if (date == BLANK_DATE) raise_runtime_error(ZEL_HERE, "Empty datetime");
    return date;
}

// Byte 0 is "-", 1 to 6 are named, and 7 or more is "reserved". Example: bytes 1, 2, 3, 0 read as
// "Y Cb Cr -".
std::string component_name(unsigned char byte) {
    static const char* const names[] = {"-", "Y", "Cb", "Cr", "R", "G", "B"};
    return byte < 7 ? names[byte] : "reserved";
}

std::string components_text(const std::string& value) {
    zel::utils::mformat text("{0} {1} {2} {3}");
    // The template has four places; further bytes would fill nothing.
    for (std::size_t i = 0; i < value.size() && i < 4; ++i)
        text = text % component_name(static_cast<unsigned char>(value[i]));
    return text.str();
}

// The first eight bytes are the character-code field. It is read only up to its first NUL, so
// "UNICODE" followed by a NUL matches. Any other code is widened as Latin-1, and a value under
// eight bytes raises, which drops the entry.
std::wstring user_comment(const std::string& value, bool big_endian) {
    if (value.size() < 8) raise_runtime_error(ZEL_HERE, "Invalid UserComment");
    const std::string code(value.c_str(), std::min<std::size_t>(8, std::char_traits<char>::length(value.c_str())));
    const std::string rest = value.substr(8);
    // The text after the code is UCS-2 in the file's byte order.
    if (code == "UNICODE") return zel::utils::ucs2_to_wstring(rest, big_endian);
    return zel::utils::widen_latin1(rest);
}

// The count of values chooses the shape. Example: {100, 200, 50} gives "Circle: X: 100, Y: 200,
// Diameter: 50". Any other count gives "unknown" instead of raising.
std::string subject_area(const std::vector<std::uint32_t>& v) {
    switch (v.size()) {
    case 2: return zel::utils::mformat("Point: X: {0}, Y: {1}") % v[0] % v[1];
    case 3: return zel::utils::mformat("Circle: X: {0}, Y: {1}, Diameter: {2}") % v[0] % v[1] % v[2];
    case 4:
        return zel::utils::mformat("Rectangle: X: {0}, Y: {1}, Width: {2}, Height: {3}") % v[0] % v[1] % v[2] % v[3];
    default: return "unknown";
    }
}

// H and V as 16-bit numbers in the file's byte order, then H x V bytes, all
// inside the value.
std::vector<int> cfa_pattern(const std::string& value, bool big_endian) {
    // Reading through a string stream keeps every read inside the value.
    std::istringstream in(value);
    basic_types::_reader reader(in, big_endian);
    const std::uint32_t h = reader.read_uint16();
    const std::uint32_t v = reader.read_uint16();
    // The cell count is kept in 64 bits, so 2 + cells in the reserve call below cannot wrap.
    const std::uint64_t cells = std::uint64_t(h) * v;
    // The H x V cell bytes must fit after the four header bytes. Example: 2 x 2 needs a value of
    // at least 8 bytes.
    if (cells > value.size() - 4) basic_types::detail::raise_read_error();
    std::vector<int> out;
    // The output is H, V and then the cells in file order. Example: a 2 x 2 pattern gives six
    // ints.
    out.reserve(2 + cells);
    out.push_back(static_cast<int>(h));
    out.push_back(static_cast<int>(v));
    for (std::uint64_t i = 0; i < cells; ++i) out.push_back(reader.read_uint8());
    return out;
}

}  // namespace

// Only a pointer to IFD0 is kept, so IFD0 must outlive this reader. The byte order is kept for
// UserComment and CFAPattern.
_reader::_reader(const tiff::_ifd& ifd0, tiff::_tiff_reader& reader)
    : tiff::_ifd(reader), ifd0_(&ifd0), big_endian_(reader.is_big_endian()) {}

_reader::~_reader() = default;

void _reader::read_meta(_meta_collection& out, bool with_jpeg_tags) const {
    // Any earlier contents of `out` are discarded.
    out = _meta_collection();
    const _ifd& exif = *this;
    const _ifd& ifd0 = *ifd0_;

    // Each entry on its own: whatever goes wrong drops that entry only.
    auto entry = [&](const char* name, auto&& make) {
        try {
            out.set_tag(name, make());
        } catch (const std::exception&) {
        }
    };
    // Entries that always exist: the default stands in for a missing or
    // unusable tag.
    auto always = [&](const char* name, auto&& make, auto&& fallback) {
        // The fallback runs inside the catch, so an exception from the fallback itself propagates
        // out of read_meta.
        try {
            out.set_tag(name, make());
        } catch (const std::exception&) {
            out.set_tag(name, fallback());
        }
    };
    auto rational = [&](const char* name, const _ifd& d, std::uint32_t number) {
        entry(name, [&] { return image::rational_to_meta_tag(read_rational(d, number)); });
    };
    auto string = [&](const char* name, const _ifd& d, std::uint32_t number) {
        entry(name, [&] { return text_tag(read_string(d, number)); });
    };
    auto date = [&](const char* name, std::uint32_t number) {
        entry(name, [&] { return text_tag(read_date(exif, number)); });
    };
    auto mapped = [&](const char* name, std::uint32_t number, const code_map& map) {
        // get_uint without a default raises on a missing tag, so the entry is absent. An unlisted
        // value still gives "reserved".
        entry(name, [&] { return text_tag(map_text(map, exif.get_uint(number))); });
    };
    // "always" enumerations: get_uint with a default never fails.
    auto mapped_always = [&](const char* name, const _ifd& d, std::uint32_t number, std::uint32_t fallback,
                             auto&& to_text) { entry(name, [&] { return text_tag(to_text(d.get_uint(number, fallback))); }); };
    // The inner lambda holds a reference to the table, which is a function-local static and so
    // outlives it.
    auto by_map = [](const code_map& map) { return [&map](std::uint32_t v) { return map_text(map, v); }; };

    // A missing or unusable resolution becomes 72/1.
    always("XResolution", [&] { return image::rational_to_meta_tag(read_rational(ifd0, 282)); },
           [] { return image::rational_to_meta_tag(72, 1); });
    always("YResolution", [&] { return image::rational_to_meta_tag(read_rational(ifd0, 283)); },
           [] { return image::rational_to_meta_tag(72, 1); });
    mapped_always("ResolutionUnit", ifd0, 296, 2, unit_text);
    // DateTime comes from IFD0, while the `date` helper reads the EXIF directory only.
    entry("DateTime", [&] { return text_tag(read_date(ifd0, 306)); });
    string("ImageDescription", ifd0, 270);
    string("Make", ifd0, 271);
    string("Model", ifd0, 272);
    string("Software", ifd0, 305);
    string("Artist", ifd0, 315);

    // Copyright: the photographer's notice, then (only when the tag holds
    // exactly two strings) the editor's.
    try {
        const auto& notices = ifd0.get_tag(33432).as_string();
        std::string photographer = notices.empty() ? std::string() : notices[0];
        if (photographer == " ") photographer.clear();
        const std::string editor = notices.size() == 2 ? notices[1] : std::string();
        if (!photographer.empty()) out.set_tag("Photographer copyright", text_tag(photographer));
        if (!editor.empty()) out.set_tag("Editor copyright", text_tag(editor));
    } catch (const std::exception&) {
    }

    entry("ExifVersion", [&] { return text_tag(read_raw(exif, 36864)); });
    entry("FlashpixVersion", [&] { return text_tag(read_raw(exif, 40960)); });
    mapped_always("ColorSpace", exif, 40961, 1, color_space_text);
    // These four entries are written only when the caller asks for them.
    if (with_jpeg_tags) {
        entry("PixelXDimension", [&] { return image::int_to_meta_tag(static_cast<int>(exif.get_uint(40962))); });
        entry("PixelYDimension", [&] { return image::int_to_meta_tag(static_cast<int>(exif.get_uint(40963))); });
        entry("ComponentsConfiguration", [&] { return text_tag(components_text(read_raw(exif, 37121))); });
        rational("CompressedBitsPerPixel", exif, 37122);
    }
    // The character-code field decides how the rest is decoded, and the byte order matters only
    // for UCS-2.
    entry("UserComment", [&] { return image::wstring_to_meta_tag(user_comment(read_raw(exif, 37510), big_endian_)); });
    date("DateTimeOriginal", 36867);
    date("DateTimeDigitized", 36868);
    string("SubsecTime", exif, 37520);
    string("SubsecTimeOriginal", exif, 37521);
    string("SubsecTimeDigitized", exif, 37522);
    rational("ExposureTime", exif, 33434);
    rational("FNumber", exif, 33437);
    mapped_always("ExposureProgram", exif, 34850, 0, by_map(exposure_program_map()));
    string("SpectralSensitivity", exif, 34852);
    entry("ISOSpeedRatings", [&] {
        // All values are kept, each converted to int, and an empty list drops the entry.
        const auto& values = exif.get_tag(34855).as_unsigned();
        if (values.empty()) raise_runtime_error(ZEL_HERE, "Tag has no values");
        return image::int_vector_to_meta_tag(std::vector<int>(values.begin(), values.end()));
    });
    rational("ShutterSpeedValue", exif, 37377);
    rational("ApertureValue", exif, 37378);
    rational("BrightnessValue", exif, 37379);
    rational("ExposureBiasValue", exif, 37380);
    rational("MaxApertureValue", exif, 37381);
    rational("SubjectDistance", exif, 37382);
    mapped_always("MeteringMode", exif, 37383, 0, by_map(metering_mode_map()));
    mapped_always("LightSource", exif, 37384, 0, by_map(light_source_map()));
    // Only the low seven bits are looked up, so 0x81 reads as 1, "Flash fired".
    entry("Flash", [&] { return text_tag(map_text(flash_map(), exif.get_uint(37385) & 0x7F)); });
    // An unusual count still yields an "unknown" entry rather than dropping it.
    entry("SubjectArea", [&] { return text_tag(subject_area(exif.get_tag(37396).as_unsigned())); });
    rational("FocalLength", exif, 37386);
    rational("FlashEnergy", exif, 41483);
    rational("FocalPlaneXResolution", exif, 41486);
    rational("FocalPlaneYResolution", exif, 41487);
    mapped_always("FocalPlaneResolutionUnit", exif, 41488, 2, unit_text);
    entry("SubjectLocation", [&] {
        const auto& values = exif.get_tag(41492).as_unsigned();
        // Values after the first two are ignored.
        if (values.size() < 2) raise_runtime_error(ZEL_HERE, "Tag has too few values");
        return text_tag(zel::utils::mformat("X: {0}, Y: {1}") % values[0] % values[1]);
    });
    rational("ExposureIndex", exif, 41493);
    mapped("SensingMethod", 41495, sensing_method_map());
    // Only a value of exactly one byte equal to 3 counts as "DSC". Every other value, including
    // longer ones, gives "reserved".
    entry("FileSource", [&] { return text_tag(read_raw(exif, 41728) == std::string(1, '\3') ? "DSC" : "reserved"); });
    entry("SceneType", [&] {
        return text_tag(read_raw(exif, 41729) == std::string(1, '\1') ? "A directly photographed image" : "reserved");
    });
    // Decoding needs the file's byte order for the two 16-bit dimensions.
    entry("CFAPattern", [&] { return image::int_vector_to_meta_tag(cfa_pattern(read_raw(exif, 41730), big_endian_)); });
    mapped_always("CustomRendered", exif, 41985, 0, by_map(custom_rendered_map()));
    mapped("ExposureMode", 41986, exposure_mode_map());
    mapped("WhiteBalance", 41987, white_balance_map());
    rational("DigitalZoomRatio", exif, 41988);
    entry("FocalLengthLn35mmFilm", [&] { return image::int_to_meta_tag(static_cast<int>(exif.get_uint(41989))); });
    mapped_always("SceneCaptureType", exif, 41990, 0, by_map(scene_capture_type_map()));
    mapped("GainControl", 41991, gain_control_map());
    mapped_always("Contrast", exif, 41992, 0, by_map(contrast_map()));
    mapped_always("Saturation", exif, 41993, 0, by_map(saturation_map()));
    mapped_always("Sharpness", exif, 41994, 0, by_map(sharpness_map()));
    mapped("SubjectDistanceRange", 41996, subject_distance_range_map());
    string("ImageUniqueID", exif, 42016);
}

namespace {

// The EXIF directory's offset. Cameras write the pointer as LONG; libtiff
// writes it with type 13 (IFD), which the container keeps as an unknown type
// holding one byte, so its four bytes are read again from the entry.
std::uint32_t exif_ifd_offset(const tiff::_ifd& ifd0, tiff::_tiff_reader& reader) {
    const tiff::_tagbase& pointer = ifd0.get_tag(READ_TAG_EXIF_IFD);
    if (pointer.type == tiff::TYPE_OTHER && pointer.count() == 1) {
        // The four bytes at the entry's offset are range-checked before the seek and read.
        reader.check_range(pointer.offset, 4);
        reader.seek(pointer.offset);
        return reader.read_uint32();
    }
    // Otherwise the pointer is read as an ordinary integer tag.
    return ifd0.get_uint(READ_TAG_EXIF_IFD);
}

}  // namespace

std::unique_ptr<_reader> open_exif_ifd(const tiff::_ifd& ifd0, tiff::_tiff_reader& reader) {
    const std::uint32_t offset = exif_ifd_offset(ifd0, reader);
    // A directory begins with a 16-bit entry count, so at least two bytes must lie at the offset.
    reader.check_range(offset, 2);
    reader.seek(offset);
    // The reader is now positioned at the directory when _reader is built from it.
    return std::make_unique<_reader>(ifd0, reader);
}

void read_exif_block(image::_meta_collection& out, const tiff::_ifd& ifd0, tiff::_tiff_reader& reader,
                     bool with_jpeg_tags) {
    // The temporary _reader is destroyed after read_meta returns, and the entries remain in `out`.
    open_exif_ifd(ifd0, reader)->read_meta(out, with_jpeg_tags);
}

// The result is a reference into `directory`, so it is valid only while that directory lives.
const tiff::_tagbase& maker_note(const tiff::_ifd& directory) { return directory.get_tag(TAG_MAKER_NOTE); }

}  // namespace zel::io::exif
