// LibRaw's own copy of its processed image walks all rows on one thread; for
// a 24 Mpx frame that is about a tenth of the whole load, most of it spent
// faulting in the destination's fresh pages. The same copy here runs on row
// ranges in parallel.
#include "raw/rawinput/libraw_processor.h"

#include <zel/threads.h>

#include <cstddef>
#include <cstdint>

namespace zel::io::raw_input {

int _libraw_processor::copy_image_rows(void* scan0, int stride) {
    if ((imgdata.progress_flags & LIBRAW_PROGRESS_THUMB_MASK) < LIBRAW_PROGRESS_PRE_INTERPOLATE)
        return LIBRAW_OUT_OF_ORDER_CALL;
    // Only 16-bit RGB order is handled here; anything else is LibRaw's copy.
    if (imgdata.params.output_bps != 16 || imgdata.image == nullptr)
        return copy_mem_image(scan0, stride, 0);

    // The output curve, as the copy sets it up: the white point from the
    // histogram unless automatic brightness is off or highlights are kept.
    if (const auto* histogram = libraw_internal_data.output_data.histogram) {
        const auto& sizes = imgdata.sizes;
        const auto& params = imgdata.params;
        int perc = static_cast<int>(sizes.width * sizes.height * params.auto_bright_thr);
        if (libraw_internal_data.internal_output_params.fuji_width) perc /= 2;
        int t_white = 0x2000;
        if (!((params.highlight & ~2) || params.no_auto_bright)) {
            t_white = 0;
            for (int c = 0; c < imgdata.idata.colors; ++c) {
                int val = 0x2000;
                for (int total = 0; --val > 32;)
                    if ((total += histogram[c][val]) > perc) break;
                if (t_white < val) t_white = val;
            }
        }
        gamma_curve(params.gamm[0], params.gamm[1], 2, static_cast<int>((t_white << 3) / params.bright));
    }

    // The image is height × width pixels of four samples; the output is
    // turned by the flip bits (4: transpose, 2: rows reversed, 1: columns
    // reversed), read as LibRaw's flip_index reads them.
    const int ih = imgdata.sizes.height;
    const int iw = imgdata.sizes.width;
    const unsigned flip = static_cast<unsigned>(imgdata.sizes.flip);
    const int out_h = (flip & 4) ? iw : ih;
    const int out_w = (flip & 4) ? ih : iw;
    const int colors = imgdata.idata.colors;
    const ushort(*image)[4] = imgdata.image;
    const ushort* curve = imgdata.color.curve;
    auto* base = static_cast<unsigned char*>(scan0);

    threads::parallel_for(0, out_h, [=](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            auto* out = reinterpret_cast<ushort*>(base + static_cast<std::ptrdiff_t>(row) * stride);
            // Source index of (row, col) is affine in col: start + col * step.
            auto index = [=](int r, int c) {
                if (flip & 4) {
                    const int t = r;
                    r = c;
                    c = t;
                }
                if (flip & 2) r = ih - 1 - r;
                if (flip & 1) c = iw - 1 - c;
                return static_cast<std::int64_t>(r) * iw + c;
            };
            const std::int64_t start = index(row, 0);
            const std::int64_t step = out_w > 1 ? index(row, 1) - start : 0;
            std::int64_t s = start;
            if (colors == 3) {
                for (int col = 0; col < out_w; ++col, s += step) {
                    const ushort* p = image[s];
                    out[0] = curve[p[0]];
                    out[1] = curve[p[1]];
                    out[2] = curve[p[2]];
                    out += 3;
                }
            } else {
                for (int col = 0; col < out_w; ++col, s += step) {
                    const ushort* p = image[s];
                    for (int c = 0; c < colors; ++c) *out++ = curve[p[c]];
                }
            }
        }
    });
    return 0;
}

}  // namespace zel::io::raw_input
