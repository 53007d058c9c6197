// Working-image rows to 8-bit pixels in one pass (see cmss_byte_rows.h).
#include "image/cmss_byte_rows.h"

#include <zel/cmss/elements.h>
#include <zel/cmss/mdlut.h>
#include <zel/color/brightness.h>
#include <zel/color/ccs_converter.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/utils/autobuf.h>
#include <zel/utils/cpu_features.h>

#include "image/cmss_def_pixels.h"
#include "image/sample_conversion.h"

#include <atomic>
#include <cfloat>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace zel::cmss::detail {

namespace {

// Uses the bitmap's own code rounding, so the kernel's bytes match what the rgb8 row writing
// gives.
int nearest_nan_top(float y) { return image::detail::to_code<unsigned char>(y, 255.0f); }

// Traced: 0.5 gives 127.5 and then 127; 1.2 gives 306, clamped to 255; for NaN every comparison is
// false, so v becomes 0.
int truncate_nan_zero(float y) {
    float v = y * 255.0f;
    v = v >= 0.0f ? v : 0.0f;  // negative and NaN give 0
    v = v > 255.0f ? 255.0f : v;
    return int(v);
}

}  // namespace

std::unique_ptr<_byte_rows_kernel> _byte_rows_kernel::make(const _transformation& transformation,
                                                           _byte_rounding rounding) {
    const _element_list& list = transformation.elements();
    std::unique_ptr<_byte_rows_kernel> kernel(new _byte_rows_kernel());
    std::size_t k = 0;
    // take_leading_matrix fills m_ and matrix_; k then indexes the element after whatever it took.
    // A false return means there is no kernel.
    if (!take_leading_matrix(list, k, kernel->m_, kernel->matrix_)) return nullptr;
    // The shapes accepted are Matrix3, then Render_RGB, then MDCurves, each optional and in that
    // order. Anything else left over is refused at the k != size check.
    if (k < list.size() && dynamic_cast<const render_rgb::_elem_render_rgb*>(list[k].get())) {
        kernel->render_ = true;
        ++k;
    }
    const elem_mdcurves::_elem_mdcurve* curves = nullptr;
    if (k < list.size() && (curves = dynamic_cast<const elem_mdcurves::_elem_mdcurve*>(list[k].get()))) ++k;
    if (k != list.size()) return nullptr;
    // channel_curve is read below for channels 0..2, so a curve set whose padded_count is under 3
    // is refused.
    if (curves && curves->padded_count() < 3) return nullptr;

    // The rounding function is chosen once here and baked into every channel's thresholds.
    const _code_thresholds::rounding round =
        rounding == _byte_rounding::NEAREST_NAN_TOP ? nearest_nan_top : truncate_nan_zero;
    const auto curve = [&](int c) { return curves ? curves->channel_curve(std::size_t(c)) : nullptr; };
    for (int c = 0; c < 3; ++c) {
        // Channels with the same curve share the thresholds and read one
        // table, which keeps the tables of all three in the first-level cache.
        kernel->table_of_[c] = c;
        // The first earlier channel with the same curve lends its table. With no curves at all,
        // every channel takes channel 0's, giving {0,0,0}. If only channels 0 and 2 match, the
        // result is {0,1,0}.
        for (int p = 0; p < c; ++p) {
            if (!curves || curves->same_channel(std::size_t(p), std::size_t(c))) {
                kernel->table_of_[c] = p;
                break;
            }
        }
        if (kernel->table_of_[c] != c) {
            // The whole threshold set is copied, so shift, first and the NaN and low codes stay
            // consistent with the shared entries.
            kernel->codes_[std::size_t(c)] = kernel->codes_[std::size_t(kernel->table_of_[c])];
            continue;
        }
        auto codes = _code_thresholds::make_for_channel(curve(c), round);
        // A channel whose codes cannot be expressed as thresholds rejects the whole kernel, and
        // the caller falls back to the general path.
        if (!codes) return nullptr;
        kernel->codes_[std::size_t(c)] = std::move(*codes);
    }
    return kernel;
}

#if defined(__SSE2__)

