// "crop": keeps a rectangle of the image.
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/geometry.h>

#include <algorithm>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"
#include "transform/geometry/planes.h"

namespace zel::transformation {

using namespace framework;

namespace {
// The name under which this member describes itself.
constexpr const char* CROP_NAME = "crop";
}

// Copies the rectangle [left, right) × [top, bottom) out of B, e and f into new planes, which the
// image then takes. The asserts require a non-empty rectangle inside the image.
void crop_kernel(image::_internal_image* image, _task_controller* controller, int left, int top,
                 int right, int bottom) {
    const int width = image->get_width();
    const int height = image->get_height();
    // clang-format off
    ZEL_ASSERT(( 0 <= left ) && ( left < right ) && ( right <= width ));
    ZEL_ASSERT(( 0 <= top ) && ( top < bottom ) && ( bottom <= height ));
    // clang-format on
    const int nw = right - left;
    const int nh = bottom - top;
    // The planes can start uninitialised because the loop below overwrites every element: left =
    // 10 and right = 30 give rows of nw = 20 values.
    _channel<float> planes[3] = {uninitialised_plane(nw, nh), uninitialised_plane(nw, nh),
                                 uninitialised_plane(nw, nh)};
    const _channel<float>* sources[3] = {&image->get_channel_B(), &image->get_channel_e(),
                                         &image->get_channel_f()};
    _task_progress_counter counter(controller_or_dummy(controller), nh);
    for (int y = top; y < bottom; ++y) {
        counter.step();
        // Copies nw values from column left of source row y into row y - top of each new plane.
        for (int p = 0; p < 3; ++p) std::copy_n((*sources[p])[y] + left, nw, planes[p][y - top]);
    }
    // The new planes replace B, e and f, so the image takes the size nw by nh.
    image->take_channels(std::move(planes[0]), std::move(planes[1]), std::move(planes[2]));
}

_config_node _crop::describe() const {
    _config_node node =
        make_node(CROP_NAME, "Image cropping transformation, left <= x < right, top <= y < bottom");
    declare_int(node, "left", "Left bound of crop area, if negative 0 is assumed", 0);
    declare_int(node, "right", "Right bound of crop area, if negative width is assumed", -1);
    declare_int(node, "bottom", "Bottom bound of crop area, if negative height is assumed", -1);
    declare_int(node, "top", "Top bound of crop area, if negative 0 is assumed", 0);
    return node;
}

void _crop::apply(image::_internal_image* image, const _config_params& params,
                  _task_controller* controller) const {
    const int width = image->get_width();
    const int height = image->get_height();
    // A negative bound selects the default described in describe.
    int left = params.get_int_or("left", 0);
    int right = params.get_int_or("right", -1);
    int bottom = params.get_int_or("bottom", -1);
    int top = params.get_int_or("top", 0);
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right < 0) right = width;
    if (bottom < 0) bottom = height;
    // The check runs after the defaults are filled in. With width 100, right = -1 becomes 100, so
    // left = 100 is refused.
    if (left >= right || right > width || top >= bottom || bottom > height)
        raise_check_failed(ZEL_HERE, "Invalid crop area");
    // A rectangle covering the whole image returns without copying anything.
    if (left == 0 && top == 0 && right == width && bottom == height) return;
    crop_kernel(image, controller, left, top, right, bottom);
}

}  // namespace zel::transformation
