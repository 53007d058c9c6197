#include <zel/io/tiff_meta.h>

namespace zel::io {

_tiff_meta::_tiff_meta(const tiff::_ifd&) {}
_tiff_meta::~_tiff_meta() = default;

}  // namespace zel::io
