/*
 * Edits the brightness, contrast power and local-contrast settings of an operation through slider
 * and edit pairs. Each widget writes the inherited fields brightness, contrastPower,
 * localContrastPower and radius, then moves its partner without re-entering the slots. While "Keep
 * local contrast" is on, the local power follows 1/contrast power. The pipettes sample the image
 * at a picked point to set brightness. makeOperation turns the fields into a chain of brightness,
 * contrast and local-contrast library operations, and the preset methods save and restore the same
 * fields.
 */
#include "ui/operations/brightness_contrast_dlg.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

#include <cmath>
#include <limits>

#include "core/historic_image.h"
#include "core/local_contrast_settings.h"
#include "core/zelinstance.h"
#include "ui/operations/halo_quality_tooltip.h"
#include "ui/operations/power_slider.h"
#include "ui/operations/radius_stops.h"
#include "ui/operations/slider_edit_rows.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_dblclk.h"

namespace {

// The lower bound of the power edits, a hair below 0.2 so that "0.20" is
// accepted.
constexpr double kContrastPowerMinimum = 0.2 - 0x1p-52;
// The invariant brightness of the contrast step.
constexpr float kContrastInvariant = 0.25494695f;
// Below this a difference counts as none.
constexpr double kNeutralEpsilon = 0x1p-23;

// isNeutral compares the pipette label with exactly this text.
const char* const kZeroEv = "0 EV";

// The integer part of a slider position computed in floating point, held in
// the slider's range first (an edit may hold any number while it is being
// typed; NaN keeps the current position).
int slider_position(double value, const QSlider* slider) {
    // Worked values: 24.9 gives 24, and 75 on a 0..60 slider gives 60. Values are truncated only
    // after the range check, so int() never sees a negative number.
    if (std::isnan(value)) return slider->value();
    if (value <= slider->minimum()) return slider->minimum();
    if (value >= slider->maximum()) return slider->maximum();
    return int(value);
}

// Linked values go through text. For example, 1/3 becomes "0.33", so the linked power is rounded
// to two decimals.
QString two_decimals(double value) { return QString::number(value, 'f', 2); }

}  // namespace

