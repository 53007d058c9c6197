// The RAW merge of a bracket: every file developed from its sensor data,
// ordered darkest first, redundant dark exposures dropped, and every other
// exposure scaled, aligned, weighted and blended into the darkest kept one.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zel/hdri/align_images.h>
#include <zel/hdri/merge_image.h>
#include <zel/image/bitmap_image.h>
#include <zel/task_controller.h>

namespace zel::hdri {

class _raw_merger {
public:
    // Runs the whole merge. When some file does not open as a RAW merge
    // source the merger logs so and has no result (the caller falls back to
    // the bitmap merge); cancellation and every error after loading pass on.
    // The files' EVs and sizes are read first; then the exposures are
    // developed one at a time, darkest first, each folded into the reference
    // and released before the next, so at most two developed exposures are
    // held. Progress: frame j of n (darkest first) developed over
    // [j, j + 0.5) x 0.95 / n and merged over [j + 0.5, j + 1) x 0.95 / n,
    // then 1.0.
    _raw_merger(const std::list<std::wstring>& files, _task_controller* controller, bool align);

    // Estimates the motion of a source (scaled by f to the reference's
    // brightness) against the reference when alignment is on; the merger
    // resamples the source with it and narrows the crop to what it covers.
    using _aligner_maker = std::function<std::unique_ptr<_align_images>(
        const _merge_image_base& reference, const _merge_image_base& source, float f,
        _task_controller& controller)>;
    // The same with the motion estimated by `make_aligner` instead of the
    // plane-motion aligner (make_plane_motion_aligner).
    _raw_merger(const std::list<std::wstring>& files, _task_controller* controller, bool align,
                _aligner_maker make_aligner);
    ~_raw_merger();
    _raw_merger(const _raw_merger&) = delete;
    _raw_merger& operator=(const _raw_merger&) = delete;

    // Hands over the result (null when the merge declined).
    std::unique_ptr<image::_bitmap_image_common<float>> take_result() { return std::move(m_result); }
    // The exposures merged (the dropped dark ones not counted).
    std::size_t source_count() const noexcept { return m_count; }

    // Drops the darkest exposures that hold practically no near-clipped
    // samples, keeping the brightest of them. Sources must be sorted and of
    // one size ("All images should have the same pixel dimensions").
    static void drop_redundant_dark(std::vector<_merge_image>& sources);

private:
    // The EV and size of every file before any is decoded; false (logged)
    // when some file is no RAW merge source.
    bool probe_sources(const std::list<std::wstring>& files,
                       std::vector<std::pair<std::wstring, _raw_source_info>>& order);
    void merge_source(_merge_image& reference, _merge_image& source, _task_controller& controller);

    std::size_t m_count = 0;
    _task_controller* m_controller;
    bool m_align;
    _aligner_maker m_make_aligner;
    std::unique_ptr<image::_bitmap_image_common<float>> m_result;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    float m_k = 1.0f;
};

// The one merge entry: the RAW merge when every file is a camera RAW file,
// else the bitmap merge. Never returns null; errors pass on.
std::unique_ptr<image::_bitmap_image_common<float>> HDRi_merge(const std::list<std::wstring>& files,
                                                               _task_controller* controller, bool align);

}  // namespace zel::hdri
