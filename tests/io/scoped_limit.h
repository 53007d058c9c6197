// Lowers one soft resource limit of this process for a scope and puts it
// back afterwards (the hard limit stays, so raising it again is allowed). For
// the file-size limit, SIGXFSZ is ignored meanwhile, so a write past it fails
// with EFBIG instead of ending the process. Used in place of a forked child:
// a child of a process that already runs worker threads (TBB, OpenEXR) can
// block forever on a lock a vanished thread held.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace zel_test {

class scoped_limit {
public:
    scoped_limit(int resource, rlim_t soft) : resource_(resource) {
        ::getrlimit(resource_, &old_);
        if (resource_ == RLIMIT_FSIZE) old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old_;
        lowered.rlim_cur = soft < old_.rlim_max ? soft : old_.rlim_max;
        ::setrlimit(resource_, &lowered);
    }
    ~scoped_limit() {
        ::setrlimit(resource_, &old_);
        if (resource_ == RLIMIT_FSIZE) ::signal(SIGXFSZ, old_handler_);
    }
    scoped_limit(const scoped_limit&) = delete;
    scoped_limit& operator=(const scoped_limit&) = delete;

private:
    int resource_;
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

}  // namespace zel_test
