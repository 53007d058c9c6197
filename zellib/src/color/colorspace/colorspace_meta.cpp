// Rebuilding a colour space from its metadata form.
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/meta_tag_binary.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_string.h>
#include <zel/utils/charconv.h>
#include <zel/utils/mformat.h>

#include <exception>

namespace zel::color {
namespace {

// The first two values of a chromaticity tag.
void read_xy(const image::_meta_collection& meta, const char* name, float* xy) {
    // Only the first two values are used and any extra are ignored. Fewer than two raises an
    // error, so a missing or short chromaticity tag refuses the whole colour space.
    const std::vector<float> values = image::meta_tag_to_float_vector(meta.get_tag(name));
    if (values.size() < 2) raise_runtime_error(ZEL_HERE, "invalid vector<T> subscript");
    xy[0] = values[0];
    xy[1] = values[1];
}

// The "Type" tag picks the kind. ICC reloads its profile bytes from "Profile". Any other type
// raises an error that names the type in UTF-8.
std::unique_ptr<_colorspace> make_from_type(const image::_meta_collection& meta) {
    const std::wstring type = image::meta_tag_to_wstring(meta.get_tag("Type"));
    if (type == L"Qor") return make_colorspace_Qor();
    if (type == L"sRGB") return make_colorspace_sRGB(true);
    if (type == L"Linear sRGB") return make_colorspace_sRGB(false);
    if (type == L"XYZ") return make_colorspace_XYZ();
    if (type == L"ICC")
        return make_colorspace_ICC(image::meta_tag_to_binary(meta.get_tag("Profile")));
    if (type == L"Linear RGB") {
        // Four pairs are filled in R, G, B, W order into consecutive slots, the layout
        // make_colorspace_RGB_xy() takes.
        float xy[8];
        read_xy(meta, "Rxy", xy);
        read_xy(meta, "Gxy", xy + 2);
        read_xy(meta, "Bxy", xy + 4);
        read_xy(meta, "Wxy", xy + 6);
        return make_colorspace_RGB_xy(xy);
    }
    raise_runtime_error_fmt3(
        ZEL_HERE,
        utils::mformat(utils::translate("zel_core", "Unsupported external colorspace {0}")) %
            utils::wstring_to_utf8(type),
        "Broken or unsupported input file?");
}

}  // namespace

// Errors from make_from_type() propagate. The highlight is 0 when the tag is absent or cannot be
// read as a float, since that exception is swallowed. The state is not restored here.
std::unique_ptr<_colorspace> colorspace_from_meta(const image::_meta_collection& meta) {
    std::unique_ptr<_colorspace> space = make_from_type(meta);
    float highlight = 0.0f;
    // The tag map is checked first, so get_tag() is only called for a tag that exists.
    if (meta.get_tag_map().count("Highlight")) {
        try {
            highlight = image::meta_tag_to_float(meta.get_tag("Highlight"));
        } catch (const std::exception&) {
            highlight = 0.0f;
        }
    }
    space->set_highlight(highlight);
    return space;
}

}  // namespace zel::color
