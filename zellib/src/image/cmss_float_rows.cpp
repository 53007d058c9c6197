// Working-image rows to planes of linear floats in one pass (see
// cmss_float_rows.h).
#include "image/cmss_float_rows.h"

#include <zel/cmss/converter.h>
#include <zel/cmss/elements.h>
#include <zel/color/brightness.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/utils/autobuf.h>
#include <zel/utils/cpu_features.h>

#include "image/cmss_def_pixels.h"

#include <atomic>
#include <cstdint>

namespace zel::cmss::detail {

// Takes an optional leading 3x3 matrix through take_leading_matrix. A list that is empty gives a
// kernel with matrix_ false and the identity in m_; a matrix without nine coefficients gives null.
std::unique_ptr<_float_rows_kernel> _float_rows_kernel::make(const _transformation& transformation) {
    const _element_list& list = transformation.elements();
    std::unique_ptr<_float_rows_kernel> kernel(new _float_rows_kernel());
    std::size_t k = 0;
    if (!take_leading_matrix(list, k, kernel->m_, kernel->matrix_)) return nullptr;
    // Any element after the optional matrix means another form, so null sends the caller to the
    // general path.
    if (k != list.size()) return nullptr;
    return kernel;
}

#if defined(__SSE2__)

namespace {

// Values at a time: a multiple of the general path's stretch (128), so the
// groups of four start at the same pixels.
constexpr int FLOAT_ROWS_STRETCH = 256;

// Read only when a runner is built, so a change through allow_float_rows_avx2 reaches later run
// calls, not runners already working.
std::atomic<bool> float_rows_avx2_allowed{true};

// The kernel's matrix fields copied for the stretch functions.
struct _float_rows_params {
    bool matrix;
    float m[9];
};

// Three planes of a stretch's values.
struct _planes {
    float* v[3];
};

// Applies the matrix, when there is one, and stores the four lanes at offset i of each plane;
// there is no roll-off step in this kernel.
inline void finish4(const _float_rows_params& P, __m128 v0, __m128 v1, __m128 v2, const _planes& out, int i) {
    if (P.matrix) matrix4(P.m, v0, v1, v2);
    _mm_storeu_ps(out.v[0] + i, v0);
    _mm_storeu_ps(out.v[1] + i, v1);
    _mm_storeu_ps(out.v[2] + i, v2);
}

inline void group4(const _float_rows_params& P, const float* B, const float* b, const float* e, const float* f, int i,
                   const _def_records& records, const _planes& out) {
    __m128 v0, v1, v2;
    def4(B + i, b + i, e + i, f + i, records, v0, v1, v2);
    finish4(P, v0, v1, v2, out, i);
}

// Pixels [from, n) of a stretch, whole groups of four; returns the end.
int float_rows_stretch_sse(const _float_rows_params& P, const float* B, const float* b, const float* e, const float* f,
                           int from, int n, const _def_records& records, const _planes& out) {
    // Stops before a partial group, e.g. from 8 with n 13 it covers 8..11 and returns 12, leaving
    // one pixel for the tail.
    int i = from;
    for (; i + 4 <= n; i += 4) group4(P, B, b, e, f, i, records, out);
    return i;
}

#if ZEL_DEF_PIXELS_AVX2
#define ZEL_FLOAT_ROWS_AVX2 1

// Whole groups of eight; a group with a value that is not finite goes as two
// groups of four, as the general path takes it. Returns the end.
__attribute__((target("avx2"))) int float_rows_stretch_avx2(const _float_rows_params& P, const float* B, const float* b,
                                                            const float* e, const float* f, int n,
                                                            const _def_records& records, const _planes& out) {
    // Stretches start at multiples of 256 and i at 0, so each group of eight is two of the general
    // path's groups of four.
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 v0, v1, v2;
        if (!def8_finite(B + i, e + i, f + i, v0, v1, v2)) {
            // Each group4 checks its own four again, so only the half with a value that is not
            // finite goes through the per-record path.
            group4(P, B, b, e, f, i, records, out);
            group4(P, B, b, e, f, i + 4, records, out);
            continue;
        }
        if (P.matrix) matrix8(P.m, v0, v1, v2);
        _mm256_storeu_ps(out.v[0] + i, v0);
        _mm256_storeu_ps(out.v[1] + i, v1);
        _mm256_storeu_ps(out.v[2] + i, v2);
    }
    // A multiple of eight; the four-lane loop carries on from here, e.g. n 13 returns 8.
    return i;
}

#else
#define ZEL_FLOAT_ROWS_AVX2 0
#endif

class _float_rows_runner {
public:
    _float_rows_runner(const _float_rows_params& params, float B0)
        : P_(params), to_linear_(B0), records_(B0), B_(FLOAT_ROWS_STRETCH + 8), values_(3 * FLOAT_ROWS_STRETCH) {
#if ZEL_FLOAT_ROWS_AVX2
        // Chosen once per runner, so every row of a run call takes the same lane width.
        avx2_ = float_rows_avx2_allowed && avx2_available();
#endif
    }

