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

struct _scheduler {
    // Raises the process limit on worker threads when more threads are asked
    // for than the processor has, so that n threads really means n.
    std::unique_ptr<tbb::global_control> limit;
    std::unique_ptr<tbb::task_arena> arena;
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
        return s;
    }();
    return *scheduler;
}

}  // namespace

tbb::task_arena& arena() { return *make_scheduler().arena; }

}  // namespace internal

void initialize_scheduler() { internal::make_scheduler(); }

}  // namespace zel::threads
