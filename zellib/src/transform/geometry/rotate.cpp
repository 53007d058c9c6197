// "rotate": rotates the image by any angle on an enlarged canvas.
#include <zel/color/ccs_converter.h>
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/transformation/geometry.h>
#include <zel/utils/autobuf.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"
#include "transform/geometry/planes.h"

namespace zel::transformation {

using namespace framework;

namespace {

constexpr const char* NAME = "rotate";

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

// The source image in DEF, three floats per pixel side by side, so that the
// four neighbours of a position lie in two short runs of memory.
struct _def_source {
    utils::_autobuf<float> values;
    _def_source(int w, int h) : values(3 * static_cast<std::int64_t>(w) * h) {
        advise_huge_pages(values.data(), static_cast<std::size_t>(values.count()) * sizeof(float));
    }
};

// Destination row y from the DEF source.
void rotate_row(const _rotation& r, const _def_source& src, int y, float* D, float* E, float* F) {
    const int w = r.old_width;
    const int h = r.old_height;
    const float* values = src.values.data();
    const float v = static_cast<float>(y) + 0.5f;
    for (int x = 0; x < r.new_width; ++x) {
        D[x] = E[x] = F[x] = 0.0f;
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
              fj < static_cast<float>(h)))
            continue;
        const int i = static_cast<int>(fi);
        const int j = static_cast<int>(fj);
        const float dx = sx - fi;
        const float dy = sy - fj;
        // Neighbours (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1).
        const int ci[4] = {i, i + 1, i + 1, i};
        const int cj[4] = {j, j, j + 1, j + 1};
        const float wx[4] = {dx, 1.0f - dx, 1.0f - dx, dx};
        const float wy[4] = {dy, dy, 1.0f - dy, 1.0f - dy};
        std::int64_t index[4];
        float weights[4];
        float total = 0.0f;
        int counted = 0;
        int exact = -1;
        for (int n = 0; n < 4; ++n) {
            if (ci[n] < 0 || ci[n] >= w || cj[n] < 0 || cj[n] >= h) continue;
            const float weight = 1.0f / (wx[n] * wx[n] + wy[n] * wy[n]);
            const std::int64_t at = 3 * (static_cast<std::int64_t>(cj[n]) * w + ci[n]);
            if (!(weight < COINCIDENT_WEIGHT)) {
                exact = counted;
                index[counted++] = at;
                break;
            }
            index[counted] = at;
            weights[counted++] = weight;
            total += weight;
        }
        if (exact >= 0) {
            D[x] = values[index[exact]];
            E[x] = values[index[exact] + 1];
            F[x] = values[index[exact] + 2];
            continue;
        }
        float d = 0.0f, e = 0.0f, f = 0.0f;
        for (int n = 0; n < counted; ++n) {
            const float k = weights[n] / total;
            d += k * values[index[n]];
            e += k * values[index[n] + 1];
            f += k * values[index[n] + 2];
        }
        D[x] = d;
        E[x] = e;
        F[x] = f;
    }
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

    // Phase one: the whole source in linear DEF.
    _def_source src(w, h);
    {
        _task_controller_scaled stage(progress, 0.0f, 0.5f);
        _task_progress_counter counter(stage, h);
        const _channel<float>& B = image->get_channel_B();
        const _channel<float>& e = image->get_channel_e();
        const _channel<float>& f = image->get_channel_f();
        threads::parallel_for(0, h, [&, counter](int begin, int end) mutable {
            const color::_ccs_converter to_def(color::CCS_qor, color::CCS_DEF);
            for (int y = begin; y < end; ++y) {
                counter.step();
                to_def.convert_planar_to_interleaved(
                    B[y], e[y], f[y], src.values.data() + 3 * static_cast<std::int64_t>(y) * w,
                    3 * static_cast<int>(sizeof(float)), w, B0);
            }
        });
    }

    // Phase two: the new canvas, row by row, into new planes that the image
    // takes when they are complete (a cancelled rotation leaves the image as
    // it was).
    _channel<float> B = uninitialised_plane(r.new_width, r.new_height);
    _channel<float> e = uninitialised_plane(r.new_width, r.new_height);
    _channel<float> f = uninitialised_plane(r.new_width, r.new_height);
    {
        _task_controller_scaled stage(progress, 0.5f, 1.0f);
        _task_progress_counter counter(stage, r.new_height);
        threads::parallel_for(0, r.new_height, [&, counter](int begin, int end) mutable {
            const color::_ccs_converter to_qor(color::CCS_DEF, color::CCS_qor);
            std::vector<float> D(r.new_width), E(r.new_width), F(r.new_width);
            for (int y = begin; y < end; ++y) {
                counter.step();
                rotate_row(r, src, y, D.data(), E.data(), F.data());
                to_qor.convert_planar(D.data(), E.data(), F.data(), B[y], e[y], f[y], r.new_width,
                                      B0);
            }
        });
    }
    image->take_channels(std::move(B), std::move(e), std::move(f));
}

_config_node _rotate_arbitrary::describe() const {
    _config_node node = make_node(NAME, "Arbitrary image rotation by given angle");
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