brightnessContrastDlg::brightnessContrastDlg(QWidget* parent, int type)
    : operationBaseDlg(parent, type), brightnessContrastOperation(type) {
    setObjectName(QStringLiteral("brightnessContrastDlg"));
    setWindowTitle(tr("Brightness/Contrast"));

    // Row 0: the pipettes and their hidden result.
    brightPipetteButton = new QToolButton(this);
    brightPipetteButton->setObjectName(QStringLiteral("brightPipetteButton"));
    brightPipetteButton->setCheckable(true);
    brightPipetteButton->setIcon(QIcon(QStringLiteral(":/cursor/res/pipette_midtone.png")));
    brightPipetteButton->setToolTip(tr("Set bright point"));
    pipetteLabel = new QLabel(QString::fromLatin1(kZeroEv), this);
    pipetteLabel->setObjectName(QStringLiteral("pipetteLabel"));
    // Sized for the widest expected reading, so the row does not shift as values change.
    pipetteLabel->setFixedSize(pipetteLabel->fontMetrics().size(0, QStringLiteral("-00.00 EV")));
    pipetteLabel->hide();
    grayPipetteButton = new QToolButton(this);
    grayPipetteButton->setObjectName(QStringLiteral("grayPipetteButton"));
    grayPipetteButton->setCheckable(true);
    grayPipetteButton->setIcon(QIcon(QStringLiteral(":/cursor/res/pipette_bright.png")));
    grayPipetteButton->setToolTip(tr("Set 18% gray point"));
    auto* pipettes = new QHBoxLayout();
    pipettes->addWidget(brightPipetteButton);
    pipettes->addWidget(pipetteLabel);
    pipettes->addStretch();
    pipettes->addWidget(grayPipetteButton);
    pipettes->addWidget(new QLabel(QStringLiteral("18%"), this));
    gridLayout->addLayout(pipettes, 0, 0, 1, 4);

    auto addPair = [this](int row, const QString& caption, editValidatorDouble* edit, const QString& unit,
                          sliderDblclk* slider, const QString& low, const QString& high) {
        add_slider_edit_rows(this, gridLayout, row, caption, edit, unit, slider, low, high);
    };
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

    // Position = 30 + 6·EV, so 0..60 covers -5..+5 EV in steps of 1/6 EV. The edit accepts
    // -20..20, and slider_position pins values beyond ±5 to the ends.
    sliderBrightness = makeSlider("sliderBrightness", 60);
    editBrightness = makeEdit("editBrightness", -20.0, 20.0);
    addPair(1, tr("Brightness"), editBrightness, QStringLiteral("EV"), sliderBrightness, QStringLiteral("-5"),
            QStringLiteral("5"));
    // Position 60 corresponds to power 1.0, matching the defaults set below.
    sliderContrast = makeSlider("sliderContrast", sliderSpanContrast);
    editContrast = makeEdit("editContrast", kContrastPowerMinimum, 5.0);
    addPair(3, tr("Contrast power"), editContrast, QString(), sliderContrast, QStringLiteral("0.33"),
            QStringLiteral("3"));
    checkKeepLocalContrast = new QCheckBox(tr("Keep local contrast"), this);
    checkKeepLocalContrast->setObjectName(QStringLiteral("checkKeepLocalContrast"));
    gridLayout->addWidget(checkKeepLocalContrast, 5, 0, 1, 4);
    sliderLocalContrast = makeSlider("sliderLocalContrast", sliderSpanLocalContrast);
    editLocalContrast = makeEdit("editLocalContrast", kContrastPowerMinimum, 5.0);
    addPair(6, tr("Local contrast power"), editLocalContrast, QString(), sliderLocalContrast,
            QStringLiteral("0.33"), QStringLiteral("3"));
    // Slider positions are indexes into radius_stops, while the edit takes any value from 0.1 to
    // 12.
    sliderRadius = makeSlider("sliderRadius", radius_stop_count - 1);
    editRadius = makeEdit("editRadius", 0.1, 12.0);
    addPair(8, tr("Radius"), editRadius, QStringLiteral("%"), sliderRadius, QStringLiteral("0.5"),
            QStringLiteral("12"));
    checkReduceHalo = new QCheckBox(tr("Reduce halo artifact"), this);
    checkReduceHalo->setObjectName(QStringLiteral("checkReduceHalo"));
    // Quality runs from 1 to 3 in single steps.
    sliderQuality = makeSlider("sliderQuality", 3);
    sliderQuality->setMinimum(1);
    sliderQuality->setPageStep(1);
    sliderQuality->setFixedWidth(50);
    gridLayout->addWidget(checkReduceHalo, 10, 0, 1, 2);
    gridLayout->addWidget(sliderQuality, 10, 2, 1, 2);

    connectSliderToParent(sliderBrightness, SLOT(setValueBrightness(int)), SIGNAL(valueChanged(int)));
    connectSliderToParent(sliderContrast, SLOT(setValueContrastPower(int)), SIGNAL(valueChanged(int)));
    connectSliderToParent(sliderLocalContrast, SLOT(setValueLocalContrastPower(int)), SIGNAL(valueChanged(int)));
    connectSliderToParent(sliderRadius, SLOT(setValueRadius(int)), SIGNAL(valueChanged(int)));
    editBrightness->connectToParent(SLOT(setValueBrightness(QString)), SIGNAL(textChanged(QString)));
    editContrast->connectToParent(SLOT(setValueContrastPower(QString)), SIGNAL(textChanged(QString)));
    editLocalContrast->connectToParent(SLOT(setValueLocalContrastPower(QString)), SIGNAL(textChanged(QString)));
    editRadius->connectToParent(SLOT(setValueRadius(QString)), SIGNAL(textChanged(QString)));
    // Pressing or double-click-releasing the local slider turns the link off, so a hand-set local
    // power is not overwritten by later contrast changes.
    connect(sliderLocalContrast, SIGNAL(sliderDblclkReleased()), this, SLOT(uncheckKeepLocalContrast()));
    connect(sliderLocalContrast, SIGNAL(sliderPressed()), this, SLOT(uncheckKeepLocalContrast()));
    connect(checkKeepLocalContrast, SIGNAL(stateChanged(int)), this, SLOT(setKeepLocalContrast(int)));
    // stateChanged also fires on programmatic setChecked, whereas clicked fires only on a user
    // click, so only a user click triggers a preview.
    connect(checkKeepLocalContrast, SIGNAL(clicked()), this, SLOT(preview()));
    connect(checkReduceHalo, SIGNAL(clicked()), this, SLOT(preview()));
    connect(sliderQuality, SIGNAL(sliderDblclkReleased()), this, SLOT(sliderReduceHaloArtifactPreview()));
    connect(brightPipetteButton, SIGNAL(clicked()), this, SLOT(clickBrightPipette()));
    connect(grayPipetteButton, SIGNAL(clicked()), this, SLOT(clickGrayPipette()));

    // The defaults.
    sliderBrightness->setDefaultValue(30, true);
    sliderContrast->setDefaultValue(60, true);
    sliderLocalContrast->setDefaultValue(60, true);
    sliderRadius->setDefaultValue(7, true);
    sliderQuality->setDefaultValue(1, true);
    editBrightness->setValue(0.0, false);
    editContrast->setValue(1.0, false);
    editLocalContrast->setValue(1.0, false);
    editRadius->setValue(double(radius_stops[7]), false);
    // Gives the field the same stop as the slider's default index 7.
    radius = double(radius_stops[7]);
    // Checking runs setKeepLocalContrast through the connection above, which sets the local power
    // from the current contrastPower.
    checkKeepLocalContrast->setChecked(true);
    updateQualityTooltip();
    setFixedWidth(310);
}

