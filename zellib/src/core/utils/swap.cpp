/*
 * _swap copies a byte buffer into a store from make_swap_impl when constructed and reads it back
 * with load; a null store is reported as a runtime error.
 */
#include <zel/utils/swap.h>

#include <zel/errors.h>
#include <zel/utils/mformat.h>

#include "swap_impl.h"

namespace zel::utils {

_swap::_swap_impl::~_swap_impl() = default;

_swap::_swap(const void* data, std::int64_t byte_count)
    : m_pimpl(make_swap_impl(data, byte_count)) {
    if (!m_pimpl)
        raise_runtime_error_with_details(
            ZEL_HERE,
            translate("zel_core", "Unable to create temporary storage (temporary file)").c_str(),
            translate("zel_core", "Should never happens, contact software author").c_str());
}

_swap::~_swap() = default;

void _swap::load(void* buffer, std::int64_t byte_count) {
    ZEL_ASSERT(0 != m_pimpl);
    m_pimpl->load(buffer, byte_count);
}

}  // namespace zel::utils
