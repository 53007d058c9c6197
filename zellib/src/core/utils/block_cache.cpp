#include <zel/utils/block_cache.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

// Kept memory does not raise the peak a piece of work (a _work_scope) reaches:
// the cache counts the large blocks it has handed out and not got back, and
// their most at once (its high-water mark; the first scope opening,
// release_idle and release_all start a new one from what is in use and kept
// then). While a scope is open, a request it cannot serve from a block of its
// size first frees the blocks kept longest until the blocks in use and the
// kept ones together, the new one counted, stay within that mark: the work's
// large blocks never take more memory at once than they would without the
// cache, and the blocks kept are those that fit below what the work needed
// anyway. A process that never opens a scope keeps up to the limit.

namespace zel::utils::block_cache {

namespace {

struct _block {
    void* data;
    std::size_t bytes;
};

std::size_t default_limit() noexcept {
#if defined(__SANITIZE_ADDRESS__)
    return 0;
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    const std::size_t physical = std::size_t(pages) * std::size_t(page_size);
    return std::min(physical / 16, std::size_t(1) << 30);
#endif
}

void on_out_of_memory();
std::mutex& cache_mutex();

// Set while this thread holds the cache's lock, so that an allocation made
// under it which finds no memory does not try to take the lock again.
thread_local bool t_holds_lock = false;

// The cache's lock, with the flag above.
class _held {
public:
    explicit _held(std::mutex& m) : lock_(m) { t_holds_lock = true; }
    ~_held() { t_holds_lock = false; }
    _held(const _held&) = delete;
    _held& operator=(const _held&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
};

// The new-handler that was installed before ours.
std::new_handler g_previous_handler = nullptr;

class _cache {
public:
    // Kept memory must never make an allocation fail: from the first use on,
    // an allocation anywhere in the process that finds no memory frees the
    // kept blocks and is tried again.
    // The lock is held across fork, so that a child never starts with it
    // taken by a thread it does not have.
    _cache() {
        g_previous_handler = std::set_new_handler(&on_out_of_memory);
        pthread_atfork([] { cache_mutex().lock(); }, [] { cache_mutex().unlock(); },
                       [] { cache_mutex().unlock(); });
    }

    // A kept block of exactly `bytes`, or null: then the caller allocates
    // new memory, and the kept blocks that would lift the large blocks in use
    // and kept above their high-water mark go first (evict_over_peak).
    void* take(std::size_t bytes) noexcept {
        _held lock(mutex_);
        in_use_ += bytes;
        // The block given back last first: its pages are the likeliest to
        // be in the caches.
        for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
            if (it->bytes != bytes) continue;
            void* data = it->data;
            kept_bytes_ -= bytes;
            kept_.erase(std::next(it).base());
            return data;
        }
        peak_ = std::max(peak_, in_use_);
        return nullptr;
    }

    // One kept block to free (outside the lock) while the blocks in use and
    // the kept ones together exceed the most the work itself has had in use
    // at once; {nullptr, 0} when they fit. Freeing a kept block before each
    // new one keeps the process's peak where it would be without the cache.
    _block evict_over_peak() noexcept {
        _held lock(mutex_);
        if (open_work_ == 0 || kept_.empty() || kept_bytes_ + in_use_ <= peak_) return {nullptr, 0};
        const _block oldest = kept_.front();
        kept_bytes_ -= oldest.bytes;
        kept_.pop_front();
        return oldest;
    }

    // A block from take() that was not handed out after all (new memory
    // could not be had) or that is given back.
    void untake(std::size_t bytes) noexcept {
        _held lock(mutex_);
        in_use_ -= std::min(in_use_, bytes);
    }

