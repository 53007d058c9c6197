// The chromaticity grid: a mapping of the chromatic plane (e, f) sampled once
// on a regular square grid and applied to every pixel of a working image by
// bilinear lookup. Colour transformations whose effect depends only on a
// pixel's (e, f) express it as a converter and run through apply_grid_2d, or
// apply_grid_3d when the mapping also scales the linear brightness.
#pragma once

#include <zel/channel.h>
#include <zel/errors.h>
#include <zel/utils/autobuf.h>

#include <cstdint>

namespace zel {
class _task_controller;
namespace image {
class _internal_image;
}
}  // namespace zel

namespace zel::transformation::grid {

struct _point_2d {
    float e;
    float f;
};

// A brightness factor k and a chromaticity.
struct _point_3d {
    float k;
    float e;
    float f;
};

inline _point_2d blend(const _point_2d& a, float wa, const _point_2d& b, float wb) noexcept {
    return {a.e * wa + b.e * wb, a.f * wa + b.f * wb};
}
inline _point_3d blend(const _point_3d& a, float wa, const _point_3d& b, float wb) noexcept {
    return {a.k * wa + b.k * wb, a.e * wa + b.e * wb, a.f * wa + b.f * wb};
}

// Maps one chromaticity. convert is called concurrently from several threads
// while a grid is filled, so it may only read the converter's own data.
template <typename P>
class _converter_itf {
public:
    virtual ~_converter_itf() = default;
    virtual P convert(const _point_2d& in) const = 0;
};

// The fill of a grid's rows [begin, end) (row-parallel, no progress).
void fill_grid_rows(int begin, int end, int N, int side, _point_2d* buffer,
                    const _converter_itf<_point_2d>& converter);
void fill_grid_rows(int begin, int end, int N, int side, _point_3d* buffer,
                    const _converter_itf<_point_3d>& converter);
// Runs fill_grid_rows over all rows on the library's arena.
void fill_grid(int N, int side, _point_2d* buffer, const _converter_itf<_point_2d>& converter);
void fill_grid(int N, int side, _point_3d* buffer, const _converter_itf<_point_3d>& converter);

// The converter sampled at resolution N (samples per unit): side = 2N + 3
// samples per row and column; column c holds e = (c - 1)/N - 1 and row r
// holds f = (r - 1)/N - 1, so the samples cover [-1 - 1/N, 1 + 1/N] and
// columns/rows 1 and 2N + 1 lie exactly on -1 and +1.
template <typename P>
class _grid {
public:
    _grid(int N, const _converter_itf<P>& converter)
        : N_(check_resolution(N)),
          side_(2 * N + 3),
          points_(static_cast<std::int64_t>(side_) * side_) {
        fill_grid(N_, side_, points_.data(), converter);
    }

    int resolution() const noexcept { return N_; }
    int side() const noexcept { return side_; }
    const P& sample(int row, int col) const noexcept {
        return points_.data()[static_cast<std::int64_t>(row) * side_ + col];
    }

    // Bilinear interpolation. Inside [-1, 1 + 1/N) per axis between the
    // neighbouring samples; in (-1 - 1/N, -1) a linear extrapolation of the
    // first cell; at or beyond -1 - 1/N or 1 + 1/N the sample on -1 or +1.
    // Coordinates saturate before they index, so NaN and infinities give the
    // sample on -1 (NaN) or on the nearer edge (infinities).
    P lookup(const _point_2d& p) const noexcept {
        int X, Y;
        float u, v;
        axis(p.e, X, u);
        axis(p.f, Y, v);
        const P* low = points_.data() + static_cast<std::int64_t>(Y) * side_ + X;
        const P* high = low + side_;
        const P lo = blend(low[0], 1.0f - u, low[1], u);
        const P hi = blend(high[0], 1.0f - u, high[1], u);
        return blend(lo, 1.0f - v, hi, v);
    }

private:
    static int check_resolution(int N) {
        ZEL_ASSERT((N > 0) && (N <= 4096));
        return N;
    }

    // Column (or row) index and weight, in units of one cell, of coordinate x.
    void axis(float x, int& index, float& weight) const noexcept {
        const float n = static_cast<float>(N_);
        float scaled = (x + 1.0f) * n;
        const float top = static_cast<float>(side_);
        if (!(scaled > -2.0f)) scaled = -2.0f;  // also NaN
        if (scaled > top) scaled = top;
        const int i = static_cast<int>(scaled);  // toward zero
        index = i + 1;
        float d = x - (static_cast<float>(i) / n - 1.0f);
        if (index < 1) {
            index = 1;
            d = 0.0f;
        } else if (index > side_ - 2) {
            index = side_ - 2;
            d = 0.0f;
        }
        weight = n * d;
    }

    int N_;
    int side_;
    utils::_autobuf<P> points_;
};

// Maps the e and f planes of the image through a grid of resolution N built
// from the converter; the brightness plane is untouched. With a mask (a plane
// of the image's size; logic error otherwise) a pixel of weight m <= 0 stays
// as it is and any other moves by m towards the grid value (m above 1
// extrapolates). Rows run in parallel, each stepping one progress counter of
// height steps; the controller may be null.
void apply_grid_2d(image::_internal_image* image, _task_controller* controller,
                   const _converter_itf<_point_2d>& converter, int N, const _channel<float>* mask);

// The same with a brightness factor: each row goes from qor to Qor (linear
// brightness, with the image's B0), B is multiplied by k (with a mask by
// (k - 1) m + 1), e and f are replaced (blended by m), and the row goes back
// to qor.
void apply_grid_3d(image::_internal_image* image, _task_controller* controller,
                   const _converter_itf<_point_3d>& converter, int N, const _channel<float>* mask);

}  // namespace zel::transformation::grid
