// The colour-space image converter: adapters move rows between images and a
// pixel buffer of 16-float pixels; the transformation runs over the buffer.
#include <zel/cmss/converter.h>

#include <zel/cmss/mdlut.h>
#include <zel/cmss/signatures.h>
#include <zel/cmss/transformation.h>
#include <zel/color/brightness.h>
#include <zel/color/ccs_converter.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/def_row_recipient.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/task_controller.h>
#include <zel/threads.h>
#include <zel/utils/autobuf.h>
#include <zel/utils/logger.h>

#include "image/cmss_byte_rows.h"
#include "image/cmss_code_table.h"
#include "image/cmss_float_rows.h"
#include "image/sample_conversion.h"

#include <cfloat>
#include <cstdint>
#include <cstring>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace zel::cmss {

using color::_colorspace;
using image::_generic_image;
using image::_internal_image;

class _converter_impl {
public:
    _converter_impl(const _colorspace& from, const _colorspace& to, int intent, bool use_render_rgb)
        : m_from(from.clone()), m_to(to.clone()), intent_(intent), use_render_rgb_(use_render_rgb) {
        ZEL_ASSERT(m_from.get() != 0);
        ZEL_ASSERT(m_to.get() != 0);
        ZEL_ASSERT(m_from->get_state() != _colorspace::STATE_UNKNOWN);
        ZEL_ASSERT(m_to->get_state() != _colorspace::STATE_UNKNOWN);
        if (m_from->get_signature() == ICC_CS_QOR && m_from->get_state() == _colorspace::STATE_DEVICE) {
            m_from = m_to->clone();
            m_from->set_state(_colorspace::STATE_DEF);
        }
        if (m_to->get_signature() == ICC_CS_QOR && m_to->get_state() == _colorspace::STATE_DEVICE) {
            m_to = m_from->clone();
            m_to->set_state(_colorspace::STATE_DEF);
        }
        m_transformation = std::make_unique<_transformation>(intent_, *m_from, *m_to, use_render_rgb_);
    }
    ~_converter_impl() {
        m_transformation.reset();
        m_to.reset();
        m_from.reset();
    }

    const _colorspace& get_from() const { return *m_from; }
    const _colorspace& get_to() const { return *m_to; }
    const _transformation& transformation() const { return *m_transformation; }

    // The one-pass kernel to 8-bit pixels with the given rounding, made on
    // first use; null where the transformation does not suit it.
    const detail::_byte_rows_kernel* byte_rows(detail::_byte_rounding rounding) const {
        const int k = rounding == detail::_byte_rounding::NEAREST_NAN_TOP ? 0 : 1;
        std::call_once(byte_rows_once_[k],
                       [&] { byte_rows_[k] = detail::_byte_rows_kernel::make(*m_transformation, rounding); });
        return byte_rows_[k].get();
    }
    // The one-pass kernel to linear floats, made on first use; null where the
    // transformation does not suit it.
    const detail::_float_rows_kernel* float_rows() const {
        std::call_once(float_rows_once_, [&] { float_rows_ = detail::_float_rows_kernel::make(*m_transformation); });
        return float_rows_.get();
    }

private:
    std::unique_ptr<_colorspace> m_from;
    std::unique_ptr<_colorspace> m_to;
    int intent_;
    bool use_render_rgb_;
    std::unique_ptr<_transformation> m_transformation;
    mutable std::once_flag byte_rows_once_[2];
    mutable std::unique_ptr<detail::_byte_rows_kernel> byte_rows_[2];
    mutable std::once_flag float_rows_once_;
    mutable std::unique_ptr<detail::_float_rows_kernel> float_rows_;
};

namespace {


// Rows travel in stretches of CHUNK pixels: an adapter fills the pixel
// buffer with pixels [x, x + n) of the current row, the transformation runs
// over them and the output adapter takes them, so the buffer stays in the
// first-level cache. Every step works pixel by pixel, so the values are those
// of whole rows.
constexpr int CHUNK = _transformation::CHUNK;

class _input_bitmap_adapter {
public:
    _input_bitmap_adapter(const image::_bitmap_image_source& src, int width, int channels)
        : src_(&src), channels_(channels), row_(std::int64_t(width) * channels) {}
    void start_row(int row) { src_->read_scan(row, row_); }
    void read(int x, int n, _pixel_buffer& pixels) {
        const float* in = row_.data() + std::int64_t(x) * channels_;
        float* p = pixels.data;
        if (channels_ == 3) {
            for (int i = 0; i < n; ++i, in += 3, p += _pixel_buffer::FLOATS) {
                p[0] = in[0];
                p[1] = in[1];
                p[2] = in[2];
            }
        } else {
            for (int i = 0; i < n; ++i, in += channels_, p += _pixel_buffer::FLOATS)
                std::copy(in, in + channels_, p);
        }
    }

private:
    const image::_bitmap_image_source* src_;
    int channels_;
    image::_float_row row_;
};

class _output_bitmap_adapter {
public:
    _output_bitmap_adapter(image::_bitmap_image_dest& dest, int width, int channels)
        : dest_(&dest), channels_(channels), row_(std::int64_t(width) * channels) {}
    void write(int x, int n, const _pixel_buffer& pixels) {
        float* out = row_.data() + std::int64_t(x) * channels_;
        const float* p = pixels.data;
        if (channels_ == 3) {
            for (int i = 0; i < n; ++i, out += 3, p += _pixel_buffer::FLOATS) {
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
            }
        } else {
            for (int i = 0; i < n; ++i, out += channels_, p += _pixel_buffer::FLOATS)
                std::copy(p, p + channels_, out);
        }
    }
    void finish_row(int row) { dest_->write_scan(row, row_); }

private:
    image::_bitmap_image_dest* dest_;
    int channels_;
    image::_float_row row_;
};

// Three-channel 8-bit bitmaps take their codes straight from the pixel
// buffer: each value is scaled, clamped and rounded by the same operations as
// the bitmap's own row writing, without the row of floats between them.
class _output_rgb8_adapter {
public:
    _output_rgb8_adapter(image::_bitmap_image_common<unsigned char>& dest, int width)
        : samples_(dest.get_buffer().data()), width_(width) {}
    void write(int x, int n, const _pixel_buffer& pixels) {
        unsigned char* out = samples_ + (std::int64_t(row_) * width_ + x) * 3;
        const float* p = pixels.data;
#if defined(__SSE2__)
        if (utils::has_sse()) {
            const __m128 top = _mm_set1_ps(255.0f);
            // Four bytes a pixel; the fourth is overwritten by the next pixel,
            // and the last pixel of the stretch is stored as three bytes.
            for (int i = 0; i < n; ++i, p += _pixel_buffer::FLOATS, out += 3) {
                const __m128i c = image::detail::codes4(p, top);
                const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(c, c), _mm_setzero_si128());
                const std::uint32_t word = std::uint32_t(_mm_cvtsi128_si32(bytes));
                std::memcpy(out, &word, i + 1 < n ? 4 : 3);
            }
            return;
        }
#endif
        for (int i = 0; i < n; ++i, p += _pixel_buffer::FLOATS, out += 3)
            for (int k = 0; k < 3; ++k) out[k] = image::detail::to_code<unsigned char>(p[k], 255.0f);
    }
    void set_row(int row) { row_ = row; }
    void finish_row(int) {}

private:
    unsigned char* samples_;
    int width_;
    int row_ = 0;
};

