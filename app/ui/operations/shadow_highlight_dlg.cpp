/*
 * Builds the Shadow/Highlight dialog and turns its settings into a single shadow-highlight library
 * step. Each slider and its edit are paired through twin slots: the int overload converts a
 * position into the record's field and writes the edit, the QString overload reads the edit into
 * the field and places the slider. The slider, pipette, preset and default paths keep the midtone
 * at or above minimumMidtone(). makeOperation reads the halo checkbox and quality slider, writes a
 * caption and the library parameters; presetCreate and presetApply store and restore the same
 * fields under their own keys.
 */
#include "ui/operations/shadow_highlight_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "core/historic_image.h"
#include "core/zelinstance.h"
#include "helpers/image/power.h"
#include "ui/operations/halo_quality_tooltip.h"
#include "ui/operations/power_slider.h"
#include "ui/operations/radius_stops.h"
#include "ui/operations/slider_edit_rows.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_dblclk.h"

namespace {

// Lower bound of both power edits, under 0.2 by 2^-52.
constexpr double kShadowHighlightPowerMinimum = 0.2 - 0x1p-52;
// From midtonePosition: 60 − 6 × 2 = 48.
constexpr int kDefaultMidtonePosition = 48;  // -2 EV

}  // namespace

shadowHighlightDlg::shadowHighlightDlg(QWidget* parent, int type)
    : operationBaseDlg(parent, type), shadowHighlightOperation(parent, type) {
    setObjectName(QStringLiteral("shadowHighlightDlg"));
    setWindowTitle(tr("Shadow/Highlight"));
    // This image's lowest allowed midtone; it is the midtone edit's lower bound.
    const double m = minimumMidtone();

    auto makeSlider = [this](const char* name, int maximum) {
        auto* slider = new sliderDblclk(Qt::Horizontal, this);
        slider->setObjectName(QLatin1String(name));
        slider->setRange(0, maximum);
        return slider;
    };
    auto makeEdit = [this](const char* name, double minimum, double maximum) {
        auto* edit = new editValidatorDouble(minimum, maximum, this, 2);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };

    midtonePipetteButton = new QToolButton(this);
    midtonePipetteButton->setObjectName(QStringLiteral("midtonePipetteButton"));
    midtonePipetteButton->setCheckable(true);
    midtonePipetteButton->setIcon(QIcon(QStringLiteral(":/cursor/res/pipette_midtone.png")));
    midtonePipetteButton->setToolTip(tr("Set midtone point"));
    // Six positions per EV: 0 is -10 EV and 60 is 0 EV, matching the row's labels.
    sliderMidtone = makeSlider("sliderMidtone", 60);
    editMidtone = makeEdit("editMidtone", m, 0.0);
    add_slider_edit_rows(this, gridLayout, 0, tr("Midtone point"), editMidtone, QStringLiteral("EV"), sliderMidtone,
                         QStringLiteral("-10.0"), QStringLiteral("0.0"));
    // The pipette sits in the slider row's last column.
    gridLayout->addWidget(midtonePipetteButton, 1, 3);
    // Position 60 is the default, paired below with the edit's 1.0.
    sliderHighlight = makeSlider("sliderHighlight", 120);
    editHighlight = makeEdit("editHighlight", kShadowHighlightPowerMinimum, 5.0);
    add_slider_edit_rows(this, gridLayout, 2, tr("Highlight power"), editHighlight, QString(), sliderHighlight,
                         QStringLiteral("0.33"), QStringLiteral("3.0"));
    sliderShadow = makeSlider("sliderShadow", 120);
    editShadow = makeEdit("editShadow", kShadowHighlightPowerMinimum, 5.0);
    add_slider_edit_rows(this, gridLayout, 4, tr("Shadow power"), editShadow, QString(), sliderShadow,
                         QStringLiteral("0.33"), QStringLiteral("3.0"));
    // One position per entry of radius_stops.
    sliderRadius = makeSlider("sliderRadius", radius_stop_count - 1);
    editRadius = makeEdit("editRadius", 0.1, 12.0);
    add_slider_edit_rows(this, gridLayout, 6, tr("Radius"), editRadius, QStringLiteral("%"), sliderRadius,
                         QStringLiteral("0.5"), QStringLiteral("12"));
    checkReduceHalo = new QCheckBox(tr("Reduce halo artifact"), this);
    checkReduceHalo->setObjectName(QStringLiteral("checkReduceHalo"));
    // Quality 1 to 3, one step at a time; presets store it as 0 to 2.
    sliderQuality = makeSlider("sliderQuality", 3);
    sliderQuality->setMinimum(1);
    sliderQuality->setPageStep(1);
    sliderQuality->setFixedWidth(50);
    gridLayout->addWidget(checkReduceHalo, 8, 0, 1, 2);
    gridLayout->addWidget(sliderQuality, 8, 2, 1, 2);

    connectSliderToParent(sliderMidtone, SLOT(setValueMidtonePoint(int)), SIGNAL(valueChanged(int)));
    connectSliderToParent(sliderHighlight, SLOT(setValueHighlightPower(int)), SIGNAL(valueChanged(int)));
    connectSliderToParent(sliderShadow, SLOT(setValueShadowPower(int)), SIGNAL(valueChanged(int)));
    connectSliderToParent(sliderRadius, SLOT(setValueRadius(int)), SIGNAL(valueChanged(int)));
    editMidtone->connectToParent(SLOT(setValueMidtonePoint(QString)), SIGNAL(textChanged(QString)));
    editHighlight->connectToParent(SLOT(setValueHighlightPower(QString)), SIGNAL(textChanged(QString)));
    editShadow->connectToParent(SLOT(setValueShadowPower(QString)), SIGNAL(textChanged(QString)));
    editRadius->connectToParent(SLOT(setValueRadius(QString)), SIGNAL(textChanged(QString)));
    connect(checkReduceHalo, SIGNAL(clicked()), this, SLOT(preview()));
    connect(midtonePipetteButton, SIGNAL(clicked()), this, SLOT(clickedMidtonePipette()));
    // Quality changes ask for a preview only through this signal, and only while the halo box is
    // ticked.
    connect(sliderQuality, SIGNAL(sliderDblclkReleased()), this, SLOT(sliderReduceHaloArtifactPreview()));

    sliderHighlight->setDefaultValue(60, true);
    sliderShadow->setDefaultValue(60, true);
    sliderMidtone->setDefaultValue(kDefaultMidtonePosition, true);
    sliderRadius->setDefaultValue(7, true);
    sliderQuality->setDefaultValue(1, true);
    editHighlight->setValue(1.0, false);
    editShadow->setValue(1.0, false);
    // Index 7 matches the radius slider's default position.
    radius_ = double(radius_stops[7]);
    editRadius->setValue(radius_, false);
    // Runs after the midtone edit exists with its range, so the default respects this image's
    // minimum.
    setDefaultMidtone();
    updateQualityTooltip();
}

