// Clipped highlights of a developed bitmap: the test for them and their blend
// towards white.
#include <zel/errors.h>
#include <zel/raw/development.h>
#include <zel/threads.h>
#include <zel/utils/logger.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <cstdint>

#include "raw/development/float_nonhdr.h"

namespace zel::raw {

namespace {

// The count of pixels whose largest component reaches the threshold.
struct _overlight_count {
    const image::_bitmap_image_source* source;
    int width;
    std::int64_t count = 0;

    // The splitting constructor shares the source and width but starts its count at zero, so join
    // can add each piece's count exactly once.
    _overlight_count(const image::_bitmap_image_source& s, int w) : source(&s), width(w) {}
    _overlight_count(_overlight_count& other, tbb::split) : source(other.source), width(other.width) {}
    void operator()(const tbb::blocked_range<int>& rows) {
        // Three floats per pixel, as check_three_components ensures; the width is widened before
        // multiplying so a very wide row cannot overflow int.
        image::_float_row row(static_cast<std::int64_t>(width) * 3);
        for (int y = rows.begin(); y < rows.end(); ++y) {
            source->read_scan(y, row);
            const float* p = row.data();
            // A pixel counts when its largest component is within a thousandth of full scale.
            for (int x = 0; x < width; ++x, p += 3)
                if (std::max(p[0], std::max(p[1], p[2])) >= 0.999f) ++count;
        }
    }
    void join(const _overlight_count& other) { count += other.count; }
};

}  // namespace

bool has_overlights(const image::_bitmap_image_common<float>& bitmap) {
    check_three_components(bitmap);
    const int width = bitmap.get_meta().get_width();
    const int height = bitmap.get_meta().get_height();
    _overlight_count counter(bitmap, width);
    threads::parallel_reduce(0, height, counter);
    // More than one pixel in ten thousand, the quotient rounded down.
    const std::uint64_t limit = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) / 10000u;
    // For 4000 by 3000 pixels the limit is 12000000 / 10000 = 1200, so 1201 clipped pixels are
    // needed; below 10000 pixels the limit is 0 and one clipped pixel is enough.
    const bool result = static_cast<std::uint64_t>(counter.count) > limit;
    utils::logger::log_image((utils::mformat("zel::raw::has_overlights: {0}") % (result ? 1 : 0)).str(), &bitmap);
    return result;
}

void blend_overlights(image::_bitmap_image_common<float>& bitmap, float level) {
    check_three_components(bitmap);
    utils::logger::log_image((utils::mformat("zel::raw::blend_overlights {0}") % level).str(), &bitmap);
    const int width = bitmap.get_meta().get_width();
    image::_bitmap_image_source& source = bitmap;
    image::_bitmap_image_dest& dest = bitmap;
    const double d = level;
    threads::parallel_for(0, bitmap.get_meta().get_height(), [&source, &dest, width, d](int begin, int end) {
        image::_float_row row(static_cast<std::int64_t>(width) * 3);
        for (int y = begin; y < end; ++y) {
            source.read_scan(y, row);
            float* p = row.data();
            // A level of 1 or more leaves no range to blend over and takes the clamp branch
            // instead.
            if (d < 1.0) {
                for (int x = 0; x < width; ++x, p += 3) {
                    // Clamping l to 1 keeps t at most 1, so no component is pushed past white.
                    const double l = std::min<double>(std::max(p[0], std::max(p[1], p[2])), 1.0);
                    if (!(l > d)) continue;
                    // 0 where l = d, 1 where l = 1.
                    const double t = (d - l) / (d - 1.0);
                    // With d = 0.8 and l = 0.9, t = (0.8 - 0.9) / (0.8 - 1) = 0.5, so a component
                    // of 0.6 becomes 0.8.
                    for (int c = 0; c < 3; ++c) p[c] = static_cast<float>((1.0 - t) * p[c] + t);
                }
            } else {
                // Each component not below 1, including NaN, becomes 1; the others are left as
                // they are.
                for (int i = 0; i < width * 3; ++i)
                    if (!(p[i] < 1.0f)) p[i] = 1.0f;
            }
            // Each task reads and writes only its own rows, so rewriting the bitmap in place does
            // not mix rows between threads.
            dest.write_scan(y, row);
        }
    });
}

}  // namespace zel::raw
