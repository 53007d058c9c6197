// "rotate": rotates the image by any angle on an enlarged canvas.
#include <zel/color/ccs_converter.h>
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/transformation/geometry.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include <oneapi/tbb/enumerable_thread_specific.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"
#include "transform/geometry/planes.h"

namespace zel::transformation {

using namespace framework;

namespace {

constexpr const char* ROTATE_NAME = "rotate";

// Degrees to radians, as a float.
constexpr float DEG_TO_RAD = 0.017453293005625408f;
// Angles below a hundredth of a degree do nothing.
constexpr float SMALLEST_TURN = 0.00017453292f;
// Keeps sizes that are integers up to float error from growing by one.
constexpr float SIZE_SHRINK = 0.9999999f;
// A neighbour weight this large means the position coincides with it.
constexpr float COINCIDENT_WEIGHT = 8.5070587e37f;

struct _rotation {
    float cos;
    float sin;
    float W;
    float H;
    int old_width;
    int old_height;
    int new_width;
    int new_height;
    float x0;
    float y0;
};

// Destination tiles of ROTATE_TILE x ROTATE_TILE pixels are made one at a time: the part
// of the source under a tile (with a margin) is converted to linear DEF into
// the worker's scratch, three floats per pixel side by side so that the four
// neighbours of a position lie in two short runs of memory, and the tile is
// sampled from there. Nothing of the size of the image is allocated besides
// the result, and the scratch stays in the processor's cache.
constexpr int ROTATE_TILE = 256;

// Source columns [x0, x1) and rows [y0, y1) in DEF: the sample (i, j) starts
// at values + 3 x ((j - y0) x stride + (i - x0)).
struct _def_region {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int stride = 0;
    const float* values = nullptr;

    const float* at(int i, int j) const noexcept {
        ZEL_ASSERT(i >= x0 && i < x1 && j >= y0 && j < y1);
        return values + 3 * (static_cast<std::int64_t>(j - y0) * stride + (i - x0));
    }
};

// The blend of a position whose four neighbours all lie inside the source:
// r0 points at neighbour (i, j), r1 at (i, j + 1); dx, dy are the position's
// offsets from (i, j). The same weights, sums and order of operations as the
// general case below, the four weights and their shares computed side by
// side.
inline void blend_inside(const float* r0, const float* r1, float dx, float dy, float& D, float& E,
                         float& F) {
    // Neighbours (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1).
#if defined(__SSE2__)
    const __m128 wx = _mm_setr_ps(dx, 1.0f - dx, 1.0f - dx, dx);
    const __m128 wy = _mm_setr_ps(dy, dy, 1.0f - dy, 1.0f - dy);
    const __m128 weight =
        _mm_div_ps(_mm_set1_ps(1.0f), _mm_add_ps(_mm_mul_ps(wx, wx), _mm_mul_ps(wy, wy)));
    const float* at[4] = {r0, r0 + 3, r1 + 3, r1};
    const int coincident =
        _mm_movemask_ps(_mm_cmpnlt_ps(weight, _mm_set1_ps(COINCIDENT_WEIGHT)));
    if (coincident != 0) {
        const float* v = at[__builtin_ctz(static_cast<unsigned>(coincident))];
        D = v[0];
        E = v[1];
        F = v[2];
        return;
    }
    // The total ((w0 + w1) + w2) + w3, the shares, and the sums over the
    // neighbours in their order, the three components side by side (the
    // fourth lane reads the float after a neighbour's three and is dropped).
    const __m128 total = _mm_add_ss(
        _mm_add_ss(_mm_add_ss(weight, _mm_shuffle_ps(weight, weight, _MM_SHUFFLE(1, 1, 1, 1))),
                   _mm_movehl_ps(weight, weight)),
        _mm_shuffle_ps(weight, weight, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m128 k = _mm_div_ps(weight, _mm_shuffle_ps(total, total, 0));
    __m128 sum = _mm_mul_ps(_mm_shuffle_ps(k, k, _MM_SHUFFLE(0, 0, 0, 0)), _mm_loadu_ps(at[0]));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(k, k, _MM_SHUFFLE(1, 1, 1, 1)), _mm_loadu_ps(at[1])));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(k, k, _MM_SHUFFLE(2, 2, 2, 2)), _mm_loadu_ps(at[2])));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(k, k, _MM_SHUFFLE(3, 3, 3, 3)), _mm_loadu_ps(at[3])));
    D = _mm_cvtss_f32(sum);
    E = _mm_cvtss_f32(_mm_shuffle_ps(sum, sum, _MM_SHUFFLE(1, 1, 1, 1)));
    F = _mm_cvtss_f32(_mm_shuffle_ps(sum, sum, _MM_SHUFFLE(2, 2, 2, 2)));
