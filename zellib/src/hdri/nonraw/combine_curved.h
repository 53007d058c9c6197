// The blend of two exposures without motion, with the transfer curve applied
// to the brighter one on the way: the pixels the blend takes from it are
// curved as _img2img_curve::apply would have curved them in place first, so
// the result is the same bit for bit, without a pass over the whole frame.
#pragma once

#include <zel/hdri/img2img_curve.h>
#include <zel/hdri/merge.h>

namespace zel::hdri::detail {

// combine_exposures(D, curve applied to B, _plane_motion_none(), L, H,
// controller); B is left as it is.
void combine_exposures_curved(_float_bitmap& D, const _float_bitmap& B, const _img2img_curve& curve, float L,
                              float H, _task_controller& controller);

}  // namespace zel::hdri::detail
