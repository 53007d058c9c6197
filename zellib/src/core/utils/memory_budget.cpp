/*
 * Keeps a process-wide memory budget in an atomic where -1 means unset, so readers fall back to
 * half the physical memory, and _memory_account tracks bytes held against a budget fixed when it
 * is built.
 */
#include <zel/utils/memory_budget.h>

#include <atomic>

#include <unistd.h>

#include <zel/errors.h>

namespace zel::utils {

namespace {

// -1: not set, the default applies.
std::atomic<std::int64_t> g_budget{-1};

}  // namespace

std::int64_t default_memory_budget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0)
        return 0;
    // E.g. 4194304 pages of 4096 bytes (16 GiB) give 8 GiB; a failed sysconf gives 0.
    return static_cast<std::int64_t>(pages) * static_cast<std::int64_t>(page_size) / 2;
}

std::int64_t get_memory_budget() {
    const std::int64_t budget = g_budget.load();
    return budget < 0 ? default_memory_budget() : budget;
}

std::int64_t set_memory_budget(std::int64_t bytes) {
    ZEL_ASSERT(bytes >= 0);
    const std::int64_t old = g_budget.exchange(bytes);
    // The previous budget is returned with unset resolved to the default.
    return old < 0 ? default_memory_budget() : old;
}

void restore_default_memory_budget() {
    g_budget.store(-1);
}

_memory_account::_memory_account() : budget_(get_memory_budget()) {}

_memory_account::_memory_account(std::int64_t budget) : budget_(budget < 0 ? 0 : budget) {}

bool _memory_account::try_hold(std::int64_t bytes) noexcept {
    if (budget_ == 0)
        return false;
    if (bytes < 0)
        bytes = 0;
    // Checked as budget_ - held_ rather than held_ + bytes, which cannot overflow while held_
    // stays within budget_.
    if (bytes > budget_ - held_)
        return false;
    held_ += bytes;
    return true;
}

void _memory_account::release(std::int64_t bytes) noexcept {
    if (bytes <= 0)
        return;
    held_ = bytes >= held_ ? 0 : held_ - bytes;
}

}  // namespace zel::utils
