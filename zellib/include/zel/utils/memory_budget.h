// How many bytes of frames a multi-frame operation (an exposure merge) may
// keep in memory before it parks the rest in swap files.
#pragma once

#include <cstdint>

#include <zel/utils/autobuf.h>

namespace zel::utils {

// Half of the physical memory: _SC_PHYS_PAGES x _SC_PAGE_SIZE / 2 (0 when
// the system does not say).
std::int64_t default_memory_budget();

// The process-wide budget in bytes; the default until set. 0 means "park
// every frame". Safe to read and set from any thread.
std::int64_t get_memory_budget();

// Sets the budget (bytes >= 0, "Assertion 'bytes >= 0'" otherwise) and
// returns the previous one, so a caller can put it back.
std::int64_t set_memory_budget(std::int64_t bytes);

// Puts the default back.
void restore_default_memory_budget();

// The frames one operation holds in memory, counted against a budget that is
// fixed when the account is opened. Not locked: an account belongs to one
// operation on one thread.
class _memory_account {
public:
    // The current process-wide budget.
    _memory_account();
    explicit _memory_account(std::int64_t budget);

    std::int64_t budget() const noexcept { return budget_; }
    std::int64_t held() const noexcept { return held_; }

    // Counts `bytes` more when they fit the budget together with what is
    // already held, and says whether they did. A request of 0 bytes fits
    // whenever the budget is not 0.
    bool try_hold(std::int64_t bytes) noexcept;

    // Stops counting `bytes` (a frame was dropped or parked).
    void release(std::int64_t bytes) noexcept;

    // Keeps a loaded buffer in memory when it fits, else parks it
    // (unload). Returns true when it stays loaded. An already parked buffer
    // stays parked and is not counted.
    template <typename T>
    bool keep_or_park(_autobuf<T>& buffer) {
        if (!buffer.is_loaded())
            return false;
        const std::int64_t bytes =
            buffer.count() > 0 ? buffer.count() * static_cast<std::int64_t>(sizeof(T)) : 0;
        if (try_hold(bytes))
            return true;
        buffer.unload();
        return false;
    }

private:
    std::int64_t budget_;
    std::int64_t held_ = 0;
};

}  // namespace zel::utils
