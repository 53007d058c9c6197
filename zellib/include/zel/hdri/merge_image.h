// One exposure of a RAW bracket as the RAW merge holds it: the developed
// float bitmap, its exposure value, size and as-shot white.
#pragma once

#include <memory>
#include <string>

#include <zel/image/bitmap_image.h>

namespace zel {
class _task_controller;
}

namespace zel::image {
class _generic_image_meta;
}

namespace zel::utils {
class _memory_account;
}

namespace zel::hdri {

// What the merge needs of an exposure.
class _merge_image_base {
public:
    virtual ~_merge_image_base() = default;
    virtual const image::_bitmap_image_common<float>& get_image() const = 0;
    virtual image::_bitmap_image_common<float>& get_image() = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

// A developed RAW exposure. Copies share one bitmap (a plain count: one
// thread at a time); the last copy destroyed deletes it. The pixels may be
// parked in a swap file between uses: swap_out parks them when the memory
// budget says so, swap_in brings them back; every pixel access must follow a
// swap_in. Both act on the shared bitmap, so all copies see the same state.
class _merge_image : public _merge_image_base {
public:
    // Opens the file through the input drivers with "raw.libraw" = false,
    // insists on a RAW raster, develops it, computes the EV and stores the
    // as-shot white as the float tags "HDRi.merge.wb_e" and "HDRi.merge.wb_f".
    // Errors (zel::_nvserror_runtime, the path in UTF-8 in the text): "Can't
    // open file {0}", "Can't read raster from file {0}", "File {0} is not RAW
    // one"; an EV that cannot be computed raises "Unable to get light amount
    // (EV) of image" with the path as details. Errors of the drivers and the
    // metadata propagate.
    _merge_image(const std::wstring& path, _task_controller& controller);

    // Adopts an already developed bitmap with its EV (for callers that develop
    // themselves). The bitmap must not be null ("Assertion '0 != m_pimage'").
    _merge_image(std::unique_ptr<image::_bitmap_image_common<float>> bitmap, float ev);

    _merge_image(const _merge_image& other);
    _merge_image& operator=(const _merge_image& other);
    ~_merge_image() override;

    const image::_bitmap_image_common<float>& get_image() const override;
    image::_bitmap_image_common<float>& get_image() override;
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    float get_ev() const noexcept { return m_ev; }

    // Parks the samples in a swap file when the process-wide memory budget
    // (zel::utils::get_memory_budget) cannot hold this frame; does nothing
    // when already parked.
    void swap_out();
    // The same against an operation's account: the frame stays loaded (and
    // is counted) when it fits together with what the account holds.
    void swap_out(utils::_memory_account& account);
    // Brings parked samples back; does nothing when loaded.
    void swap_in();
    bool is_swapped_out() const;

    // How many merge images share this one's bitmap.
    int share_count() const;

    // Sorting puts the darkest exposure (the largest EV) first.
    bool operator<(const _merge_image& other) const noexcept { return m_ev > other.m_ev; }

private:
    void release() noexcept;

    image::_bitmap_image_common<float>* m_pimage = nullptr;
    int* m_pref = nullptr;
    float m_ev = 0.0f;
    int m_width = 0;
    int m_height = 0;
};

// What a RAW file says of itself before its pixels are decoded: the shot's
// EV (raw_exposure_value) and the size of its developed bitmap. Raises the
// errors of the _merge_image constructor that come before decoding ("Can't
// open file {0}", "File {0} is not RAW one", the EV's error).
struct _raw_source_info {
    float ev = 0.0f;
    int width = 0;
    int height = 0;
};
_raw_source_info probe_raw_source(const std::wstring& path);

// The shot's EV from the "LibRaw" block of a developed bitmap's meta ("ISO
// Speed" S, "Shutter" t, "Aperture" N; N below the float epsilon is taken as
// f/4): log2(N'^2 x (100 / S) / t') with t and N snapped to camera stops. An
// S, t or N that is not positive and finite, or an EV that is not finite,
// raises "Unable to get light amount (EV) of image" with `path` (UTF-8) as
// details; a missing block or tag raises the metadata's error.
float raw_exposure_value(const image::_generic_image_meta& meta, const std::string& path = {});

// The nearest camera stop of x > 0 (whole, third or half stops; a value a
// sixth of a stop off a whole stop snaps to it): 2^(k / 6). An x that is not
// positive and finite raises "Unable to get light amount (EV) of image".
float round_to_camera_stop(float x);

}  // namespace zel::hdri
