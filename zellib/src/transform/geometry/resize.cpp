// "resize": resamples the image to a new size.
#include <zel/color/ccs_converter.h>
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/transformation/geometry.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"
#include "transform/geometry/planes.h"
#include "transform/geometry/resize_accessors.h"

namespace zel::transformation {

using namespace framework;

namespace {

constexpr const char* RESIZE_NAME = "resize";

struct _planes {
    _channel<float> B, e, f;
};

// Read-only views of a source's planes.
struct _source {
    const _channel<float>& B;
    const _channel<float>& e;
    const _channel<float>& f;
};

// Destination rows [begin, end) from the source planes. Every call builds its
// own accessor chain, so a range never shares caches with another one and
// the loop may hand one body several ranges in any order.
void resize_rows(const _source& src, _planes& dst, float B0, int begin, int end,
                 _task_progress_counter& counter) {
    const int a = dst.B.width();
    const int b = dst.B.height();
    std::unique_ptr<resize::_accessor_base> chain =
        resize::build_chain(src.B, src.e, src.f, B0, a, b);
    resize::_row row(a);
    const color::_ccs_converter to_qor(color::CCS_DEF, color::CCS_qor);
    for (int y = begin; y < end; ++y) {
        counter.step();
        chain->get_row(y, row);
        to_qor.convert_planar(row.D.data(), row.E.data(), row.F.data(), dst.B[y], dst.e[y],
                              dst.f[y], a, B0);
    }
}

void run_rows(const _source& src, _planes& dst, float B0, _task_controller& progress) {
    _task_progress_counter counter(progress, dst.B.height());
    threads::parallel_for(0, dst.B.height(), [&, counter](int begin, int end) mutable {
        resize_rows(src, dst, B0, begin, end, counter);
    });
}

}  // namespace

void resize_kernel(image::_internal_image* image, _task_controller* controller, int new_width,
                   int new_height) {
    _task_controller& progress = controller_or_dummy(controller);
    // clang-format off
    ZEL_ASSERT(( new_width > 0 ) && ( new_height > 0 ));
    // clang-format on
    image::check_image_size(new_width, new_height);
    const float B0 = image->get_B0();
    // The result goes into new planes that the image takes when they are
    // complete: peak memory is the old planes plus the new ones, and a
    // cancelled resize leaves the image as it was.
    _planes dst{uninitialised_plane(new_width, new_height),
                uninitialised_plane(new_width, new_height),
                uninitialised_plane(new_width, new_height)};
    run_rows(_source{image->get_channel_B(), image->get_channel_e(), image->get_channel_f()}, dst,
             B0, progress);
    image->take_channels(std::move(dst.B), std::move(dst.e), std::move(dst.f));
}

_config_node _resize::describe() const {
    _config_node node = make_node(RESIZE_NAME, "Resize transformation");
    declare_int(node, "width",
                "Width of new image in pixels, if non-positive current width is assumed", 0);
    declare_int(node, "height",
                "Height of new image in pixels, if non-positive current height is assumed", 0);
    return node;
}

void _resize::apply(image::_internal_image* image, const _config_params& params,
                    _task_controller* controller) const {
    const int w = image->get_width();
    const int h = image->get_height();
    int new_width = params.get_int_or("width", 0);
    int new_height = params.get_int_or("height", 0);
    if (new_width <= 0) new_width = w;
    if (new_height <= 0) new_height = h;
    if ((new_width == w && new_height == h) || w == 0 || h == 0) return;
    resize_kernel(image, controller, new_width, new_height);
}

}  // namespace zel::transformation
