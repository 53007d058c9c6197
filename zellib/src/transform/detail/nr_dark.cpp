// "nr-dark": removes colour from the darkest pixels, the more the darker:
// below t = Bmon * threshold a pixel of linear brightness B keeps the share
// B / t of its chroma.
#include <zel/color/brightness.h>
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/transformation/noise.h>
#include <zel/transformation/tone.h>

#include <cfloat>
#include <vector>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {

constexpr const char* NR_DARK_NAME = "nr-dark";

// The decolouring weight 1 - B / t of rows [begin, end), 0 at or above t.
class _dark_weight_runner {
public:
    // B0 configures the mapping from the B plane's values to linear brightness.
    _dark_weight_runner(const _channel<float>& B, _channel<float>& weight, float B0, float t)
        : B_(&B), weight_(&weight), to_linear_(B0), t_(t) {}

    void operator()(int begin, int end) const {
        const int width = B_->width();
        for (int row = begin; row < end; ++row) {
            float* m = (*weight_)[row];
            // m first receives the row's linear brightness, which the next line then turns into
            // the weight in place. With t = 0.01, m = 0.0025 becomes 0.75 and m = 0.01 becomes 0.
            to_linear_.map_range((*B_)[row], m, width);
            // A NaN brightness fails the comparison and gets weight 0.
            for (int i = 0; i < width; ++i) m[i] = t_ > m[i] ? 1.0f - m[i] / t_ : 0.0f;
        }
    }

private:
    const _channel<float>* B_;
    _channel<float>* weight_;
    color::_b2B_mapping to_linear_;
    float t_;
};

}  // namespace

// Builds the weight plane for the whole image, then passes it to toning_kernel as the mask, with
// both toning values 0.
void nr_dark_kernel(image::_internal_image* image, _task_controller* controller, float t) {
    const _channel<float>& B = image->get_channel_B();
    _channel<float> weight(B.width(), B.height());
    // Every row of the weight plane is filled here, before toning_kernel reads it.
    threads::parallel_for(0, B.height(), _dark_weight_runner(B, weight, image->get_B0(), t));
    toning_kernel(image, controller, 0.0f, 0.0f, &weight);
}

_config_node _nr_dark::describe() const {
    _config_node node = make_node(NR_DARK_NAME, "Color noise reduction in darks (decolorizing)");
    declare_float(node, "Bmon", "B coordinate of monitor most bright white", 1.41637f);
    declare_float(node, "threshold", "Threshold of decolorizing, relative to Bmon", 0.0078125f);
    return node;
}

void _nr_dark::apply(image::_internal_image* image, const _config_params& params,
                     _task_controller* controller) const {
    const float Bmon = params.get_float_or("Bmon", 1.41637f);
    const float threshold = params.get_float_or("threshold", 0.0078125f);
    // The negated tests also refuse NaN.
    if (!(Bmon > FLT_MIN)) raise_check_failed(ZEL_HERE, "nr-dark Bmon should be positive");
    if (!(threshold > FLT_MIN))
        raise_check_failed(ZEL_HERE, "nr-dark threshold should be positive");
    // The defaults give t = 1.41637 * 0.0078125 ≈ 0.0110654.
    nr_dark_kernel(image, controller, Bmon * threshold);
}

}  // namespace zel::transformation
