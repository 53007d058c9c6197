// The compressor of current Qor payloads.
#pragma once

#include <zel/iQor/compressed_data.h>

namespace zel::iQor {

// Fills its record from a working image: the header's width, height and
// precision (as passed), the background (B0 as Blin, the legacy scales
// 30.000002 and 100, the code-length tables, the miniature) and one tile per
// pyramid reduction, coarsest first. An image that fails its validity check
// is refused ("Image could not be saved because some colors in the image are
// invalid") before the record changes.
class _sqor_compressor : public _compressor_itf {
public:
    void compress(image::_internal_image* pimage, float precision, _task_controller* progress) override;
};

}  // namespace zel::iQor
