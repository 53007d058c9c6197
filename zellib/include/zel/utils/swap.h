// Temporary-file store for parked buffers.
#pragma once

#include <cstdint>
#include <memory>

namespace zel::utils {

// Holds a copy of some bytes in an exclusive temporary file ("swp" + unique
// suffix in $TMPDIR, else /tmp) until destroyed; destruction closes and
// removes the file.
//
// Errors (zel::_nvserror_runtime): the constructor raises "Unable to write
// temporary file" when nothing (0 bytes) or not every byte could be written,
// and leaves no file behind; "Unable to obtain temporary file name" when the
// file cannot be created; load raises "Unable to read temporary file" when
// fewer bytes than asked come back.
class _swap {
public:
    class _swap_impl;

    _swap(const void* data, std::int64_t byte_count);
    ~_swap();
    _swap(const _swap&) = delete;
    _swap& operator=(const _swap&) = delete;

    // Reads the first byte_count stored bytes into buffer.
    void load(void* buffer, std::int64_t byte_count);

private:
    std::unique_ptr<_swap_impl> m_pimpl;
};

}  // namespace zel::utils