brightnessContrastDlg::~brightnessContrastDlg() = default;

void brightnessContrastDlg::setValueBrightness(int position) {
    // Example: position 42 gives (42−30)/6 = 2 EV, and position 0 gives −5 EV.
    brightness = (position - 30) / 6.0;
    editBrightness->setValue(brightness, false);
}

void brightnessContrastDlg::setValueBrightness(QString text) {
    brightness = text.toDouble();
    // The inverse mapping: 2.5 EV moves the slider to 45. Text that does not parse reads as 0,
    // which moves it to 30.
    setSliderPositionSilently(sliderBrightness, slider_position(6.0 * brightness + 30.0, sliderBrightness), true);
}

void brightnessContrastDlg::setValueContrastPower(int position) {
    contrastPower = power_from_position(position, 60.0, 60.0);
    editContrast->setValue(contrastPower, false);
    // Passed as linked text, so the keep box stays checked. Example: contrast 2 sets local power
    // "0.50".
    if (keepLocalContrast) setValueLocalContrastPower(two_decimals(1.0 / contrastPower), true);
}

void brightnessContrastDlg::setValueContrastPower(QString text) {
    contrastPower = text.toDouble();
    setSliderPositionSilently(sliderContrast,
                              power_to_position(contrastPower, 60.0, 60.0, 0, sliderSpanContrast,
                                                sliderContrast->value()),
                              true);
    if (keepLocalContrast) setValueLocalContrastPower(two_decimals(1.0 / contrastPower), true);
}

void brightnessContrastDlg::setValueLocalContrastPower(int position) {
    localContrastPower = power_from_position(position, 60.0, 60.0);
    editLocalContrast->setValue(localContrastPower, false);
}

