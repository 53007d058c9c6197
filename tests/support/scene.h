// A seeded synthetic scene of known linear radiance, and frames of it seen
// through a known camera motion. Test support shared by tests/ and bench/;
// nothing here uses the library's own resampling.
#pragma once

#include <cstdint>
#include <vector>

namespace zel_test {

struct scene_options {
    int width = 400;
    int height = 300;
    std::uint64_t seed = 1;
    // Size of the fine detail in pixels per unit: dots of sigma 0.8 x scale
    // on a jittered grid of 16 x scale pixels, texture cells of 3 x scale.
    // Alignment at reduced resolution wants scale near the reduction factor.
    double feature_scale = 1.0;
    // A bright disc whose centre moves by `ghost_step` pixels per frame
    // index (a ghost across the exposures of a bracket).
    bool moving_disc = false;
    double ghost_step = 12.0;
    // A bright window: a rectangle of radiance `window_level` (clipped in
    // all but the darkest frames of a usual bracket) over x 42..62 % and
    // y 10..38 % of the frame, with the discs' smooth 1.5-pixel edge.
    bool window = false;
    double window_level = 200.0;
};

// L(x, y): a smooth gradient background (2^-5 .. 2^-1), three bright discs
// (2^5 .. 2^7), a dark textured patch (about 2^-7), fine multiplicative
// texture and isolated bright dots (2^1) in the middle 80%; about 14 stops
// in all; optionally a moving disc and a bright window. A continuous function of the position, so frames through any
// motion are exact samples of the same scene.
class scene {
public:
    explicit scene(const scene_options& options);

    int width() const noexcept { return o_.width; }
    int height() const noexcept { return o_.height; }
    const scene_options& options() const noexcept { return o_; }

    // Linear radiance at (x, y) (pixel centres at integers), as seen in
    // frame `frame` (only the moving disc depends on it).
    double radiance(double x, double y, int frame = 0) const;

    // The colour of a radiance: (R, G, B) = L x (1, 0.92, 0.85).
    static constexpr double tint[3] = {1.0, 0.92, 0.85};

private:
    double texture(double x, double y) const;
    double dots(double x, double y) const;

    scene_options o_;
    struct disc {
        double cx, cy, r, level;
    };
    std::vector<disc> discs_;
    double patch_[4];  // left, top, right, bottom of the dark patch
};

// A shift with rotation in the library's convention: the content at
// reference pixel (x, y) lies at
//   sx = cos a (x - tx) - sin a (y - ty), sy = cos a (y - ty) + sin a (x - tx)
// of the moved frame; a moved-frame point (u, v) shows reference point
//   (tx + cos a u + sin a v, ty - sin a u + cos a v).
struct motion {
    double tx = 0.0;
    double ty = 0.0;
    double angle = 0.0;

    void source_point(double x, double y, double& sx, double& sy) const;
    void to_reference(double u, double v, double& x, double& y) const;

    // The motion that turns about the point (cx, cy) of the reference frame
    // by `angle` and then moves the content by (shift_x, shift_y) pixels.
    static motion about(double cx, double cy, double angle, double shift_x, double shift_y);
};

// A frame of w x h x channels floats, interleaved, rows top to bottom: each
// pixel (u, v) shows the scene's radiance at motion.to_reference(u, v)
// times `exposure`, tinted (3 channels) or grey (1), clipped to [0, 1] when
// `clip`. Rows are rendered in parallel; the values do not depend on it.
std::vector<float> render(const scene& s, const motion& m, double exposure, bool clip,
                          int channels = 3, int frame = 0);

// The scene's radiance on the pixel grid (no motion, one channel).
std::vector<double> radiance_map(const scene& s, int frame = 0);

}  // namespace zel_test
