// The bitmap merge: loading, ordering and folding the exposures.
#include <zel/hdri/merge.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include <zel/errors.h>
#include <zel/hdri/img2img_curve.h>
#include <zel/image/meta_tag_float.h>
#include <zel/utils/charconv.h>
#include <zel/utils/logger.h>
#include <zel/utils/mformat.h>
#include <zel/utils/memory_budget.h>
#include <zel/threads.h>

#include "hdri/nonraw/combine_curved.h"
#include "hdri/nonraw/concurrent_progress.h"
#include "hdri/nonraw/merge_source_file.h"

namespace zel::hdri {

namespace {

std::int64_t frame_bytes(const _float_bitmap& image) {
    const auto& buffer = image.get_buffer();
    return buffer.count() > 0 ? buffer.count() * static_cast<std::int64_t>(sizeof(float)) : 0;
}

// A source of the loop with what the memory account counts for it.
struct _source {
    _merge_raster raster;
    bool counted = false;
};

// Brings a source's samples back. When they do not fit the budget beside
// the frames held, frames the loop is not working on (all but `keep`) are
// parked first, darkest last; the samples come back in any case, since the
// loop needs them.
void bring_back(std::vector<_source>& sources, std::size_t index, std::size_t keep,
                utils::_memory_account& account) {
    _source& s = sources[index];
    auto& buffer = s.raster.image().get_buffer();
    if (buffer.is_loaded())
        return;
    const std::int64_t bytes = frame_bytes(s.raster.image());
    bool held = account.try_hold(bytes);
    for (std::size_t i = sources.size(); !held && i-- > 0;) {
        _source& other = sources[i];
        if (i == index || i == keep || !other.counted)
            continue;
        other.raster.image().get_buffer().unload();
        account.release(frame_bytes(other.raster.image()));
        other.counted = false;
        held = account.try_hold(bytes);
    }
    buffer.load();
    s.counted = held;
}

// Whether the frame at `index` can be held beside the one at `keep`, once
// every other frame the account counts is parked (what bring_back would do).
bool fits_beside(const std::vector<_source>& sources, std::size_t index, std::size_t keep,
                 const utils::_memory_account& account) {
    const _source& s = sources[index];
    if (s.raster.image().get_buffer().is_loaded())
        return true;
    std::int64_t free_bytes = account.budget() - account.held();
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (i != index && i != keep && sources[i].counted)
            free_bytes += frame_bytes(sources[i].raster.image());
    const std::int64_t bytes = frame_bytes(s.raster.image());
    return account.budget() != 0 && bytes <= free_bytes;
}

// Parks a frame the loop will need again (its samples are written out, the
// changes it has had included).
void park(_source& s, utils::_memory_account& account) {
    s.raster.image().get_buffer().unload();
    if (s.counted)
        account.release(frame_bytes(s.raster.image()));
    s.counted = false;
}

void drop(_source& s, utils::_memory_account& account) {
    if (s.counted)
        account.release(frame_bytes(s.raster.image()));
    s.counted = false;
}

void set_nonraw_float_tag(_float_bitmap& image, const char* name, float value) {
    image.get_meta().set_tag(name, image::float_to_meta_tag(value));
}

[[noreturn]] void raise_nonraw_merge_error(const char* message, const std::wstring& path) {
    raise_runtime_error_with_details(ZEL_HERE, message, utils::wstring_to_utf8(path).c_str());
}

// Histograms a loader built while loading, by source index.
using _histogram_store = std::vector<std::optional<_rgb_histogram>>;

// Checks a loaded source and describes it (histogram, LibRaw flag, EV).
_merge_raster describe_source(std::unique_ptr<_float_bitmap> image, const std::wstring& path,
                              std::optional<_rgb_histogram>* built) {
    if (!image)
        raise_runtime_error_str(
            ZEL_HERE, utils::wstring_to_utf8(utils::wmformat(L"Can''t read raster from file {0}") % path));
    if (image->get_channels() != 3)
        raise_nonraw_merge_error("Only RGB images can be merged", path);
    try {
        if (built && *built)
            return _merge_raster(std::move(image), std::move(**built));
        return _merge_raster(std::move(image));
    } catch (const _nvserror_runtime& e) {
        if (std::string(e.what()) == "Unable to get light amount (EV) of image")
            raise_nonraw_merge_error("Unable to get light amount (EV) of image", path);
        throw;
    }
}

// A source the first phase loaded side by side with the others: described,
// failed, or left to the loop that takes the sources in order.
struct _early_source {
    std::optional<_merge_raster> raster;
    std::exception_ptr error;
};

// What loading a w x h source may hold at its peak: the float frame (three
// samples) and the reader's raster (at most four float samples a pixel).
double loading_bytes(int width, int height) {
    return static_cast<double>(width) * static_cast<double>(height) * (3.0 + 4.0) * sizeof(float);
}

// Loads the sources side by side, each on a task of its own (the readers'
// decoding is serial; the conversions inside still run their rows in
// parallel). A source starts only when its loading bytes fit the budget
// beside those of the sources already started; a source that does not fit,
// or whose size cannot be read, is left to the in-order loop, which loads it
// (and meets any error) as the one-by-one loading does. Errors are kept by
// source; after one, the later sources stop at their next report, since the
// earliest error is the one raised.
std::vector<_early_source> load_side_by_side(const std::vector<std::wstring>& files,
                                             _histogram_store& histograms, std::int64_t budget,
                                             detail::_concurrent_progress& parts) {
    std::vector<_early_source> early(files.size());
    std::mutex mutex;
    double reserved = 0.0;
    threads::parallel_tasks(0, static_cast<int>(files.size()), [&](int index) {
        const std::size_t i = static_cast<std::size_t>(index);
        std::unique_ptr<detail::_merge_source_file> file;
        try {
            file = std::make_unique<detail::_merge_source_file>(files[i]);
            int w = 0, h = 0;
            file->size(w, h);
            if (w <= 0 || h <= 0)
                return;
            const double bytes = loading_bytes(w, h);
            const std::lock_guard<std::mutex> lock(mutex);
            if (!(reserved + bytes <= static_cast<double>(budget)))
                return;
            reserved += bytes;
        } catch (...) {
            return;
        }
        try {
            std::unique_ptr<_float_bitmap> image = file->load(parts.part(index), histograms[i]);
            file.reset();
            early[i].raster.emplace(describe_source(std::move(image), files[i], &histograms[i]));
        } catch (...) {
            early[i].error = std::current_exception();
            if (!parts.stopped(index))
                parts.failed(index);
        }
    });
    return early;
}

std::unique_ptr<_float_bitmap> merge_sources(const std::vector<std::wstring>& files,
                                             const _merge_source_loader& load, _task_controller* controller,
                                             bool align, _histogram_store* histograms);

}  // namespace

std::unique_ptr<_float_bitmap> merge_bitmaps(const std::list<std::wstring>& files,
                                             _task_controller* controller, bool align) {
    const std::vector<std::wstring> names(files.begin(), files.end());
    _histogram_store histograms(names.size());
    return merge_sources(
        names,
        [&names, &histograms](std::size_t index, _task_controller& step) {
            return load_merge_source(names[index], step, histograms[index]);
        },
        controller, align, &histograms);
}

std::unique_ptr<_float_bitmap> merge_bitmaps(const std::vector<std::wstring>& files,
                                             const _merge_source_loader& load,
                                             _task_controller* controller, bool align) {
    return merge_sources(files, load, controller, align, nullptr);
}

namespace {

std::unique_ptr<_float_bitmap> merge_sources(const std::vector<std::wstring>& files,
                                             const _merge_source_loader& load, _task_controller* controller,
                                             bool align, _histogram_store* histograms) {
    _task_controller_dummy no_progress;
    _task_controller& progress = controller ? *controller : no_progress;
    utils::_memory_account account;

    // First phase: load, describe and park every source.
    std::vector<_source> sources;
    sources.reserve(files.size());
    _task_controller_scaled loading(progress, 0.0f, 0.5f);
    const int n = static_cast<int>(files.size());
    int width = -1, height = -1;
    bool all_libraw = true;
    // Takes a described source in list order: its size is checked against
    // the first one's and the account keeps or parks it (a frame `held`
    // already is kept as it is).
    auto take = [&](_merge_raster raster, bool held) {
        sources.push_back(_source{std::move(raster)});
        _source& s = sources.back();
        const int w = s.raster.image().get_meta().get_width();
        const int h = s.raster.image().get_meta().get_height();
        if (width < 0) {
            width = w;
            height = h;
        } else if (w != width || h != height) {
            raise_runtime_error(ZEL_HERE, "All images should have the same pixel dimensions");
        }
        s.counted = held || account.keep_or_park(s.raster.image().get_buffer());
        all_libraw = all_libraw && s.raster.is_libraw();
    };
    auto load_one = [&](int index, _task_controller& step) {
        const std::size_t i = static_cast<std::size_t>(index);
        return describe_source(load(i, step), files[i], histograms ? &(*histograms)[i] : nullptr);
    };
    // Our own loader may load the sources side by side (libjpeg's decoding
    // of one file is serial); only when the budget can hold them all
    // together, see load_side_by_side.
    if (histograms && n >= 2 && account.budget() > 0 && threads::internal::arena().max_concurrency() > 1) {
        detail::_concurrent_progress parts(loading, n);
        std::vector<_early_source> early = load_side_by_side(files, *histograms, account.budget(), parts);
        if (const std::exception_ptr cancelled = parts.parent_error())
            std::rethrow_exception(cancelled);
        // The frames loaded side by side are all in memory: the account
        // counts them before a source left to this loop is loaded.
        std::vector<char> held(early.size(), 0);
        for (std::size_t i = 0; i < early.size(); ++i)
            if (early[i].raster)
                held[i] = account.try_hold(frame_bytes(early[i].raster->image()));
        for (int index = 0; index < n; ++index) {
            _early_source& e = early[static_cast<std::size_t>(index)];
            if (e.error)
                std::rethrow_exception(e.error);
            if (e.raster)
                take(std::move(*e.raster), held[static_cast<std::size_t>(index)] != 0);
            else
                take(load_one(index, parts.part(index)), false);
            e.raster.reset();
        }
    } else {
        for (int index = 0; index < n; ++index) {
            _task_controller_scaled step(loading, index, n);
            take(load_one(index, step), false);
        }
    }
    if (!all_libraw) {
        std::vector<_source> kept;
        kept.reserve(sources.size());
        for (_source& s : sources) {
            if (s.raster.is_well_exposed())
                kept.push_back(std::move(s));
            else
                drop(s, account);
        }
        sources = std::move(kept);
    }
    // Darkest (largest EV) first; equal EVs keep their order. get_ev refuses
    // an unusable EV before the sort sees it.
    for (const _source& s : sources)
        s.raster.get_ev();
    std::stable_sort(sources.begin(), sources.end(),
                     [](const _source& a, const _source& b) { return a.raster < b.raster; });
    if (sources.empty())
        raise_runtime_error(ZEL_HERE,
                            "Need at least 1 non over- and/or under- exposured image to merge HDRi");

    if (sources.size() == 1) {
        bring_back(sources, 0, 0, account);
        std::unique_ptr<_float_bitmap> result = sources.front().raster.take_image();
        set_nonraw_float_tag(*result, "HDRi.merge.wb_e", 0.0f);
        set_nonraw_float_tag(*result, "HDRi.merge.wb_f", 0.0f);
        progress.set_progress(1.0f);
        return result;
    }

    // Second phase: fold the brightest exposure into the next darker one.
    float g = sources.back().raster.histogram().max_value();
    _task_controller_scaled looping(progress, 0.5f, 0.9f);
    const int steps = static_cast<int>(sources.size());
    for (int k = 0; sources.size() >= 2; ++k) {
        _task_controller_scaled S(looping, k, steps);
        _source& P = sources[sources.size() - 2];
        _source& Q = sources.back();
        const std::size_t iq = sources.size() - 1, ip = sources.size() - 2;
        bring_back(sources, iq, ip, account);
        S.set_progress(0.1f);
        const _img2img_curve curve = _img2img_curve::build(
            Q.raster.histogram(), P.raster.histogram(), Q.raster.get_ev() - P.raster.get_ev());
        // Without alignment Q's curved samples serve only the blend, which
        // curves the ones it takes as it reads them.
        if (align)
            curve.apply(Q.raster.image());
        S.set_progress(0.2f);
        const _rgb_histogram& hP = P.raster.histogram();
        const _rgb_histogram& hQ = Q.raster.histogram();
        const float L = std::exp2(hP.level_at(hP.fraction_below(-7.0f)));
        const float H = std::exp2(hP.level_at(hQ.fraction_below(-1.0f)));

        // The estimation works on the two exposures' edge masks. When the
        // budget cannot hold P beside Q, Q's mask is made first and Q parked
        // while P's is made and the motion estimated, so the two full frames
        // and the two masks are never held together; the masks and the
        // estimate are the same either way.
        const bool park_q = align && !fits_beside(sources, ip, iq, account);
        _channel<float> MQ(0, 0);
        float lo = 0.0f, hi = 0.0f;
        if (park_q) {
            motion_mask_range(Q.raster.image(), L, H, lo, hi);
            MQ = motion_edge_mask(Q.raster.image(), lo, hi);
            park(Q, account);
        }
        bring_back(sources, ip, iq, account);
        S.set_progress(0.3f);

        std::unique_ptr<_plane_motion_base> M;
        if (align) {
            _task_controller_scaled estimating(S, 0.3f, 0.8f);
            try {
                if (park_q) {
                    const _channel<float> MP = motion_edge_mask(P.raster.image(), lo, hi);
                    M = std::make_unique<_plane_motion_shift_rotate>(MP, MQ, estimating);
                } else {
                    M = std::make_unique<_plane_motion_shift_rotate>(
                        P.raster.image(), Q.raster.image(), L, H, estimating);
                }
            } catch (const _nvserror_cancelled&) {
                throw;
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                utils::logger::log(std::string("in HDRi merge: no camera motion compensation: ") +
                                   e.what());
            }
        }
        if (!M)
            M = std::make_unique<_plane_motion_none>();
        if (park_q) {
            MQ = _channel<float>(0, 0);
            bring_back(sources, iq, ip, account);
        }
        S.set_progress(0.8f);
        g = curve.apply(g);
        _task_controller_scaled combining(S, 0.8f, 0.9f);
        if (align)
            combine_exposures(P.raster.image(), Q.raster.image(), *M, L, H, combining);
        else
            detail::combine_exposures_curved(P.raster.image(), Q.raster.image(), curve, L, H, combining);
        drop(Q, account);
        sources.pop_back();
    }

    std::unique_ptr<_float_bitmap> result = sources.front().raster.take_image();
    set_nonraw_float_tag(*result, "NVS::B0", g * 0.015625f);
    set_nonraw_float_tag(*result, "HDRi.merge.wb_e", 0.0f);
    set_nonraw_float_tag(*result, "HDRi.merge.wb_f", 0.0f);
    progress.set_progress(1.0f);
    return result;
}

}  // namespace

}  // namespace zel::hdri
