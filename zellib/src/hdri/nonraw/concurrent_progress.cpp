/*
 * Each part's controller forwards set_progress to report, which runs under the one mutex that
 * failed, stopped and parent_error also take. So a part's fraction, the mean sent to the parent
 * and the stop decision are all settled in a single locked step.
 */
#include "hdri/nonraw/concurrent_progress.h"

#include <zel/errors.h>

namespace zel::hdri::detail {

class _concurrent_progress::_part : public _task_controller {
public:
    _part(_concurrent_progress& owner, int index) : m_owner(owner), m_index(index) {}
    void set_progress(float fraction) override { m_owner.report(m_index, fraction); }

private:
    _concurrent_progress& m_owner;
    int m_index;
};

_concurrent_progress::_concurrent_progress(_task_controller& parent, int parts)
    : m_parent(parent), m_fractions(static_cast<std::size_t>(parts), 0.0f),
      m_stopped(static_cast<std::size_t>(parts), 0) {
    for (int i = 0; i < parts; ++i)
        m_parts.push_back(std::make_unique<_part>(*this, i));
}

_concurrent_progress::~_concurrent_progress() = default;

_task_controller& _concurrent_progress::part(int index) { return *m_parts.at(static_cast<std::size_t>(index)); }

void _concurrent_progress::failed(int index) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Keeping the minimum holds the earliest failed index, whatever order the failures arrive in.
    if (index < m_first_failed)
        m_first_failed = index;
}

bool _concurrent_progress::stopped(int index) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped.at(static_cast<std::size_t>(index)) != 0;
}

std::exception_ptr _concurrent_progress::parent_error() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_parent_error;
}

void _concurrent_progress::report(int index, float fraction) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t i = static_cast<std::size_t>(index);
    // The failed part and earlier parts still report; the part is marked before raising so
    // stopped() can see it.
    if (m_parent_error || index > m_first_failed) {
        m_stopped[i] = 1;
        raise_cancelled();
    }
    m_fractions[i] = fraction;
    float sum = 0.0f;
    for (float f : m_fractions)
        sum += f;
    const float mean = sum / static_cast<float>(m_fractions.size());
    // A mean that did not grow, or is NaN, is not sent. For example, parts at 0.5 and 0 give 0.25;
    // a later 0.4 from the first part gives 0.2 and is not sent.
    if (!(mean > m_reported))
        return;
    m_reported = mean;
    try {
        m_parent.set_progress(mean);
    } catch (...) {
        // The parent's error is kept before rethrowing, so every later report from any part
        // raises.
        m_parent_error = std::current_exception();
        throw;
    }
}

}  // namespace zel::hdri::detail
