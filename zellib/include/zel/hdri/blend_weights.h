// Per-pixel shares of the reference exposure when the RAW merge folds one
// exposure into it, resolved per area where the two disagree; and the bitmap
// utilities of the merge (crop, clone, external metadata copy).
#pragma once

#include <cstdint>
#include <memory>

#include <zel/channel.h>
#include <zel/image/bitmap_image.h>

namespace zel {
class _task_controller;
}

namespace zel::hdri {

class _merge_image_base;

// The reference's share in the blend of each pixel (1 = reference only,
// 0 = source only). The source has been scaled to the reference's brightness
// by K <= 1, so its clipping level lies at K; r is the exposure step from the
// previously merged source as a brightness ratio.
//
// Below the reference level `low` the exposures disagree when their maxima
// differ by more than low / 4 (the ratio of a dark reference is mostly
// noise); from `low` on when the ratio of the maxima leaves 2^(+-1/6).
//
// Mask values: 0 usable, 1 exposures disagree, 2 visited by the first pass of
// region resolution, 4 resolved, 128 the reference above K, 192 the source
// above 0.9 K, 224 a negative source component. Each 4-connected area of
// disagreeing pixels is taken wholly from the source, unless it touches a 128
// or 192 pixel, when it is taken wholly from the reference.
class _blend_weights {
public:
    // Mask values.
    enum : unsigned char {
        usable = 0,
        disagree = 1,
        visited = 2,
        resolved = 4,
        reference_clipped = 128,
        source_clipped = 192,
        no_source = 224,
    };

    // The thresholds of K and r: hi = 0.9 K, mid = hi / 2, wmax = 1 / sqrt(r),
    // low = max(0.03 K / r, mid / 4).
    struct thresholds {
        float hi, mid, wmax, low;
    };
    static thresholds make_thresholds(float k, float r);

    // Classifies every pixel (rows in parallel) and resolves the areas of
    // disagreement (one serial walk, one progress step per row; the
    // controller may cancel by raising). Both images must be loaded and have
    // the same size and three samples per pixel.
    _blend_weights(const _merge_image_base& first, const _merge_image_base& source, float k, float r,
                   _task_controller& controller);

    int width() const noexcept { return m_width; }
    int height() const noexcept { return m_height; }

    // The weight at i = row * width + col (not checked).
    float weight(std::int64_t i) const noexcept { return m_weights.data()[i]; }
    float operator[](std::int64_t i) const noexcept { return weight(i); }
    const _channel<float>& weights() const noexcept { return m_weights; }

    // The mask of a pixel (checked).
    unsigned char mask(int row, int col) const;

    // Resolves the area of mask-1 pixels that holds (row, col); does nothing
    // unless that pixel's mask is 1. Public for tests on hand-made masks.
    void resolve_region(int row, int col);

    // A weights object on a given mask, all weights 1, nothing classified:
    // for resolving hand-made masks.
    _blend_weights(int width, int height, const unsigned char* mask);

private:
    // One pass of the scan-line fill: marks `from` -> `to` over the area of
    // (row, col); pass 1 sets *flag by touching 128 or 192, pass 2 writes
    // `fill` as the weight of every marked pixel.
    void fill(int row, int col, unsigned char from, unsigned char to, bool* flag, const float* fill);
    void classify(const image::_bitmap_image_common<float>& first,
                  const image::_bitmap_image_common<float>& source, float k, float r);
    void resolve_all(_task_controller& controller);

    int m_width;
    int m_height;
    _channel<float> m_weights;
    _byte_channel m_mask;
};

// The smooth weight of a pixel by its reference maximum and source maximum
// (0/0, possible only with rmax = 0 and smax = hi, gives 1).
float smooth_weight(const _blend_weights::thresholds& t, float rmax, float smax);

// The rectangle [left, right) x [top, bottom) of a float bitmap as a new
// bitmap with a clone of its colour space, its "NVS::B0" and its external
// blocks (no other tags).
std::unique_ptr<image::_bitmap_image_common<float>> crop_bitmap(const image::_bitmap_image_common<float>& img,
                                                                int left, int top, int right, int bottom);

// A copy of a float bitmap: samples, colour space, "NVS::B0" and external
// blocks.
std::unique_ptr<image::_bitmap_image_common<float>> clone_bitmap(const image::_bitmap_image_common<float>& img);

// Makes each external block of the target named like one of the source equal
// to it (created when missing); the target's other blocks stay.
void copy_external_metas(const image::_generic_image_meta& source, image::_generic_image_meta& target);

}  // namespace zel::hdri
