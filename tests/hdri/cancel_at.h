// A task controller that cancels at its n-th progress report (never when n
// is not reached, e.g. -1) and counts the reports it was given.
#pragma once

#include <zel/errors.h>
#include <zel/task_controller.h>

namespace merge_test {

class cancel_at : public zel::_task_controller {
public:
    explicit cancel_at(int n) : n_(n) {}
    void set_progress(float) override {
        if (++count_ == n_)
            zel::raise_cancelled();
    }
    int count() const { return count_; }

private:
    int n_;
    int count_ = 0;
};

}  // namespace merge_test
