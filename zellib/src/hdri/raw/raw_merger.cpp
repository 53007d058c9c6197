#include <zel/hdri/raw_merger.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <cstdint>
#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include <zel/errors.h>
#include <zel/hdri/align_images.h>
#include <zel/hdri/blend_weights.h>
#include <zel/hdri/merge.h>
#include <zel/image/meta_tag_float.h>
#include <zel/utils/block_cache.h>
#include <zel/utils/logger.h>
#include <zel/threads.h>
#include <zel/utils/mformat.h>

namespace zel::hdri {

namespace {

using _float_bitmap = image::_bitmap_image_common<float>;

std::int64_t sample_count(const _float_bitmap& img) {
    return static_cast<std::int64_t>(img.get_meta().get_width()) * img.get_meta().get_height() * 3;
}

// Rows in parallel; every sample is scaled on its own, so the result does not
// depend on the thread count.
void scale_samples(_float_bitmap& img, float factor) {
    float* p = img.get_buffer().data();
    const std::int64_t row = static_cast<std::int64_t>(img.get_meta().get_width()) * 3;
    threads::parallel_for(0, img.get_meta().get_height(), [=](int y0, int y1) {
        for (std::int64_t i = y0 * row; i < y1 * row; ++i)
            p[i] *= factor;
    });
}

// An exposure with at most this share of samples above 0.9 (per pixel) holds
// practically nothing a brighter one could not hold.
constexpr double kRedundantRatio = 0.0001;

// The number of samples above 0.9 per pixel; rows in parallel, counted in
// whole numbers, so the result does not depend on the thread count.
double near_clipped_ratio(const _float_bitmap& img) {
    const float* p = img.get_buffer().data();
    const std::int64_t row = static_cast<std::int64_t>(img.get_meta().get_width()) * 3;
    std::atomic<std::int64_t> total{0};
    threads::parallel_for(0, img.get_meta().get_height(), [&](int y0, int y1) {
        std::int64_t count = 0;
        for (std::int64_t k = y0 * row; k < y1 * row; ++k)
            count += p[k] > 0.9f ? 1 : 0;
        total += count;
    });
    return static_cast<double>(total.load()) /
           (static_cast<double>(img.get_meta().get_width()) * img.get_meta().get_height());
}

// The exposure ratio the data show between a source scaled to the
// reference's brightness and the reference, both on one pixel grid: the
// median of the per-pixel ratios of channel sums over the pixels where every
// source channel lies well inside its range (0.02 .. 0.85 of `clip`, its
// clipping level after scaling) and the reference is neither black nor near
// its own clipping (1); ratios beyond 2^+-1 are left out as misregistered or
// moving content. 1 when fewer than a thousand pixels qualify. Histogram of
// log2 in 1/2048 EV steps, rows in parallel, whole-number counts.
float measured_exposure_ratio(const _float_bitmap& R, const _float_bitmap& S, float clip) {
    constexpr int bins = 4096;
    constexpr double step = 1.0 / 2048.0;
    const float* pr = R.get_buffer().data();
    const float* ps = S.get_buffer().data();
    const std::int64_t width = R.get_meta().get_width();
    const float lo = 0.02f * clip, hi = 0.85f * clip;
    std::vector<std::int64_t> histogram(bins, 0);
    std::mutex lock;
    threads::parallel_for(0, R.get_meta().get_height(), [&](int y0, int y1) {
        std::vector<std::int64_t> local(bins, 0);
        for (std::int64_t i = y0 * width; i < y1 * width; ++i) {
            const float* s = ps + 3 * i;
            const float* r = pr + 3 * i;
            if (std::min({s[0], s[1], s[2]}) < lo || std::max({s[0], s[1], s[2]}) > hi)
                continue;
            if (std::min({r[0], r[1], r[2]}) <= 0.0f || std::max({r[0], r[1], r[2]}) > 0.85f)
                continue;
            const double e = std::log2((static_cast<double>(s[0]) + s[1] + s[2]) /
                                       (static_cast<double>(r[0]) + r[1] + r[2]));
            const int b = static_cast<int>(std::floor(e / step)) + bins / 2;
            if (b >= 0 && b < bins)
                ++local[static_cast<std::size_t>(b)];
        }
        std::lock_guard<std::mutex> guard(lock);
        for (int b = 0; b < bins; ++b)
            histogram[static_cast<std::size_t>(b)] += local[static_cast<std::size_t>(b)];
    });
    std::int64_t total = 0;
    for (const std::int64_t c : histogram)
        total += c;
    if (total < 1000)
        return 1.0f;
    std::int64_t below = 0;
    for (int b = 0; b < bins; ++b) {
        const std::int64_t c = histogram[static_cast<std::size_t>(b)];
        if (2 * (below + c) > total) {
            // Inside the median's bin, linearly.
            const double within = (0.5 * static_cast<double>(total) - static_cast<double>(below)) / static_cast<double>(c);
            return static_cast<float>(std::exp2((b - bins / 2 + within) * step));
        }
        below += c;
    }
    return 1.0f;
}

float float_tag(const _float_bitmap& img, const char* name) {
    return image::meta_tag_to_float(img.get_meta().get_tag(name));
}

void set_raw_float_tag(_float_bitmap& img, const char* name, float value) {
    img.get_meta().set_tag(name, image::float_to_meta_tag(value));
}

}  // namespace

_raw_merger::_raw_merger(const std::list<std::wstring>& files, _task_controller* controller, bool align)
    : _raw_merger(files, controller, align,
                  [](const _merge_image_base& reference, const _merge_image_base& source, float f,
                     _task_controller& estimating) -> std::unique_ptr<_align_images> {
                      return make_plane_motion_aligner(reference, source, f, estimating);
                  }) {}

_raw_merger::_raw_merger(const std::list<std::wstring>& files, _task_controller* controller, bool align,
                         _aligner_maker make_aligner)
    : m_controller(controller), m_align(align), m_make_aligner(std::move(make_aligner)) {
    _task_controller_dummy no_progress;
    _task_controller& progress = controller ? *controller : no_progress;
    if (files.empty())
        raise_runtime_error(ZEL_HERE, "Need at least 1 non over- and/or under- exposured image to merge HDRi");

    // What each file says of itself first: a file that is no RAW file is
    // found before anything is decoded, and the order is known before the
    // first exposure is developed, so that no more than two developed
    // exposures (the reference and the one folded into it) are ever held.
    std::vector<std::pair<std::wstring, _raw_source_info>> order;
    if (!probe_sources(files, order))
        return;
    // Darkest (largest EV) first; equal EVs keep list order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second.ev > b.second.ev; });
    for (const auto& entry : order)
        if (entry.second.width != order.front().second.width || entry.second.height != order.front().second.height)
            raise_runtime_error(ZEL_HERE, "All images should have the same pixel dimensions");

    const int n = static_cast<int>(order.size());
    // Frame j (in that order) is developed in [j, j + 0.5) / n of 0..0.95 and
    // merged in [j + 0.5, j + 1) / n.
    _task_controller_scaled overall(progress, 0.0f, 0.95f);
    // A file that fails to develop makes the merge decline, as one that
    // is no RAW file does (the bitmap merge takes over); cancelling passes.
    auto develop = [&](int j) -> std::optional<_merge_image> {
        _task_controller_scaled step(overall, static_cast<float>(j) / static_cast<float>(n),
                                     (static_cast<float>(j) + 0.5f) / static_cast<float>(n));
        std::optional<_merge_image> image;
        try {
            image.emplace(order[static_cast<std::size_t>(j)].first, step);
        } catch (const _nvserror_cancelled&) {
            throw;
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (image->width() != order.front().second.width || image->height() != order.front().second.height)
            raise_runtime_error(ZEL_HERE, "All images should have the same pixel dimensions");
        return image;
    };
    auto decline = [&] {
        m_result.reset();
        m_count = 0;
        utils::logger::log("in HDRi merge: not all files are RAW, switch to old merge algorithm");
    };

    // The reference: the darkest exposure, unless it and the next brighter
    // ones hold practically no near-clipped samples; then the brightest of
    // those (a darker one adds nothing but noise).
    int j = 0;
    std::optional<_merge_image> reference = develop(j);
    if (!reference) {
        decline();
        return;
    }
    std::optional<_merge_image> next;
    if (near_clipped_ratio(reference->get_image()) <= kRedundantRatio) {
        while (j + 1 < n) {
            next = develop(j + 1);
            if (!next) {
                decline();
                return;
            }
            ++j;
            if (near_clipped_ratio(next->get_image()) > kRedundantRatio)
                break;
            reference = std::move(next);
            next.reset();
        }
    }
    utils::logger::log("in HDRi merge: all files are RAW, use new merge algorithm");
    m_count = 1;
    m_left = 0;
    m_top = 0;
    m_right = reference->width();
    m_bottom = reference->height();

    for (int i = next ? j : j + 1; i < n; ++i) {
        if (!next) {
            next = develop(i);
            if (!next) {
                decline();
                return;
            }
        }
        _task_controller_scaled step(overall, (static_cast<float>(i) + 0.5f) / static_cast<float>(n),
                                     (static_cast<float>(i) + 1.0f) / static_cast<float>(n));
        merge_source(*reference, *next, step);
        ++m_count;
        next.reset();
        // The source's planes and their resampled copy are kept for reuse
        // by the block cache; kept, they would sit beside LibRaw's buffers
        // of the next exposure (which the cache cannot serve) and beside
        // the smaller cropped result, raising the peak by two frames.
        utils::block_cache::release_idle();
    }

    if (m_left >= m_right || m_top >= m_bottom)
        raise_runtime_error_with_details(ZEL_HERE, "Camera motion compensation is too big",
                                         "Try to use a tripod or hold your camera more steadily");
    m_result = crop_bitmap(reference->get_image(), m_left, m_top, m_right, m_bottom);
    for (const char* name : {"HDRi.merge.wb_e", "HDRi.merge.wb_f"})
        set_raw_float_tag(*m_result, name, float_tag(reference->get_image(), name));
    progress.set_progress(1.0f);
}

_raw_merger::~_raw_merger() = default;

bool _raw_merger::probe_sources(const std::list<std::wstring>& files,
                                std::vector<std::pair<std::wstring, _raw_source_info>>& order) {
    order.reserve(files.size());
    try {
        for (const std::wstring& path : files)
            order.emplace_back(path, probe_raw_source(path));
    } catch (const _nvserror_cancelled&) {
        throw;
    } catch (const std::exception&) {
        order.clear();
        utils::logger::log("in HDRi merge: not all files are RAW, switch to old merge algorithm");
        return false;
    }
    return true;
}

void _raw_merger::drop_redundant_dark(std::vector<_merge_image>& sources) {
    if (sources.empty())
        raise_runtime_error(ZEL_HERE, "Need at least 1 non over- and/or under- exposured image to merge HDRi");
    const int width = sources.front().width();
    const int height = sources.front().height();
    std::vector<std::size_t> recorded;
    bool marking = true;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        _merge_image& s = sources[i];
        if (s.width() != width || s.height() != height)
            raise_runtime_error(ZEL_HERE, "All images should have the same pixel dimensions");
        if (!marking)
            continue;
        s.swap_in();
        const double ratio = near_clipped_ratio(s.get_image());
        s.swap_out();
        if (ratio <= kRedundantRatio)
            recorded.push_back(i);
        else
            marking = false;
    }
    if (recorded.size() > 1) {
        for (std::size_t j = recorded.size() - 1; j-- > 0;) {
            if (sources.size() <= 1)
                break;
            sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(recorded[j]));
        }
    }
}

