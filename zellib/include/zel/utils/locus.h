// The spectral locus of human vision in the chromatic (e, f) plane and the
// hue table derived from it: the maximum chroma at every hue.
#pragma once

#include <memory>
#include <vector>

namespace zel::image {
class _internal_image;
}

namespace zel::utils::locus {

class _hue_table {
public:
    // Entry i holds the maximum chroma at hue 2*pi*i / table.size().
    _hue_table(std::vector<float> table, float scale);

    // Maximum chroma at hue h (radians, any finite value; wrapped into
    // [0, 2*pi)), interpolated linearly between entries. A non-finite hue
    // gives NaN.
    float max_chroma(float h) const noexcept;

    const std::vector<float>& table() const noexcept { return m_table; }
    // Entries per radian.
    float scale() const noexcept { return m_scale; }

private:
    std::vector<float> m_table;
    float m_scale;
};

// Builds the locus polygon, the 720-entry hue table and the mean maximum
// chroma. Runs once per process (later calls do nothing); library start-up
// calls it after the coordinate converters are registered, and registers
// them itself if they are not yet. Tests may call it directly.
void init();

// The process-wide hue table (built by init(), which runs first if it has
// not yet).
const _hue_table& get_hue_table();

// Mean maximum chroma g over the hue table.
float get_mean_chroma();

// A size x size working image with reference brightness B0 showing every hue
// at normalised chroma up to 1 (the gamut boundary on the rim) inside the
// inscribed disc, with lin-log brightness `inside`; the surround is neutral
// with lin-log brightness `outside`. The application uses inside 0.18 and
// outside 0.018. Rows are filled in parallel. It builds a working image, so it is
// defined in the image area (zel_image): callers link that area or above.
std::unique_ptr<image::_internal_image> make_color_wheel(int size, float B0, float inside,
                                                         float outside);

}  // namespace zel::utils::locus