#else
    const float wx[4] = {dx, 1.0f - dx, 1.0f - dx, dx};
    const float wy[4] = {dy, dy, 1.0f - dy, 1.0f - dy};
    const float* at[4] = {r0, r0 + 3, r1 + 3, r1};
    float weight[4];
    for (int n = 0; n < 4; ++n) {
        weight[n] = 1.0f / (wx[n] * wx[n] + wy[n] * wy[n]);
        if (!(weight[n] < COINCIDENT_WEIGHT)) {
            D = at[n][0];
            E = at[n][1];
            F = at[n][2];
            return;
        }
    }
    const float total = ((weight[0] + weight[1]) + weight[2]) + weight[3];
    float k[4];
    for (int n = 0; n < 4; ++n) k[n] = weight[n] / total;
    float d = k[0] * at[0][0], e = k[0] * at[0][1], f = k[0] * at[0][2];
    for (int n = 1; n < 4; ++n) {
        d += k[n] * at[n][0];
        e += k[n] * at[n][1];
        f += k[n] * at[n][2];
    }
    D = d;
    E = e;
    F = f;
#endif
}

// Destination pixels [x_begin, x_end) of row y from the DEF region, which
// holds every source pixel of the image that they take (into D, E, F from
// index 0).
void rotate_span(const _rotation& r, const _def_region& src, int y, int x_begin, int x_end,
                 float* D, float* E, float* F) {
    const int w = r.old_width;
    const int h = r.old_height;
    const std::int64_t row_values = 3 * static_cast<std::int64_t>(src.stride);
    const float v = static_cast<float>(y) + 0.5f;
    for (int x = x_begin; x < x_end; ++x, ++D, ++E, ++F) {
        const float u = static_cast<float>(x) + 0.5f;
        const float px = r.x0 + u * r.cos - v * r.sin;
        const float py = r.y0 + u * r.sin + v * r.cos;
        const float sx = px - 0.5f;
        const float sy = py - 0.5f;
        const float fi = std::floor(sx);
        const float fj = std::floor(sy);
        // Far outside the source: nothing to take (also keeps the integer
        // conversion below in range).
        if (!(fi >= -1.0f && fi < static_cast<float>(w) && fj >= -1.0f &&
              fj < static_cast<float>(h))) {
            *D = *E = *F = 0.0f;
            continue;
        }
        const int i = static_cast<int>(fi);
        const int j = static_cast<int>(fj);
        const float dx = sx - fi;
        const float dy = sy - fj;
        if (i >= 0 && i + 1 < w && j >= 0 && j + 1 < h) {
            const float* r0 = src.at(i, j);
            blend_inside(r0, r0 + row_values, dx, dy, *D, *E, *F);
            continue;
        }
        // On the edge: the neighbours inside, their weights renormalised.
        const int ci[4] = {i, i + 1, i + 1, i};
        const int cj[4] = {j, j, j + 1, j + 1};
        const float wx[4] = {dx, 1.0f - dx, 1.0f - dx, dx};
        const float wy[4] = {dy, dy, 1.0f - dy, 1.0f - dy};
        const float* at[4];
        float weights[4];
        float total = 0.0f;
        int counted = 0;
        int exact = -1;
        for (int n = 0; n < 4; ++n) {
            if (ci[n] < 0 || ci[n] >= w || cj[n] < 0 || cj[n] >= h) continue;
            const float weight = 1.0f / (wx[n] * wx[n] + wy[n] * wy[n]);
            const float* value = src.at(ci[n], cj[n]);
            if (!(weight < COINCIDENT_WEIGHT)) {
                exact = counted;
                at[counted++] = value;
                break;
            }
            at[counted] = value;
            weights[counted++] = weight;
            total += weight;
        }
        if (exact >= 0) {
            *D = at[exact][0];
            *E = at[exact][1];
            *F = at[exact][2];
            continue;
        }
        float d = 0.0f, e = 0.0f, f = 0.0f;
        for (int n = 0; n < counted; ++n) {
            const float k = weights[n] / total;
            d += k * at[n][0];
            e += k * at[n][1];
            f += k * at[n][2];
        }
        *D = d;
        *E = e;
        *F = f;
    }
}

