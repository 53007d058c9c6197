// The colour wheel: every hue at every normalised chroma on a disc.
#include <zel/utils/locus.h>

#include <zel/color/ccs_converter.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>

#include <cmath>

namespace zel::utils::locus {

namespace {

// Row body of the wheel: pixel (j, r) sits at x = 2j / (size - 1) - 1,
// y = 1 - 2r / (size - 1) (y up); inside the unit disc it gets chroma |(x, y)|
// at hue atan2(y, x).
class _ch_image_filler {
public:
    _ch_image_filler(image::_internal_image* target, float inside, float outside)
        : m_image(target), m_inside(inside), m_outside(outside) {}

    void operator()(int begin, int end) const {
        const int size = m_image->get_width();
        // A one-pixel wheel is its centre.
        const double span = size > 1 ? static_cast<double>(size - 1) : 2.0;
        const double offset = size > 1 ? 1.0 : 0.0;
        const color::_ccs_converter to_ef(color::CCS_ch, color::CCS_ef);
        for (int row = begin; row < end; ++row) {
            float* b = m_image->get_channel_B()[row];
            float* e = m_image->get_channel_e()[row];
            float* f = m_image->get_channel_f()[row];
            const float y = static_cast<float>(offset - 2.0 * row / span);
            for (int col = 0; col < size; ++col) {
                const float x = static_cast<float>(2.0 * col / span - offset);
                const float rho = std::sqrt(x * x + y * y);
                if (rho <= 1.0f) {
                    float ch[2] = {rho, std::atan2(y, x)};
                    to_ef.convert_interleaved(ch, sizeof ch, ch, sizeof ch, 1, -1.0f);
                    b[col] = m_inside;
                    e[col] = ch[0];
                    f[col] = ch[1];
                } else {
                    b[col] = m_outside;
                    e[col] = 0.0f;
                    f[col] = 0.0f;
                }
            }
        }
    }

private:
    image::_internal_image* m_image;
    float m_inside;
    float m_outside;
};

}  // namespace

std::unique_ptr<image::_internal_image> make_color_wheel(int size, float B0, float inside,
                                                         float outside) {
    init();
    auto wheel = std::make_unique<image::_internal_image>(
        std::make_unique<image::_internal_image_meta>(size, size, B0));
    threads::parallel_for(0, size, _ch_image_filler(wheel.get(), inside, outside));
    return wheel;
}

}  // namespace zel::utils::locus