void _raw_merger::merge_source(_merge_image& reference, _merge_image& source, _task_controller& T) {
    source.swap_in();
    _float_bitmap& R = reference.get_image();
    _float_bitmap& S = source.get_image();
    if (S.get_meta().get_width() != R.get_meta().get_width() ||
        S.get_meta().get_height() != R.get_meta().get_height())
        raise_runtime_error(ZEL_HERE, "All images should have the same pixel dimensions");

    const float f = static_cast<float>(std::exp2(static_cast<double>(source.get_ev()) - reference.get_ev()));
    float r = f / m_k;
    m_k = f;
    scale_samples(S, f);

    T.set_progress(0.1f);
    std::unique_ptr<_align_images> aligner;
    {
        _task_controller_scaled aligning(T, 0.1f, 0.5f);
        if (m_align) {
            _task_controller_scaled estimating(aligning, 0.0f, 0.9f);
            aligner = m_make_aligner(reference, source, f, estimating);
            estimating.set_progress(1.0f);
        } else {
            aligner = std::make_unique<_align_images>();
        }
        if (m_align) {
            // The resampling holds a copy of the source; the reference is
            // not needed meanwhile and waits parked when the budget says so.
            reference.swap_out();
            aligner->apply(source);
            reference.swap_in();
        } else {
            aligner->apply(source);
        }
        aligner->limit_rect(m_left, m_top, m_right, m_bottom);
        aligning.set_progress(1.0f);
    }

    // The nominal factor corrected from the data (a shutter's real time
    // differs from its nominal one), once both lie on one grid; trusted only
    // within half the step from the previous source in log scale.
    float E = 1.0f;
    {
        const float w = measured_exposure_ratio(R, S, f);
        if (std::isfinite(w) && w > 0.0f && !(std::fabs(std::log(r)) < std::fabs(2.0f * std::log(w)))) {
            E = 1.0f / w;
            scale_samples(S, E);
        }
    }
    m_k *= E;
    r *= E;

    const float b0r = float_tag(R, "NVS::B0");
    const float b0s = float_tag(S, "NVS::B0");
    if (m_k * b0s < b0r)
        set_raw_float_tag(R, "NVS::B0", m_k * b0s);

    std::unique_ptr<_blend_weights> weights;
    {
        _task_controller_scaled weighing(T, 0.5f, 0.7f);
        weights = std::make_unique<_blend_weights>(reference, source, m_k, r, weighing);
    }
    T.set_progress(0.7f);

    {
        _task_controller_scaled blending(T, 0.7f, 1.0f);
        const int width = R.get_meta().get_width();
        const int height = R.get_meta().get_height();
        _task_progress_counter counter(blending, height);
        float* pr = R.get_buffer().data();
        const float* ps = S.get_buffer().data();
        const _blend_weights& V = *weights;
        threads::parallel_for(0, height, [=, &V](int y0, int y1) {
            _task_progress_counter rows = counter;
            for (int y = y0; y < y1; ++y) {
                for (int x = 0; x < width; ++x) {
                    const std::int64_t i = static_cast<std::int64_t>(y) * width + x;
                    const float v = V.weight(i);
                    for (int c = 0; c < 3; ++c)
                        pr[3 * i + c] = (1.0f - v) * ps[3 * i + c] + v * pr[3 * i + c];
                }
                rows.step();
            }
        });
    }
    source.swap_out();
    T.set_progress(1.0f);
}

std::unique_ptr<image::_bitmap_image_common<float>> HDRi_merge(const std::list<std::wstring>& files,
                                                               _task_controller* controller, bool align) {
    utils::logger::log(utils::mformat("zel::hdri::HDRi_merge {0}") % (align ? "align" : "no_align"));
    for (const std::wstring& file : files)
        utils::logger::log_w(utils::wmformat(L"  {0}") % file);
    std::unique_ptr<image::_bitmap_image_common<float>> result;
    const char* type = "raw";
    {
        _raw_merger merger(files, controller, align);
        result = merger.take_result();
    }
    if (!result) {
        result = merge_bitmaps(files, controller, align);
        type = "bitmap";
    }
    utils::logger::log_image(utils::mformat("zel::hdri::HDRi_merge done, type {0}") % type, result.get());
    return result;
}

}  // namespace zel::hdri
