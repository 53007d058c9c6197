// Filling chromaticity grids and mapping working images through them.
#include <zel/color/ccs_converter.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/threads.h>
#include <zel/transformation/grid.h>

#include <vector>

#include "transform/grid/grid_lookup.h"

namespace zel::transformation::grid {

namespace {

// Sample index k maps to the coordinate (k - 1) / N - 1, so index 1 is -1 and index 2N + 1 is +1,
// with a margin beyond them. For N = 4, column 0 gives e = -1.25, column 1 gives -1 and column 9
// gives +1. The buffer is row-major with `side` entries per row.
template <typename P>
void fill_rows(int begin, int end, int N, int side, P* buffer, const _converter_itf<P>& converter) {
    for (int r = begin; r < end; ++r) {
        const float f = static_cast<float>(r - 1) / static_cast<float>(N) - 1.0f;
        // Widened before the multiply so that r * side cannot overflow int on large grids.
        P* row = buffer + static_cast<std::int64_t>(r) * side;
        for (int c = 0; c < side; ++c) {
            const float e = static_cast<float>(c - 1) / static_cast<float>(N) - 1.0f;
            row[c] = converter.convert(_point_2d{e, f});
        }
    }
}

template <typename P>
void fill_all(int N, int side, P* buffer, const _converter_itf<P>& converter) {
    // Rows are split across threads, and every thread calls convert on the same converter at the
    // same time.
    threads::parallel_for(0, side, [=, &converter](int begin, int end) {
        fill_rows(begin, end, N, side, buffer, converter);
    });
}

_task_controller& or_dummy(_task_controller* controller) {
    // One shared static, so a null controller still gives the progress counter something to report
    // to.
    static _task_controller_dummy dummy;
    return controller ? *controller : dummy;
}

void check_mask_size(const _channel<float>* mask, const _channel<float>& plane) {
    // A null mask means the whole image. Otherwise only its size against the e plane is asserted.
    if (!mask) return;
    // clang-format off
    ZEL_ASSERT(( mask->width() == plane.width() ) && ( mask->height() == plane.height() ));
    // clang-format on
}

}  // namespace

void fill_grid_rows(int begin, int end, int N, int side, _point_2d* buffer,
                    const _converter_itf<_point_2d>& converter) {
    fill_rows(begin, end, N, side, buffer, converter);
}
void fill_grid_rows(int begin, int end, int N, int side, _point_3d* buffer,
                    const _converter_itf<_point_3d>& converter) {
    fill_rows(begin, end, N, side, buffer, converter);
}
void fill_grid(int N, int side, _point_2d* buffer, const _converter_itf<_point_2d>& converter) {
    fill_all(N, side, buffer, converter);
}
void fill_grid(int N, int side, _point_3d* buffer, const _converter_itf<_point_3d>& converter) {
    fill_all(N, side, buffer, converter);
}

void apply_grid_2d(image::_internal_image* image, _task_controller* controller,
                   const _converter_itf<_point_2d>& converter, int N, const _channel<float>* mask) {
    _channel<float>& plane_e = image->get_channel_e();
    _channel<float>& plane_f = image->get_channel_f();
    check_mask_size(mask, plane_e);
    const int width = plane_e.width();
    const int height = plane_e.height();
    // The counter is captured by value, so each chunk steps its own copy.
    _task_progress_counter counter(or_dummy(controller), height);
    // Built once from N and the converter before the rows are split, then shared read-only by
    // every thread.
    const _grid<_point_2d> grid(N, converter);
    threads::parallel_for(0, height, [&, counter](int begin, int end) mutable {
        for (int row = begin; row < end; ++row) {
            counter.step();
            float* e = plane_e[row];
            float* f = plane_f[row];
            if (!mask) {
                // Unmasked rows go through lookup_row, which gives the same results as grid.lookup
                // per pixel.
                lookup_row(grid, e, f, width);
                continue;
            }
            const float* w = (*mask)[row];
            for (int i = 0; i < width; ++i) {
                const float m = w[i];
                // Written as a negation so that NaN mask values are skipped along with zero and
                // negative ones.
                if (!(m > 0.0f)) continue;
                const _point_2d p = grid.lookup({e[i], f[i]});
                // Linear blend toward the grid value: with m = 0.25, e becomes 0.75 e + 0.25 p.e.
                e[i] = e[i] * (1.0f - m) + m * p.e;
                f[i] = (1.0f - m) * f[i] + m * p.f;
            }
        }
    });
}

void apply_grid_3d(image::_internal_image* image, _task_controller* controller,
                   const _converter_itf<_point_3d>& converter, int N, const _channel<float>* mask) {
    _channel<float>& plane_B = image->get_channel_B();
    _channel<float>& plane_e = image->get_channel_e();
    _channel<float>& plane_f = image->get_channel_f();
    check_mask_size(mask, plane_e);
    const int width = plane_e.width();
    const int height = plane_e.height();
    const float B0 = image->get_B0();
    _task_progress_counter counter(or_dummy(controller), height);
    const _grid<_point_3d> grid(N, converter);
    threads::parallel_for(0, height, [&, counter](int begin, int end) mutable {
        // Row buffers and both converters are made per chunk, so threads share none of them.
        std::vector<float> B(width), e(width), f(width);
        const color::_ccs_converter to_linear(color::CCS_qor, color::CCS_Qor);
        const color::_ccs_converter to_linlog(color::CCS_Qor, color::CCS_qor);
        for (int row = begin; row < end; ++row) {
            counter.step();
            // The lookup works on the converted e and f, and the result is converted back with the
            // same B0.
            to_linear.convert_planar(plane_B[row], plane_e[row], plane_f[row], B.data(), e.data(),
                                     f.data(), width, B0);
            const float* w = mask ? (*mask)[row] : nullptr;
            for (int i = 0; i < width; ++i) {
                if (!w) {
                    const _point_3d p = grid.lookup({e[i], f[i]});
                    // The grid's k scales brightness, while e and f are replaced outright.
                    B[i] *= p.k;
                    e[i] = p.e;
                    f[i] = p.f;
                    continue;
                }
                const float m = w[i];
                if (!(m > 0.0f)) continue;
                const _point_3d p = grid.lookup({e[i], f[i]});
                // The scale is blended toward 1 instead of being applied in full: with m = 0.5 and
                // k = 1.4, B is multiplied by 1.2.
                B[i] *= (p.k - 1.0f) * m + 1.0f;
                e[i] = m * p.e + (1.0f - m) * e[i];
                f[i] = (1.0f - m) * f[i] + m * p.f;
            }
            to_linlog.convert_planar(B.data(), e.data(), f.data(), plane_B[row], plane_e[row],
                                     plane_f[row], width, B0);
        }
    });
}

}  // namespace zel::transformation::grid