// Three-channel byte destinations that describe their layout
// (_byte_pixel_layout) get their codes straight from the pixel buffer, made
// by the same operations as their own row writing (v x 255, clamped to
// 0..255 with NaN giving 0, truncated), without the row of floats between.
class _output_byte_pixels_adapter {
public:
    explicit _output_byte_pixels_adapter(const image::_byte_pixel_layout& layout) : layout_(layout) {}
    void set_row(int row) { row_ = layout_.data + std::int64_t(row) * layout_.row_bytes; }
    void write(int x, int n, const _pixel_buffer& pixels) {
        unsigned char* out = row_ + std::int64_t(x) * layout_.pixel_bytes;
        const float* p = pixels.data;
        const int* c = layout_.channel_of_byte;
#if defined(__SSE2__)
        if (utils::has_sse() && layout_.pixel_bytes == 4) {
            if (c[0] == 0 && c[1] == 1 && c[2] == 2) return write4<0, 1, 2>(p, out, n);
            if (c[0] == 2 && c[1] == 1 && c[2] == 0) return write4<2, 1, 0>(p, out, n);
            if (c[0] == 2 && c[1] == 0 && c[2] == 1) return write4<2, 0, 1>(p, out, n);
        }
#endif
        const int bytes = layout_.pixel_bytes;
        for (int i = 0; i < n; ++i, p += _pixel_buffer::FLOATS, out += bytes) {
            out[0] = code(p[c[0]]);
            out[1] = code(p[c[1]]);
            out[2] = code(p[c[2]]);
            if (bytes == 4) out[3] = 0;
        }
    }
    void finish_row(int) {}

private:
    static unsigned char code(float value) {
        float v = value * 255.0f;
        v = v >= 0.0f ? v : 0.0f;  // negative and NaN give 0
        v = v > 255.0f ? 255.0f : v;
        return static_cast<unsigned char>(static_cast<int>(v));
    }
#if defined(__SSE2__)
    // Codes of one pixel as four 32-bit lanes in byte order, the fourth 0.
    // _mm_max_ps returns its second operand (0) for a NaN first one.
    template <int C0, int C1, int C2>
    static __m128i codes(const float* p) {
        const __m128 top = _mm_set1_ps(255.0f);
        __m128 s = _mm_max_ps(_mm_mul_ps(_mm_load_ps(p), top), _mm_setzero_ps());
        s = _mm_min_ps(s, top);
        const __m128i c = _mm_shuffle_epi32(_mm_cvttps_epi32(s), _MM_SHUFFLE(3, C2, C1, C0));
        return _mm_and_si128(c, _mm_setr_epi32(-1, -1, -1, 0));
    }
    template <int C0, int C1, int C2>
    static void write4(const float* p, unsigned char* out, int n) {
        constexpr int F = _pixel_buffer::FLOATS;
        int i = 0;
        // Codes are 0..255, so the saturating packs are exact.
        for (; i + 4 <= n; i += 4, p += 4 * F, out += 16) {
            const __m128i a = _mm_packs_epi32(codes<C0, C1, C2>(p), codes<C0, C1, C2>(p + F));
            const __m128i b = _mm_packs_epi32(codes<C0, C1, C2>(p + 2 * F), codes<C0, C1, C2>(p + 3 * F));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
        }
        for (; i < n; ++i, p += F, out += 4) {
            const __m128i c = codes<C0, C1, C2>(p);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(c, c), c);
            const std::uint32_t word = std::uint32_t(_mm_cvtsi128_si32(bytes));
            std::memcpy(out, &word, 4);
        }
    }
#endif

    image::_byte_pixel_layout layout_;
    unsigned char* row_ = nullptr;
};

