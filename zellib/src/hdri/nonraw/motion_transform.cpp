// Resampling a plane through a plane motion.
#include <zel/hdri/merge.h>

#include <vector>

#include <zel/errors.h>
#include <zel/threads.h>

#include "hdri/nonraw/motion_sampler.h"

namespace zel::hdri {

namespace {

// The row body: each copy has its own row buffer.
class _plane_motion {
public:
    // Holds references only, so src, dest, counter and motion must outlive every call. dest must
    // match src in size.
    _plane_motion(const _channel<float>& src, _task_progress_counter& counter,
                  _channel<float>& dest, const _plane_motion_base& motion)
        : m_src(src), m_counter(counter), m_dest(dest), m_motion(motion) {
        ZEL_ASSERT(m_dest.width() == m_src.width());
        ZEL_ASSERT(m_dest.height() == m_src.height());
    }

    // Each call builds a row in a buffer of its own before copying it to dest, so concurrent row
    // ranges share no scratch memory.
    void operator()(int begin, int end) const {
        const int w = m_src.width(), h = m_src.height();
        std::vector<float> buffer(static_cast<std::size_t>(w));
        const float* src = m_src.data();
        for (int y = begin; y < end; ++y) {
            m_counter.step();
            for (int x = 0; x < w; ++x) {
                float sx, sy;
                m_motion.source_point(x, y, sx, sy);
                // One channel, with a row stride of w floats. Points whose neighbours all fall
                // outside the plane come out 0.
                detail::sample_inverse_distance(src, w, h, w, 1, sx, sy, &buffer[x]);
            }
            std::copy(buffer.begin(), buffer.end(), m_dest[y]);
        }
    }

private:
    const _channel<float>& m_src;
    _task_progress_counter& m_counter;
    _channel<float>& m_dest;
    const _plane_motion_base& m_motion;
};

}  // namespace

void apply_plane_motion(_channel<float>& plane, _task_controller& controller,
                        const _plane_motion_base& motion) {
    if (plane.width() <= 0 || plane.height() <= 0)
        return;
    // A copy is read while plane is overwritten. Without it, later rows would sample pixels
    // already moved.
    const _channel<float> source(plane);
    _task_progress_counter counter(controller, plane.height());
    const _plane_motion body(source, counter, plane, motion);
    threads::parallel_for(0, plane.height(), body);
}

// True when the source point lies in [0, width - 1] x [0, height - 1]. For example, with width
// 100, sx = 99.5 gives false.
bool motion_covers(const _plane_motion_base& motion, int x, int y, int width, int height) {
    float sx, sy;
    motion.source_point(x, y, sx, sy);
    return sx >= 0.0f && sy >= 0.0f && sx <= static_cast<float>(width - 1) &&
           sy <= static_cast<float>(height - 1);
}

}  // namespace zel::hdri