// `linked` separates a value pushed by the contrast link from one the user typed. Typing a value
// clears the keep box.
void brightnessContrastDlg::setValueLocalContrastPower(QString text, bool linked) {
    localContrastPower = text.toDouble();
    setSliderPositionSilently(sliderLocalContrast,
                              power_to_position(localContrastPower, 60.0, 60.0, 0, sliderSpanLocalContrast,
                                                sliderLocalContrast->value()),
                              true);
    if (!linked) {
        checkKeepLocalContrast->setChecked(false);
    } else if (std::isfinite(localContrastPower)) {
        editLocalContrast->setValue(localContrastPower, false);
    } else {
        // The edit's own slot is cut for the empty text.
        const bool blocked = editLocalContrast->blockSignals(true);
        editLocalContrast->clear();
        editLocalContrast->blockSignals(blocked);
    }
    sliderLocalContrast->update();
}

void brightnessContrastDlg::setValueLocalContrastPower(QString text) { setValueLocalContrastPower(text, false); }

void brightnessContrastDlg::setValueRadius(int position) {
    // Positions outside the stop table are ignored, and radius keeps its value.
    if (position < 0 || position >= radius_stop_count) return;
    radius = double(radius_stops[position]);
    editRadius->setValue(radius, false);
}

void brightnessContrastDlg::setValueRadius(QString text) {
    radius = text.toDouble();
    // The slider jumps to the nearest stop, while radius keeps the exact typed value. A negative
    // index leaves the slider where it is.
    const int index = nearest_stop_index(float(radius), radius_stops, radius_stop_count);
    if (index >= 0) setSliderPositionSilently(sliderRadius, index, true);
}

void brightnessContrastDlg::setKeepLocalContrast(int state) {
    keepLocalContrast = state != 0;
    // Turning the link on immediately overwrites the local power. Turning it off keeps the current
    // value.
    if (keepLocalContrast) setValueLocalContrastPower(two_decimals(1.0 / contrastPower), true);
}

void brightnessContrastDlg::uncheckKeepLocalContrast() { checkKeepLocalContrast->setChecked(false); }

// An overload for text-carrying signals.
void brightnessContrastDlg::uncheckKeepLocalContrast(QString) { uncheckKeepLocalContrast(); }

void brightnessContrastDlg::clickBrightPipette() {
    const bool on = brightPipetteButton->isChecked();
    // The pipettes exclude each other. setChecked on the other button emits no clicked, so that
    // button's slot does not run. pipetteMode 2 is bright and 1 is gray, and setPipettePoint acts
    // only in these two modes.
    emit setCurrentPipetteTool(toolBrightPipette, on);
    grayPipetteButton->setChecked(false);
    pipetteMode = on ? 2 : 0;
}

void brightnessContrastDlg::clickGrayPipette() {
    const bool on = grayPipetteButton->isChecked();
    emit setCurrentPipetteTool(toolGreyPipette, on);
    brightPipetteButton->setChecked(false);
    pipetteMode = on ? 1 : 0;
}

void brightnessContrastDlg::sliderReduceHaloArtifactPreview() {
    updateQualityTooltip();
    // Quality matters only with halo reduction on, so the tooltip always updates, but a preview is
    // requested only then.
    if (checkReduceHalo->isChecked()) requestPreview();
}

void brightnessContrastDlg::preview() { requestPreview(); }

void brightnessContrastDlg::updateQualityTooltip() { sliderQuality->setToolTip(halo_quality_tooltip(sliderQuality->value())); }