class _input_qor_adapter {
public:
    _input_qor_adapter(const _internal_image& image, float B0)
        : image_(&image), B0_(B0), to_linear_(B0), to_def_(color::CCS_qor, color::CCS_DEF), planes_(3 * CHUNK) {}
    void start_row(int row) {
        b_ = image_->get_channel_B()[row];
        e_ = image_->get_channel_e()[row];
        f_ = image_->get_channel_f()[row];
    }
    void read(int x, int n, _pixel_buffer& pixels) {
#if defined(__SSE2__)
        if (utils::has_sse()) {
            read_sse(x, n, pixels);
            return;
        }
#endif
        // The planes go through the converter's planar path, which gives
        // the same values as its per-record path, then into the buffer.
        float* d = planes_.data();
        float* e = d + CHUNK;
        float* f = e + CHUNK;
        to_def_.convert_planar(b_ + x, e_ + x, f_ + x, d, e, f, n, B0_);
        float* p = pixels.data;
        for (int i = 0; i < n; ++i, p += _pixel_buffer::FLOATS) {
            p[0] = d[i];
            p[1] = e[i];
            p[2] = f[i];
        }
    }

private:
#if defined(__SSE2__)
    // b -> B over the stretch (eight at a time where available), then
    // (B, e, f) -> (D, E, F) four pixels at a time straight into the pixel
    // records, with the operations of the converter's vector step; a group
    // with a value that is not finite goes through the per-record path.
    void read_sse(int x, int n, _pixel_buffer& pixels) {
        float* B = planes_.data();
        to_linear_.map_range(b_ + x, B, n);
        const float* e = e_ + x;
        const float* f = f_ + x;
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 fmax = _mm_set1_ps(FLT_MAX);
        const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 zero = _mm_setzero_ps();
        float* p = pixels.data;
        int i = 0;
        for (; i + 4 <= n; i += 4, p += 4 * _pixel_buffer::FLOATS) {
            const __m128 vB = _mm_loadu_ps(B + i);
            const __m128 ve = _mm_loadu_ps(e + i);
            const __m128 vf = _mm_loadu_ps(f + i);
            const __m128 c = _mm_add_ps(_mm_mul_ps(ve, ve), _mm_mul_ps(vf, vf));
            const __m128 finite =
                _mm_and_ps(_mm_cmple_ps(c, fmax), _mm_cmple_ps(_mm_and_ps(vB, abs_mask), fmax));
            if (_mm_movemask_ps(finite) != 0xF) {
                for (int j = 0; j < 4; ++j) one_record(x + i + j, p + j * _pixel_buffer::FLOATS);
                continue;
            }
            const __m128 mc = _mm_max_ps(c, one);
            const __m128 q = _mm_div_ps(vB, _mm_sqrt_ps(mc));
            __m128 D = _mm_mul_ps(q, _mm_sqrt_ps(_mm_sub_ps(mc, c)));
            __m128 E = _mm_mul_ps(q, ve);
            __m128 F = _mm_mul_ps(q, vf);
            __m128 W = zero;
            _MM_TRANSPOSE4_PS(D, E, F, W);
            _mm_store_ps(p, D);
            _mm_store_ps(p + _pixel_buffer::FLOATS, E);
            _mm_store_ps(p + 2 * _pixel_buffer::FLOATS, F);
            _mm_store_ps(p + 3 * _pixel_buffer::FLOATS, W);
        }
        for (; i < n; ++i, p += _pixel_buffer::FLOATS) one_record(x + i, p);
    }
#endif
    // Pixel x of the row through the converter's per-record path.
    void one_record(int x, float* p) {
        p[0] = b_[x];
        p[1] = e_[x];
        p[2] = f_[x];
        to_def_.convert_interleaved(p, STRIDE, p, STRIDE, 1, B0_);
    }

    static constexpr int STRIDE = _pixel_buffer::FLOATS * int(sizeof(float));

    const _internal_image* image_;
    float B0_;
    color::_b2B_mapping to_linear_;
    color::_ccs_converter to_def_;
    utils::_autobuf<float> planes_;
    const float* b_ = nullptr;
    const float* e_ = nullptr;
    const float* f_ = nullptr;
};

