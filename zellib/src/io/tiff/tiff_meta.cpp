/*
 * Builds the "TIFF" metadata collection of a directory: the size, PhotometricInterpretation and
 * Compression as words, the resolution and its unit, page numbers and the descriptive ASCII tags.
 * Each entry is set inside guarded, so a missing or malformed tag leaves out only its own entry
 * instead of failing the whole collection.
 */
#include "io/exif/exif_maps.h"
#include "io/exif/rational.h"

#include <zel/image/meta_tags.h>
#include <zel/io/tiff_meta.h>
#include <zel/utils/charconv.h>
#include <zel/utils/mformat.h>

#include <exception>
#include <string>

namespace zel::io {

namespace {

using tiff::_ifd;

// Words of coded values; anything else is "Unknown (<n>)". Not translated:
// the TIFF writer reads them back.
std::string unknown(std::uint32_t value) { return zel::utils::mformat("Unknown ({0})") % value; }

// A code with no word here, such as 7, comes out as "Unknown (7)".
std::string photometric_word(std::uint32_t value) {
    switch (value) {
    case 0: return "WhiteIsZero";
    case 1: return "BlackIsZero";
    case 2: return "RGB";
    case 3: return "Palette color";
    case 4: return "Transparency Mask";
    case 5: return "CMYK";
    case 6: return "YCbCr";
    case 8: return "CIELab";
    default: return unknown(value);
    }
}

// A scheme not listed, such as 8, reads "Unknown (8)". Because the constructor defaults to 1, a
// directory without the tag is described as "Uncompressed".
std::string compression_word(std::uint32_t value) {
    switch (value) {
    case 1: return "Uncompressed";
    case 2: return "CCITT 1D";
    case 3: return "Group 3 Fax";
    case 4: return "Group 4 Fax";
    case 5: return "LZW";
    case 6: return "JPEG";
    case 32773: return "PackBits";
    default: return unknown(value);
    }
}

// Each byte of the word becomes one character, as Latin-1.
image::_meta_tag word_tag(const std::string& word) {
    return image::wstring_to_meta_tag(zel::utils::widen_latin1(word));
}

// Each entry on its own: a tag that is missing or malformed drops its entry.
template <typename Build>
void guarded(Build&& build) {
    try {
        build();
    } catch (const std::exception&) {
    }
}

}  // namespace

_tiff_meta::_tiff_meta(const tiff::_ifd& ifd) {
    // The value is stored as a signed 32-bit integer tag.
    auto set_uint = [&](const char* name, std::uint32_t number) {
        guarded([&] { set_tag(name, image::int_to_meta_tag(static_cast<std::int32_t>(ifd.get_uint(number)))); });
    };
    // Only the first rational of the tag is kept, and an empty list sets nothing.
    auto set_rational = [&](const char* name, std::uint32_t number) {
        guarded([&] {
            const auto& values = ifd.get_tag(number).as_rational();
            if (values.empty()) return;
            set_tag(name, image::rational_to_meta_tag(detail::to_meta_rational(values.front())));
        });
    };
    // Only the first string of an ASCII tag is kept, and an empty list sets nothing.
    auto set_string = [&](const char* name, std::uint32_t number) {
        guarded([&] {
            const auto& strings = ifd.get_tag(number).as_string();
            if (strings.empty()) return;
            set_tag(name, image::wstring_to_meta_tag(zel::utils::widen_latin1(strings.front())));
        });
    };

    set_uint("Height", 257);
    set_uint("Width", 256);
    guarded([&] { set_tag("PhotometricInterpretation", word_tag(photometric_word(ifd.get_uint(262)))); });
    guarded([&] { set_tag("Compression", word_tag(compression_word(ifd.get_uint(259, 1)))); });
    set_rational("XResolution", 282);
    set_rational("YResolution", 283);
    // An absent ResolutionUnit is described as unit 2.
    guarded([&] { set_tag("ResolutionUnit", word_tag(exif::unit_text(ifd.get_uint(296, 2)))); });
    set_string("DocumentName", 269);
    set_string("PageName", 285);
    // PageNumber holds the page and, as its second value, the total. A first value of 65536 sets
    // neither entry, and a single value sets only PageNumber.
    guarded([&] {
        const auto& values = ifd.get_tag(297).as_unsigned();
        if (values.empty() || values[0] == 65536) return;
        set_tag("PageNumber", image::int_to_meta_tag(static_cast<std::int32_t>(values[0])));
        if (values.size() > 1) set_tag("PageTotal", image::int_to_meta_tag(static_cast<std::int32_t>(values[1])));
    });
    set_string("TargetPrinter", 337);
    set_string("ImageDescription", 270);
    set_string("Make", 271);
    set_string("Model", 272);
    set_string("Software", 305);
    set_string("DateTime", 306);
    set_string("Artist", 315);
    set_string("HostComputer", 316);
    set_string("Copyright", 33432);
}

_tiff_meta::~_tiff_meta() = default;

}  // namespace zel::io