void brightnessContrastDlg::setPipettePoint(QPoint point) {
    if (pipetteMode != 1 && pipetteMode != 2) return;
    const _historic_image* state = currentImageState();
    const zel::image::_internal_image* image = _historic_image::get_image(state);
    if (!image) return;
    clearNotice();
    _pipette_statistics stats{};
    _zelinstance::sample_image_window(point.x(), point.y(), pixelRadius(), *image, stats);
    // Example: with W = 1, a bright pick with max_B 0.25 gives log2(4) = 2 EV. A gray pick with
    // mean_B 0.09 gives log2(0.18/0.09) = 1 EV. A zero or negative B gives a non-finite result,
    // which shows "N/A".
    const float B = pipetteMode == 2 ? stats.max_B : stats.mean_B;
    const float W = _zelinstance::get_instance()->display_white_brightness();
    const float ev = pipetteMode == 2 ? std::log2(W / B) : std::log2(0.18f * W / B);
    if (!std::isfinite(ev)) {
        pipetteLabel->setText(tr("N/A"));
        showNoBrightnessNotice();
        return;
    }
    // A dark pick asks for more than the brightness may be: it is held in
    // the edit's range, as a typed value is.
    const double shown = setEditValueInRange(editBrightness, double(ev), false);
    // The label shows the held value, not the raw ev.
    pipetteLabel->setText(QStringLiteral("%1 EV").arg(shown, 0, 'f', 2));
    // Goes through the text slot, so the brightness field and the slider follow as well.
    setValueBrightness(two_decimals(shown));
    requestPreview();
}

bool brightnessContrastDlg::isNeutral() {
    // Radius, halo reduction and quality take no part in this check.
    return std::abs(contrastPower - 1.0) < kNeutralEpsilon && std::abs(brightness) < kNeutralEpsilon &&
           std::abs(localContrastPower - 1.0) < kNeutralEpsilon && pipetteLabel->text() == QLatin1String(kZeroEv);
}

bool brightnessContrastDlg::isInputValid() {
    return editBrightness->isInputValid() && editContrast->isInputValid() && editLocalContrast->isInputValid() &&
           editRadius->isInputValid();
}

void brightnessContrastDlg::releasePipettes() {
    // The earlier blocking states are restored afterwards.
    const bool bright = brightPipetteButton->blockSignals(true);
    const bool gray = grayPipetteButton->blockSignals(true);
    brightPipetteButton->setChecked(false);
    grayPipetteButton->setChecked(false);
    brightPipetteButton->blockSignals(bright);
    grayPipetteButton->blockSignals(gray);
}

_operation_ui brightnessContrastDlg::makeOperation() {
    // Read from the widgets here, because no slot keeps these two fields current.
    reduceHalo = checkReduceHalo->isChecked();
    quality = sliderQuality->value();

    // Example: 1 EV, contrast 1.5, halo on, local 0.667, radius 2.5 and quality 2 give
    // "Brightness(1.000EV)/Contrast(1.500)/Local Contrast 2(0.667, 2.500%, 2)". With halo off, %3
    // is empty.
    set_caption(QStringLiteral("Brightness(%1EV)/Contrast(%2)/Local Contrast%3(%4, %5%, %6)")
                    .arg(brightness, 0, 'f', 3)
                    .arg(contrastPower, 0, 'f', 3)
                    .arg(reduceHalo ? QStringLiteral(" 2") : QString())
                    .arg(localContrastPower, 0, 'f', 3)
                    .arg(radius, 0, 'f', 3)
                    .arg(quality));

    int width = 0, height = 0;
    imageSize(width, height);
    // The pixel radius comes from the radius, the current image size and the halo choice.
    const int r = local_contrast_pixel_radius(radius, width, height, reduceHalo);
    // The name is both the operation and the prefix of its parameter keys.
    const std::string name = reduceHalo ? "3local-contrast" : "local-contrast";

    // Rebuilt on each call, so repeated calls do not stack operations.
    clear_operations();
    zel::_config_params pb;
    pb.set_float("brightness.EV", float(brightness));
    append_operation(_operation_lib("brightness", pb));
    zel::_config_params pc;
    pc.set_float("contrast.gamma", float(contrastPower));
    pc.set_float("contrast.Binvariant", kContrastInvariant);
    append_operation(_operation_lib("contrast", pc));
    zel::_config_params pl;
    pl.set_float(name + ".gamma", float(localContrastPower));
    pl.set_float(name + ".radius", float(r));
    if (reduceHalo) {
        // Starting values, handed by reference to local_contrast_halo_settings together with
        // quality and the local power.
        float maskthreshold = 1.0f, gridradius = 5.0f;
        local_contrast_halo_settings(quality, localContrastPower, maskthreshold, gridradius);
        pl.set_float(name + ".maskthreshold", maskthreshold);
        pl.set_float(name + ".gridradius", gridradius);
    }
    append_operation(_operation_lib(name, pl));
    return _operation_ui(*this);
}

