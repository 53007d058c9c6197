#include "helpers/image/background_release.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

namespace background_release {
namespace {

// Set in a child made by fork (the thread does not exist there) and once
// the releaser has been stopped at exit: from then on callers free at once.
std::atomic<bool> g_inline_only{false};

// In a child made by fork, the parent's thread object (the thread itself
// does not exist there); kept reachable, never joined.
std::thread* g_parents_worker = nullptr;

// The new-handler that was installed before ours.
std::new_handler g_previous_handler = nullptr;

// Set on a thread while it holds the releaser's lock: an allocation that
// fails there must not wait for the releaser.
thread_local bool t_holds_lock = false;

void on_out_of_memory();

class releaser {
public:
    releaser() : owner_(getpid()) {
        try {
            worker_ = std::make_unique<std::thread>([this] { run(); });
            running_ = true;
        } catch (...) {
            running_ = false;
        }
        if (running_) {
            pthread_atfork(&before_fork, &after_fork_in_parent, &after_fork_in_child);
            g_previous_handler = std::set_new_handler(&on_out_of_memory);
        }
    }

    // Frees what is still waiting, then stops the thread.
    ~releaser() {
        if (!running_) return;
        if (getpid() != owner_) {
            // A child made by fork: the thread exists only in the parent.
            g_parents_worker = worker_.release();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        worker_->join();
        g_inline_only = true;
    }

    // False when the caller must free the item itself.
    bool push(std::unique_ptr<garbage>& item, std::size_t bytes) {
        if (!running_) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || pending_bytes_ + bytes > kMaxPendingBytes) return false;
        t_holds_lock = true;
        try {
            queue_.push_back({std::move(item), bytes});
        } catch (...) {
            t_holds_lock = false;
            // The item, already moved into the entry, was freed with it
            // here; `item` is null and the caller's reset does nothing.
            return false;
        }
        t_holds_lock = false;
        pending_bytes_ += bytes;
        wake_.notify_one();
        return true;
    }

    void wait_until_idle() {
        if (!running_) return;
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

    // Waits until everything waiting has been freed; false when nothing was
    // waiting (or the caller is the releaser itself or holds its lock).
    bool free_pending() {
        if (!running_ || t_holds_lock || std::this_thread::get_id() == worker_->get_id()) return false;
        std::unique_lock<std::mutex> lock(mutex_);
        if (queue_.empty() && !busy_) return false;
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
        return true;
    }

    static releaser* instance() {
        static releaser the_releaser;
        return &the_releaser;
    }

private:
    struct entry {
        std::unique_ptr<garbage> item;
        std::size_t bytes;
    };

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, all freed
            entry next = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            next.item.reset();
            lock.lock();
            busy_ = false;
            pending_bytes_ -= next.bytes;
            if (queue_.empty()) idle_.notify_all();
        }
    }

    // fork: the child gets only the forking thread, so nothing may be in
    // flight and the mutex must be free. The lock is held from before the
    // fork until after it in both processes.
    static void before_fork() {
        releaser* self = instance();
        std::unique_lock<std::mutex> lock(self->mutex_);
        self->idle_.wait(lock, [self] { return self->queue_.empty() && !self->busy_; });
        lock.release();
    }
    static void after_fork_in_parent() { instance()->mutex_.unlock(); }
    static void after_fork_in_child() {
        g_inline_only = true;
        instance()->mutex_.unlock();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<entry> queue_;
    std::size_t pending_bytes_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
    bool running_ = false;
    pid_t owner_;
    std::unique_ptr<std::thread> worker_;
};

// Memory that is about to be freed must not make an allocation fail: when
// one does, the allocation is tried again once everything waiting has been
// freed; then the handler installed before this one has its turn.
void on_out_of_memory() {
    if (!g_inline_only && releaser::instance()->free_pending()) return;
    if (g_previous_handler) {
        g_previous_handler();
        return;
    }
    throw std::bad_alloc();
}

}  // namespace

void hand_over(std::unique_ptr<garbage> object, std::size_t bytes) noexcept {
    if (!object) return;
    if (g_inline_only) return;  // freed here
    releaser* r = nullptr;
    try {
        r = releaser::instance();
    } catch (...) {
        return;
    }
    if (!r->push(object, bytes)) object.reset();
}

void wait_until_idle() noexcept {
    if (g_inline_only) return;
    releaser::instance()->wait_until_idle();
}

}  // namespace background_release
