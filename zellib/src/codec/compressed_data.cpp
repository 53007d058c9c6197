// The codec's interfaces.
#include <zel/iQor/compressed_data.h>

namespace zel::iQor {

_compressor_itf::~_compressor_itf() = default;
_decompressor_itf::~_decompressor_itf() = default;

}  // namespace zel::iQor
