// Alignment of a RAW bracket's exposure onto the reference exposure: a rigid
// motion of the image plane (shift and rotation) estimated from points of
// interest of the source, each matched to the reference by a block search.
#pragma once

#include <memory>
#include <vector>

#include <zel/channel.h>
#include <zel/task_controller.h>

namespace zel::hdri {

class _merge_image_base;

// Resamples a source exposure onto the reference grid and narrows the crop
// rectangle to what the resampled source covers. The base aligner leaves
// both unchanged (alignment switched off).
class _align_images {
public:
    virtual ~_align_images() = default;
    // Resamples the source in place onto the reference grid.
    virtual void apply(_merge_image_base& source);
    // Narrows the crop rectangle (right and bottom exclusive).
    virtual void limit_rect(int& left, int& top, int& right, int& bottom);
    // A new copy of this aligner.
    virtual std::unique_ptr<_align_images> clone() const;
};

// A rigid motion: reference pixel (x, y) shows the source at
//   xs = x cos(angle) + y sin(angle) + dx, ys = -x sin(angle) + y cos(angle) + dy.
class _align_images_plane_motion : public _align_images {
public:
    _align_images_plane_motion(float dx, float dy, float angle, int width, int height)
        : dx(dx), dy(dy), angle(angle), width(width), height(height) {}

    // Each reference pixel becomes the inverse-square-distance mean of the
    // source neighbours around its source position (the nearest one alone
    // when it lies within about 0.032 px); pixels whose position has no
    // neighbour inside the image become (-1, -1, -1): no data. Rows run in
    // parallel; the result does not depend on the thread count.
    void apply(_merge_image_base& source) override;
    void limit_rect(int& left, int& top, int& right, int& bottom) override;
    std::unique_ptr<_align_images> clone() const override;

    float dx;
    float dy;
    float angle;
    int width;
    int height;
};

// A point of interest (integer position) and a correspondence: the source
// point (x, y) matches the reference at (x + ddx, y + ddy).
struct _interest_point {
    int x;
    int y;
    bool operator==(const _interest_point&) const = default;
};
struct _correspondence {
    int x;
    int y;
    int ddx;
    int ddy;
};

// The rigid motion found by fit_rigid_motion.
struct _rigid_motion {
    float dx = 0.0f;
    float dy = 0.0f;
    float angle = 0.0f;
};

// Estimates the motion of `source` (already scaled by f <= 1 to the
// reference's brightness, so its clipping lies at f) against `reference`.
// Progress: 0 to 0.5 finding points, 0.5 to 0.9 matching them (one step per
// point; cancellation arrives from these reports), 0.9, 1.0. A rotation too
// large raises "Camera motion compensation is too big".
std::unique_ptr<_align_images_plane_motion> make_plane_motion_aligner(const _merge_image_base& reference,
                                                                      const _merge_image_base& source,
                                                                      float f, _task_controller& controller);

// Up to 20 points of interest of the image on a grid 16 times coarser than
// the image (returned: 16), strongest first, from the high-high detail band
// of a one-level wavelet of the image's magnitude reduced by 4 and then 2.
// Isolated peaks only; points where more than three quarters of the 9 x 9
// pixels around them have a component above 0.95 f (clipped) are dropped.
int find_interest_points(const _merge_image_base& image, std::vector<_interest_point>& points,
                         _task_controller& controller, float f = 1.0f);

// The plane reduced by an integer factor a >= 1: floor(w / a) x floor(h / a)
// block means (output resized when needed; remainder rows and columns drop).
// One progress step per output row; 1.0 at the end.
void box_downsample(const _channel<float>& plane, _channel<float>& output, int factor,
                    _task_controller& controller);

// The largest value of the plane inside a border b = max(w / 20, h / 20)
// (none on the right), the first of equal values; (-1, -1) when there is no
// such value above the smallest normal float. The plane is damped around the
// peak: each value within b scaled by max(|ddx|, |ddy|) / b (with b = 0 only
// the peak is zeroed).
_interest_point pick_peak(_channel<float>& plane);

// The displacement within [-2 half, 2 half]^2 (ddy outer, ddx inner) with
// the smallest block_distance; the first in that order on ties. Rows of
// displacements run in parallel; the result does not depend on it.
_interest_point best_point_displacement(const _merge_image_base& reference, const _merge_image_base& source,
                                        float f, int x, int y, int half);

// The mean-normalised squared difference of the (2 half + 1)^2 source block
// around (x, y) and the reference block displaced by (ddx, ddy), over pairs
// inside both images, components limited to 0.95 f; 3.4028235e38 with no
// pair.
float block_distance(const _merge_image_base& reference, const _merge_image_base& source, float f, int x,
                     int y, int ddx, int ddy, int half);

// Least-squares shift and small rotation of the correspondences. No
// correspondence gives no motion, one a pure shift. Raises "Camera motion
// compensation is too big" (details "Try to use a tripod or hold your camera
// more steadily") for rotations of about 0.025 rad or more.
_rigid_motion fit_rigid_motion(const std::vector<_correspondence>& correspondences);

// The motion most correspondences agree on: while more than two are left
// and one lies farther than `tolerance` pixels from the least-squares fit of
// all that are left, the farthest (the first of equal ones) is dropped; then
// fit_rigid_motion of the rest. A block match gone astray (along a straight
// edge, or across a clipped highlight) would otherwise pull the whole motion
// off by pixels.
_rigid_motion fit_rigid_motion_consensus(std::vector<_correspondence> correspondences, double tolerance);

}  // namespace zel::hdri
