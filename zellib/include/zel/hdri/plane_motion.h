// Camera motion between two exposures of a bracket, as a plane motion: a
// rotation about the image origin combined with a shift.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include <zel/channel.h>
#include <zel/image/bitmap_image.h>
#include <zel/task_controller.h>

namespace zel::hdri {

// Where the content of a reference-frame pixel lies in the moved image.
class _plane_motion_base {
public:
    virtual ~_plane_motion_base();
    // The position in the moved image whose content belongs at pixel (x, y)
    // of the reference image.
    virtual void source_point(int x, int y, float& sx, float& sy) const = 0;
    // The same in whole pixels.
    virtual void source_point_int(int x, int y, int& sx, int& sy) const = 0;
    // Narrows a rectangle of the reference frame to the part the moved image
    // still covers.
    virtual void restrict_rect(int& left, int& top, int& right, int& bottom) const = 0;
};

// No motion: every point maps to itself.
class _plane_motion_none : public _plane_motion_base {
public:
    void source_point(int x, int y, float& sx, float& sy) const override;
    void source_point_int(int x, int y, int& sx, int& sy) const override;
    void restrict_rect(int& left, int& top, int& right, int& bottom) const override;
};

// A point of interest and its displacement: the point (x, y) of the moved
// image corresponds to (x + dx, y + dy) of the reference image. score is the
// matching cost (FLT_MAX when no match was found).
struct _motion_point {
    float x;
    float y;
    float dx;
    float dy;
    float score;
};

// Shift with rotation, estimated from the two exposures in the constructor:
// sx = cos (x - tx) - sin (y - ty), sy = cos (y - ty) + sin (x - tx).
class _plane_motion_shift_rotate : public _plane_motion_base {
public:
    // Estimates the motion that carries pixels of the reference exposure P
    // to the moved exposure Q (float bitmaps of equal size, Q already in P's
    // brightness scale). L and H (fractions of Q's largest sample) bound the
    // ramp of the edge masks. Progress goes to the controller, which may
    // cancel. Every error leaves the constructor:
    // "Need at least 2 points of interest to calculate shift & rotation in
    // order to merge images" and "Camera motion compensation is too big"
    // (runtime errors), assertion failures for unequal sizes, cancellation.
    _plane_motion_shift_rotate(const image::_bitmap_image_common<float>& P,
                               const image::_bitmap_image_common<float>& Q, float L, float H,
                               _task_controller& controller);
    // The same from the two exposures' edge masks (motion_edge_mask of P and
    // of Q with the thresholds motion_mask_range gives for Q, L and H), so a
    // caller short of memory need not hold both exposures at once. Same
    // results, errors and progress.
    _plane_motion_shift_rotate(const _channel<float>& MP, const _channel<float>& MQ,
                               _task_controller& controller);

    void source_point(int x, int y, float& sx, float& sy) const override;
    // Not available for this motion: raises _nvserror_not_implemented.
    void source_point_int(int x, int y, int& sx, int& sy) const override;
    void restrict_rect(int& left, int& top, int& right, int& bottom) const override;

    int width() const noexcept { return m_width; }
    int height() const noexcept { return m_height; }
    float tx() const noexcept { return m_tx; }
    float ty() const noexcept { return m_ty; }
    float cos_a() const noexcept { return m_cos; }
    float sin_a() const noexcept { return m_sin; }

private:
    void estimate(const _channel<float>& MP, const _channel<float>& MQ, _task_controller& controller);

    int m_width;
    int m_height;
    float m_tx = 0.0f;
    float m_ty = 0.0f;
    float m_cos = 1.0f;
    float m_sin = 0.0f;
};

// The parallel body of the refinement: refines every coarse point at full
// resolution, one task per point, each writing its own slot of the output.
class _optimal_shift_calculator {
public:
    // Progress of all points, summed: each child adds its own progress / n.
    struct _accumulator {
        _accumulator(_task_controller& parent, std::int64_t n) : parent(parent), n(n) {}
        _task_controller& parent;
        std::int64_t n;
        float total = 0.0f;
        std::mutex lock;
    };

    // The controller handed to one point's refinement.
    class _multicontroller_child : public _task_controller {
    public:
        explicit _multicontroller_child(_accumulator& shared) : shared_(shared) {}
        // Adds (p - last) / n to the shared total under its lock and reports
        // the total to the parent.
        void set_progress(float fraction) override;

    private:
        _accumulator& shared_;
        float last_ = 0.0f;
    };

