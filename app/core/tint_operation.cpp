/*
 * Turns a chroma percentage and a hue angle into one toning step. build converts them to qor e and
 * f through the colour library, stores e and f in the record and puts them in the step; presets
 * keep only the two integers.
 */
#include "core/tint_operation.h"

#include <zel/color/color.h>

#include <QChar>
#include <algorithm>

#include "core/preset_number.h"

namespace {
constexpr double k_tint_pi = 3.141592653589793;
}

tintOperation::tintOperation() : _operation_ui(kType) {}

tintOperation::~tintOperation() { clear_operations(); }

void tintOperation::build() {
    set_caption(QStringLiteral("Tint(%1%, %2").arg(saturation_).arg(hue_) + QChar(0x00B0) +
                QLatin1Char(')'));
    clear_operations();
    // The same arithmetic as a recipe's "Tint" line, so a caption replays
    // exactly.
    const zel::color::_color bch(zel::color::CCS_bch, 1.0f, static_cast<float>(saturation_ / 100.0),
                                 static_cast<float>(hue_ * k_tint_pi / 180.0));
    const zel::color::_color qor = zel::color::_color::init_qor(bch, -1.0f);
    e_ = qor.components[1];
    f_ = qor.components[2];
    zel::_config_params params;
    params.set_float("toning.e", e_);
    params.set_float("toning.f", f_);
    append_operation(_operation_lib("toning", params));
}

void tintOperation::writePreset(zel::_config_params& params) const {
    params.set_int("chroma", saturation_);
    params.set_int("hue", hue_);
}

void tintOperation::readPreset(const zel::_config_params& params) {
    float value = 0.0f;
    if (!read_preset_number(params, "chroma", value)) return;
    // Clamped, then truncated: 99.7 becomes 99 and -5 becomes 0.
    saturation_ = static_cast<int>(std::clamp(value, 0.0f, 100.0f));
    // A missing hue leaves the chroma just read in place, alongside the old hue.
    if (!read_preset_number(params, "hue", value)) return;
    hue_ = static_cast<int>(std::clamp(value, 0.0f, 360.0f));
}