// DEF values of a row, three floats a pixel, handed on whole.
class _output_def_adapter {
public:
    _output_def_adapter(image::_DEF_row_recipient& recipient, int width)
        : recipient_(&recipient), row_(3 * std::int64_t(width)) {}
    void write(int x, int n, const _pixel_buffer& pixels) {
        float* out = row_.data() + 3 * std::int64_t(x);
        const float* p = pixels.data;
        for (int i = 0; i < n; ++i, out += 3, p += _pixel_buffer::FLOATS) {
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
    }
    void finish_row(int row) { recipient_->put_row(row, row_.data(), 3 * int(sizeof(float))); }

private:
    image::_DEF_row_recipient* recipient_;
    utils::_autobuf<float> row_;
};

// Three-channel values handed on as planes, a stretch at a time.
class _output_planes_adapter {
public:
    explicit _output_planes_adapter(_float_planes_recipient& recipient)
        : recipient_(&recipient), planes_(3 * CHUNK) {}
    void set_row(int row) { row_ = row; }
    void write(int x, int n, const _pixel_buffer& pixels) {
        float* const planes[3] = {planes_.data(), planes_.data() + CHUNK, planes_.data() + 2 * CHUNK};
        const float* p = pixels.data;
        for (int i = 0; i < n; ++i, p += _pixel_buffer::FLOATS) {
            planes[0][i] = p[0];
            planes[1][i] = p[1];
            planes[2][i] = p[2];
        }
        const float* const view[3] = {planes[0], planes[1], planes[2]};
        recipient_->put(row_, x, n, view);
    }
    void finish_row(int) {}

private:
    _float_planes_recipient* recipient_;
    utils::_autobuf<float> planes_;
    int row_ = 0;
};

// Runs the rows [begin, end) in parallel, stepping a counter the caller may
// share with its other ranges. `make_in` and `make_out` build one pair of
// adapters per task; each task has its own pixel buffer.
template <typename MakeIn, typename MakeOut>
void run_row_range(int width, int begin, int end, const _transformation& transformation,
                   _task_progress_counter& progress, MakeIn make_in, MakeOut make_out) {
    const auto body = [&, width](int first, int last) {
        auto in = make_in();
        auto out = make_out();
        _pixel_buffer pixels(std::min(width, CHUNK));
        for (int row = first; row < last; ++row) {
            progress.step();
            in.start_row(row);
            if constexpr (requires { out.set_row(row); }) out.set_row(row);
            for (int x = 0; x < width; x += CHUNK) {
                const int n = std::min(CHUNK, width - x);
                _pixel_buffer part(pixels.data, n);
                in.read(x, n, part);
                transformation.apply(part);
                out.write(x, n, part);
            }
            out.finish_row(row);
        }
    };
    threads::parallel_for(begin, end, body);
}

// Runs the rows [0, height) in parallel with a progress counter of its own.
template <typename MakeIn, typename MakeOut>
void run_rows(int width, int height, const _transformation& transformation, _task_controller& controller,
              MakeIn make_in, MakeOut make_out) {
    _task_progress_counter progress(controller, height);
    run_row_range(width, 0, height, transformation, progress, std::move(make_in), std::move(make_out));
}

// The 3x3 matrix of a transformation of at most one matrix element (the
// identity for none); false for any other transformation.
bool single_matrix(const _transformation& transformation, float (&m)[9], bool& matrix) {
    const _element_list& list = transformation.elements();
    if (list.size() > 1) return false;
    matrix = !list.empty();
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(identity, identity + 9, m);
    if (matrix) {
        const auto* element = dynamic_cast<const _elem_matrix3_itf*>(list.front().get());
        if (!element) return false;
        const std::vector<float> c = element->coefficients();
        if (c.size() != 9) return false;
        std::copy(c.begin(), c.end(), m);
    }
    return true;
}

// Rows of three interleaved floats a pixel, given by `rgb_row(row, scratch)`
// (scratch holds 3 x width floats for a source that has to gather them),
// through the matrix (if any) into DEF floats and on to the recipient. The
// matrix takes its element's operations in its order, (m0 x + m1 y) + m2 z,
// so the values are the general path's.
template <typename RgbRow>
void float_rows_through_matrix(const float (&m)[9], bool matrix, int width, int height,
                               _task_controller& controller, image::_DEF_row_recipient& recipient,
                               RgbRow rgb_row) {
    constexpr int STRIDE = 3 * int(sizeof(float));
    _task_progress_counter progress(controller, height);
    threads::parallel_for(0, height, [&, width](int first, int last) {
        utils::_autobuf<float> scratch(3 * std::int64_t(width));
        utils::_autobuf<float> def(matrix ? 3 * std::int64_t(width) : 1);
        for (int row = first; row < last; ++row) {
            progress.step();
            const float* in = rgb_row(row, scratch.data());
            if (!matrix) {
                recipient.put_row(row, in, STRIDE);
                continue;
            }
            float* out = def.data();
            for (int i = 0; i < width; ++i, in += 3, out += 3) {
                const float x = in[0], y = in[1], z = in[2];
                out[0] = m[0] * x + m[1] * y + m[2] * z;
                out[1] = m[3] * x + m[4] * y + m[5] * z;
                out[2] = m[6] * x + m[7] * y + m[8] * z;
            }
            recipient.put_row(row, def.data(), STRIDE);
        }
    });
}

// n pixels of three planes through the matrix in place, in its element's
// order, (m0 x + m1 y) + m2 z, four pixels at a time where SSE is there.
void planes_through_matrix(const float (&m)[9], float* p0, float* p1, float* p2, int n) {
    int i = 0;
#if defined(__SSE2__)
    if (utils::has_sse()) {
        __m128 k[9];
        for (int j = 0; j < 9; ++j) k[j] = _mm_set1_ps(m[j]);
        for (; i + 4 <= n; i += 4) {
            const __m128 x = _mm_loadu_ps(p0 + i), y = _mm_loadu_ps(p1 + i), z = _mm_loadu_ps(p2 + i);
            const __m128 a = _mm_add_ps(_mm_add_ps(_mm_mul_ps(k[0], x), _mm_mul_ps(k[1], y)), _mm_mul_ps(k[2], z));
            const __m128 b = _mm_add_ps(_mm_add_ps(_mm_mul_ps(k[3], x), _mm_mul_ps(k[4], y)), _mm_mul_ps(k[5], z));
            const __m128 c = _mm_add_ps(_mm_add_ps(_mm_mul_ps(k[6], x), _mm_mul_ps(k[7], y)), _mm_mul_ps(k[8], z));
            _mm_storeu_ps(p0 + i, a);
            _mm_storeu_ps(p1 + i, b);
            _mm_storeu_ps(p2 + i, c);
        }
    }
#endif
    for (; i < n; ++i) {
        const float x = p0[i], y = p1[i], z = p2[i];
        p0[i] = m[0] * x + m[1] * y + m[2] * z;
        p1[i] = m[3] * x + m[4] * y + m[5] * z;
        p2[i] = m[6] * x + m[7] * y + m[8] * z;
    }
}

// A three-channel float bitmap through a transformation of at most one 3x3
// matrix, row by row from the bitmap's samples to DEF floats and on to the
// recipient, without the pixel buffer's records between them. False, with
// nothing done, for any other image or transformation.
bool float_rows_by_matrix(const _generic_image& src, const _transformation& transformation, int width,
                          int height, _task_controller& controller, image::_DEF_row_recipient& recipient) {
    const auto* bitmap = dynamic_cast<const image::_bitmap_image_common<float>*>(&src);
    if (!bitmap || bitmap->get_meta().get_colorspace().datacount() != 3 || !bitmap->get_buffer().is_loaded())
        return false;
    float m[9];
    bool matrix = false;
    if (!single_matrix(transformation, m, matrix)) return false;
    const float* samples = bitmap->get_buffer().data();
    float_rows_through_matrix(m, matrix, width, height, controller, recipient,
                              [samples, width](int row, float*) { return samples + 3 * std::int64_t(row) * width; });
    return true;
}

// A three-channel 16-bit bitmap through a transformation of one curve set
// and then one 3x3 matrix (either may be missing), into the working image:
// each channel's 65536 codes are taken once through the bitmap's own sample
// reading and the curve set, in a pixel buffer as the rows would meet them
// (every element works on each pixel alone, so these are the values every
// pixel gets); then each row is looked up straight into the working image's
// planes, sent through the matrix there and converted there by the
// recipient. Only for images of at least as many pixels as the tables have
// codes, which the tables then cost no more than. False, with nothing done,
// for any other image or transformation.
bool uint16_rows_by_table(const _generic_image& src, const _transformation& transformation, int width, int height,
                          _task_controller& controller, _internal_image& target,
                          image::_internal_image_DEF_row_recipient& recipient) {
    const auto* bitmap = dynamic_cast<const image::_bitmap_image_common<unsigned short>*>(&src);
    constexpr int CODES = 65536;
    if (!bitmap || bitmap->get_channels() != 3 || bitmap->get_meta().get_colorspace().datacount() != 3 ||
        !bitmap->get_buffer().is_loaded() || std::int64_t(width) * height < CODES)
        return false;
    const _element_list& list = transformation.elements();
    const _transformation_op_itf* curves = nullptr;
    const _elem_matrix3_itf* matrix = nullptr;
    std::size_t next = 0;
    if (next < list.size() && dynamic_cast<const elem_mdcurves::_elem_mdcurve*>(list[next].get()))
        curves = list[next++].get();
    if (next < list.size() && (matrix = dynamic_cast<const _elem_matrix3_itf*>(list[next].get())) != nullptr) ++next;
    if (next != list.size()) return false;
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (matrix) {
        const std::vector<float> c = matrix->coefficients();
        if (c.size() != 9) return false;
        std::copy(c.begin(), c.end(), m);
    }

    // The tables: code k of every channel in pixel k.
    image::_bitmap_image_common<unsigned short> codes(std::make_unique<image::_bitmap_image_meta>(
        CODES, 1, bitmap->get_meta().get_colorspace().clone()));
    unsigned short* k3 = codes.get_buffer().data();
    for (int k = 0; k < CODES; ++k) k3[3 * k] = k3[3 * k + 1] = k3[3 * k + 2] = static_cast<unsigned short>(k);
    image::_float_row values(3 * std::int64_t(CODES));
    codes.read_scan(0, values);
    _pixel_buffer pixels(CODES);
    for (int k = 0; k < CODES; ++k)
        for (int c = 0; c < 3; ++c) pixels.pixel(k)[c] = values[3 * std::int64_t(k) + c];
    if (curves) curves->apply(pixels);
    std::vector<float> table(3 * std::size_t(CODES));
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < CODES; ++k) table[std::size_t(c) * CODES + k] = pixels.pixel(k)[c];

