// 1:3 prediction of a level from the next coarser one.
//
// One rule serves columns and rows: a coarse sequence p[0 .. m-1] becomes
// `a` outputs (m = (a + 2) / 3, n = (a - 1) / 3) in blocks of three:
//   first block from p[0], p[1]: e = (p1 - p0) / 3 -> p0 - e, p0, p0 + e;
//   block k (1 .. n-1) from c = p[k-1], d = p[k], h = p[k+1]:
//     l = (c + h - 2d) / 54, g = (h - c) / 6 -> d + l - g, d - 2l, g + (d + l);
//   last block from c = p[n-1], d = p[n] by a mod 3: three outputs as the
//     first block (e = (d - c) / 3), one output d, or two outputs d -+ e with
//     e = (d - c) * 0.2.
// Arithmetic is in double; e, l, g and every output are narrowed to float.
#include <zel/iQor/pyramid.h>

#include <algorithm>
#include <memory>

#include <zel/errors.h>
#include <zel/threads.h>
#include <zel/utils/cpu_features.h>

#include "codec/sqor/interpolate_avx2.h"

namespace zel::iQor {

namespace {

constexpr double F3 = static_cast<double>(0.33333334f);
constexpr double F54 = static_cast<double>(0.018518519f);
constexpr double F6 = static_cast<double>(0.16666667f);
constexpr double F5 = static_cast<double>(0.2f);

inline float interpolate_f32(double v) { return static_cast<float>(v); }

// Interpolates `lines` parallel sequences: coarse sample k of line j is
// in[k * kstride + j], output i of line j goes to out[i * istride + j].
void interpolate_lines(const float* in, std::int64_t kstride, int a, float* out, std::int64_t istride,
                       int lines) {
    const int n = (a - 1) / 3;
    auto in_row = [&](int k) { return in + k * kstride; };
    auto out_row = [&](int i) { return out + i * istride; };
    {
        const float* p0 = in_row(0);
        const float* p1 = in_row(1);
        float* o0 = out_row(0);
        float* o1 = out_row(1);
        float* o2 = out_row(2);
        for (int j = 0; j < lines; ++j) {
            const double d = p0[j];
            const float e = interpolate_f32((static_cast<double>(p1[j]) - d) * F3);
            o0[j] = interpolate_f32(d - e);
            o1[j] = p0[j];
            o2[j] = interpolate_f32(d + e);
        }
    }
    // The middle blocks, four at a time where the processor allows it: along
    // the line for a single contiguous line, across the lines otherwise.
    const bool vector = utils::has_avx2_fma();
    int first_middle = 1;
    if (vector && lines == 1 && kstride == 1 && istride == 1)
        first_middle = detail::interpolate_row_blocks_avx2(in, 1, n, out);
    for (int k = first_middle; k < n; ++k) {
        const float* pc = in_row(k - 1);
        const float* pd = in_row(k);
        const float* ph = in_row(k + 1);
        float* o0 = out_row(3 * k);
        float* o1 = out_row(3 * k + 1);
        float* o2 = out_row(3 * k + 2);
        const int first_line =
            vector && lines >= 4 ? detail::interpolate_block_lines_avx2(pc, pd, ph, o0, o1, o2, lines) : 0;
        for (int j = first_line; j < lines; ++j) {
            const double c = pc[j];
            const double d = pd[j];
            const double h = ph[j];
            const double l = interpolate_f32(((c + h) - 2.0 * d) * F54);
            const double g = interpolate_f32((h - c) * F6);
            o0[j] = interpolate_f32((d + l) - g);
            o1[j] = interpolate_f32(d - 2.0 * l);
            o2[j] = interpolate_f32(g + (d + l));
        }
    }
    {
        const float* pc = in_row(n - 1);
        const float* pd = in_row(n);
        float* o0 = out_row(3 * n);
        switch (a % 3) {
        case 0: {
            float* o1 = out_row(3 * n + 1);
            float* o2 = out_row(3 * n + 2);
            for (int j = 0; j < lines; ++j) {
                const double d = pd[j];
                const float e = interpolate_f32((d - static_cast<double>(pc[j])) * F3);
                o0[j] = interpolate_f32(d - e);
                o1[j] = pd[j];
                o2[j] = interpolate_f32(d + e);
            }
            break;
        }
        case 1:
            for (int j = 0; j < lines; ++j)
                o0[j] = pd[j];
            break;
        default: {
            float* o1 = out_row(3 * n + 1);
            for (int j = 0; j < lines; ++j) {
                const double d = pd[j];
                const float e = interpolate_f32((d - static_cast<double>(pc[j])) * F5);
                o0[j] = interpolate_f32(d - e);
                o1[j] = interpolate_f32(d + e);
            }
            break;
        }
        }
    }
}

}  // namespace

void interpolate_line(const float* coarse, std::int64_t stride, int length, float* out) {
    ZEL_ASSERT(length >= 4);
    interpolate_lines(coarse, stride, length, out, 1, 1);
}

void predict_columns(const float* coarse, int cw, int h, float* mid) {
    constexpr int chunk = 64;  // enough pieces to keep every thread busy
    const int chunks = (cw + chunk - 1) / chunk;
    threads::parallel_for(0, chunks, [=](int begin, int end) {
        for (int c = begin; c < end; ++c) {
            const int j0 = c * chunk;
            const int lines = std::min(chunk, cw - j0);
            interpolate_lines(coarse + j0, cw, h, mid + j0, cw, lines);
        }
    });
}

void predict(const _image_t<float>& coarse, _image_t<float>& fine) {
    const int w = fine.get_width();
    const int h = fine.get_height();
    const int cw = coarse.get_width();
    ZEL_ASSERT(w >= 4 && h >= 4);
    ZEL_ASSERT(coarser_size(w, h) == std::make_pair(cw, coarse.get_height()));
    // Intermediate: the coarse columns interpolated to length h (cw x h).
    // Left uninitialised: the column pass writes all of it, on the worker
    // threads, so its pages are also first touched there.
    const std::unique_ptr<float[]> mid(new float[static_cast<std::size_t>(static_cast<std::int64_t>(cw) * h)]);
    for (int p = 0; p < 3; ++p) {
        float* out = fine.plane(p);
        float* m = mid.get();
        predict_columns(coarse.plane(p), cw, h, m);
        threads::parallel_for(0, h, [=](int begin, int end) {
            for (int r = begin; r < end; ++r)
                interpolate_lines(m + static_cast<std::int64_t>(r) * cw, 1, w,
                                  out + static_cast<std::int64_t>(r) * w, 1, 1);
        });
    }
}

}  // namespace zel::iQor