// The source pixels that destination columns [x0, x1) and rows [y0, y1)
// take, within the image: the affine map's extremes lie at the corners, and
// a margin of two pixels covers the rounding of the positions.
_def_region source_region(const _rotation& r, int x0, int y0, int x1, int y1) {
    float lo_x = FLT_MAX, hi_x = -FLT_MAX, lo_y = FLT_MAX, hi_y = -FLT_MAX;
    for (const int x : {x0, x1 - 1})
        for (const int y : {y0, y1 - 1}) {
            const float u = static_cast<float>(x) + 0.5f;
            const float v = static_cast<float>(y) + 0.5f;
            const float sx = r.x0 + u * r.cos - v * r.sin - 0.5f;
            const float sy = r.y0 + u * r.sin + v * r.cos - 0.5f;
            lo_x = std::min(lo_x, sx);
            hi_x = std::max(hi_x, sx);
            lo_y = std::min(lo_y, sy);
            hi_y = std::max(hi_y, sy);
        }
    const auto clamp = [](float value, int top) {
        return static_cast<int>(std::clamp(value, 0.0f, static_cast<float>(top)));
    };
    _def_region region;
    region.x0 = clamp(std::floor(lo_x) - 2.0f, r.old_width);
    region.x1 = clamp(std::floor(hi_x) + 4.0f, r.old_width);
    region.y0 = clamp(std::floor(lo_y) - 2.0f, r.old_height);
    region.y1 = clamp(std::floor(hi_y) + 4.0f, r.old_height);
    region.stride = region.x1 - region.x0;
    return region;
}

}  // namespace

float reduce_rotation_degrees(float degrees) noexcept {
    if (!std::isfinite(degrees)) return 0.0f;
    float a = std::fmod(degrees, 360.0f);  // exact, sign of the dividend
    if (a >= 180.0f) a -= 360.0f;
    if (a < -180.0f) a += 360.0f;
    return a;
}

