// Large blocks of memory kept for reuse.
//
// A working image of 24 Mpx is three planes of 96 MB, and every load, copy
// and operation of one allocates and frees several such planes. The system
// hands each fresh block out unmapped: the first touch of every page then
// costs a fault and a page clearing by the kernel, and giving the block back
// costs unmapping it again; on a virtual machine that is more than the
// copying or converting done in the memory. Blocks of at least kMinBytes
// given back here are kept (up to a limit of bytes in all) and handed out
// again to the next request of exactly their size, the common case of the
// next image of the same size. Smaller requests go straight to the system.
//
// Kept blocks never cause an out-of-memory failure: the first use installs a
// new-handler (chained to the one before it) that frees them when any
// allocation of the process finds no memory.
//
// Kept memory is meant to speed up work, not to hold on to the system's
// memory while nothing runs: code that runs work (a task, a worker's job)
// marks it with a _work_scope. When the last open scope closes, the cache
// goes idle: it frees the kept blocks beyond the idle limit (64 MiB by
// default) and gives the freed heap back to the system, and while idle it
// keeps at most the idle limit. Opening a scope ends the idle state. A
// process that never opens a scope is never idle.
//
// Thread-safe. Memory taken here must be given back here with its size.
#pragma once

#include <cstddef>

namespace zel::utils::block_cache {

inline constexpr std::size_t kMinBytes = std::size_t(16) << 20;

// `bytes` bytes of uninitialised memory, suitably aligned for any scalar
// type: a kept block of exactly that size when there is one, else new
// memory. When the system has none to give, the kept blocks are freed and the
// request is tried once more; std::bad_alloc if that fails too.
void* take(std::size_t bytes);

// Gives back a block from take(): kept when it is large enough and the kept
// bytes stay within the limit (the blocks kept longest are freed to make
// room), otherwise freed. Null does nothing. Never throws.
void give(void* block, std::size_t bytes) noexcept;

// The bytes kept now.
std::size_t kept_bytes() noexcept;

// Frees every kept block.
void release_all() noexcept;

// The most bytes kept at once: by default a sixteenth of the physical
// memory, at most 1 GiB, and none in builds with the address sanitizer (so
// that it still sees a plane used after it was freed). Returns the previous
// limit; lowering it frees kept blocks to fit.
std::size_t set_limit(std::size_t bytes) noexcept;
std::size_t limit() noexcept;

// The most bytes kept while idle (at most the limit above counts). Returns
// the previous one; lowering it while idle frees kept blocks to fit.
inline constexpr std::size_t kDefaultIdleLimit = std::size_t(64) << 20;
std::size_t set_idle_limit(std::size_t bytes) noexcept;
std::size_t idle_limit() noexcept;

// Whether the cache is idle now (see above).
bool is_idle() noexcept;

// What the last scope closing does, reached directly: frees the kept blocks
// beyond the idle limit and returns the freed heap to the system; the cache
// is idle from then on unless a scope is open (then only the blocks go: a
// long job calls this between independent pieces, such as the files of a
// batch).
void release_idle() noexcept;

// A stretch of work: while one is open anywhere in the process, the cache
// keeps up to its full limit; the last one closing makes it idle. Scopes
// may nest and may be opened on any thread.
class _work_scope {
public:
    _work_scope() noexcept;
    ~_work_scope();
    _work_scope(const _work_scope&) = delete;
    _work_scope& operator=(const _work_scope&) = delete;
};

}  // namespace zel::utils::block_cache