    const unsigned short* samples = bitmap->get_buffer().data();
    _task_progress_counter progress(controller, height);
    threads::parallel_for(0, height, [&, width](int first, int last) {
        for (int row = first; row < last; ++row) {
            progress.step();
            const unsigned short* in = samples + 3 * std::int64_t(row) * width;
            float* p[3] = {target.get_channel_B()[row], target.get_channel_e()[row], target.get_channel_f()[row]};
            for (int i = 0; i < width; ++i, in += 3) {
                p[0][i] = table[in[0]];
                p[1][i] = table[CODES + in[1]];
                p[2][i] = table[2 * CODES + in[2]];
            }
            if (matrix) planes_through_matrix(m, p[0], p[1], p[2], width);
            recipient.put_row_in_place(row);
        }
    });
    return true;
}

// The three planes of a working image read as the channels of a float
// bitmap: channel 0 from the B plane, 1 from e, 2 from f.
class _input_planes_adapter {
public:
    _input_planes_adapter(_internal_image& image, const std::function<void(int row)>& prepare_row)
        : image_(&image), prepare_row_(&prepare_row) {}
    void start_row(int row) {
        if (*prepare_row_) (*prepare_row_)(row);
        p_[0] = image_->get_channel_B()[row];
        p_[1] = image_->get_channel_e()[row];
        p_[2] = image_->get_channel_f()[row];
    }
    void read(int x, int n, _pixel_buffer& pixels) {
        float* p = pixels.data;
        for (int i = 0; i < n; ++i, p += _pixel_buffer::FLOATS) {
            p[0] = p_[0][x + i];
            p[1] = p_[1][x + i];
            p[2] = p_[2][x + i];
        }
    }

private:
    const _internal_image* image_;
    const std::function<void(int row)>* prepare_row_;
    const float* p_[3] = {nullptr, nullptr, nullptr};
};

const image::_bitmap_image_source* as_source(const _generic_image& image) {
    return dynamic_cast<const image::_bitmap_image_source*>(&image);
}

float read_B0(const image::_generic_image_meta& meta, bool& present) {
    const auto& tags = meta.get_tag_map();
    const auto it = tags.find(image::b0_tag_name());
    present = it != tags.end();
    return present ? image::new_float_tag_reader(it->second)->read() : -1.0f;
}

}  // namespace

_converter::_converter(const _colorspace& from, const _colorspace& to, int intent, bool use_render_rgb)
    : m_impl(std::make_unique<_converter_impl>(from, to, intent, use_render_rgb)) {}

_converter::~_converter() = default;

const _colorspace& _converter::get_to() const { return m_impl->get_to(); }

