// Refinement of one point at full resolution: half-pixel search of shifts
// around the coarse motion, comparing 65 x 65 patches.
#include <zel/hdri/plane_motion.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zel::hdri {

namespace internal {
void sample_patch_into(const _channel<float>& plane, float x, float y, float angle,
                       float shift_x, float shift_y, int radius, _channel<float>& out);
}

void refine_point_shift(_motion_point& out, const _channel<float>& MP, const _channel<float>& MQ,
                        float angle, float tx, float ty, const float* coarse_xy, int E,
                        _task_controller& controller) {
    constexpr int radius = 32;
    const float x = std::floor(static_cast<float>(E) * coarse_xy[0] + 0.5f);
    const float y = std::floor(static_cast<float>(E) * coarse_xy[1] + 0.5f);
    const _channel<float> reference = sample_patch(MP, x, y, 0.0f, 0.0f, 0.0f, radius);
    _channel<float> candidate(2 * radius + 1, 2 * radius + 1);

    const float base_x = static_cast<float>(E) * tx;
    const float base_y = static_cast<float>(E) * ty;
    float best_x = 0.0f, best_y = 0.0f, best = FLT_MAX;
    internal::sample_patch_into(MQ, x, y, angle, base_x, base_y, radius, candidate);
    const float first = mean_abs_difference(candidate, reference);
    if (first < FLT_MAX) {
        best = first;
        best_x = base_x;
        best_y = base_y;
    }
    const int steps = 8 * E + 1;  // -2E .. 2E in halves
    std::vector<float> costs(static_cast<std::size_t>(steps) * steps, FLT_MAX);
    // The unshifted candidate is the middle of the grid.
    int best_ix = best < FLT_MAX ? 4 * E : -1;
    int best_iy = best_ix;
    _task_progress_counter progress(controller, steps);
    for (int iy = 0; iy < steps; ++iy) {
        progress.step();
        const float oy = -2.0f * static_cast<float>(E) + 0.5f * static_cast<float>(iy);
        const float sy = base_y + oy;
        for (int ix = 0; ix < steps; ++ix) {
            const float ox = -2.0f * static_cast<float>(E) + 0.5f * static_cast<float>(ix);
            const float sx = base_x + ox;
            internal::sample_patch_into(MQ, x, y, angle, sx, sy, radius, candidate);
            const float cost = mean_abs_difference(candidate, reference);
            costs[static_cast<std::size_t>(iy) * steps + ix] = cost;
            if (cost < best) {
                best = cost;
                best_x = sx;
                best_y = sy;
                best_ix = ix;
                best_iy = iy;
            }
        }
    }
    // The minimum between the half-pixel candidates: a parabola through the
    // best cost and its two neighbours in each direction, moved by at most a
    // quarter pixel. Without it every point would carry the same rounding of
    // the shift to the half-pixel grid, which no later fit could average out.
    auto vertex = [](float left, float centre, float right) -> float {
        const double curvature = static_cast<double>(left) - 2.0 * centre + right;
        if (!(curvature > 0.0) || left == FLT_MAX || right == FLT_MAX)
            return 0.0f;
        const double offset = 0.25 * (static_cast<double>(left) - right) / curvature;
        return static_cast<float>(std::clamp(offset, -0.25, 0.25));
    };
    if (best_ix > 0 && best_ix < steps - 1 && best_iy > 0 && best_iy < steps - 1) {
        const float* row = costs.data() + static_cast<std::size_t>(best_iy) * steps;
        best_x += vertex(row[best_ix - 1], row[best_ix], row[best_ix + 1]);
        best_y += vertex(row[best_ix - steps], row[best_ix], row[best_ix + steps]);
    }
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    out.x = x;
    out.y = y;
    out.dx = static_cast<float>(c * x + s * y + best_x - x);
    out.dy = static_cast<float>(c * y - s * x + best_y - y);
    out.score = best;
}

}  // namespace zel::hdri
