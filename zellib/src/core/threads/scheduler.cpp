#include <zel/threads.h>

#include <climits>
#include <cstdlib>
#include <locale>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_scheduler_observer.h>

namespace zel::threads {

namespace internal {

int parse_thread_count(const char* text) {
    if (text == nullptr)
        return tbb::task_arena::automatic;
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    int count = 0;
    if (!(in >> count) || count < 1)
        return tbb::task_arena::automatic;
    return count;
}

namespace {

// Clears the upper halves of the AVX registers on the calling thread. Some
// libraries we call (the GUI toolkit's settings code among them) return with
// that state dirty, and threads started from such a thread inherit it. Our
// kernels are built for the baseline instruction set; on current Intel
// processors every SSE instruction run in that state pays a merge with the
// upper halves, which made whole operations ten times slower until something
// happened to clear the state.
void clear_upper_state() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has_avx = __builtin_cpu_supports("avx");
    if (has_avx) asm volatile("vzeroupper" ::: "memory");
#endif
}

// Runs clear_upper_state on every thread, worker or caller, as it enters the
// library's arena, so each parallel loop starts from a clean state.
class _upper_state_cleaner : public tbb::task_scheduler_observer {
public:
    explicit _upper_state_cleaner(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
    void on_scheduler_entry(bool) override { clear_upper_state(); }
};

struct _scheduler {
    // Raises the process limit on worker threads when more threads are asked
    // for than the processor has, so that n threads really means n.
    std::unique_ptr<tbb::global_control> limit;
    std::unique_ptr<tbb::task_arena> arena;
    std::unique_ptr<_upper_state_cleaner> cleaner;
};

_scheduler& make_scheduler() {
    // Kept until the process ends (never destroyed, so that loops started by
    // other static objects' destructors still find it).
    static _scheduler* const scheduler = [] {
        auto* s = new _scheduler;
        const int count = parse_thread_count(std::getenv("NVS_NUM_THREADS"));
        if (count > tbb::info::default_concurrency())
            s->limit = std::make_unique<tbb::global_control>(
                tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(count));
        s->arena = std::make_unique<tbb::task_arena>(count);
        s->arena->initialize();
        s->cleaner = std::make_unique<_upper_state_cleaner>(*s->arena);
        return s;
    }();
    return *scheduler;
}

}  // namespace

tbb::task_arena& arena() { return *make_scheduler().arena; }

}  // namespace internal

void initialize_scheduler() { internal::make_scheduler(); }

}  // namespace zel::threads
