/*
 * Turns the dialog's record into its one library step and into preset parameters. build() writes
 * the caption and a single step named by transformation(), carrying the source and target as
 * components 1 and 2 of chromatic_of. writePreset stores those same four numbers with the type and
 * the colour-temperature controls. readPreset rebuilds source and target from the four numbers.
 */
#include "ui/operations/whitebalance_operation.h"

#include "ui/operations/gamut_position.h"

whitebalance_operation::whitebalance_operation() : _operation_ui(kType) {}

whitebalance_operation::~whitebalance_operation() = default;

std::string whitebalance_operation::transformation() const { return mode != 0 ? "wb-locus" : "wb-bradford"; }

void whitebalance_operation::build() {
    // Three decimals, so a chroma of 0.5 shows as "0.500".
    const auto number = [](float v) { return QString::number(double(v), 'f', 3); };
    // The target's chroma and hue come before the source's, matching the caption format.
    set_caption(QStringLiteral("White Balance %1(%2, %3, %4, %5)")
                    .arg(mode == 1 ? QStringLiteral("NVS") : QStringLiteral("Standard"),
                         number(target.display_chroma), number(target.display_hue),
                         number(source.display_chroma), number(source.display_hue)));
    const std::string t = transformation();
    const zel::color::_color src = chromatic_of(source.color);
    const zel::color::_color dst = chromatic_of(target.color);
    zel::_config_params p;
    // Keys carry the transformation as a prefix, for example "wb-bradford.srce".
    p.set_float(t + ".srce", src.components[1]);
    p.set_float(t + ".srcf", src.components[2]);
    p.set_float(t + ".dste", dst.components[1]);
    p.set_float(t + ".dstf", dst.components[2]);
    // Clearing first makes a rebuild replace the step instead of adding a second one.
    clear_operations();
    append_operation(_operation_lib(t, p));
}

// Preset keys, unlike the step's, have no transformation prefix.
void whitebalance_operation::writePreset(zel::_config_params& preset) const {
    const zel::color::_color src = chromatic_of(source.color);
    const zel::color::_color dst = chromatic_of(target.color);
    preset.set_float("srce", src.components[1]);
    preset.set_float("srcf", src.components[2]);
    preset.set_float("dste", dst.components[1]);
    preset.set_float("dstf", dst.components[2]);
    preset.set("type", mode == 1 ? L"wb-locus" : L"wb-bradford");
    preset.set_int("colortempvalue", colorTemperature);
    preset.set_bool("colortempcheckbox", colorTemperatureOn);
}

void whitebalance_operation::readPreset(const zel::_config_params& preset) {
    // A missing colour key reads as 0 rather than failing.
    const float srce = preset.get_float_or("srce", 0.0f);
    const float srcf = preset.get_float_or("srcf", 0.0f);
    const float dste = preset.get_float_or("dste", 0.0f);
    const float dstf = preset.get_float_or("dstf", 0.0f);
    const std::wstring type = preset.get_or("type", L"");
    if (type.empty() || type == L"wb-bradford")
        mode = 0;
    else if (type == L"wb-locus")
        mode = 1;
    // The colour-temperature fields are restored even though nothing here derives the colours from
    // them.
    colorTemperature = preset.get_int_or("colortempvalue", kDefaultTemperature);
    colorTemperatureOn = preset.get_bool_or("colortempcheckbox", false);
    // The colours are set last, from the four numbers read above.
    source.setColor(polar_at_unit_brightness(srce, srcf));
    target.setColor(polar_at_unit_brightness(dste, dstf));
}