std::unique_ptr<_internal_image> _converter::convert_to_internal(std::unique_ptr<_generic_image> src,
                                                                 _task_controller& controller) const {
    ZEL_ASSERT(0 != src);
    utils::logger::log_image("cmss convert_to_internal", src.get());
    if (src->get_type() == image::IMGTYPE_INTERNAL) {
        auto* _dest = dynamic_cast<_internal_image*>(src.get());
        ZEL_ASSERT(_dest != 0);
        src.release();
        return std::unique_ptr<_internal_image>(_dest);
    }
    const image::_generic_image_meta& meta = src->get_meta();
    ZEL_ASSERT(meta.get_colorspace().datacount() == m_impl->get_from().datacount());
    const image::_bitmap_image_source* source = as_source(*src);
    ZEL_ASSERT(source != 0);
    const int width = meta.get_width(), height = meta.get_height();

    auto new_meta = std::make_unique<image::_internal_image_meta>(width, height, -1.0f);
    image::copy_meta_extras(meta, *new_meta);
    new_meta->get_external_map()["External Colorspace"] = m_impl->get_from().write_meta();
    // Every row of the planes is written by the conversion below.
    auto result = std::make_unique<_internal_image>(std::move(new_meta), uninitialised);
    image::_internal_image_DEF_row_recipient recipient(result.get());

    const int channels = m_impl->get_from().datacount();
    {
        _task_controller_scaled rows(controller, 0.0f, 0.8f);
        if (!float_rows_by_matrix(*src, m_impl->transformation(), width, height, rows, recipient) &&
            !uint16_rows_by_table(*src, m_impl->transformation(), width, height, rows, *result, recipient))
            run_rows(width, height, m_impl->transformation(), rows,
                     [&] { return _input_bitmap_adapter(*source, width, channels); },
                     [&] { return _output_def_adapter(recipient, width); });
    }
    _task_controller_scaled completion(controller, 0.8f, 1.0f);
    bool has_B0 = false;
    const float B0 = read_B0(meta, has_B0);
    if (has_B0)
        recipient.finish_with_B0(B0, completion);
    else
        recipient.finish(completion);
    src.reset();
    return result;
}

void _converter::convert_planes_in_place(_internal_image& image, const image::_generic_image_meta& meta,
                                         _task_controller& controller,
                                         const std::function<void(int row)>& prepare_row) const {
    ZEL_ASSERT(meta.get_colorspace().datacount() == 3);
    ZEL_ASSERT(m_impl->get_from().datacount() == 3);
    const int width = image.get_width(), height = image.get_height();
    ZEL_ASSERT(meta.get_width() == width && meta.get_height() == height);
    image::copy_meta_extras(meta, image.get_meta());
    image.get_meta().get_external_map()["External Colorspace"] = m_impl->get_from().write_meta();
    image::_internal_image_DEF_row_recipient recipient(&image);
    {
        // A row is read whole (gathered, or through the pixel buffer into the
        // output adapter's own row) before the recipient writes it back.
        _task_controller_scaled rows(controller, 0.0f, 0.8f);
        float m[9];
        bool matrix = false;
        if (single_matrix(m_impl->transformation(), m, matrix)) {
            // Each row through the matrix where it stands, then converted
            // there by the recipient: no gathering into pixels between.
            _task_progress_counter progress(rows, height);
            threads::parallel_for(0, height, [&, width](int first, int last) {
                for (int row = first; row < last; ++row) {
                    progress.step();
                    if (prepare_row) prepare_row(row);
                    if (matrix)
                        planes_through_matrix(m, image.get_channel_B()[row], image.get_channel_e()[row],
                                              image.get_channel_f()[row], width);
                    recipient.put_row_in_place(row);
                }
            });
        } else {
            run_rows(width, height, m_impl->transformation(), rows,
                     [&] { return _input_planes_adapter(image, prepare_row); },
                     [&] { return _output_def_adapter(recipient, width); });
        }
    }
    _task_controller_scaled completion(controller, 0.8f, 1.0f);
    bool has_B0 = false;
    const float B0 = read_B0(meta, has_B0);
    if (has_B0)
        recipient.finish_with_B0(B0, completion);
    else
        recipient.finish(completion);
}