shadowHighlightDlg::~shadowHighlightDlg() = default;

// Example: -2 EV gives 48; -2.05 gives 47.7, truncated to 47; beyond -10 EV the value would be
// negative and stops at 0; NaN gives the 0 EV position.
int shadowHighlightDlg::midtonePosition(double midtone) {
    const double p = 60.0 - 6.0 * std::abs(midtone);
    if (std::isnan(p)) return 60;
    return p <= 0.0 ? 0 : int(p);
}

void shadowHighlightDlg::setDefaultMidtone() {
    // The default is -2 EV unless this image's minimum is higher; a minimum of -1.5 gives position
    // 51.
    const int position = midtonePosition(std::max(minimumMidtone(), -2.0));
    setValueMidtonePoint(position);
    setSliderPositionSilently(sliderMidtone, position, true);
}

void shadowHighlightDlg::setValueMidtonePoint(int position) {
    // Inverse of midtonePosition for non-positive values: position 48 gives -2.
    const double x = (position - 60) / 6.0;
    const double m = minimumMidtone();
    const bool valid = !(x < m);
    midtone_ = valid ? x : m;
    editMidtone->setValue(midtone_, false);
    // A position below the minimum clamps: field and edit take the minimum, the slider moves to
    // its position, a tooltip explains, and the edit's range narrows to it.
    if (!valid) {
        setSliderPositionSilently(sliderMidtone, midtonePosition(m), true);
        QToolTip::showText(editMidtone->mapToGlobal(QPoint(0, editMidtone->height())),
                           tr("Midtone point is too low for this image\nMidtone point must be greater than %1")
                               .arg(m, 0, 'f', 2),
                           editMidtone);
        editMidtone->setRange(m, 0.0);
    }
}

void shadowHighlightDlg::setValueMidtonePoint(QString text) {
    midtone_ = text.toDouble();
    setSliderPositionSilently(sliderMidtone, midtonePosition(midtone_), true);
}

void shadowHighlightDlg::setValueHighlightPower(int position) {
    highlight_power_ = power_from_position(position, 60.0, 60.0);
    editHighlight->setValue(highlight_power_, false);
}

void shadowHighlightDlg::setValueHighlightPower(QString text) {
    highlight_power_ = text.toDouble();
    // A power with no valid position keeps the slider where it is, since the fallback is its
    // current value.
    setSliderPositionSilently(
        sliderHighlight, power_to_position(highlight_power_, 60.0, 60.0, 0, 120, sliderHighlight->value()), true);
}

