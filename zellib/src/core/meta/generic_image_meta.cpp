/*
 * Image metadata that stores width and height as int tags named "width" and "height", and keeps
 * blocks of external metadata by format name.
 */
#include <zel/errors.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_int.h>
#include <zel/utils/mformat.h>

#include <utility>

namespace zel::image {

namespace {

const char kWidth[] = "width";
const char kHeight[] = "height";

}  // namespace

_generic_image_meta::_generic_image_meta(int width, int height) {
    set_tag(kWidth, int_to_meta_tag(width));
    set_tag(kHeight, int_to_meta_tag(height));
}

_generic_image_meta::~_generic_image_meta() = default;

// The tag is read and converted on each call; no separate copy of the size is kept.
int _generic_image_meta::get_width() const { return meta_tag_to_int(get_tag(kWidth)); }

int _generic_image_meta::get_height() const { return meta_tag_to_int(get_tag(kHeight)); }

const _meta_collection& _generic_image_meta::get_external(const std::string& format) const {
    const auto it = external_.find(format);
    if (it == external_.end())
        raise_runtime_error_fmt(
            ZEL_HERE,
            utils::mformat(utils::translate("zel_core", "Metadata format ''{0}'' not found")) %
                format);
    return it->second;
}

_meta_collection& _generic_image_meta::get_external(const std::string& format) {
    // The non-const lookup reuses the const one and casts away const, which matches the fact that
    // this object is itself non-const here.
    return const_cast<_meta_collection&>(std::as_const(*this).get_external(format));
}

void copy_meta_extras(const _generic_image_meta& source, _generic_image_meta& target) {
    // Copying onto itself is skipped; otherwise the source's external blocks replace same-named
    // blocks of the target, and the target keeps the rest.
    if (&source == &target) return;
    for (const auto& [name, block] : source.get_external_map())
        target.get_external_map()[name] = block;
    // Tags a derived image inherits; a tag the source lacks is skipped.
    for (const char* name : {"Thumbnail", "NVS::B0", "DPI"}) {
        const auto& tags = source.get_tag_map();
        const auto it = tags.find(name);
        if (it != tags.end()) target.set_tag(name, it->second);
    }
}

}  // namespace zel::image
