// "contrast": a gamma on the logarithmic brightness that keeps one chosen
// brightness (Binvariant) fixed. The gamma acts on the lin-log plane relative
// to B0 (phase 1); an exposure change then moves Binvariant back to itself
// (phase 2).
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/transformation/tone.h>

#include <cfloat>
#include <cmath>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"
#include "transform/tone/gamma_row.h"

namespace zel::transformation {

using namespace framework;

namespace {

constexpr const char* CONTRAST_NAME = "contrast";

// 1 + ln(FLT_MAX): the highest lin-log value the gamma may produce.
const float G_BMAX = static_cast<float>(std::log(static_cast<double>(FLT_MAX)) + 1.0);

using tone_gamma::gamma_target;

class _gamma_runner {
public:
    _gamma_runner(_channel<float>& plane, const _channel<float>* mask, float gamma,
                  const _task_progress_counter& counter)
        : plane_(&plane), mask_(mask), gamma_(gamma), bmax_(G_BMAX), counter_(counter) {}

    void operator()(int begin, int end) const {
        const int width = plane_->width();
        for (int row = begin; row < end; ++row) {
            counter_.step();
            float* b = (*plane_)[row];
            if (!mask_) {
                tone_gamma::gamma_row(b, width, gamma_, bmax_);
                continue;
            }
            const float* w = (*mask_)[row];
            for (int i = 0; i < width; ++i) {
                if (!(w[i] > 0.0f)) continue;
                const float t = gamma_target(b[i], gamma_, bmax_);
                b[i] = b[i] * (1.0f - w[i]) + w[i] * t;
            }
        }
    }

private:
    _channel<float>* plane_;
    const _channel<float>* mask_;
    float gamma_;
    float bmax_;
    mutable _task_progress_counter counter_;
};

}  // namespace

float tone_bmax() noexcept { return G_BMAX; }

void contrast_kernel(image::_internal_image* image, _task_controller* controller, float gamma,
                     float Binvariant, const _channel<float>* mask) {
    _task_controller& progress = controller_or_dummy(controller);
    _channel<float>& plane = image->get_channel_B();
    check_mask(mask, plane);

    {
        _task_controller_scaled phase(progress, 0.0f, 0.99f);
        const _task_progress_counter counter(phase, plane.height());
        threads::parallel_for(0, plane.height(), _gamma_runner(plane, mask, gamma, counter));
    }

    // Phase 1 turned every linear brightness B into B0 * (B / B0)^gamma; the
    // factor (Binvariant / B0)^(1 - gamma) makes that Binvariant^(1-gamma) *
    // B^gamma. Taken as a logarithm so that no power overflows on the way.
    _task_controller_scaled phase(progress, 0.99f, 1.0f);
    const double B0 = image->get_B0();
    const double EV = (1.0 - static_cast<double>(gamma)) *
                      std::log(static_cast<double>(Binvariant) / B0) / std::log(2.0);
    brightness_kernel(image, &phase, static_cast<float>(EV), mask);
}

_config_node _contrast::describe() const {
    _config_node node = make_node(CONTRAST_NAME, "Global contrast (gamma) transformation");
    declare_float(node, "gamma", "Gamma correction value (any positive value)", 1.0f);
    declare_float(node, "Binvariant",
                  "Invariant brightness (an average client reproduction device brightness), "
                  "positive number",
                  0.4f);
    return node;
}

void _contrast::apply(image::_internal_image* image, const _config_params& params,
                      _task_controller* controller) const {
    const float gamma = params.get_float_or("gamma", 1.0f);
    const float Binvariant = params.get_float_or("Binvariant", 0.4f);
    if (!(gamma > 0.0f)) raise_check_failed(ZEL_HERE, "contrast gamma should be positive");
    if (!(Binvariant > 0.0f))
        raise_check_failed(ZEL_HERE, "contrast Binvariant should be positive");
    if (is_neutral(gamma - 1.0f)) return;
    contrast_kernel(image, controller, gamma, Binvariant, read_mask(params));
}

}  // namespace zel::transformation
