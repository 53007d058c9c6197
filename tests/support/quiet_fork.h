// fork() for tests whose child runs the library's parallel loops after the
// parent has run some.
//
// A child gets only the thread that called fork. Had one of the parent's
// worker threads been inside the thread pool's own bookkeeping at that
// moment (as it is for a short while after finishing its work, before it
// goes to sleep), the child would inherit a lock nobody can release and hang
// in its first parallel loop. Workers left alone for a while are asleep and
// hold nothing, so the parent gives them that while before it forks.
#pragma once

#include <chrono>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

namespace zel_test {

inline pid_t fork_after_workers_rest() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return ::fork();
}

}  // namespace zel_test