namespace {

// This is also the size of the runner's B buffer, less its 8 spare floats.
constexpr int BYTE_ROWS_STRETCH = 256;  // values of b -> B at a time

// This flag is read only when a runner is built, so a change reaches runners made after it.
std::atomic<bool> byte_rows_avx2_allowed{true};

// One channel's thresholds as the vector code reads them.
struct _channel {
    // Each entry's top byte is a base code and its low 24 bits are a threshold on the low mantissa
    // bits.
    const std::uint32_t* entries;
    int shift;
    int first;
    int low_mask;
    int nan_code;
    bool nan_apart;  // NaN has a code of its own (not that of 0)
    // A shift of this size moves the channel's code into its byte of the 32-bit pixel word.
    int position;    // 8 x the byte that holds the channel
};

// What the group functions read.
struct _byte_rows_params {
    // When this is false, m is not read.
    bool matrix;
    bool render;
    float m[9];
    _channel channels[3];
};

// ---- Four pixels at a time (SSE2) ----

// Codes of four values of one channel (see _code_thresholds::code).
inline __m128i codes4(__m128 v, const _channel& ch) {
    // _mm_max_ps returns its second operand for a NaN first one, so NaN becomes 0 before the clamp
    // to 1.
    const __m128 x = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));  // NaN gives 0
    const __m128i bits = _mm_castps_si128(x);
    // The top bits of the non-negative float pick a bucket. With shift 16, for example, 0.5 (bits
    // 0x3F000000) gives 0x3F00 - first.
    __m128i bucket = _mm_sub_epi32(_mm_srl_epi32(bits, _mm_cvtsi32_si128(ch.shift)), _mm_set1_epi32(ch.first));
    // The sign mask zeroes negative lanes, standing in for a signed max, which SSE2 lacks.
    bucket = _mm_andnot_si128(_mm_srai_epi32(bucket, 31), bucket);  // below `first`: bucket 0
    // Buckets number less than 2^16: the low halves of the lanes.
    const std::uint32_t* t = ch.entries;
    const __m128i entry = _mm_setr_epi32(int(t[_mm_extract_epi16(bucket, 0)]), int(t[_mm_extract_epi16(bucket, 2)]),
                                         int(t[_mm_extract_epi16(bucket, 4)]), int(t[_mm_extract_epi16(bucket, 6)]));
    // The +1 makes the greater-than comparison below equivalent to low bits >= threshold.
    const __m128i low = _mm_add_epi32(_mm_and_si128(bits, _mm_set1_epi32(ch.low_mask)), _mm_set1_epi32(1));
    const __m128i threshold = _mm_and_si128(entry, _mm_set1_epi32(0xFFFFFF));
    // base + (low >= threshold): the comparison gives -1 where it holds.
    __m128i code = _mm_sub_epi32(_mm_srli_epi32(entry, 24), _mm_cmpgt_epi32(low, threshold));
    // Where NaN's code equals that of 0, the clamp has already produced it, so the blend is
    // skipped.
    if (ch.nan_apart) {
        const __m128i nan = _mm_castps_si128(_mm_cmpunord_ps(v, v));
        code = _mm_or_si128(_mm_andnot_si128(nan, code), _mm_and_si128(nan, _mm_set1_epi32(ch.nan_code)));
    }
    // Codes are 0..255, so after the shift each channel fills only its own byte and the three can
    // be ORed.
    return _mm_sll_epi32(code, _mm_cvtsi32_si128(ch.position));
}

// Four pixels as 32-bit words of their bytes, the fourth byte 0.
inline __m128i pixels4(const _byte_rows_params& P, const float* B, const float* b, const float* e, const float* f,
                       const _def_records& records) {
    __m128 v0, v1, v2;
    def4(B, b, e, f, records, v0, v1, v2);
    if (P.matrix) matrix4(P.m, v0, v1, v2);
    if (P.render) render4(v0, v1, v2);
    // The unused fourth byte stays 0 only if no channel's position is 24.
    return _mm_or_si128(_mm_or_si128(codes4(v0, P.channels[0]), codes4(v1, P.channels[1])),
                        codes4(v2, P.channels[2]));
}

// Twelve bytes: the low three bytes of each word.
inline void store12(unsigned char* out, __m128i w) {
    // Per 64-bit half: word 0 | word 1 << 24, six bytes.
    const __m128i lo = _mm_and_si128(w, _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF));
    // Shifting each 64-bit half right by 8 places word 1's low three bytes at bytes 3..5 of the
    // half, after word 0's three bytes.
    const __m128i hi = _mm_and_si128(_mm_srli_epi64(w, 8), _mm_set_epi32(0xFFFF, int(0xFF000000), 0xFFFF, int(0xFF000000)));
    const __m128i six = _mm_or_si128(lo, hi);
    // Bytes 8..13 move down to 6..11.
    const __m128i bytes =
        _mm_or_si128(_mm_move_epi64(six), _mm_srli_si128(_mm_unpackhi_epi64(_mm_setzero_si128(), six), 2));
    // Exactly 12 bytes are written, 8 here and 4 below, so nothing past the four pixels is
    // touched.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    const int tail = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
    std::memcpy(out + 8, &tail, 4);
}

