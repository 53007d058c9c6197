// The integer image of legacy payloads.
#include <zel/iQor/iqor_decompressor.h>

#include <zel/errors.h>

namespace zel::iQor {

namespace {
int checked_width(int width, int height) {
    ZEL_ASSERT(( width > 0 ) && ( height > 0 ));
    return width;
}
}  // namespace

_llb_image::_llb_image(int w, int h)
    : width(checked_width(w, h)), height(h), B(w, h), e(w, h), f(w, h) {}

llb_setup_itf::~llb_setup_itf() = default;

}  // namespace zel::iQor