    void row(int y, const float* b, const float* e, const float* f, int width, _float_planes_recipient& recipient) {
        float* B = B_.data();
        const _planes out{
            {values_.data(), values_.data() + FLOAT_ROWS_STRETCH, values_.data() + 2 * FLOAT_ROWS_STRETCH}};
        // A row of width 600 gives stretches at 0, 256 and 512, the last with n 88.
        for (int x0 = 0; x0 < width; x0 += FLOAT_ROWS_STRETCH) {
            const int n = width - x0 < FLOAT_ROWS_STRETCH ? width - x0 : FLOAT_ROWS_STRETCH;
            // The next stretch's values, at most 256; on the last stretch the count is 0 and
            // nothing is asked for.
            prefetch_planes(b, e, f, x0 + n, width - x0 - n < FLOAT_ROWS_STRETCH ? width - x0 - n : FLOAT_ROWS_STRETCH);
            // B_ holds the stretch's B from index 0, while b, e and f are offset by x0, which is
            // why B goes unshifted to the stretch functions.
            to_linear_.map_range(b + x0, B, n);
            int i = 0;
#if ZEL_FLOAT_ROWS_AVX2
            if (avx2_) i = float_rows_stretch_avx2(P_, B, b + x0, e + x0, f + x0, n, records_, out);
#endif
            i = float_rows_stretch_sse(P_, B, b + x0, e + x0, f + x0, i, n, records_, out);
            if (i < n) {
                // The row's last pixels through the per-record path, then the
                // elements on four lanes.
                alignas(16) float d[3][4] = {};
                records_.def(b + x0 + i, e + x0 + i, f + x0 + i, n - i, d[0], d[1], d[2]);
                alignas(16) float t[3][4];
                const _planes tail{{t[0], t[1], t[2]}};
                finish4(P_, _mm_load_ps(d[0]), _mm_load_ps(d[1]), _mm_load_ps(d[2]), tail, 0);
                for (int j = 0; i + j < n; ++j)
                    for (int c = 0; c < 3; ++c) out.v[c][i + j] = t[c][j];
            }
            const float* const planes[3] = {out.v[0], out.v[1], out.v[2]};
            // The planes point into values_, which the next stretch overwrites.
            recipient.put(y, x0, n, planes);
        }
    }

private:
    // A reference to run's local params, which are built before the runner and outlive it.
    const _float_rows_params& P_;
    color::_b2B_mapping to_linear_;
    _def_records records_;
    utils::_autobuf<float> B_;
    utils::_autobuf<float> values_;
    bool avx2_ = false;
};

}  // namespace

void allow_float_rows_avx2(bool allowed) { float_rows_avx2_allowed = allowed; }

// A runner per call gives each call its own buffers; the progress step comes before each row is
// converted.
void _float_rows_kernel::run(const image::_internal_image& image, int first, int last,
                             _float_planes_recipient& recipient, _task_progress_counter& progress) const {
    _float_rows_params P;
    P.matrix = matrix_;
    for (int i = 0; i < 9; ++i) P.m[i] = m_[i];
    const int width = image.get_width();
    _float_rows_runner runner(P, image.get_B0());
    for (int row = first; row < last; ++row) {
        progress.step();
        runner.row(row, image.get_channel_B()[row], image.get_channel_e()[row], image.get_channel_f()[row], width,
                   recipient);
    }
}

#else

// Without SSE2 both functions do nothing, and run writes no rows.
void allow_float_rows_avx2(bool) {}

void _float_rows_kernel::run(const image::_internal_image&, int, int, _float_planes_recipient&,
                             _task_progress_counter&) const {}

#endif

}  // namespace zel::cmss::detail

#undef ZEL_FLOAT_ROWS_AVX2
