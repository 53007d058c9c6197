/*
 * Identity motion: every pixel is its own source point, in float or integer form, and the
 * rectangle is left unchanged.
 */
#include <zel/hdri/plane_motion.h>

namespace zel::hdri {

_plane_motion_base::~_plane_motion_base() = default;

void _plane_motion_none::source_point(int x, int y, float& sx, float& sy) const {
    sx = static_cast<float>(x);
    sy = static_cast<float>(y);
}

void _plane_motion_none::source_point_int(int x, int y, int& sx, int& sy) const {
    sx = x;
    sy = y;
}

void _plane_motion_none::restrict_rect(int&, int&, int&, int&) const {}

}  // namespace zel::hdri