// Pixels [0, n) of a stretch, whole groups of four; returns the count done.
int byte_rows_stretch_sse(const _byte_rows_params& P, const float* B, const float* b, const float* e, const float* f,
                          int n, unsigned char* out, int pixel_bytes, const _def_records& records) {
    // Any 1..3 remaining pixels are left to the caller's padded tail.
    int i = 0;
    for (; i + 4 <= n; i += 4, out += 4 * pixel_bytes) {
        const __m128i w = pixels4(P, B + i, b + i, e + i, f + i, records);
        if (pixel_bytes == 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), w);
        else
            store12(out, w);
    }
    return i;
}

// ---- Eight pixels at a time (AVX2, without fused multiply-add so that
// every product and sum is rounded as in the elements) ----

#if ZEL_DEF_PIXELS_AVX2
#define ZEL_BYTE_ROWS_AVX2 1

// Only this function is compiled for AVX2. It is reached only when the runner found AVX2 at run
// time.
__attribute__((target("avx2"))) inline __m256i codes8(__m256 v, const _channel& ch) {
    const __m256 x = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));  // NaN gives 0
    const __m256i bits = _mm256_castps_si256(x);
    __m256i bucket = _mm256_sub_epi32(_mm256_srl_epi32(bits, _mm_cvtsi32_si128(ch.shift)), _mm256_set1_epi32(ch.first));
    // AVX2 has a signed max, which does the same job as the SSE sign-mask trick.
    bucket = _mm256_max_epi32(bucket, _mm256_setzero_si256());  // below `first`: bucket 0
    // This gathers 4-byte entries at the bucket indices, one per lane, in place of SSE's four
    // scalar lookups.
    const __m256i entry = _mm256_i32gather_epi32(reinterpret_cast<const int*>(ch.entries), bucket, 4);
    const __m256i low = _mm256_add_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(ch.low_mask)), _mm256_set1_epi32(1));
    const __m256i threshold = _mm256_and_si256(entry, _mm256_set1_epi32(0xFFFFFF));
    __m256i code = _mm256_sub_epi32(_mm256_srli_epi32(entry, 24), _mm256_cmpgt_epi32(low, threshold));
    if (ch.nan_apart) {
        const __m256i nan = _mm256_castps_si256(_mm256_cmp_ps(v, v, _CMP_UNORD_Q));
        // Byte blending is exact here because the NaN compare sets every bit of a lane or none.
        code = _mm256_blendv_epi8(code, _mm256_set1_epi32(ch.nan_code), nan);
    }
    return _mm256_sll_epi32(code, _mm_cvtsi32_si128(ch.position));
}

__attribute__((target("avx2"))) inline __m256i pixels8(const _byte_rows_params& P, const float* B, const float* b,
                                                       const float* e, const float* f, const _def_records& records) {
    __m256 v0, v1, v2;
    def8(B, b, e, f, records, v0, v1, v2);
    if (P.matrix) matrix8(P.m, v0, v1, v2);
    if (P.render) render8(v0, v1, v2);
    return _mm256_or_si256(_mm256_or_si256(codes8(v0, P.channels[0]), codes8(v1, P.channels[1])),
                           codes8(v2, P.channels[2]));
}

__attribute__((target("avx2"))) int byte_rows_stretch_avx2(const _byte_rows_params& P, const float* B, const float* b,
                                                           const float* e, const float* f, int n, unsigned char* out,
                                                           int pixel_bytes, const _def_records& records) {
    // Three bytes a pixel: each half's four words to its first twelve
    // bytes, then the halves joined into 24.
    const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                             6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // Dwords 0..2 and 4..6 carry each half's twelve packed bytes; 3 and 7 are the zeroed leftovers
    // and go to the end.
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    int i = 0;
    for (; i + 8 <= n; i += 8, out += 8 * pixel_bytes) {
        const __m256i w = pixels8(P, B + i, b + i, e + i, f + i, records);
        if (pixel_bytes == 4) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), w);
        } else {
            // The 24 bytes are stored as 16 and then 8, so the four zero bytes past the eight
            // pixels are never written.
            const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(w, squeeze), join);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
        }
    }
    return i;
}

#else
#define ZEL_BYTE_ROWS_AVX2 0
#endif

class _byte_rows_runner {
public:
    // P_ is held by reference, so params must outlive the runner, as run's local P does.
    _byte_rows_runner(const _byte_rows_params& params, float B0)
        : P_(params), to_linear_(B0), records_(B0), B_(BYTE_ROWS_STRETCH + 8) {
#if ZEL_BYTE_ROWS_AVX2
        // This requires both the build-time AVX2 path and run-time support. The test switch can
        // only turn it off.
        avx2_ = byte_rows_avx2_allowed && avx2_available();
#endif
    }