void _converter::convert_from_internal(const _generic_image& src, _generic_image& dest,
                                       _task_controller& controller) const {
    const auto* in = dynamic_cast<const _internal_image*>(&src);
    ZEL_ASSERT(in != 0);
    utils::logger::log_image("cmss convert_from_internal", &src);
    const image::_generic_image_meta* _in_meta = &src.get_meta();
    image::_generic_image_meta* _out_meta = &dest.get_meta();
    if (dest.get_type() == image::IMGTYPE_INTERNAL) {
        const _internal_image* _pin = in;
        auto* _pout = dynamic_cast<_internal_image*>(&dest);
        ZEL_ASSERT(_pin != 0);
        ZEL_ASSERT(_pout != 0);
        ZEL_ASSERT(_out_meta->get_width() == _in_meta->get_width());
        ZEL_ASSERT(_out_meta->get_height() == _in_meta->get_height());
        if (_pout == _pin) {
            controller.set_progress(1.0f);
            return;
        }
        image::copy_meta_extras(*_in_meta, *_out_meta);
        _pout->set_channels(_pin->get_width(), _pin->get_height(), _pin->get_channel_B(), _pin->get_channel_e(),
                            _pin->get_channel_f());
        controller.set_progress(1.0f);
        return;
    }
    ZEL_ASSERT(dest.get_meta().get_colorspace().datacount() == m_impl->get_to().datacount());
    auto* out = dynamic_cast<image::_bitmap_image_dest*>(&dest);
    ZEL_ASSERT(out != 0);
    // Rows of the working image's width go into the destination: its size
    // must be the same.
    ZEL_ASSERT(_out_meta->get_width() == _in_meta->get_width());
    ZEL_ASSERT(_out_meta->get_height() == _in_meta->get_height());
    const int width = in->get_width(), height = in->get_height();
    const float B0 = in->get_B0();
    const int channels = m_impl->get_to().datacount();
    auto* rgb8 = dynamic_cast<image::_bitmap_image_common<unsigned char>*>(&dest);
    // Pixels of three 8-bit channels in one pass where the transformation
    // suits it.
    const auto byte_rows = [&](detail::_byte_rounding rounding, const detail::_byte_rows_target& target) {
        if (!utils::has_sse()) return false;
        const detail::_byte_rows_kernel* kernel = m_impl->byte_rows(rounding);
        if (!kernel) return false;
        _task_progress_counter progress(controller, height);
        threads::parallel_for(0, height, [&](int first, int last) { kernel->run(*in, target, first, last, progress); });
        return true;
    };
    if (rgb8 && channels == 3) {
        detail::_byte_rows_target target;
        target.data = rgb8->get_buffer().data();
        target.row_bytes = std::int64_t(width) * 3;
        target.pixel_bytes = 3;
        if (byte_rows(detail::_byte_rounding::NEAREST_NAN_TOP, target)) return;
        run_rows(width, height, m_impl->transformation(), controller,
                 [&] { return _input_qor_adapter(*in, B0); },
                 [&] { return _output_rgb8_adapter(*rgb8, width); });
        return;
    }
    image::_byte_pixel_layout layout;
    const auto usable = [](const image::_byte_pixel_layout& l) {
        if (l.rounding != image::_byte_pixel_layout::TRUNCATE_NAN_ZERO || !l.data) return false;
        if (l.pixel_bytes != 3 && l.pixel_bytes != 4) return false;
        for (const int c : l.channel_of_byte)
            if (c < 0 || c > 2) return false;
        return true;
    };
    if (channels == 3 && out->byte_pixel_layout(layout) && usable(layout)) {
        detail::_byte_rows_target target;
        target.data = layout.data;
        target.row_bytes = layout.row_bytes;
        target.pixel_bytes = layout.pixel_bytes;
        for (int j = 0; j < 3; ++j) target.channel_of_byte[j] = layout.channel_of_byte[j];
        if (byte_rows(detail::_byte_rounding::TRUNCATE_NAN_ZERO, target)) return;
        run_rows(width, height, m_impl->transformation(), controller,
                 [&] { return _input_qor_adapter(*in, B0); },
                 [&] { return _output_byte_pixels_adapter(layout); });
        return;
    }
    run_rows(width, height, m_impl->transformation(), controller,
             [&] { return _input_qor_adapter(*in, B0); },
             [&] { return _output_bitmap_adapter(*out, width, channels); });
}

void _converter::convert_rows_from_internal(const _generic_image& src, int begin, int end,
                                            image::_bitmap_image_dest& dest, _task_progress_counter& progress) const {
    const auto* in = dynamic_cast<const _internal_image*>(&src);
    ZEL_ASSERT(in != 0);
    ZEL_ASSERT(0 <= begin && begin <= end && end <= in->get_height());
    const int width = in->get_width();
    const float B0 = in->get_B0();
    const int channels = m_impl->get_to().datacount();
    // Three-channel 8-bit bitmaps take the codes convert_from_internal gives
    // them.
    auto* rgb8 = dynamic_cast<image::_bitmap_image_common<unsigned char>*>(&dest);
    if (rgb8 && channels == 3) {
        // In one pass where the transformation suits it, as there.
        const detail::_byte_rows_kernel* kernel =
            utils::has_sse() ? m_impl->byte_rows(detail::_byte_rounding::NEAREST_NAN_TOP) : nullptr;
        if (kernel) {
            detail::_byte_rows_target target;
            target.data = rgb8->get_buffer().data();
            target.row_bytes = std::int64_t(width) * 3;
            target.pixel_bytes = 3;
            threads::parallel_for(begin, end,
                                  [&](int first, int last) { kernel->run(*in, target, first, last, progress); });
            return;
        }
        run_row_range(width, begin, end, m_impl->transformation(), progress,
                      [&] { return _input_qor_adapter(*in, B0); },
                      [&] { return _output_rgb8_adapter(*rgb8, width); });
        return;
    }
    run_row_range(width, begin, end, m_impl->transformation(), progress,
                  [&] { return _input_qor_adapter(*in, B0); },
                  [&] { return _output_bitmap_adapter(dest, width, channels); });
}

void _converter::convert_rows_to_planes(const _generic_image& src, int begin, int end,
                                        _float_planes_recipient& dest, _task_progress_counter& progress) const {
    const auto* in = dynamic_cast<const _internal_image*>(&src);
    ZEL_ASSERT(in != 0);
    ZEL_ASSERT(0 <= begin && begin <= end && end <= in->get_height());
    ZEL_ASSERT(m_impl->get_to().datacount() == 3);
    if (utils::has_sse())
        if (const detail::_float_rows_kernel* kernel = m_impl->float_rows()) {
            threads::parallel_for(begin, end, [&](int first, int last) { kernel->run(*in, first, last, dest, progress); });
            return;
        }
    const float B0 = in->get_B0();
    run_row_range(in->get_width(), begin, end, m_impl->transformation(), progress,
                  [&] { return _input_qor_adapter(*in, B0); }, [&] { return _output_planes_adapter(dest); });
}

std::unique_ptr<image::_bitmap_image_common<float>> _converter::convert_bitmap(const _generic_image& src,
                                                                               _task_controller& controller) const {
    std::optional<_code_counts> no_counts;
    return convert_bitmap(src, controller, no_counts);
}

