// The bitmap merge of bracketed exposures: sources loaded through the input
// drivers, ordered darkest first, mapped pairwise into the next darker
// exposure's brightness scale, moved onto it and blended into it.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zel/channel.h>
#include <zel/hdri/plane_motion.h>
#include <zel/hdri/rgb_histogram.h>
#include <zel/image/bitmap_image.h>
#include <zel/task_controller.h>

namespace zel::hdri {

using _float_bitmap = image::_bitmap_image_common<float>;

// Reads a file through the input drivers (found by probing) and converts it
// to a float bitmap with linear samples in its own colour space. Progress:
// reading 0..0.5, conversion 0.5..1.
std::unique_ptr<_float_bitmap> load_merge_source(const std::wstring& path,
                                                 _task_controller& controller);
// The same, with the histogram of the loaded samples; for 8-bit RGB files
// the codes are counted during the conversion instead of a pass over the
// float samples (the same histogram).
std::unique_ptr<_float_bitmap> load_merge_source(const std::wstring& path, _task_controller& controller,
                                                 std::optional<_rgb_histogram>& histogram);

// One source of the bitmap merge: its image, histogram, LibRaw flag and EV.
class _merge_raster {
public:
    // Builds the histogram, reads the LibRaw flag and the EV (which may
    // raise "Unable to get light amount (EV) of image").
    explicit _merge_raster(std::unique_ptr<_float_bitmap> image);
    // The same with the image's histogram already built.
    _merge_raster(std::unique_ptr<_float_bitmap> image, _rgb_histogram histogram);
    _merge_raster(_merge_raster&&) noexcept = default;
    _merge_raster& operator=(_merge_raster&&) noexcept = default;

    // The EV; "Could not use EV" unless it is above -1000000.
    float get_ev() const;
    bool is_libraw() const noexcept { return m_libraw; }
    // Unless 99.5% of the samples lie below 2^-7 or fewer than 10% below
    // 2^-0.15.
    bool is_well_exposed() const;

    _float_bitmap& image();
    const _float_bitmap& image() const;
    std::unique_ptr<_float_bitmap> take_image();
    const _rgb_histogram& histogram() const noexcept { return m_histogram; }

    // Darker (larger EV) first.
    bool operator<(const _merge_raster& other) const { return get_ev() > other.get_ev(); }

private:
    std::unique_ptr<_float_bitmap> m_pimage;
    _rgb_histogram m_histogram;
    bool m_libraw = false;
    float m_ev = 0.0f;
};

// Moves the plane in place: pixel (x, y) takes the value at the motion's
// source point, from the four surrounding samples with inverse squared
// distance weights (an exact hit takes that sample). Rows in parallel.
void apply_plane_motion(_channel<float>& plane, _task_controller& controller,
                        const _plane_motion_base& motion);

// Whether the moved exposure covers the reference pixel (x, y): the motion's
// source point lies within the sample grid [0, w - 1] x [0, h - 1].
bool motion_covers(const _plane_motion_base& motion, int x, int y, int width, int height);

// Blends the brighter exposure B (already in D's brightness scale) moved by
// M into the darker D in place: weight 1 at or below L, 0 above H, a ramp in
// log between; a pixel B does not cover keeps D. An H above the float range
// counts as the largest float and an L that is not a positive number as 0,
// so finite samples never blend into NaN, whatever the bounds.
void combine_exposures(_float_bitmap& D, const _float_bitmap& B, const _plane_motion_base& M,
                       float L, float H, _task_controller& controller);

// Merges the files into one float bitmap (never null) with the tags
// "NVS::B0", "HDRi.merge.wb_e" and "HDRi.merge.wb_f"; align compensates
// camera motion. Frames that do not fit the memory budget are parked in
// swap files while not in use.
std::unique_ptr<_float_bitmap> merge_bitmaps(const std::list<std::wstring>& files,
                                             _task_controller* controller, bool align);

// The same over sources that `load` gives by index (0 .. names.size() - 1,
// progress 0..1 on the controller it is handed); names appear in error
// details. merge_bitmaps over files loads them with load_merge_source.
using _merge_source_loader =
    std::function<std::unique_ptr<_float_bitmap>(std::size_t index, _task_controller& controller)>;
std::unique_ptr<_float_bitmap> merge_bitmaps(const std::vector<std::wstring>& names,
                                             const _merge_source_loader& load,
                                             _task_controller* controller, bool align);

}  // namespace zel::hdri
