// Geometry kernels: crop, resize, quarter turns and rotation by any angle.
//
// Crop and quarter turns move plane values unchanged; resize and the free
// rotation resample in the linear DEF coordinates. Each kernel replaces the
// image's planes and updates its "width" and "height"; B0 and the rest of the
// metadata stay.
#pragma once

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation {

// Keeps the columns left .. right - 1 of the rows top .. bottom - 1 (the
// caller has checked 0 <= left < right <= width, 0 <= top < bottom <=
// height; logic error otherwise).
void crop_kernel(image::_internal_image* image, _task_controller* controller, int left, int top,
                 int right, int bottom);

// Resamples to new_width x new_height (both positive and within the image
// size limits): separably, first all columns then all rows, each axis
// enlarged by exact factors of 3 with an area-preserving quadratic and then
// reduced to the final size by one exact area average. Rows of the result
// run in parallel; the result does not depend on the thread count.
void resize_kernel(image::_internal_image* image, _task_controller* controller, int new_width,
                   int new_height);

// Quarter turns: clockwise, the source pixel (x, y) goes to column h - 1 - y
// of row x; counter-clockwise, to column y of row w - 1 - x. An interrupted
// turn leaves the image unchanged.
void rotate_cw_kernel(image::_internal_image* image, _task_controller* controller);
void rotate_ccw_kernel(image::_internal_image* image, _task_controller* controller);

// Turns the picture by `angle` radians (positive: counter-clockwise as
// displayed) on a canvas just large enough to hold it; uncovered corners are
// black. Each new pixel is the inverse-squared-distance mean of the (up to
// four) source pixels around its centre.
void rotate_kernel(image::_internal_image* image, _task_controller* controller, float angle);

// A rotation angle in degrees reduced modulo 360 into [-180, 180); NaN and
// infinities give 0.
float reduce_rotation_degrees(float degrees) noexcept;

}  // namespace zel::transformation
