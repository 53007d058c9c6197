// Working-image rows straight to pixels of three 8-bit channels, in one pass
// over registers: b -> B, (B, e, f) -> DEF, the 3x3 matrix, the soft
// roll-off of values above 1 and the last curves with the rounding, the
// curves and rounding read as comparisons with the codes' thresholds
// (_code_thresholds). Each step does the operations of its element, lane for
// lane, so the bytes are those of the general path through the pixel buffer.
// Taken for transformations of the form [Matrix3] [Render_RGB] [MDCurves]
// (each optional) on processors with SSE.
#pragma once

#include <zel/cmss/code_thresholds.h>
#include <zel/cmss/transformation.h>

#include <array>
#include <cstdint>
#include <memory>

namespace zel {
class _task_progress_counter;
}
namespace zel::image {
class _internal_image;
}

namespace zel::cmss::detail {

// How a float becomes a code.
enum class _byte_rounding {
    NEAREST_NAN_TOP,    // x 255, clamped, to the nearest code; NaN gives 255 (the bitmap's own)
    TRUNCATE_NAN_ZERO,  // x 255, clamped, truncated; NaN gives 0 (the display's)
};

// Where the bytes go: pixel x of row y starts at data + y x row_bytes +
// x x pixel_bytes; byte j (0..2) holds channel channel_of_byte[j]; a fourth
// byte is 0.
struct _byte_rows_target {
    unsigned char* data = nullptr;
    std::int64_t row_bytes = 0;
    int pixel_bytes = 3;  // 3 or 4
    int channel_of_byte[3] = {0, 1, 2};
};

class _byte_rows_kernel {
public:
    // Null when the transformation has another form or a channel's codes
    // cannot be read by thresholds; the general path is then taken.
    static std::unique_ptr<_byte_rows_kernel> make(const _transformation& transformation, _byte_rounding rounding);

    // Rows [first, last) of the image (of the target's size) into the target,
    // one progress step a row. Needs SSE (utils::has_sse()).
    void run(const image::_internal_image& image, const _byte_rows_target& target, int first, int last,
             _task_progress_counter& progress) const;

    // The codes of one channel, for tests.
    const _code_thresholds& codes(int channel) const { return codes_[channel]; }

private:
    _byte_rows_kernel() = default;

    bool matrix_ = false;
    float m_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool render_ = false;
    std::array<_code_thresholds, 3> codes_;
    int table_of_[3] = {0, 1, 2};  // the channel whose entries a channel reads
};

// Lets the kernel use its eight-lane path where the processor has AVX2 (the
// default) or keeps it on the four-lane one; for tests.
void allow_byte_rows_avx2(bool allowed);

}  // namespace zel::cmss::detail
