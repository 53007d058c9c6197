// The storage behind zel::utils::_swap.
#pragma once

#include <cstdint>
#include <memory>

#include <zel/utils/swap.h>

namespace zel::utils {

class _swap::_swap_impl {
public:
    virtual ~_swap_impl();
    // Reads the first byte_count stored bytes into buffer.
    virtual void load(void* buffer, std::int64_t byte_count) = 0;
};

// A store holding a copy of the bytes in a new temporary file.
std::unique_ptr<_swap::_swap_impl> make_swap_impl(const void* data, std::int64_t byte_count);

}  // namespace zel::utils
