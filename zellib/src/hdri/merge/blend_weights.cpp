// Blend weights of two developed exposures: classification, smooth weights
// and the resolution of disagreeing areas by a scan-line fill.
#include <zel/hdri/blend_weights.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include <zel/errors.h>
#include <zel/hdri/merge_image.h>
#include <zel/task_controller.h>
#include <zel/threads.h>

namespace zel::hdri {

namespace {

// Used by fill to note when a disagreeing area touches a pixel that either exposure clipped.
inline bool clipped(unsigned char m) noexcept {
    return m == _blend_weights::reference_clipped || m == _blend_weights::source_clipped;
}

}  // namespace

// With k = 1 and r = 4: hi = 0.9, mid = 0.45, wmax = 0.5, and low = max(0.0075, 0.1125) = 0.1125.
_blend_weights::thresholds _blend_weights::make_thresholds(float k, float r) {
    thresholds t;
    t.hi = static_cast<float>(0.9 * k);
    t.mid = static_cast<float>(0.5 * t.hi);
    t.wmax = static_cast<float>(1.0 / std::sqrt(static_cast<double>(r)));
    t.low = static_cast<float>(std::max(0.03 * k / r, 0.25 * static_cast<double>(t.mid)));
    return t;
}

// The reference weight rises linearly from 0 to 1 as rmax goes up to low. The source weight is
// wmax below mid and falls linearly to 0 at hi. The result is the reference share of the two. With
// the thresholds for k = 1, r = 4, rmax = 0.05 and smax = 0.3: wr = 0.444, ws = 0.5, result 0.47.
float smooth_weight(const _blend_weights::thresholds& t, float rmax, float smax) {
    double ws;
    if (smax < t.mid)
        ws = t.wmax;
    else if (smax < t.hi)
        ws = static_cast<double>(t.wmax) * (t.hi - static_cast<double>(smax)) / (static_cast<double>(t.hi) - t.mid);
    else
        ws = 0.0;
    const double wr = rmax <= t.low ? static_cast<double>(rmax) / t.low : 1.0;
    const double sum = wr + ws;
    // 0 / 0 (rmax = 0 with smax at hi): the reference, as everywhere else the
    // source has no say.
    if (sum == 0.0)
        return 1.0f;
    return static_cast<float>(wr / sum);
}

// classify must run before resolve_all, since resolving reads the mask that classification writes.
_blend_weights::_blend_weights(const _merge_image_base& first, const _merge_image_base& source, float k,
                               float r, _task_controller& controller)
    : m_width(first.width()), m_height(first.height()), m_weights(m_width, m_height),
      m_mask(m_width, m_height) {
    ZEL_ASSERT(source.width() == m_width && source.height() == m_height);
    const auto& fi = first.get_image();
    const auto& si = source.get_image();
    ZEL_ASSERT(fi.get_buffer().is_loaded() && si.get_buffer().is_loaded());
    ZEL_ASSERT(fi.get_channels() == 3 && si.get_channels() == 3);
    ZEL_ASSERT(fi.get_buffer().count() >= 3 * m_weights.size() && si.get_buffer().count() >= 3 * m_weights.size());
    classify(fi, si, k, r);
    resolve_all(controller);
}

// Weights all 1 with a given mask; `mask` must hold width × height bytes.
_blend_weights::_blend_weights(int width, int height, const unsigned char* mask)
    : m_width(width), m_height(height), m_weights(width, height), m_mask(width, height) {
    std::fill_n(m_weights.data(), m_weights.size(), 1.0f);
    std::copy_n(mask, m_mask.size(), m_mask.data());
}

// The tests run in a fixed order: reference clipped first, then source clipped, then a negative
// source channel, and only then the ratio test. Pixels in the first three classes keep weight 1;
// only the last class gets a smooth weight.
void _blend_weights::classify(const image::_bitmap_image_common<float>& first,
                              const image::_bitmap_image_common<float>& source, float k, float r) {
    const thresholds t = make_thresholds(k, r);
    const float* ref = first.get_buffer().data();
    const float* src = source.get_buffer().data();
    float* weights = m_weights.data();
    unsigned char* mask = m_mask.data();
    const std::int64_t width = m_width;
    const float dark_tolerance = 0.25f * t.low;
    threads::parallel_for(0, m_height, [=](int y0, int y1) {
        // The row bounds are multiplied by a 64-bit width, so large images do not overflow the
        // pixel index.
        for (std::int64_t i = y0 * width; i < y1 * width; ++i) {
            const float* rp = ref + 3 * i;
            const float* sp = src + 3 * i;
            const float rmax = std::max({rp[0], rp[1], rp[2]});
            const float smax = std::max({sp[0], sp[1], sp[2]});
            const float smin = std::min({sp[0], sp[1], sp[2]});
            float w = 1.0f;
            unsigned char m;
            if (k < rmax) {
                m = reference_clipped;
            } else if (smax > t.hi) {
                m = source_clipped;
            } else if (smin < -FLT_MIN) {
                m = no_source;
            } else {
                if (rmax < t.low) {
                    // Too dark a reference for its ratio to mean much, but
                    // not for a difference far above its noise: the edge of
                    // a bright area the source shows elsewhere (a frame
                    // misregistered by a few pixels) would otherwise be
                    // taken from the source as a bright outline.
                    m = std::fabs(smax - rmax) > dark_tolerance ? disagree : usable;
                } else {
                    // Caps an infinite ratio at FLT_MAX, so it falls on the disagree side of the
                    // band.
                    const float q = std::min(smax / rmax, FLT_MAX);
                    m = (q < 0.8908987f || q > 1.122462f) ? disagree : usable;
                }
                w = smooth_weight(t, rmax, smax);
            }
            weights[i] = w;
            mask[i] = m;
        }
    });
}

// Scans in row order. The first disagreeing pixel of each connected area resolves the whole area,
// so its other pixels no longer read as disagree and are skipped.
void _blend_weights::resolve_all(_task_controller& controller) {
    _task_progress_counter progress(controller, m_height);
    for (int row = 0; row < m_height; ++row) {
        progress.step();
        const unsigned char* mrow = m_mask[row];
        for (int col = 0; col < m_width; ++col)
            if (mrow[col] == disagree)
                resolve_region(row, col);
    }
}

unsigned char _blend_weights::mask(int row, int col) const {
    ZEL_ASSERT(0 <= row);
    ZEL_ASSERT(row < m_height);
    ZEL_ASSERT(0 <= col);
    ZEL_ASSERT(col < m_width);
    return m_mask.data()[static_cast<std::int64_t>(row) * m_width + col];
}

// Two passes are needed because the area's value is known only after all of it has been visited.
// The first pass marks it visited and notes whether it borders a clipped pixel. The second marks
// it resolved with weight 1 if it did, else 0.
void _blend_weights::resolve_region(int row, int col) {
    if (mask(row, col) != disagree)
        return;
    bool flag = false;
    fill(row, col, disagree, visited, &flag, nullptr);
    const float value = flag ? 1.0f : 0.0f;
    fill(row, col, visited, resolved, nullptr, &value);
}

// A scan-line flood fill over 4-connected pixels holding `from`. Each popped seed is extended left
// and right into a run, and the rows above and below are then searched over that span for new
// seeds. A seed that was already marked yields an empty run. When a run stops at a pixel already
// turned to `to`, the span takes in that pixel, so the rows above and below are also checked one
// column further. When `flag` is given, any clipped pixel met at the run ends or along the
// neighbouring rows sets it.
void _blend_weights::fill(int row, int col, unsigned char from, unsigned char to, bool* flag,
                          const float* value) {
    const int last = m_width - 1;
    unsigned char* mask = m_mask.data();
    float* weights = m_weights.data();
    // Seeds on the heap, last in first out; every push stands for a run of
    // `from` pixels, so the stack stays within the pixel count.
    std::vector<std::pair<int, int>> stack;
    stack.emplace_back(row, col);
    auto mark = [&](std::int64_t i) {
        mask[i] = to;
        if (value)
            weights[i] = *value;
    };
    while (!stack.empty()) {
        const auto [r, c] = stack.back();
        stack.pop_back();
        const std::int64_t base = static_cast<std::int64_t>(r) * m_width;

        int left;
        int x = c;
        while (x >= 0 && mask[base + x] == from)
            mark(base + x--);
        if (x < 0) {
            left = 0;
        } else if (mask[base + x] == to) {
            left = x;
        } else {
            left = x + 1;
            if (flag && clipped(mask[base + x]))
                *flag = true;
        }

        int right;
        x = c + 1;
        while (x <= last && mask[base + x] == from)
            mark(base + x++);
        if (x > last) {
            right = last;
        } else if (mask[base + x] == to) {
            right = x;
        } else {
            right = x - 1;
            if (flag && clipped(mask[base + x]))
                *flag = true;
        }

        // The rows above and below over the span: one seed at the last column
        // of each run of `from` pixels.
        for (const int nr : {r - 1, r + 1}) {
            if (nr < 0 || nr >= m_height)
                continue;
            const std::int64_t nb = static_cast<std::int64_t>(nr) * m_width;
            bool in_run = false;
            for (int xx = left; xx <= right; ++xx) {
                const unsigned char m = mask[nb + xx];
                if (flag && clipped(m))
                    *flag = true;
                if (m == from) {
                    in_run = true;
                } else if (in_run) {
                    stack.emplace_back(nr, xx - 1);
                    in_run = false;
                }
            }
            if (in_run)
                stack.emplace_back(nr, right);
        }
    }
}

// Copies every external meta block by name; blocks the target already has under the same name are
// overwritten, and the others are kept.
void copy_external_metas(const image::_generic_image_meta& source, image::_generic_image_meta& target) {
    for (const auto& [name, block] : source.get_external_map())
        target.get_external_map()[name] = block;
}

namespace {

// Builds an empty bitmap of the given size with a cloned colorspace. Of the tag map, only
// "NVS::B0" is carried over, along with every external meta block. No pixels are copied.
std::unique_ptr<image::_bitmap_image_common<float>> new_bitmap_like(const image::_bitmap_image_common<float>& img,
                                                                    int width, int height) {
    auto out = std::make_unique<image::_bitmap_image_common<float>>(std::make_unique<image::_bitmap_image_meta>(
        width, height, img.get_meta().get_colorspace().clone()));
    const auto& tags = img.get_meta().get_tag_map();
    const auto b0 = tags.find("NVS::B0");
    if (b0 != tags.end())
        out->get_meta().set_tag(b0->first, b0->second);
    copy_external_metas(img.get_meta(), out->get_meta());
    return out;
}

}  // namespace

// Keeps columns [left, right) and rows [top, bottom): left = 10 and right = 30 give a width of 20.
// Rows are copied in parallel, each into its own destination row.
std::unique_ptr<image::_bitmap_image_common<float>> crop_bitmap(const image::_bitmap_image_common<float>& img,
                                                                int left, int top, int right, int bottom) {
    ZEL_ASSERT(0 <= left);
    ZEL_ASSERT(left < right);
    const int img_width = img.get_meta().get_width();
    if (!(right <= img_width))
        raise_assertion_failure(ZEL_HERE, "Assertion 'right <= img.get_width()'");
    ZEL_ASSERT(0 <= top);
    ZEL_ASSERT(top < bottom);
    const int img_height = img.get_meta().get_height();
    if (!(bottom <= img_height))
        raise_assertion_failure(ZEL_HERE, "Assertion 'bottom <= img.get_height()'");
    ZEL_ASSERT(img.get_buffer().is_loaded());
    const int width = right - left;
    const int height = bottom - top;
    auto out = new_bitmap_like(img, width, height);
    const std::int64_t channels = img.get_channels();
    const std::int64_t src_stride = channels * img.get_meta().get_width();
    const std::int64_t dst_stride = channels * width;
    const float* src = img.get_buffer().data();
    float* dst = out->get_buffer().data();
    threads::parallel_for(top, bottom, [=](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::copy_n(src + y * src_stride + channels * left, dst_stride, dst + (y - top) * dst_stride);
    });
    return out;
}

std::unique_ptr<image::_bitmap_image_common<float>> clone_bitmap(const image::_bitmap_image_common<float>& img) {
    ZEL_ASSERT(img.get_buffer().is_loaded());
    auto out = new_bitmap_like(img, img.get_meta().get_width(), img.get_meta().get_height());
    // Copies only as many samples as both buffers hold.
    std::copy_n(img.get_buffer().data(), std::min(img.get_buffer().count(), out->get_buffer().count()),
                out->get_buffer().data());
    return out;
}

}  // namespace zel::hdri
