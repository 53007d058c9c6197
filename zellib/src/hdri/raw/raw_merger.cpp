#include <zel/hdri/raw_merger.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <exception>
#include <utility>

#include <zel/errors.h>
#include <zel/hdri/align_images.h>
#include <zel/hdri/blend_weights.h>
#include <zel/hdri/merge.h>
#include <zel/hdri/raster_distribution.h>
#include <zel/image/meta_tag_float.h>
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

float float_tag(const _float_bitmap& img, const char* name) {
    return image::meta_tag_to_float(img.get_meta().get_tag(name));
}

void set_float_tag(_float_bitmap& img, const char* name, float value) {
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

    try {
        _task_controller_scaled loading(progress, 0.0f, 0.5f);
        load_sources(files, loading);
    } catch (const _nvserror_cancelled&) {
        throw;
    } catch (const std::exception&) {
        m_result.reset();
        m_sources.clear();
        utils::logger::log("in HDRi merge: not all files are RAW, switch to old merge algorithm");
        return;
    }
    utils::logger::log("in HDRi merge: all files are RAW, use new merge algorithm");

    // Darkest (largest EV) first; equal EVs keep list order.
    std::stable_sort(m_sources.begin(), m_sources.end());
    drop_redundant_dark(m_sources);

    _merge_image& reference = m_sources.front();
    reference.swap_in();
    m_left = 0;
    m_top = 0;
    m_right = reference.width();
    m_bottom = reference.height();

    _task_controller_scaled merging(progress, 0.5f, 0.95f);
    for (std::size_t i = 1; i < m_sources.size(); ++i) {
        _task_controller_scaled step(merging, static_cast<int>(i), static_cast<int>(m_sources.size()));
        merge_source(reference, m_sources[i], step);
    }

    if (m_left >= m_right || m_top >= m_bottom)
        raise_runtime_error_with_details(ZEL_HERE, "Camera motion compensation is too big",
                                         "Try to use a tripod or hold your camera more steadily");
    m_result = crop_bitmap(reference.get_image(), m_left, m_top, m_right, m_bottom);
    for (const char* name : {"HDRi.merge.wb_e", "HDRi.merge.wb_f"})
        set_float_tag(*m_result, name, float_tag(reference.get_image(), name));
    progress.set_progress(1.0f);
}

_raw_merger::~_raw_merger() = default;

void _raw_merger::load_sources(const std::list<std::wstring>& files, _task_controller& controller) {
    const int n = static_cast<int>(files.size());
    m_sources.reserve(files.size());
    int index = 0;
    for (const std::wstring& path : files) {
        _task_controller_scaled step(controller, index++, n);
        {
            _merge_image image(path, step);
            m_sources.push_back(image);
        }
        m_sources.back().swap_out();
    }
    controller.set_progress(1.0f);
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
        const _float_bitmap& img = s.get_image();
        const float* p = img.get_buffer().data();
        const std::int64_t n = sample_count(img);
        std::int64_t count = 0;
        for (std::int64_t k = 0; k < n; ++k)
            count += p[k] > 0.9f ? 1 : 0;
        s.swap_out();
        const double ratio = static_cast<double>(count) / (static_cast<double>(width) * height);
        if (ratio <= 0.0001)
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

    // Correct the nominal factor from the data: compare the values of the
    // same rank in both exposures around a quarter of the scaled source's
    // clipping level; trust the correction only when it is at most half the
    // nominal step in log scale.
    float E = 1.0f;
    {
        const _raster_distribution dr(sample_count(R), R.get_buffer().data());
        const _raster_distribution ds(sample_count(S), S.get_buffer().data());
        const float t = 0.25f * f;
        const float u = ds.fraction_below(t);
        const float v = dr.quantile(u);
        const float w = v / t;
        if (!(std::fabs(std::log(r)) < std::fabs(2.0f * std::log(w))) && std::isfinite(w) && w > 0.0f) {
            E = w;
            scale_samples(S, w);
        }
    }
    m_k *= E;
    r *= E;

    const float b0r = float_tag(R, "NVS::B0");
    const float b0s = float_tag(S, "NVS::B0");
    if (m_k * b0s < b0r)
        set_float_tag(R, "NVS::B0", m_k * b0s);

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