std::unique_ptr<image::_bitmap_image_common<float>> _converter::convert_bitmap(const _generic_image& src,
                                                                               _task_controller& controller,
                                                                               std::optional<_code_counts>& counts) const {
    counts.reset();
    utils::logger::log_image("cmss bitmap->bitmap", &src);
    ZEL_ASSERT(src.get_type() == image::IMGTYPE_BITMAP);
    ZEL_ASSERT(dynamic_cast<const image::_bitmap_image_source*>(&src) != 0);
    ZEL_ASSERT(src.get_meta().get_colorspace().datacount() == m_impl->get_from().datacount());
    const image::_bitmap_image_source* source = as_source(src);
    const int width = src.get_meta().get_width(), height = src.get_meta().get_height();
    auto meta = std::make_unique<image::_bitmap_image_meta>(width, height, m_impl->get_to().clone());
    image::copy_meta_extras(src.get_meta(), *meta);
    auto result = std::make_unique<image::_bitmap_image_common<float>>(std::move(meta));
    const int in_channels = m_impl->get_from().datacount();
    const int out_channels = m_impl->get_to().datacount();
    image::_bitmap_image_common<float>& target = *result;
    // Three-channel 8-bit samples through a channel-wise transformation: a
    // table of the 256 results per channel gives the same values.
    const auto* rgb8 = dynamic_cast<const image::_bitmap_image_common<unsigned char>*>(&src);
    if (rgb8 && in_channels == 3 && out_channels == 3) {
        if (const auto table = detail::code_table(m_impl->transformation())) {
            _code_counts tally;
            detail::convert_rgb8_by_table(*rgb8, target, *table, controller, &tally.counts);
            tally.values = *table;
            counts = tally;
            return result;
        }
    }
    run_rows(width, height, m_impl->transformation(), controller,
             [&] { return _input_bitmap_adapter(*source, width, in_channels); },
             [&] { return _output_bitmap_adapter(target, width, out_channels); });
    return result;
}

namespace {

_task_controller_dummy no_progress;

[[noreturn]] void illegal_image() { raise_logic_error(ZEL_HERE, "Illegal image passed"); }

std::unique_ptr<_colorspace> device_clone(const _colorspace& cs) {
    auto clone = cs.clone();
    if (clone->get_state() == _colorspace::STATE_UNKNOWN) clone->set_state(_colorspace::STATE_DEVICE);
    return clone;
}

}  // namespace

std::unique_ptr<_internal_image> convert_to_internal(std::unique_ptr<_generic_image> src,
                                                     _task_controller& controller, int intent) {
    ZEL_ASSERT(0 != src);
    if (src->get_type() == image::IMGTYPE_INTERNAL && dynamic_cast<_internal_image*>(src.get())) {
        controller.set_progress(1.0f);
        return std::unique_ptr<_internal_image>(static_cast<_internal_image*>(src.release()));
    }
    if (src->get_type() != image::IMGTYPE_BITMAP || !as_source(*src)) illegal_image();
    const auto from = device_clone(src->get_meta().get_colorspace());
    const auto qor = color::make_colorspace_Qor();
    const _converter converter(*from, *qor, intent, true);
    return converter.convert_to_internal(std::move(src), controller);
}

void convert_planes_in_place(_internal_image& image, const image::_generic_image_meta& meta,
                             _task_controller& controller, int intent,
                             const std::function<void(int row)>& prepare_row) {
    const auto from = device_clone(meta.get_colorspace());
    const auto qor = color::make_colorspace_Qor();
    const _converter converter(*from, *qor, intent, true);
    converter.convert_planes_in_place(image, meta, controller, prepare_row);
}

std::unique_ptr<_internal_image> convert_to_internal_no_progress(std::unique_ptr<_generic_image> src, int intent) {
    return convert_to_internal(std::move(src), no_progress, intent);
}

void convert_from_internal(const _generic_image& src, _generic_image& dest, _task_controller& controller,
                           int intent) {
    ZEL_ASSERT(src.get_type() == zel::image::IMGTYPE_INTERNAL);
    const auto qor = color::make_colorspace_Qor();
    if (dest.get_type() == image::IMGTYPE_INTERNAL) {
        const _converter converter(*qor, *qor, intent, true);
        converter.convert_from_internal(src, dest, controller);
        return;
    }
    auto* bitmap_meta = dynamic_cast<image::_bitmap_image_meta*>(&dest.get_meta());
    if (dest.get_type() != image::IMGTYPE_BITMAP || !dynamic_cast<image::_bitmap_image_dest*>(&dest) ||
        !bitmap_meta)
        illegal_image();
    _colorspace& cs = bitmap_meta->get_colorspace();
    if (cs.get_state() == _colorspace::STATE_UNKNOWN) cs.set_state(_colorspace::STATE_DEVICE);
    const _converter converter(*qor, cs, intent, true);
    converter.convert_from_internal(src, dest, controller);
}

void convert_from_internal_no_progress(const _generic_image& src, _generic_image& dest, int intent) {
    convert_from_internal(src, dest, no_progress, intent);
}

std::unique_ptr<image::_bitmap_image_common<float>> convert_bitmap_state(const _generic_image& src, int target_state,
                                                                         _task_controller& controller, int intent) {
    std::optional<_code_counts> no_counts;
    return convert_bitmap_state(src, target_state, controller, intent, no_counts);
}

std::unique_ptr<image::_bitmap_image_common<float>> convert_bitmap_state(const _generic_image& src, int target_state,
                                                                         _task_controller& controller, int intent,
                                                                         std::optional<_code_counts>& counts) {
    counts.reset();
    if (src.get_type() != image::IMGTYPE_BITMAP || !as_source(src)) {
        controller.set_progress(1.0f);
        illegal_image();
    }
    const auto from = device_clone(src.get_meta().get_colorspace());
    auto to = from->clone();
    to->set_state(target_state);
    const _converter converter(*from, *to, intent, true);
    return converter.convert_bitmap(src, controller, counts);
}

}  // namespace zel::cmss