void brightnessContrastDlg::presetCreate(_preset_item& preset) {
    // Run first so that reduceHalo and quality are taken from the widgets before they are stored.
    makeOperation();
    zel::_config_params p = preset.parameters();
    p.set_float("EV", float(brightness));
    p.set_float("power", float(contrastPower));
    p.set_float("gamma", float(localContrastPower));
    p.set_float("radius_float", float(radius));
    p.set_int("reduce_halo_slider", quality);
    p.set("keep_local_contrast", keepLocalContrast ? L"true" : L"false");
    p.set("operation_type", reduceHalo ? L"3local-contrast" : L"local-contrast");
    preset.set_parameters(p);
}

void brightnessContrastDlg::presetApply(_preset_item preset) {
    const zel::_config_params p = preset.parameters();
    double ev = brightness, power = contrastPower, gamma = localContrastPower, r = radius;
    // Each value starts as the current setting, so keys that are never read keep what the dialog
    // shows.
    int q = sliderQuality->value();
    bool keep = checkKeepLocalContrast->isChecked();
    bool halo = checkReduceHalo->isChecked();
    // The keys in order; a missing or unreadable one ends the reading, the
    // values read so far are applied.
    try {
        ev = p.get_float("EV");
        power = p.get_float("power");
        gamma = p.get_float("gamma");
        r = p.get_float("radius_float");
        q = p.get_int("reduce_halo_slider");
        const std::wstring k = p.get("keep_local_contrast");
        if (k == L"true") keep = true;
        else if (k == L"false") keep = false;
        const std::wstring t = p.get("operation_type");
        if (t == L"local-contrast") halo = false;
        else if (t == L"3local-contrast") halo = true;
    } catch (const std::exception&) {
    }
    clearNotice();
    // Each value goes through setEditValueInRange, so out-of-range preset numbers are held in the
    // edits' ranges.
    setEditValueInRange(editBrightness, ev, true);
    setEditValueInRange(editContrast, power, true);
    setEditValueInRange(editLocalContrast, gamma, true);
    setEditValueInRange(editRadius, r, true);
    // Order matters here. If this turns the check on, setKeepLocalContrast replaces the local
    // power just applied with 1/contrast power. If the state does not change, no signal fires.
    checkKeepLocalContrast->setChecked(keep);
    checkReduceHalo->setChecked(halo);
    // Set silently, so the single sendOperationPreview below computes the result.
    setSliderPositionSilently(sliderQuality, q, true);
    updateQualityTooltip();
    sendOperationPreview(previewCompute);
}

void brightnessContrastDlg::presetDefault() {
    // Clears the pipette state and label, so isNeutral can hold again once the values are back at
    // their defaults.
    pipetteMode = 0;
    pipetteLabel->setText(QString::fromLatin1(kZeroEv));
    releasePipettes();
    setSliderPositionSilently(sliderQuality, 1, true);
    updateQualityTooltip();
    editBrightness->setValue(0.0, true);
    editContrast->setValue(1.0, true);
    editLocalContrast->setValue(1.0, true);
    editRadius->setValue(2.5, true);
    checkKeepLocalContrast->setChecked(true);
    checkReduceHalo->setChecked(false);
    sendOperationPreview(previewCompute);
}