void rotate_kernel(image::_internal_image* image, _task_controller* controller, float angle) {
    _task_controller& progress = controller_or_dummy(controller);
    const int w = image->get_width();
    const int h = image->get_height();
    if (w <= 0 || h <= 0) return;
    _rotation r{};
    r.cos = std::cos(angle);
    r.sin = std::sin(angle);
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const float W =
        std::max(std::fabs(fw * r.cos + fh * r.sin), std::fabs(fw * r.cos - fh * r.sin));
    const float H =
        std::max(std::fabs(fw * r.sin + fh * r.cos), std::fabs(fw * r.sin - fh * r.cos));
    r.W = W * SIZE_SHRINK;
    r.H = H * SIZE_SHRINK;
    r.old_width = w;
    r.old_height = h;
    // The sine of a half or quarter turn is not exactly 0 in float, which
    // adds up to (w + h) x 1e-7 to an exact size: that much (and never less
    // than the shrink factor takes) is not allowed to add a row or column.
    const float slack = 4.0f * FLT_EPSILON * (fw + fh);
    r.new_width = static_cast<int>(std::ceil(std::min(r.W, W - slack)));
    r.new_height = static_cast<int>(std::ceil(std::min(r.H, H - slack)));
    r.x0 = (fw - r.W * r.cos + r.H * r.sin) / 2.0f;
    r.y0 = (fh - r.W * r.sin - r.H * r.cos) / 2.0f;
    ZEL_ASSERT(0 < r.new_width);
    ZEL_ASSERT(0 < r.new_height);
    image::check_image_size(r.new_width, r.new_height);
    const float B0 = image->get_B0();

    // The new canvas, tile by tile, into new planes that the image takes
    // when they are complete (a cancelled rotation leaves the image as it
    // was).
    _channel<float> B = uninitialised_plane(r.new_width, r.new_height);
    _channel<float> e = uninitialised_plane(r.new_width, r.new_height);
    _channel<float> f = uninitialised_plane(r.new_width, r.new_height);
    const _channel<float>& old_B = image->get_channel_B();
    const _channel<float>& old_e = image->get_channel_e();
    const _channel<float>& old_f = image->get_channel_f();
    const int tiles_x = (r.new_width + ROTATE_TILE - 1) / ROTATE_TILE;
    const int tiles_y = (r.new_height + ROTATE_TILE - 1) / ROTATE_TILE;
    // One step for every row of every tile.
    _task_progress_counter counter(progress, static_cast<std::int64_t>(r.new_height) * tiles_x);
    struct _scratch {
        std::vector<float> values;   // the tile's source region, interleaved DEF
        std::vector<float> D, E, F;  // one row of the region or of the tile
    };
    tbb::enumerable_thread_specific<_scratch> scratches;
    threads::parallel_for(0, tiles_x * tiles_y, [&, counter](int begin, int end) mutable {
        const color::_ccs_converter to_def(color::CCS_qor, color::CCS_DEF);
        const color::_ccs_converter to_qor(color::CCS_DEF, color::CCS_qor);
        _scratch& scratch = scratches.local();
        for (int tile = begin; tile < end; ++tile) {
            const int x0 = (tile % tiles_x) * ROTATE_TILE;
            const int y0 = (tile / tiles_x) * ROTATE_TILE;
            const int x1 = std::min(x0 + ROTATE_TILE, r.new_width);
            const int y1 = std::min(y0 + ROTATE_TILE, r.new_height);
            _def_region region = source_region(r, x0, y0, x1, y1);
            const int region_w = std::max(region.x1 - region.x0, 0);
            const int region_h = std::max(region.y1 - region.y0, 0);
            const std::size_t row = static_cast<std::size_t>(std::max(region_w, ROTATE_TILE));
            if (scratch.D.size() < row) {
                scratch.D.resize(row);
                scratch.E.resize(row);
                scratch.F.resize(row);
            }
            // One float more: the blend reads four floats from a pixel's three.
            const std::size_t count = 3 * static_cast<std::size_t>(region_w) * region_h + 1;
            if (scratch.values.size() < count) scratch.values.resize(count);
            float* values = scratch.values.data();
            for (int j = region.y0; j < region.y0 + region_h; ++j) {
                // Converted as planes (the vector path), then interleaved.
                to_def.convert_planar(old_B[j] + region.x0, old_e[j] + region.x0,
                                      old_f[j] + region.x0, scratch.D.data(), scratch.E.data(),
                                      scratch.F.data(), region_w, B0);
                float* out = values + 3 * static_cast<std::int64_t>(j - region.y0) * region_w;
                for (int i = 0; i < region_w; ++i) {
                    out[3 * i] = scratch.D[i];
                    out[3 * i + 1] = scratch.E[i];
                    out[3 * i + 2] = scratch.F[i];
                }
            }
            region.values = values;
            for (int y = y0; y < y1; ++y) {
                counter.step();
                rotate_span(r, region, y, x0, x1, scratch.D.data(), scratch.E.data(),
                            scratch.F.data());
                to_qor.convert_planar(scratch.D.data(), scratch.E.data(), scratch.F.data(),
                                      B[y] + x0, e[y] + x0, f[y] + x0, x1 - x0, B0);
            }
        }
    });
    image->take_channels(std::move(B), std::move(e), std::move(f));
}

_config_node _rotate_arbitrary::describe() const {
    _config_node node = make_node(ROTATE_NAME, "Arbitrary image rotation by given angle");
    declare_float(node, "angle",
                  "Angle of rotation (degrees). Negative value corresponds clockwise rotation",
                  0.0f);
    return node;
}

void _rotate_arbitrary::apply(image::_internal_image* image, const _config_params& params,
                              _task_controller* controller) const {
    const float degrees = reduce_rotation_degrees(params.get_float_or("angle", 0.0f));
    const float radians = degrees * DEG_TO_RAD;
    if (std::fabs(radians) < SMALLEST_TURN) return;
    rotate_kernel(image, controller, radians);
}

}  // namespace zel::transformation
