/*
 * Builds the Sharpness dialog and turns its power and radius into one "3local-contrast" step. Each
 * value has a slider and an edit kept in step: a slider move writes the edit's text, and a text
 * change, typed or set by code, moves the slider silently, except that the slider's own formatted
 * text is recognised and left alone. makeOperation reads power and radius from the edit texts, not
 * from the slider positions, so a typed radius between two stops is used as typed. Presets store
 * the same two numbers under "gamma" and "radius".
 */
#include "ui/operations/sharpness_dlg.h"

#include <QGridLayout>
#include <QLabel>

#include <cmath>

#include "ui/operations/power_slider.h"
#include "ui/operations/radius_stops.h"
#include "ui/operations/slider_edit_rows.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_dblclk.h"

const float sharpness_radius_stops[sharpness_radius_stop_count] = {
    0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f};

namespace {

// Just under 0.2 (by 2^-52), so the edit's lower bound lies below 0.2 itself rather than on it.
constexpr double kGammaPowerMinimum = 0.2 - 0x1p-52;
constexpr int kDefaultGamma = 30;
constexpr int kSharpnessDefaultRadius = 2;  // 0.3 pixels

}  // namespace

sharpnessDlg::sharpnessDlg(QWidget* parent, int type) : operationBaseDlg(parent, type) {
    setObjectName(QStringLiteral("sharpnessDlg"));
    setWindowTitle(tr("Sharpness"));

    sliderGamma = new sliderDblclk(Qt::Horizontal, this);
    sliderGamma->setObjectName(QStringLiteral("sliderGamma"));
    sliderGamma->setRange(0, 60);
    editGamma = new editValidatorDouble(kGammaPowerMinimum, 5.0, this, 2);
    editGamma->setObjectName(QStringLiteral("editGamma"));
    // Each row helper takes two grid rows, so the power fills rows 1 and 2 and the radius below
    // takes rows 3 and 4.
    add_slider_edit_rows(this, gridLayout, 1, tr("Power"), editGamma, QString(), sliderGamma,
                         QStringLiteral("0.33"), QStringLiteral("3"));
    sliderRadius = new sliderDblclk(Qt::Horizontal, this);
    sliderRadius->setObjectName(QStringLiteral("sliderRadius"));
    sliderRadius->setRange(0, sharpness_radius_stop_count - 1);
    editRadius = new editValidatorDouble(0.1, 5.0, this, 2);
    editRadius->setObjectName(QStringLiteral("editRadius"));
    add_slider_edit_rows(this, gridLayout, 3, tr("Radius"), editRadius, tr("px"), sliderRadius,
                         QStringLiteral("0.1"), QStringLiteral("5"));

    connectSliderToParent(sliderGamma, SLOT(changedGammaSlider(int)), SIGNAL(valueChanged(int)));
    connectSliderToParent(sliderRadius, SLOT(changedRadiusSlider(int)), SIGNAL(valueChanged(int)));
    // Plain connections: a text set by code moves the slider too.
    connect(editGamma, SIGNAL(textChanged(QString)), this, SLOT(editChangedGamma(QString)));
    connect(editRadius, SIGNAL(textChanged(QString)), this, SLOT(editChangedRadius(QString)));

    // The slots are then called directly, so both edits and the radius field start from the
    // defaults before the dialog is shown.
    sliderGamma->setDefaultValue(kDefaultGamma, true);
    sliderRadius->setDefaultValue(kSharpnessDefaultRadius, true);
    changedGammaSlider(kDefaultGamma);
    changedRadiusSlider(kSharpnessDefaultRadius);
}

sharpnessDlg::~sharpnessDlg() = default;

void sharpnessDlg::changedGammaSlider(int position) {
    editGamma->setText(QString::number(power_from_position(position, 30.0, 30.0), 'f', 2));
}

void sharpnessDlg::changedRadiusSlider(int position) {
    // A position outside the 17 stops is ignored, and radius and the edit keep what they had;
    // position 6 gives 1.0 px, written as "1.00".
    if (position < 0 || position >= sharpness_radius_stop_count) return;
    radius = sharpness_radius_stops[position];
    editRadius->setText(QString::number(double(radius), 'f', 2));
}

void sharpnessDlg::editChangedGamma(QString text) {
    // The text the slider itself wrote: its position stays (read back from
    // two decimals it may fall a step lower, 1.73 at position 45 reads 44.95).
    if (text == QString::number(power_from_position(sliderGamma->value(), 30.0, 30.0), 'f', 2)) return;
    setSliderPositionSilently(sliderGamma,
                              power_to_position(text.toDouble(), 30.0, 30.0, 0, 60, sliderGamma->value()), true);
}

void sharpnessDlg::editChangedRadius(QString text) {
    // The slider moves only when the lookup gives an index of 0 or more, and radius is not set
    // here, so a typed 0.8 is still 0.8 when makeOperation reads the text.
    const int index = nearest_stop_index(text.toFloat(), sharpness_radius_stops, sharpness_radius_stop_count);
    if (index >= 0) setSliderPositionSilently(sliderRadius, index, true);
}

// Neutral only when the power text reads as 1 to float precision, so "1.00" is neutral and "1.01"
// is not.
bool sharpnessDlg::isNeutral() { return std::abs(editGamma->text().toFloat() - 1.0f) < 0x1p-23f; }

bool sharpnessDlg::isInputValid() { return editGamma->isInputValid() && editRadius->isInputValid(); }

// The step list is cleared first, so each call leaves exactly one step; the caption shows three
// decimals, as in "Sharpness 2(1.500, 0.300pix)".
_operation_ui sharpnessDlg::makeOperation() {
    power = editGamma->text().toFloat();
    radius = editRadius->text().toFloat();
    set_caption(QStringLiteral("Sharpness 2(%1, %2pix)").arg(double(power), 0, 'f', 3).arg(double(radius), 0, 'f', 3));
    zel::_config_params p;
    p.set_float("3local-contrast.gamma", power);
    p.set_float("3local-contrast.radius", radius);
    clear_operations();
    append_operation(_operation_lib("3local-contrast", p));
    return _operation_ui(*this);
}

void sharpnessDlg::presetCreate(_preset_item& preset) {
    // Called first so that power and radius hold the current edit texts before they are stored.
    makeOperation();
    zel::_config_params p = preset.parameters();
    p.set("type", L"3local-contrast");
    p.set_float("gamma", power);
    p.set_float("radius", radius);
    preset.set_parameters(p);
}

void sharpnessDlg::presetApply(_preset_item preset) {
    const zel::_config_params p = preset.parameters();
    // Each value within its edit's range, as a typed one must be.
    clearNotice();
    // Radius is read before gamma; if a read throws, the rest is skipped and the edits keep their
    // text, but a preview is still sent.
    try {
        const float r = p.get_float("radius");
        setEditValueInRange(editRadius, double(r), true);
        const float g = p.get_float("gamma");
        setEditValueInRange(editGamma, double(g), true);
    } catch (const std::exception&) {
    }
    sendOperationPreview(previewCompute);
}

void sharpnessDlg::presetDefault() {
    // The sliders move silently, then the slots write the edit texts; that power text matches the
    // slider's own formatting, so editChangedGamma leaves the slider where it is.
    setSliderPositionSilently(sliderRadius, kSharpnessDefaultRadius, true);
    setSliderPositionSilently(sliderGamma, kDefaultGamma, true);
    changedGammaSlider(kDefaultGamma);
    changedRadiusSlider(kSharpnessDefaultRadius);
    sendOperationPreview(previewCompute);
}
