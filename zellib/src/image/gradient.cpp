// Synthetic working images filled with gradients.
#include <zel/utils/gradient.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <zel/color/brightness.h>
#include <zel/color/ccs_converter.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>

namespace zel::utils {

namespace {

// The value of step i of n from beg to end. A single step (a line one pixel
// across) holds the begin value instead of dividing by zero.
float gradient_value(float beg, float end, int i, int n) {
    if (n <= 1)
        return beg;
    // For example, with beg 0, end 1 and n 5, steps 0 to 4 give 0, 0.25, 0.5, 0.75 and 1, so the
    // last step lands exactly on end.
    return beg + (end - beg) * static_cast<float>(i) / static_cast<float>(n - 1);
}

// Fills a plane with a gradient from beg to end along the orientation.
void fill_gradient(_channel<float>& plane, float beg, float end, int orientation) {
    const int width = plane.width();
    const int height = plane.height();
    if (orientation == HORIZONTAL) {
        // For a horizontal gradient every row is identical, so one row is computed once and then
        // copied into each row in parallel.
        std::vector<float> line(static_cast<std::size_t>(width));
        for (int i = 0; i < width; ++i)
            line[static_cast<std::size_t>(i)] = gradient_value(beg, end, i, width);
        threads::parallel_for(0, height, [&plane, &line](int first, int last) {
            for (int row = first; row < last; ++row)
                std::copy(line.begin(), line.end(), plane[row]);
        });
    } else if (orientation == VERTICAL) {
        // For a vertical gradient each row is a constant, the step of that row over the plane's
        // height.
        threads::parallel_for(0, height, [&plane, beg, end, width, height](int first, int last) {
            for (int row = first; row < last; ++row)
                std::fill_n(plane[row], width, gradient_value(beg, end, row, height));
        });
    } else {
        // Any orientation other than the two handled is a programming error.
        ZEL_ASSERT(0);
    }
}

void check_geometry(int width, int height, _gradient_orientation orientation) {
    // Only the two orientations that fill_gradient knows are accepted.
    ZEL_ASSERT(( orientation == HORIZONTAL ) || ( orientation == VERTICAL ));
    ZEL_ASSERT(( ( orientation == HORIZONTAL ) && ( width > 1 ) ) || ( width > 0 ));
    ZEL_ASSERT(( ( orientation == VERTICAL ) && ( height > 1 ) ) || ( height > 0 ));
}

// The image constructor checks the size and allocates three zero-filled planes. The B0 is stored
// as a metadata tag.
std::unique_ptr<image::_internal_image> new_image(int width, int height, float B0) {
    return std::make_unique<image::_internal_image>(
        std::make_unique<image::_internal_image_meta>(width, height, B0));
}

}  // namespace

// The linear brightness gradient is built in a scratch plane and then mapped into the B plane
// through the B0-based mapping. The e and f gradients are written straight into their planes.
std::unique_ptr<image::_internal_image> make_gradient(int width, int height,
                                                     const _gradient_range& range,
                                                     _gradient_orientation orientation) {
    check_geometry(width, height, orientation);
    ZEL_ASSERT(range.B0 > 0.f);
    ZEL_ASSERT(( range.Bbeg >= 0.f ) && ( range.Bend >= 0.f ));
    ZEL_ASSERT(( range.ebeg >= -1.f ) && ( range.ebeg <= 1.f ));
    ZEL_ASSERT(( range.fbeg >= -1.f ) && ( range.fbeg <= 1.f ));

    std::unique_ptr<image::_internal_image> image = new_image(width, height, range.B0);
    // This scratch plane is needed because the B plane receives the mapped values, not the linear
    // ones.
    _channel<float> linear(width, height);
    fill_gradient(linear, range.Bbeg, range.Bend, orientation);
    fill_gradient(image->get_channel_e(), range.ebeg, range.eend, orientation);
    fill_gradient(image->get_channel_f(), range.fbeg, range.fend, orientation);

    _channel<float>& B = image->get_channel_B();
    const color::_B2b_mapping mapping(range.B0);
    // Rows are independent, so they are split across threads. The one const mapping is shared by
    // all of them, and width is captured by value.
    threads::parallel_for(0, height, [&linear, &B, &mapping, width](int first, int last) {
        for (int row = first; row < last; ++row)
            mapping.map_range(linear[row], B[row], width);
    });
    return image;
}

// The three gradients are filled in Bch coordinates in scratch planes, then each row is converted
// into the image's qor planes using B0.
std::unique_ptr<image::_internal_image> make_gradient_linlog(int width, int height,
                                                             const _gradient_range& range,
                                                             _gradient_orientation orientation) {
    check_geometry(width, height, orientation);
    ZEL_ASSERT(range.B0 > 0.f);
    // Only the b range is checked here. The e and f ranges reach the converter unchecked.
    ZEL_ASSERT(( range.bbeg >= 0.f ) && ( range.bend >= 0.f ));

    std::unique_ptr<image::_internal_image> image = new_image(width, height, range.B0);
    _channel<float> p0(width, height);
    _channel<float> p1(width, height);
    _channel<float> p2(width, height);
    fill_gradient(p0, range.bbeg, range.bend, orientation);
    fill_gradient(p1, range.ebeg, range.eend, orientation);
    fill_gradient(p2, range.fbeg, range.fend, orientation);

    _channel<float>& B = image->get_channel_B();
    _channel<float>& e = image->get_channel_e();
    _channel<float>& f = image->get_channel_f();
    const float B0 = range.B0;
    // The planes are captured by reference, and width and B0 by value.
    threads::parallel_for(0, height, [&, width, B0](int first, int last) {
        // One converter per call: a converter serves one thread at a time.
        const color::_ccs_converter converter(color::CCS_Bch, color::CCS_qor);
        for (int row = first; row < last; ++row)
            converter.convert_planar(p0[row], p1[row], p2[row], B[row], e[row], f[row], width, B0);
    });
    return image;
}

}  // namespace zel::utils