    // One row of `width` pixels into `out`.
    void row(const float* b, const float* e, const float* f, int width, unsigned char* out, int pixel_bytes) {
        float* B = B_.data();
        for (int x0 = 0; x0 < width; x0 += BYTE_ROWS_STRETCH) {
            const int n = width - x0 < BYTE_ROWS_STRETCH ? width - x0 : BYTE_ROWS_STRETCH;
            // The prefetch covers the next stretch, at most 256 pixels. On the last stretch the
            // count is 0.
            prefetch_planes(b, e, f, x0 + n, width - x0 - n < BYTE_ROWS_STRETCH ? width - x0 - n : BYTE_ROWS_STRETCH);
            // B holds this stretch's linear values; the planes b, e and f are read in place.
            to_linear_.map_range(b + x0, B, n);
            unsigned char* o = out + std::int64_t(x0) * pixel_bytes;
            int i = 0;
#if ZEL_BYTE_ROWS_AVX2
            // AVX2 takes the whole groups of eight. SSE then takes whole fours of the rest,
            // starting from i.
            if (avx2_) i = byte_rows_stretch_avx2(P_, B, b + x0, e + x0, f + x0, n, o, pixel_bytes, records_);
#endif
            i += byte_rows_stretch_sse(P_, B + i, b + x0 + i, e + x0 + i, f + x0 + i, n - i,
                                       o + std::int64_t(i) * pixel_bytes, pixel_bytes, records_);
            // At most 3 pixels remain. A width of 7 without AVX2, for example, leaves one SSE
            // group of four and a tail of 3.
            if (i < n) {
                // The last pixels, padded to four.
                alignas(16) float tb[4] = {}, tB[4] = {}, te[4] = {}, tf[4] = {};
                for (int j = 0; i + j < n; ++j) {
                    tb[j] = b[x0 + i + j];
                    tB[j] = B[i + j];
                    te[j] = e[x0 + i + j];
                    tf[j] = f[x0 + i + j];
                }
                alignas(16) std::uint32_t words[4];
                // The zero-padded lanes are computed but their words are discarded.
                _mm_store_si128(reinterpret_cast<__m128i*>(words), pixels4(P_, tB, tb, te, tf, records_));
                o += std::int64_t(i) * pixel_bytes;
                // On x86 the word's first pixel_bytes bytes in memory are its low bytes, so the
                // zero fourth byte is copied only for 4-byte pixels.
                for (int j = 0; i + j < n; ++j, o += pixel_bytes) std::memcpy(o, &words[j], std::size_t(pixel_bytes));
            }
        }
    }

private:
    const _byte_rows_params& P_;
    color::_b2B_mapping to_linear_;
    _def_records records_;
    utils::_autobuf<float> B_;
    bool avx2_ = false;
};

}  // namespace

void allow_byte_rows_avx2(bool allowed) { byte_rows_avx2_allowed = allowed; }

void _byte_rows_kernel::run(const image::_internal_image& image, const _byte_rows_target& target, int first,
                            int last, _task_progress_counter& progress) const {
    // The parameters are rebuilt on each call, so the kernel itself stays const and can be shared
    // by parallel ranges.
    _byte_rows_params P;
    P.matrix = matrix_;
    P.render = render_;
    for (int i = 0; i < 9; ++i) P.m[i] = m_[i];
    for (int c = 0; c < 3; ++c) {
        const _code_thresholds& t = codes_[std::size_t(c)];
        _channel& ch = P.channels[c];
        // Shift, first and the NaN codes come from the channel's own copy, and the entries from
        // the table owner it shares them with.
        ch.entries = codes_[std::size_t(table_of_[c])].entries.data();
        ch.shift = t.shift;
        ch.first = int(t.first);
        // With shift 12, for example, the mask is 0xFFF, which keeps the mantissa bits below the
        // bucket bits.
        ch.low_mask = int((1u << t.shift) - 1);
        ch.nan_code = t.nan_code;
        ch.nan_apart = t.nan_code != t.low_code;
        // Byte j holding channel c sets c's shift to 8j; channel_of_byte {2,1,0} puts channel 0 at
        // 16.
        ch.position = 0;
        for (int j = 0; j < 3; ++j)
            if (target.channel_of_byte[j] == c) ch.position = 8 * j;
    }
    const int width = image.get_width();
    _byte_rows_runner runner(P, image.get_B0());
    // Each row writes only its own target bytes, so disjoint row ranges may run at the same time.
    for (int row = first; row < last; ++row) {
        progress.step();
        runner.row(image.get_channel_B()[row], image.get_channel_e()[row], image.get_channel_f()[row], width,
                   target.data + std::int64_t(row) * target.row_bytes, target.pixel_bytes);
    }
}

#else

// Without SSE2 at build time, the test switch does nothing and run writes no bytes.
void allow_byte_rows_avx2(bool) {}

void _byte_rows_kernel::run(const image::_internal_image&, const _byte_rows_target&, int, int,
                            _task_progress_counter&) const {}

#endif

}  // namespace zel::cmss::detail

#undef ZEL_BYTE_ROWS_AVX2
