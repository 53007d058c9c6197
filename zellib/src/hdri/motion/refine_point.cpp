// Refinement of one point at full resolution: half-pixel search of shifts
// around the coarse motion, comparing 65 x 65 patches.
#include <zel/hdri/plane_motion.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zel::hdri {

namespace internal {
// The mean absolute difference between the patch read through the motion
// and the reference, as mean_abs_difference gives it; -1 as soon as the
// mean is bound to exceed `limit` (never for a limit of FLT_MAX).
float patch_cost(const _channel<float>& plane, float x, float y, float angle, float shift_x,
                 float shift_y, int radius, const _channel<float>& reference, float limit,
                 std::vector<float>& row);
}

void refine_point_shift(_motion_point& out, const _channel<float>& MP, const _channel<float>& MQ,
                        float angle, float tx, float ty, const float* coarse_xy, int E,
                        _task_controller& controller) {
    constexpr int radius = 32;
    const float x = std::floor(static_cast<float>(E) * coarse_xy[0] + 0.5f);
    const float y = std::floor(static_cast<float>(E) * coarse_xy[1] + 0.5f);
    const _channel<float> reference = sample_patch(MP, x, y, 0.0f, 0.0f, 0.0f, radius);

    const float base_x = static_cast<float>(E) * tx;
    const float base_y = static_cast<float>(E) * ty;
    float best_x = 0.0f, best_y = 0.0f, best = FLT_MAX;
    std::vector<float> row;
    const float first =
        internal::patch_cost(MQ, x, y, angle, base_x, base_y, radius, reference, FLT_MAX, row);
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
            // Candidates that cannot beat the best are abandoned early; their
            // cost is then recorded as -1 and computed in full only if the
            // final minimum needs it.
            const float cost =
                internal::patch_cost(MQ, x, y, angle, sx, sy, radius, reference, best, row);
            costs[static_cast<std::size_t>(iy) * steps + ix] = cost;
            if (cost >= 0.0f && cost < best) {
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
        auto full_cost = [&](int ix, int iy) {
            float& cost = costs[static_cast<std::size_t>(iy) * steps + ix];
            if (cost < 0.0f) {
                const float sx =
                    base_x + (-2.0f * static_cast<float>(E) + 0.5f * static_cast<float>(ix));
                const float sy =
                    base_y + (-2.0f * static_cast<float>(E) + 0.5f * static_cast<float>(iy));
                cost = internal::patch_cost(MQ, x, y, angle, sx, sy, radius, reference, FLT_MAX, row);
            }
            return cost;
        };
        const float centre = full_cost(best_ix, best_iy);
        const float x_offset =
            vertex(full_cost(best_ix - 1, best_iy), centre, full_cost(best_ix + 1, best_iy));
        const float y_offset =
            vertex(full_cost(best_ix, best_iy - 1), centre, full_cost(best_ix, best_iy + 1));
        best_x += x_offset;
        best_y += y_offset;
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
