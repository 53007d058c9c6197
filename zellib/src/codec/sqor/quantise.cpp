// Quantisation and dequantisation of pyramid levels.
//
// A sample x with multiplier M becomes floor(float(float(x * M) + 0.5)); a
// residual uses x - y (y the prediction) in place of x. Brightness uses the
// multiplier 0.3f * s, chroma the scale s itself. Dequantisation multiplies
// by the float reciprocal of the multiplier (and adds the prediction).
#include <zel/iQor/pyramid.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <zel/color/brightness.h>
#include <zel/errors.h>
#include <zel/threads.h>
#include <zel/task_controller.h>
#include <zel/utils/cpu_features.h>

#include "codec/sqor/residual_avx2.h"

namespace zel::iQor {

namespace {

// For example, 150000 samples make three pieces: [0, 65536), [65536, 131072) and [131072, 150000).
constexpr std::int64_t kRowChunk = 64 * 1024;  // samples per parallel piece

// Every float narrowing in the rule goes through this function, so each rounding point is a plain
// double-to-float conversion.
inline float quantise_f32(double v) { return static_cast<float>(v); }

// floor(float(v + 0.5)) of a float v, saturated to the sample type (the
// ranges the codec meets never reach the limits). The floor is taken by
// truncation inside the type's range, which gives the same integer as
// std::floor without a library call per sample.
template <typename Q>
inline Q round_sample(float v) {
    // Examples: v = 2.5 gives x = 3.0 and 3. v = -2.5 gives x = -2.0 and -2. v = -2.7 gives x =
    // -2.2, truncates to -2, and is adjusted to -3.
    const double x = static_cast<double>(quantise_f32(static_cast<double>(v) + 0.5));
    constexpr double lo = static_cast<double>(std::numeric_limits<Q>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Q>::max());
    // Every comparison with NaN is false, so a NaN takes this branch.
    if (!(x >= lo))  // below the range, or NaN
        return std::numeric_limits<Q>::min();
    // For int16, x = 32767.9 still floors to 32767, while x = 32768.0 saturates.
    if (x >= hi + 1.0)  // floor(x) > hi
        return std::numeric_limits<Q>::max();
    auto t = static_cast<std::int64_t>(x);  // toward zero
    if (static_cast<double>(t) > x)
        --t;
    return static_cast<Q>(t);
}

// Runs body(begin, end) over [0, count) in parallel pieces.
template <typename Body>
void for_samples(std::int64_t count, const Body& body) {
    // The piece count is a ceiling division, and min() clips the last piece to count.
    const std::int64_t pieces = (count + kRowChunk - 1) / kRowChunk;
    threads::parallel_for(std::int64_t(0), pieces, [=](std::int64_t b, std::int64_t e) {
        body(b * kRowChunk, std::min(count, e * kRowChunk));
    });
}

template <typename Q>
void direct_plane(const float* in, std::int64_t count, float M, float nan_value, Q* out) {
    for_samples(count, [=](std::int64_t b, std::int64_t e) {
        for (std::int64_t i = b; i < e; ++i) {
            const float x = in[i];
            // NaN inputs do not raise an error. They take nan_value, which the caller has already
            // multiplied, so it is only rounded.
            const float v = std::isnan(x) ? nan_value : quantise_f32(static_cast<double>(x) * M);
            out[i] = round_sample<Q>(v);
        }
    });
}

// Errors are raised in sample order. Within one sample, a NaN source is reported before a NaN
// prediction.
template <typename Q>
inline void residual_samples(const float* in, const float* pred, std::int64_t b, std::int64_t e, float M, Q* out,
                             const char* source_nan, const char* predict_nan) {
    // Eight at a time where the processor allows it, up to the first group
    // holding a NaN; the rest (and the error, in sample order) here.
    std::int64_t i = b;
    if (utils::has_avx2_fma())
        i = detail::residual_samples_avx2(in, pred, b, e, M, out);
    for (; i < e; ++i) {
        const float x = in[i];
        const float y = pred[i];
        if (std::isnan(x)) [[unlikely]]
            raise_runtime_error(ZEL_HERE, source_nan);
        if (std::isnan(y)) [[unlikely]]
            raise_runtime_error(ZEL_HERE, predict_nan);
        // The difference and the product are taken in double with a single narrowing, matching the
        // vector path bit for bit.
        out[i] = round_sample<Q>(quantise_f32((static_cast<double>(x) - y) * M));
    }
}

template <typename Q>
void residual_plane(const float* in, const float* pred, std::int64_t count, float M, Q* out,
                    const char* source_nan, const char* predict_nan) {
    for_samples(count, [=](std::int64_t b, std::int64_t e) {
        residual_samples(in, pred, b, e, M, out, source_nan, predict_nan);
    });
}

// The residual of one plane against its prediction made row by row from
// the column pass `mid` (cw x h).
template <typename Q>
void predicted_residual_plane(const float* mid, int cw, const float* in, int w, int h, float M, Q* out,
                              const char* source_nan, const char* predict_nan) {
    // Each worker reuses one row buffer of w floats for every row in its range.
    threads::parallel_for(0, h, [=](int begin, int end) {
        std::vector<float> row(static_cast<std::size_t>(w));
        for (int r = begin; r < end; ++r) {
            // Row r of mid, which is cw floats long, is expanded into the w predictions for source
            // row r.
            interpolate_line(mid + static_cast<std::int64_t>(r) * cw, 1, w, row.data());
            const std::int64_t at = static_cast<std::int64_t>(r) * w;
            residual_samples(in + at, row.data(), 0, w, M, out + at, source_nan, predict_nan);
        }
    });
}

// The float reciprocal of a multiplier; must lie strictly between 0 and 1.
float reciprocal(float multiplier) {
    // The multiplier must be greater than 1 for these asserts to hold. For example, 4 gives 0.25.
    const float m_dequant_reciprocal = quantise_f32(1.0 / static_cast<double>(multiplier));
    ZEL_ASSERT(m_dequant_reciprocal > 0);
    ZEL_ASSERT(m_dequant_reciprocal < 1);
    return m_dequant_reciprocal;
}

template <typename Q>
void dequant_plane(const Q* q, std::int64_t count, float R, float* out) {
    for_samples(count, [=](std::int64_t b, std::int64_t e) {
        for (std::int64_t i = b; i < e; ++i)
            out[i] = quantise_f32(static_cast<double>(R) * static_cast<double>(q[i]));
    });
}

template <typename Q>
void dequant_residual_plane(const Q* q, const float* pred, std::int64_t count, float R, float* out) {
    for_samples(count, [=](std::int64_t b, std::int64_t e) {
        for (std::int64_t i = b; i < e; ++i)
            out[i] = quantise_f32(static_cast<double>(R) * static_cast<double>(q[i]) + static_cast<double>(pred[i]));
    });
}

}  // namespace

// Brightness is quantised to int32 with brightness_multiplier(scale), and the two chroma planes to
// int16 with scale itself. A NaN brightness sample is quantised as if it were 1000, and a NaN
// chroma sample as if it were color::ef_limit().
void quantise_direct(const _image_t<float>& level, float scale, _quant_image& out) {
    out.resize(level.get_width(), level.get_height());
    const std::int64_t n = level.get_size();
    const float quant_val = brightness_multiplier(scale);
    ZEL_ASSERT(quant_val > 0);
    const float limit = color::ef_limit();
    direct_plane<std::int32_t>(level.plane(0), n, quant_val, quantise_f32(static_cast<double>(quant_val) * 1000.0),
                               out.B());
    direct_plane<std::int16_t>(level.plane(1), n, scale, quantise_f32(static_cast<double>(scale) * limit), out.e());
    direct_plane<std::int16_t>(level.plane(2), n, scale, quantise_f32(static_cast<double>(scale) * limit), out.f());
}

void quantise_residual(const _image_t<float>& source, const _image_t<float>& prediction, float scale,
                       _quant_image& out, _task_controller* progress) {
    ZEL_ASSERT(source.get_width() == prediction.get_width() &&
               source.get_height() == prediction.get_height());
    out.resize(source.get_width(), source.get_height());
    const std::int64_t n = source.get_size();
    const float M = brightness_multiplier(scale);
    residual_plane<std::int32_t>(source.plane(0), prediction.plane(0), n, M, out.B(),
                                 "original b value is NaN", "predict b value is NaN");
    if (progress)
        progress->set_progress(1.f / 3.f);
    residual_plane<std::int16_t>(source.plane(1), prediction.plane(1), n, scale, out.e(),
                                 "original ef value is NaN", "predict ef value is NaN");
    if (progress)
        progress->set_progress(2.f / 3.f);
    residual_plane<std::int16_t>(source.plane(2), prediction.plane(2), n, scale, out.f(),
                                 "original ef value is NaN", "predict ef value is NaN");
    if (progress)
        progress->set_progress(1.f);
}

// One cw x h buffer holds the column pass of each coarse plane in turn. Each plane's
// predicted_residual_plane must finish reading it before the next predict_columns call overwrites
// it. This keeps cw * h floats in memory rather than a whole w x h prediction.
void predict_and_quantise_residual(const _image_t<float>& coarse, const _image_t<float>& source, float scale,
                                   _quant_image& out, _task_controller* progress) {
    const int w = source.get_width();
    const int h = source.get_height();
    const int cw = coarse.get_width();
    ZEL_ASSERT(w >= 4 && h >= 4);
    // The coarse size must be exactly the one coarser_size gives for this level.
    ZEL_ASSERT(coarser_size(w, h) == std::make_pair(cw, coarse.get_height()));
    out.resize(w, h);
    const float M = brightness_multiplier(scale);
    // The buffer size is multiplied in int64, so a large cw * h does not overflow int.
    const std::unique_ptr<float[]> mid(new float[static_cast<std::size_t>(static_cast<std::int64_t>(cw) * h)]);
    predict_columns(coarse.plane(0), cw, h, mid.get());
    predicted_residual_plane<std::int32_t>(mid.get(), cw, source.plane(0), w, h, M, out.B(),
                                           "original b value is NaN", "predict b value is NaN");
    if (progress)
        progress->set_progress(1.f / 3.f);
    predict_columns(coarse.plane(1), cw, h, mid.get());
    predicted_residual_plane<std::int16_t>(mid.get(), cw, source.plane(1), w, h, scale, out.e(),
                                           "original ef value is NaN", "predict ef value is NaN");
    if (progress)
        progress->set_progress(2.f / 3.f);
    predict_columns(coarse.plane(2), cw, h, mid.get());
    predicted_residual_plane<std::int16_t>(mid.get(), cw, source.plane(2), w, h, scale, out.f(),
                                           "original ef value is NaN", "predict ef value is NaN");
    if (progress)
        progress->set_progress(1.f);
}

// Only the first get_size() samples of each output plane are written, packed contiguously.
// recon_out may be larger, and reconstruct relies on this packing.
void dequantise_direct(const _quant_image& quant_in, float scale, _image_t<float>& recon_out) {
    ZEL_ASSERT(recon_out.get_width() >= quant_in.get_width());
    ZEL_ASSERT(recon_out.get_height() >= quant_in.get_height());
    const std::int64_t n = quant_in.get_size();
    const float RB = reciprocal(brightness_multiplier(scale));
    const float RC = reciprocal(scale);
    dequant_plane(quant_in.B(), n, RB, recon_out.plane(0));
    dequant_plane(quant_in.e(), n, RC, recon_out.plane(1));
    dequant_plane(quant_in.f(), n, RC, recon_out.plane(2));
}

void dequantise_residual(const _quant_image& quant_in, const _image_t<float>& prediction, float scale,
                         _image_t<float>& reconstruction) {
    ZEL_ASSERT(reconstruction.get_width() >= quant_in.get_width());
    ZEL_ASSERT(reconstruction.get_height() >= quant_in.get_height());
    // The prediction must supply at least n samples in each plane.
    ZEL_ASSERT(prediction.get_size() >= quant_in.get_size());
    const std::int64_t n = quant_in.get_size();
    const float RB = reciprocal(brightness_multiplier(scale));
    const float RC = reciprocal(scale);
    dequant_residual_plane(quant_in.B(), prediction.plane(0), n, RB, reconstruction.plane(0));
    dequant_residual_plane(quant_in.e(), prediction.plane(1), n, RC, reconstruction.plane(1));
    dequant_residual_plane(quant_in.f(), prediction.plane(2), n, RC, reconstruction.plane(2));
}

}  // namespace zel::iQor
