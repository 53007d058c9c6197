/*
 * Parallel body that refines each coarse motion point at full resolution: index k takes the kth
 * coarse point and the kth output record, runs refine_point_shift with the coarse fit, and writes
 * the record back; progress of all children is summed under a shared lock.
 */
#include <zel/hdri/plane_motion.h>

#include <iterator>

namespace zel::hdri {

// Adds only the change since this child's last report, divided by n: n = 4 and a step from 0 to
// 0.5 adds 0.125.
void _optimal_shift_calculator::_multicontroller_child::set_progress(float fraction) {
    std::lock_guard<std::mutex> guard(shared_.lock);
    shared_.total += (fraction - last_) / static_cast<float>(shared_.n);
    last_ = fraction;
    shared_.parent.set_progress(shared_.total);
}

_optimal_shift_calculator::_optimal_shift_calculator(
    const std::list<_motion_point>& coarse, const _channel<float>& MP, const _channel<float>& MQ,
    float tx0, float ty0, float a0, int E, std::vector<_motion_point>& out,
    _accumulator& progress)
    : coarse_(&coarse), MP_(&MP), MQ_(&MQ), tx0_(tx0), ty0_(ty0), a0_(a0), E_(E), out_(&out),
      progress_(&progress) {}

void _optimal_shift_calculator::operator()(std::size_t begin, std::size_t end) const {
    for (std::size_t k = begin; k < end; ++k) {
        auto it = coarse_->begin();
        std::advance(it, static_cast<std::ptrdiff_t>(k));
        _motion_point record = (*out_)[k];
        _multicontroller_child child(*progress_);
        const float xy[2] = {it->x, it->y};
        refine_point_shift(record, *MP_, *MQ_, a0_, tx0_, ty0_, xy, E_, child);
        (*out_)[k] = record;
    }
}

}  // namespace zel::hdri
