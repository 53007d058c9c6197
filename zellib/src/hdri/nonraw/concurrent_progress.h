// Progress and stopping of parts of one stage that run at once (the sources
// of a merge loading side by side).
#pragma once

#include <climits>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include <zel/task_controller.h>

namespace zel::hdri::detail {

// Hands each of `parts` parts its own controller. A part reports 0..1; the
// parent receives the mean of the parts' latest fractions, one report at a
// time under a lock and only when the mean grew, so it sees increasing
// fractions ending at 1 as with parts run one after another.
//
// Stopping: when the parent raises from a report (a cancellation), that
// error is kept and every part's next report raises _nvserror_cancelled;
// after failed(k), parts after k do the same (their outcome no longer
// matters: the error of part k comes first). Such a part is marked stopped.
class _concurrent_progress {
public:
    _concurrent_progress(_task_controller& parent, int parts);
    ~_concurrent_progress();
    _concurrent_progress(const _concurrent_progress&) = delete;
    _concurrent_progress& operator=(const _concurrent_progress&) = delete;

    // The controller of part `index` (0 .. parts - 1).
    _task_controller& part(int index);

    // Part `index` ended with an error of its own.
    void failed(int index);

    // Whether part `index` was told to stop by a report.
    bool stopped(int index) const;

    // What the parent raised from a report, if it did.
    std::exception_ptr parent_error() const;

private:
    class _part;
    void report(int index, float fraction);

    _task_controller& m_parent;
    mutable std::mutex m_mutex;
    std::vector<float> m_fractions;
    std::vector<char> m_stopped;
    std::vector<std::unique_ptr<_part>> m_parts;
    float m_reported = 0.0f;
    int m_first_failed = INT_MAX;
    std::exception_ptr m_parent_error;
};

}  // namespace zel::hdri::detail
