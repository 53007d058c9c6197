// "toning": replaces every pixel's chromaticity by one tone colour, keeping
// its brightness. The tone's chroma is limited to the boundary of human
// vision at its hue.
#include <zel/color/color.h>
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/transformation/tone.h>

#include <algorithm>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {

constexpr const char* TONING_NAME = "toning";

// Moves (e, f) of rows [begin, end) by the mask weight towards the tone.
class _masked_toning_runner {
public:
    // The counter is copied into each runner and is mutable so the const operator() can step it.
    _masked_toning_runner(_channel<float>& e, _channel<float>& f, const _channel<float>& mask,
                          float tone_e, float tone_f, const _task_progress_counter& counter)
        : e_(&e), f_(&f), mask_(&mask), tone_e_(tone_e), tone_f_(tone_f), counter_(counter) {}

    // Each pixel moves by its weight towards the tone. For example, e = 0.2, tone 0.6 and w = 0.25
    // give 0.75 × 0.2 + 0.25 × 0.6 = 0.3. A weight of 0 keeps the pixel, and a weight of 1 takes
    // the tone.
    void operator()(int begin, int end) const {
        const int width = e_->width();
        for (int row = begin; row < end; ++row) {
            counter_.step();
            float* e = (*e_)[row];
            float* f = (*f_)[row];
            const float* w = (*mask_)[row];
            for (int i = 0; i < width; ++i) {
                e[i] = (1.0f - w[i]) * e[i] + w[i] * tone_e_;
                f[i] = (1.0f - w[i]) * f[i] + w[i] * tone_f_;
            }
        }
    }

private:
    _channel<float>* e_;
    _channel<float>* f_;
    const _channel<float>* mask_;
    float tone_e_;
    float tone_f_;
    mutable _task_progress_counter counter_;
};

// Fills rows [begin, end) of both chromatic planes with the tone.
class _toning_fill_runner {
public:
    // Carries no progress counter; toning_kernel reports completion after the fill finishes.
    _toning_fill_runner(_channel<float>& e, _channel<float>& f, float tone_e, float tone_f)
        : e_(&e), f_(&f), tone_e_(tone_e), tone_f_(tone_f) {}

    void operator()(int begin, int end) const {
        const int width = e_->width();
        for (int row = begin; row < end; ++row) {
            std::fill_n((*e_)[row], width, tone_e_);
            std::fill_n((*f_)[row], width, tone_f_);
        }
    }

private:
    _channel<float>* e_;
    _channel<float>* f_;
    float tone_e_;
    float tone_f_;
};

}  // namespace

// Only the e and f planes are written; B, and so brightness, is untouched. The mask is checked
// against plane_e alone.
void toning_kernel(image::_internal_image* image, _task_controller* controller, float e, float f,
                   const _channel<float>* mask) {
    _task_controller& progress = controller_or_dummy(controller);
    _channel<float>& plane_e = image->get_channel_e();
    _channel<float>& plane_f = image->get_channel_f();
    check_mask(mask, plane_e);
    // Without a mask, every pixel takes the tone outright, so no per-row blending is needed.
    if (!mask) {
        threads::parallel_for(0, plane_e.height(), _toning_fill_runner(plane_e, plane_f, e, f));
        // The fill reports nothing per row, so progress jumps straight to done.
        progress.set_progress(1.0f);
        return;
    }
    // One progress step per row, matching the height passed to parallel_for.
    const _task_progress_counter counter(progress, plane_e.height());
    threads::parallel_for(0, plane_e.height(),
                          _masked_toning_runner(plane_e, plane_f, *mask, e, f, counter));
}

// Both coordinates default to 0, and apply falls back to the same values.
_config_node _toning::describe() const {
    _config_node node = make_node(TONING_NAME, "Toning (tone) transformation");
    declare_float(node, "e", "chromatic Qor e color tone coordinate", 0.0f);
    declare_float(node, "f", "chromatic Qor f color tone coordinate", 0.0f);
    return node;
}

void _toning::apply(image::_internal_image* image, const _config_params& params,
                    _task_controller* controller) const {
    const float e = params.get_float_or("e", 0.0f);
    const float f = params.get_float_or("f", 0.0f);
    // Through the normalised chroma: at most 1, the boundary at that hue.
    color::_color polar = color::_color::init_ch(color::_color(color::CCS_ef, e, f), -1.0f);
    // Only the first polar component is capped, and the others pass unchanged into init_ef. For
    // example, a normalised chroma of 1.4 becomes 1, and one of 0.6 stays 0.6.
    if (polar.components[0] > 1.0f) polar.components[0] = 1.0f;
    const color::_color tone = color::_color::init_ef(polar, -1.0f);
    // The limited tone's e and f become the fill values; read_mask may yield no mask, which
    // selects the unmasked fill.
    toning_kernel(image, controller, tone.components[0], tone.components[1], read_mask(params));
}

}  // namespace zel::transformation
