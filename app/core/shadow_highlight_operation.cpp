#include "core/shadow_highlight_operation.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

#include "core/zelinstance.h"
#include "helpers/image/power.h"

namespace {

// Truncation toward zero kept inside int: a recipe is outside input, and a
// huge or non-numeric radius must not overflow the conversion.
int shadow_truncate_to_int(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

}  // namespace

shadowHighlightOperation::shadowHighlightOperation(QObject* main_window, int type, float image_b0)
    : _operation_ui(type),
      main_window_(main_window),
      display_white_(_zelinstance::get_instance()->display_white_brightness()),
      image_b0_(image_b0) {}

shadowHighlightOperation::~shadowHighlightOperation() = default;

float shadowHighlightOperation::imageB0() const {
    if (main_window_.isNull()) return image_b0_;
    float b0 = 0.0f;
    if (!QMetaObject::invokeMethod(main_window_.data(), "getImageB0", Qt::DirectConnection,
                                   Q_RETURN_ARG(float, b0)))
        return 0.0f;
    return b0;
}

double shadowHighlightOperation::minimumMidtone() const {
    const float c = std::log2(imageB0() / display_white_);
    const double r = std::floor(c / 0.01 + 1.0) * 0.01;
    // NaN compares false and gives -10 too; log2(0) is -inf.
    return r > -10.0 ? r : -10.0;
}

void shadow_highlight_halo_settings(int quality, float d, float& maskthreshold, float& gridradius) {
    switch (quality) {
    case 2:
        maskthreshold = d > 2.0f ? 0.2f / (d - 1.0f) : 0.2f;
        gridradius = 7.0f;
        break;
    case 3:
        maskthreshold = d > 1.5f ? 0.1f / (d * d - 1.25f) : 0.1f;
        gridradius = 10.0f;
        break;
    default:
        maskthreshold = 1.0f;
        gridradius = 5.0f;
        break;
    }
}

shadowHighlightOperationRecipe::shadowHighlightOperationRecipe(QObject* main_window, float image_b0)
    : shadowHighlightOperation(main_window, 24, image_b0) {}

shadowHighlightOperationRecipe::~shadowHighlightOperationRecipe() = default;

void shadowHighlightOperationRecipe::convertParameters(_operation_lib& step, int width, int height) const {
    zel::_config_params params = step.get_params();
    const std::string step_name = step.get_name();
    // Recipes from 2.11.0 on record the keys under the transformation's own
    // name and carry no "name".
    std::string prefix = step_name;
    if (params.has("name")) {
        const std::wstring name = params.get("name");
        prefix.assign(name.begin(), name.end());
        params.erase("name");
    }

    const double m = minimumMidtone();
    const float x = params.get_float(prefix + ".Binvariant");
    const double u = x > m ? static_cast<double>(x) : m;
    params.set_float(prefix + ".Binvariant", display_white_ * glinmere::pow2(static_cast<float>(u)));

    const float rp = params.get_float(prefix + ".radius");
    int r = shadow_truncate_to_int(rp * 0.01 * std::min(width, height));
    r = std::max(r, 1);

    if (step_name == "3shadow-highlight") {
        r = std::max(r, 10);
        const int q = params.get_int_or(step_name + ".reduce_halo_slider", 1);
        const float shadow = params.get_float_or(step_name + ".shadow", 0.0f);
        const float highlight = params.get_float_or(step_name + ".highlight", 0.0f);
        const float d = std::max(1.0f / highlight, 1.0f / shadow);
        // A value outside 1..3 takes the settings of quality 1, as the
        // dialog builds them.
        float maskthreshold = 0.0f;
        float gridradius = 0.0f;
        shadow_highlight_halo_settings(q, d, maskthreshold, gridradius);
        params.set_float(step_name + ".maskthreshold", maskthreshold);
        params.set_float(step_name + ".gridradius", gridradius);
    }

    params.set_int(prefix + ".radius", r);
    // The quality is read above only; the transformation does not take it.
    params.erase(step_name + ".reduce_halo_slider");
    step.set_params(params);
}