    _optimal_shift_calculator(const std::list<_motion_point>& coarse, const _channel<float>& MP,
                              const _channel<float>& MQ, float tx0, float ty0, float a0, int E,
                              std::vector<_motion_point>& out, _accumulator& progress);

    // Refines the points [begin, end).
    void operator()(std::size_t begin, std::size_t end) const;

private:
    const std::list<_motion_point>* coarse_;
    const _channel<float>* MP_;
    const _channel<float>* MQ_;
    float tx0_;
    float ty0_;
    float a0_;
    int E_;
    std::vector<_motion_point>* out_;
    _accumulator* progress_;
};

// -- steps of the estimation --

// The edge masks' ramp for a pair: lo = m L and hi = m H, m the largest
// sample of Q (all channels, all pixels).
void motion_mask_range(const image::_bitmap_image_common<float>& Q, float L, float H, float& lo,
                       float& hi);

// The edge mask of an exposure: 0 below lo, 1 above hi, linear between,
// taken on the largest of the first three channels of each pixel. Rows in
// parallel.
_channel<float> motion_edge_mask(const image::_bitmap_image_common<float>& bitmap, float lo,
                                 float hi);

// The plane reduced by `scale` (> 1) in each direction: every output sample
// is the mean of its scale x scale block; remainder rows and columns drop.
_channel<float> downscale_box(const _channel<float>& plane, int scale);

// The plane sampled at (x, y) with Gaussian weights exp(-(dx^2 + dy^2)) on
// the four surrounding samples; neighbours beyond the last column or row are
// left out. -3.4028235e38 outside [0, w - 1] x [0, h - 1].
float sample_gauss2x2(const _channel<float>& plane, float x, float y);

// The plane interpolated bilinearly at (x, y): exact at the samples, so a
// patch read through it keeps its place at every sub-pixel phase (the
// Gaussian weights above pull each sample 0.27 pixel towards its right and
// lower neighbours at whole positions, and not at all halfway between).
// Same range rules as sample_gauss2x2.
float sample_bilinear2x2(const _channel<float>& plane, float x, float y);

// Normalised difference of the 15 x 15 blocks around (x, y) of the moved
// plane and (x + dx, y + dy) of the reference plane, over the pairs inside
// both; 0 when there are none, not a number when a block averages 0.
float block_difference(const _channel<float>& reference, const _channel<float>& packedLo, int x,
                       int y, int dx, int dy);

// The shift within -7..7 in each direction with the smallest block
// difference (ties keep the earlier one, (0, 0) first); returns its score.
float best_block_shift(const _channel<float>& reference, const _channel<float>& moved, int x,
                       int y, int& dx, int& dy);

// The (2 radius + 1)^2 square around (x, y) read from the plane through the
// motion (shift sx, sy, angle) with sample_bilinear2x2, rows top to bottom.
_channel<float> sample_patch(const _channel<float>& plane, float x, float y, float angle,
                             float shift_x, float shift_y, int radius);

// Mean of |a - b| over two planes of equal size (at least one sample).
float mean_abs_difference(const _channel<float>& patch, const _channel<float>& sample);

// Refines one coarse point (X, Y of the reduced image, factor E) at full
// resolution by searching shifts around the coarse motion in half pixels,
// then placing the minimum between the candidates (a parabola through the
// best cost and its neighbours, at most a quarter pixel each way).
void refine_point_shift(_motion_point& out, const _channel<float>& MP, const _channel<float>& MQ,
                        float angle, float tx, float ty, const float* coarse_xy, int E,
                        _task_controller& controller);

// Least-squares rotation and shift carrying every (x, y) to (x + dx, y + dy)
// through the inverse mapping. Raises "Camera motion compensation is too
// big" when the rotation is too large (or the points do not define it).
void fit_shift_rotation(const std::list<_motion_point>& points, float& angle, float& tx,
                        float& ty);
void fit_shift_rotation(const std::vector<_motion_point>& points, float& angle, float& tx,
                        float& ty);

// Removes the points whose residual against a fit of all points exceeds five
// times the mean residual; nothing with fewer than 5 points. Returns whether
// any point was removed.
bool reject_outliers(std::vector<_motion_point>& points);

// Turns a detail band into isolated edges: values below 0.1 become 0, others
// 1; a 1 stays only where fewer than 0.3 of the positions of its 7 x 7
// neighbourhood (inside the plane) are 1.
void binarize_edges(_channel<float>& plane);

}  // namespace zel::hdri
