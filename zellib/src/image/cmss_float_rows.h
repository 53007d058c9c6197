// Working-image rows straight to linear float values of three channels, in
// one pass over registers: b -> B, (B, e, f) -> DEF and the 3x3 matrix.
// Each pixel gets the operations of the general path through the pixel
// buffer in the same groups (a group of four with a value that is not
// finite, and a row's last pixels, through the per-record path), so the
// floats are those of that path, bit for bit. Taken for transformations of
// the form [Matrix3] (or none) on processors with SSE; eight lanes where
// AVX2 is present.
#pragma once

#include <zel/cmss/transformation.h>

#include <memory>

namespace zel {
class _task_progress_counter;
}
namespace zel::image {
class _internal_image;
}

namespace zel::cmss {
class _float_planes_recipient;
}

namespace zel::cmss::detail {

class _float_rows_kernel {
public:
    // Null when the transformation has another form; the general path is
    // then taken.
    static std::unique_ptr<_float_rows_kernel> make(const _transformation& transformation);

    // Rows [first, last) of the image to the recipient, a stretch of a row at
    // a time, one progress step a row. Needs SSE (utils::has_sse()).
    void run(const image::_internal_image& image, int first, int last, _float_planes_recipient& recipient,
             _task_progress_counter& progress) const;

private:
    _float_rows_kernel() = default;

    bool matrix_ = false;
    float m_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// Lets the kernel use its eight-lane path where the processor has AVX2 (the
// default) or keeps it on the four-lane one; for tests.
void allow_float_rows_avx2(bool allowed);

}  // namespace zel::cmss::detail