    // The blocks to free (outside the lock: unmapping a large block takes
    // milliseconds) so that `incoming` more bytes fit; false when they
    // cannot fit at all. Keeps `incoming` when it fits.
    // The block leaves the blocks in use either way (`returned` says it did,
    // also when keeping it fails for want of memory).
    bool keep(_block incoming, std::vector<_block>& evicted, bool& returned) {
        _held lock(mutex_);
        in_use_ -= std::min(in_use_, incoming.bytes);
        returned = true;
        const std::size_t limit = effective_limit();
        if (incoming.bytes > limit) return false;
        evicted.reserve(kept_.size());
        while (kept_bytes_ + incoming.bytes > limit) {
            evicted.push_back(kept_.front());
            kept_bytes_ -= kept_.front().bytes;
            kept_.pop_front();
        }
        kept_.push_back(incoming);
        kept_bytes_ += incoming.bytes;
        return true;
    }

    std::vector<_block> trim_to(std::size_t limit) {
        _held lock(mutex_);
        std::vector<_block> evicted;
        evicted.reserve(kept_.size());
        while (kept_bytes_ > limit) {
            evicted.push_back(kept_.front());
            kept_bytes_ -= kept_.front().bytes;
            kept_.pop_front();
        }
        return evicted;
    }

    // For the new-handler: frees every kept block without allocating; false
    // when there was none, or the cache was busy (on another thread, or on
    // this one, whose allocation then fails as it would without the cache).
    bool free_in_emergency() noexcept {
        if (t_holds_lock) return false;
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || kept_.empty()) return false;
        while (!kept_.empty()) {
            ::operator delete(kept_.front().data, kept_.front().bytes);
            kept_bytes_ -= kept_.front().bytes;
            kept_.pop_front();
        }
        return true;
    }

    std::size_t exchange_limit(std::size_t bytes) noexcept {
        std::lock_guard lock(mutex_);
        return std::exchange(limit_, bytes);
    }

    std::size_t exchange_idle_limit(std::size_t bytes) noexcept {
        std::lock_guard lock(mutex_);
        return std::exchange(idle_limit_, bytes);
    }

    std::size_t idle_limit() noexcept {
        std::lock_guard lock(mutex_);
        return idle_limit_;
    }

    // Opens a scope of work; the first one ends the idle state.
    void open_work() noexcept {
        std::lock_guard lock(mutex_);
        // The first scope's mark starts from what is in use and kept now.
        if (open_work_++ == 0) peak_ = in_use_ + kept_bytes_;
        idle_ = false;
    }

    // Closes one; true when it was the last (the cache is idle now).
    bool close_work() noexcept {
        std::lock_guard lock(mutex_);
        if (open_work_ > 0) --open_work_;
        if (open_work_ > 0) return false;
        idle_ = true;
        return true;
    }

    // Idle from now on (while no scope is open), with the blocks to free.
    std::vector<_block> go_idle() {
        {
            std::lock_guard lock(mutex_);
            if (open_work_ == 0) idle_ = true;
        }
        std::vector<_block> evicted = trim_to(idle_limit());
        restart_mark();
        return evicted;
    }

    // What the next piece of work keeps is measured against its own
    // high-water mark, not the one of the work before: a new one starts
    // from what is in use and kept now.
    void restart_mark() noexcept {
        std::lock_guard lock(mutex_);
        peak_ = in_use_ + kept_bytes_;
    }

    bool idle() noexcept {
        std::lock_guard lock(mutex_);
        return idle_;
    }

    std::size_t limit() noexcept {
        std::lock_guard lock(mutex_);
        return limit_;
    }

    std::mutex& mutex() noexcept { return mutex_; }

    std::size_t kept_bytes() noexcept {
        std::lock_guard lock(mutex_);
        return kept_bytes_;
    }

private:
    // Under the lock.
    std::size_t effective_limit() const noexcept { return idle_ ? std::min(limit_, idle_limit_) : limit_; }