void shadowHighlightDlg::setValueShadowPower(int position) {
    shadow_power_ = power_from_position(position, 60.0, 60.0);
    editShadow->setValue(shadow_power_, false);
}

void shadowHighlightDlg::setValueShadowPower(QString text) {
    shadow_power_ = text.toDouble();
    setSliderPositionSilently(sliderShadow,
                              power_to_position(shadow_power_, 60.0, 60.0, 0, 120, sliderShadow->value()), true);
}

void shadowHighlightDlg::setValueRadius(int position) {
    // Positions outside the stop table are ignored, leaving radius_ and the edit unchanged.
    if (position < 0 || position >= radius_stop_count) return;
    radius_ = double(radius_stops[position]);
    editRadius->setValue(radius_, false);
}

void shadowHighlightDlg::setValueRadius(QString text) {
    radius_ = text.toDouble();
    // A typed radius between stops keeps its exact value in radius_; only the slider snaps to the
    // nearest stop.
    const int index = nearest_stop_index(float(radius_), radius_stops, radius_stop_count);
    if (index >= 0) setSliderPositionSilently(sliderRadius, index, true);
}

void shadowHighlightDlg::clickedMidtonePipette() {
    // Tells the window which pipette to use and whether it is now on or off.
    emit setCurrentPipetteTool(toolMidtonePipette, midtonePipetteButton->isChecked());
}

void shadowHighlightDlg::sliderReduceHaloArtifactPreview() {
    updateQualityTooltip();
    // Quality matters only with halo reduction, so without it no preview is asked for.
    if (checkReduceHalo->isChecked()) requestPreview();
}

void shadowHighlightDlg::preview() { requestPreview(); }

void shadowHighlightDlg::updateQualityTooltip() { sliderQuality->setToolTip(halo_quality_tooltip(sliderQuality->value())); }

void shadowHighlightDlg::setPipettePoint(QPoint point) {
    const zel::image::_internal_image* image = _historic_image::get_image(currentImageState());
    // With no current image the pipette changes nothing.
    if (!image) return;
    _pipette_statistics stats{};
    _zelinstance::sample_image_window(point.x(), point.y(), pixelRadius(), *image, stats);
    // The window's mean B over the display white, in EV: a quarter of the white gives -2, position
    // 48.
    float d = std::log2(stats.mean_B / display_white_);
    const double m = minimumMidtone();
    // Brighter than the display white clamps to 0 EV, the top of the slider.
    if (d > 0.0f) d = 0.0f;
    if (d < m) d = float(m);  // also a black window's -inf
    const int position = midtonePosition(d);
    setValueMidtonePoint(position);
    setSliderPositionSilently(sliderMidtone, position, true);
    requestPreview();
}

bool shadowHighlightDlg::isInputValid() {
    return editMidtone->isInputValid() && editHighlight->isInputValid() && editShadow->isInputValid() &&
           editRadius->isInputValid();
}

void shadowHighlightDlg::releasePipettes() {
    // Unchecks without emitting the button's signals, then restores whatever blocking was in place
    // before.
    const bool blocked = midtonePipetteButton->blockSignals(true);
    midtonePipetteButton->setChecked(false);
    midtonePipetteButton->blockSignals(blocked);
}

_operation_ui shadowHighlightDlg::makeOperation() {
    reduce_halo_ = checkReduceHalo->isChecked();
    quality_ = sliderQuality->value();
    // The " 2" marks the halo variant; then midtone in EV, the two powers, the radius percent and
    // the quality.
    set_caption(QStringLiteral("Shadow Highlight%1(%2EV, %3, %4, %5%, %6)")
                    .arg(reduce_halo_ ? QStringLiteral(" 2") : QString())
                    .arg(midtone_, 0, 'f', 3)
                    .arg(highlight_power_, 0, 'f', 3)
                    .arg(shadow_power_, 0, 'f', 3)
                    .arg(radius_, 0, 'f', 3)
                    .arg(quality_));

    int width = 0, height = 0;
    imageSize(width, height);
    // The radius as the replay of the caption converts it (0.01 in double
    // precision), so that a recipe made from the history gives this step.
    const double pixels = radius_ * 0.01 * std::min(width, height);
    // Saturating conversion: NaN and non-positive give 0, INT_MAX and beyond give INT_MAX; e.g. 5
    // % of a 4000 × 3000 image is 0.05 × 3000 = 150 pixels.
    int r = std::isnan(pixels) ? 0 : pixels >= 2147483647.0 ? 2147483647 : pixels <= 0.0 ? 0 : int(pixels);
    // The halo variant never runs with a radius under 10 pixels.
    if (reduce_halo_) r = std::max(r, 10);
    const std::string name = reduce_halo_ ? "3shadow-highlight" : "shadow-highlight";
    zel::_config_params p;
    if (reduce_halo_) {
        // The stronger power counts through its reciprocal: powers 2 and 0.5 give max(0.5, 2) = 2.
        const float d = std::max(1.0f / float(highlight_power_), 1.0f / float(shadow_power_));
        float maskthreshold = 1.0f, gridradius = 5.0f;
        shadow_highlight_halo_settings(quality_, d, maskthreshold, gridradius);
        p.set_float(name + ".maskthreshold", maskthreshold);
        p.set_float(name + ".gridradius", gridradius);
    }
    // Every radius, halo or not, ends at least 1.
    r = std::max(r, 1);
    const double m = minimumMidtone();
    // The midtone used for the B reference never falls below the image's minimum, even if the
    // field does.
    const double u = midtone_ > m ? midtone_ : m;
    p.set_float(name + ".shadow", float(shadow_power_));
    p.set_float(name + ".highlight", float(highlight_power_));
    p.set_float(name + ".radius", float(r));
    // Inverse of the pipette's mapping: midtone -2 gives a quarter of the display white.
    p.set_float(name + ".Binvariant", display_white_ * glinmere::pow2(float(u)));
    // After each call the record holds exactly one library step.
    clear_operations();
    append_operation(_operation_lib(name, p));
    return _operation_ui(*this);
}

