/*
 * Checks requested image sizes against fixed limits and implements the base image, which owns its
 * metadata object and an integer type tag. Its channel count comes from the colorspace that the
 * metadata reports.
 */
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/generic_image.h>
#include <zel/utils/mformat.h>

namespace zel::image {

// Negative sides fail the assertion, and sides or areas over the limits raise a runtime error.
// Because `||` stops early, `width * height` is only computed once both sides are within
// MAX_IMAGE_SIDE, which keeps the product bounded.
void check_image_size(std::int64_t width, std::int64_t height) {
    // The assertion's message is the condition as written here.
    // clang-format off
    ZEL_ASSERT(( width >= 0 ) && ( height >= 0 ));
    // clang-format on
    if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || width * height > MAX_IMAGE_PIXELS)
        raise_runtime_error_str(ZEL_HERE, utils::translate("zel_core", "Image is too large"));
}

// The image takes sole ownership of `meta`, which must not be null. Every getter below
// dereferences it without checking.
_generic_image::_generic_image(std::unique_ptr<_generic_image_meta> meta, int type)
    : meta_(std::move(meta)), type_(type) {
    ZEL_ASSERT(meta_ != nullptr);
}

_generic_image::~_generic_image() = default;

int _generic_image::get_type() const { return type_; }

_generic_image_meta& _generic_image::get_meta() { return *meta_; }
const _generic_image_meta& _generic_image::get_meta() const { return *meta_; }
_generic_image_meta* _generic_image::get_meta_ptr() { return meta_.get(); }
const _generic_image_meta* _generic_image::get_meta_ptr() const { return meta_.get(); }

// The count follows whatever colorspace the metadata reports, so a meta subclass that overrides
// get_colorspace changes it.
int _generic_image::get_channels() const { return meta_->get_colorspace().datacount(); }

}  // namespace zel::image