    std::mutex mutex_;
    std::deque<_block> kept_;  // oldest first
    std::size_t kept_bytes_ = 0;
    // Bytes of the blocks of kMinBytes and more handed out by take() and not
    // given back yet, and their most at once since the cache last went idle.
    std::size_t in_use_ = 0;
    std::size_t peak_ = 0;
    std::size_t limit_ = default_limit();
    std::size_t idle_limit_ = kDefaultIdleLimit;
    int open_work_ = 0;
    bool idle_ = false;
};

// Never destroyed: planes may be freed by static objects' destructors.
_cache& cache() {
    static _cache* const instance = new _cache;
    return *instance;
}

std::mutex& cache_mutex() { return cache().mutex(); }

void free_all(const std::vector<_block>& blocks) noexcept {
    for (const _block& b : blocks) ::operator delete(b.data, b.bytes);
}

void on_out_of_memory() {
    if (cache().free_in_emergency()) return;  // the allocation is tried again
    if (g_previous_handler) {
        g_previous_handler();
        return;
    }
    throw std::bad_alloc();
}

// A fresh large block asks for transparent huge pages over the 2 MiB
// stretches it spans. Its first touch then faults once per 2 MiB instead of
// once per 4 KiB page: on a virtual machine a 96 MB plane took 0.5-0.8 s of
// faults in 4 KiB pages and 30-50 ms in huge pages. The contents are
// uninitialised either way; where the system has no huge pages (or they are
// off) the advice does nothing.
void* huge_pages(void* block, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t begin = (at + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (at + bytes) & ~(huge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)bytes;
#endif
    return block;
}

}  // namespace

void* take(std::size_t bytes) {
    const bool large = bytes >= kMinBytes;
    if (large) {
        if (void* kept = cache().take(bytes)) return kept;
        // New memory: the kept blocks it would lift above the work's
        // high-water mark are freed first.
        for (_block b = cache().evict_over_peak(); b.data; b = cache().evict_over_peak())
            ::operator delete(b.data, b.bytes);
    }
    auto fresh = [bytes, large] {
        void* block = ::operator new(bytes);
        return large ? huge_pages(block, bytes) : block;
    };
    try {
        try {
            return fresh();
        } catch (const std::bad_alloc&) {
            if (kept_bytes() == 0) throw;
        }
        release_all();
        return fresh();
    } catch (...) {
        if (large) cache().untake(bytes);
        throw;
    }
}

void give(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes >= kMinBytes) {
        std::vector<_block> evicted;
        bool kept = false, returned = false;
        try {
            kept = cache().keep({block, bytes}, evicted, returned);
        } catch (...) {
            // No room for the bookkeeping: the block is simply freed.
        }
        free_all(evicted);
        if (kept) return;
        if (!returned) cache().untake(bytes);
    }
    ::operator delete(block, bytes);
}

std::size_t kept_bytes() noexcept { return cache().kept_bytes(); }

void release_all() noexcept {
    try {
        free_all(cache().trim_to(0));
    } catch (...) {
    }
    cache().restart_mark();
}

std::size_t set_limit(std::size_t bytes) noexcept {
    const std::size_t old = cache().exchange_limit(bytes);
    try {
        free_all(cache().trim_to(bytes));
    } catch (...) {
    }
    return old;
}

std::size_t limit() noexcept { return cache().limit(); }

std::size_t set_idle_limit(std::size_t bytes) noexcept {
    const std::size_t old = cache().exchange_idle_limit(bytes);
    if (cache().idle()) {
        try {
            free_all(cache().trim_to(bytes));
        } catch (...) {
        }
    }
    return old;
}

std::size_t idle_limit() noexcept { return cache().idle_limit(); }

bool is_idle() noexcept { return cache().idle(); }

void release_idle() noexcept {
    try {
        free_all(cache().go_idle());
    } catch (...) {
    }
#if defined(__GLIBC__)
    // Blocks of a few dozen MiB may have come from the heap rather than from
    // mappings of their own (glibc raises its mapping threshold after such
    // frees): hand the free pages back too.
    ::malloc_trim(0);
#endif
}

_work_scope::_work_scope() noexcept { cache().open_work(); }

_work_scope::~_work_scope() {
    if (cache().close_work()) release_idle();
}

}  // namespace zel::utils::block_cache
