/*
 * Turns an image a quarter turn by copying each of its three planes into a freshly allocated plane
 * of swapped size, and gives all three to the image only after every copy is done. turn_plane
 * copies one plane in parallel over source rows, walking 64-column tiles inside 64-row blocks so
 * that the row reads and the column-strided writes stay in cache. quarter_turn runs it once per
 * plane, each plane under its own slice of the progress range.
 */
#include "transform/geometry/quarter_turn.h"

#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/threads.h>

#include <algorithm>

#include "transform/framework/framework.h"
#include "transform/geometry/planes.h"

namespace zel::transformation {

namespace {

// Source rows are handed out in blocks; inside a block columns are walked in
// tiles so that both the reads and the strided writes stay in cache.
constexpr int QUARTER_TURN_TILE = 64;

// target must be h wide and w high; each of its samples is written exactly once, which is what
// lets it start uninitialised.
void turn_plane(const _channel<float>& source, _channel<float>& target, bool clockwise,
                _task_controller& controller) {
    const int w = source.width();
    const int h = source.height();
    const float* src = source.data();
    float* dst = target.data();
    _task_progress_counter counter(controller, h);
    threads::parallel_for(0, h, [=](int begin, int end) mutable {
        for (int y0 = begin; y0 < end; y0 += QUARTER_TURN_TILE) {
            const int y1 = std::min(end, y0 + QUARTER_TURN_TILE);
            for (int y = y0; y < y1; ++y) counter.step();
            for (int x0 = 0; x0 < w; x0 += QUARTER_TURN_TILE) {
                const int x1 = std::min(w, x0 + QUARTER_TURN_TILE);
                for (int y = y0; y < y1; ++y) {
                    const float* row = src + static_cast<std::int64_t>(y) * w;
                    if (clockwise) {
                        // (x, y) -> row x, column h - 1 - y.
                        float* out = dst + (h - 1 - y);
                        // The target row stride is h: with w = 3, h = 2, source (2, 0) lands at
                        // index 2 x 2 + 1, which is row 2, column 1.
                        for (int x = x0; x < x1; ++x)
                            out[static_cast<std::int64_t>(x) * h] = row[x];
                    } else {
                        // (x, y) -> row w - 1 - x, column y.
                        float* out = dst + y;
                        // With w = 3, h = 2, source (2, 1) lands at index 0 x 2 + 1, which is row
                        // 0, column 1.
                        for (int x = x0; x < x1; ++x)
                            out[static_cast<std::int64_t>(w - 1 - x) * h] = row[x];
                    }
                }
            }
        }
    });
}

}  // namespace

void quarter_turn(image::_internal_image* image, _task_controller* controller, bool clockwise) {
    _task_controller& progress = framework::controller_or_dummy(controller);
    const int w = image->get_width();
    const int h = image->get_height();
    if (w <= 0 || h <= 0) return;
    _channel<float> planes[3] = {uninitialised_plane(h, w), uninitialised_plane(h, w),
                                 uninitialised_plane(h, w)};
    const _channel<float>* sources[3] = {&image->get_channel_B(), &image->get_channel_e(),
                                         &image->get_channel_f()};
    const float bounds[4] = {0.0f, 0.33f, 0.66f, 0.99f};
    for (int p = 0; p < 3; ++p) {
        _task_controller_scaled stage(progress, bounds[p], bounds[p + 1]);
        turn_plane(*sources[p], planes[p], clockwise, stage);
    }
    // The sources point into the image's old planes, so the swap can only come after all three
    // turns.
    image->take_channels(std::move(planes[0]), std::move(planes[1]), std::move(planes[2]));
    progress.set_progress(1.0f);
}

}  // namespace zel::transformation