void shadowHighlightDlg::presetCreate(_preset_item& preset) {
    // Brings reduce_halo_ and quality_ up to the widgets before they are stored.
    makeOperation();
    // A new set: no other key of the preset survives.
    zel::_config_params p;
    // The halo variant is kept as the type name rather than as a flag.
    p.set("operation_type", reduce_halo_ ? L"3shadow-highlight" : L"shadow-highlight");
    p.set_float("highlight", float(highlight_power_));
    p.set_float("shadow", float(shadow_power_));
    p.set_float("radius_float", float(radius_));
    p.set_float("midtone", float(midtone_));
    // Quality 1 to 3 is stored as 0 to 2; presetApply adds the 1 back.
    p.set_int("reduce_halo_slider", quality_ - 1);
    preset.set_parameters(p);
}

void shadowHighlightDlg::presetApply(_preset_item preset) {
    const zel::_config_params p = preset.parameters();
    const std::wstring type = p.get_or("operation_type", L"shadow-highlight");
    // Each value starts as the dialog's current one, so a key that cannot be read leaves that
    // setting as it is.
    double highlight = highlight_power_, shadow = shadow_power_, r = radius_, mid = midtone_;
    int q = sliderQuality->value();
    // Reads in order; if one throws, the values read before it are kept and the rest stay as they
    // were.
    try {
        highlight = p.get_float("highlight");
        shadow = p.get_float("shadow");
        r = p.get_float("radius_float");
        mid = p.get_float("midtone");
        q = p.get_int("reduce_halo_slider") + 1;
    } catch (const std::exception&) {
    }
    // A type other than the two leaves the checkbox as it is; a preset with no type counts as
    // plain shadow-highlight.
    bool halo = checkReduceHalo->isChecked();
    if (type == L"shadow-highlight") halo = false;
    else if (type == L"3shadow-highlight") halo = true;

    // Each value within its edit's range, as a typed one must be (the
    // midtone not below this image's minimum).
    clearNotice();
    // The midtone edit's clamped value places the slider, so the two agree even when the stored
    // midtone lies under this image's minimum.
    mid = setEditValueInRange(editMidtone, mid, true);
    setSliderPositionSilently(sliderMidtone, midtonePosition(mid), true);
    setEditValueInRange(editShadow, shadow, true);
    setEditValueInRange(editHighlight, highlight, true);
    setEditValueInRange(editRadius, r, true);
    checkReduceHalo->setChecked(halo);
    setSliderPositionSilently(sliderQuality, q, true);
    updateQualityTooltip();
    sendOperationPreview(previewCompute);
}

void shadowHighlightDlg::presetDefault() {
    // Sliders are placed first, then each int slot sets the field and edit from the same position
    // by hand.
    setSliderPositionSilently(sliderHighlight, 60, true);
    setSliderPositionSilently(sliderMidtone, kDefaultMidtonePosition, true);
    setSliderPositionSilently(sliderShadow, 60, true);
    setSliderPositionSilently(sliderRadius, 7, true);
    setSliderPositionSilently(sliderQuality, 1, true);
    updateQualityTooltip();
    setValueHighlightPower(60);
    // May leave the midtone slider above 48 when this image's minimum is above -2 EV.
    setDefaultMidtone();
    setValueShadowPower(60);
    setValueRadius(7);
    // setChecked does not emit clicked, so no extra preview runs before the one below.
    checkReduceHalo->setChecked(false);
    sendOperationPreview(previewCompute);
}
