/*
 * Holds the Veiling Glare base point and amount and turns them into one "bleaching-absolute" step.
 * The base point is kept twice, as baseBrightness and as baseEv, the log2 of its share of the
 * display white. The default, a pipette sample and a preset each set the two together. The amount
 * is kept in the field, the slider and the edit, which the two setValueAmount slots keep in step.
 * makeOperation takes amount percent of baseBrightness, so a base of 40 with an amount of -25
 * gives a white of -10.
 */
#include "ui/operations/veiling_glare_dlg.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

#include <cmath>

#include "core/historic_image.h"
#include "core/zelinstance.h"
#include "helpers/image/power.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_dblclk.h"

namespace {

// The share of the display's white that is the default base point.
constexpr float kDefaultBaseShare = 0.18f;

// Queried on each call, so defaults, pipette EVs and preset brightnesses follow the display white
// in force at that moment.
float display_white() { return _zelinstance::get_instance()->display_white_brightness(); }

QLabel* veiling_glare_end_label(const QString& text, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

}  // namespace

// Every operation starts at the default base point, which reads the display white when it is
// constructed.
veilingGlareOperation::veilingGlareOperation(int type) : _operation_ui(type) { setDefaultBasePoint(); }

float veilingGlareOperation::defaultBaseBrightness() { return kDefaultBaseShare * display_white(); }

float veilingGlareOperation::defaultBaseEv() {
    const float W = display_white();
    // The white cancels, so for a finite nonzero white this is log2(0.18), about -2.47 EV.
    return std::log2(kDefaultBaseShare * W / W);
}

void veilingGlareOperation::setDefaultBasePoint() {
    baseBrightness = defaultBaseBrightness();
    baseEv = defaultBaseEv();
}

veilingGlareDlg::veilingGlareDlg(QWidget* parent, int type)
    : operationBaseDlg(parent, type), veilingGlareOperation(type) {
    setObjectName(QStringLiteral("veilingGlareDlg"));
    setWindowTitle(tr("Veiling Glare"));

    pipetteButton = new QToolButton(this);
    pipetteButton->setObjectName(QStringLiteral("pipetteButton"));
    pipetteButton->setCheckable(true);
    pipetteButton->setIcon(QIcon(QStringLiteral(":/cursor/res/pipette_midtone.png")));
    pipetteButton->setToolTip(tr("Set base point"));
    gridLayout->addWidget(pipetteButton, 0, 0);

    baseLabel = new QLabel(this);
    baseLabel->setObjectName(QStringLiteral("baseLabel"));
    // Fixed to the size of "-00.00 EV", so the label does not change size as the value changes.
    baseLabel->setFixedSize(baseLabel->fontMetrics().size(0, QStringLiteral("-00.00 EV")));
    gridLayout->addWidget(baseLabel, 1, 0, 1, 2);

    editAmount = new editValidatorInt(-100, 100, this);
    editAmount->setObjectName(QStringLiteral("editAmount"));
    gridLayout->addWidget(new QLabel(tr("Amount"), this), 2, 0, 1, 2);
    gridLayout->addWidget(editAmount, 2, 2);
    gridLayout->addWidget(new QLabel(QStringLiteral("%"), this), 2, 3);

    sliderAmount = new sliderDblclk(Qt::Horizontal, this);
    sliderAmount->setObjectName(QStringLiteral("sliderAmount"));
    sliderAmount->setRange(-100, 100);
    gridLayout->addWidget(veiling_glare_end_label(QStringLiteral("-100"), Qt::AlignRight, this), 3, 0);
    gridLayout->addWidget(sliderAmount, 3, 1);
    gridLayout->addWidget(veiling_glare_end_label(QStringLiteral("+%1").arg(100), Qt::AlignLeft, this), 3, 2, 1, 2);

    connectSliderToParent(sliderAmount, SLOT(setValueAmount(int)), SIGNAL(valueChanged(int)));
    connect(sliderAmount, SIGNAL(sliderDblclkReleased()), this, SLOT(sliderDblclkReleased()));
    // A plain connection: a text set by code moves the slider too.
    connect(editAmount, SIGNAL(textChanged(QString)), this, SLOT(setValueAmount(QString)));
    connect(pipetteButton, SIGNAL(clicked()), this, SLOT(clickedPipette()));

    sliderAmount->setDefaultValue(0, true);
    // Puts 0 in the edit and the amount field; the label then shows the default EV.
    setValueAmount(0);
    showBaseEv();
}

veilingGlareDlg::~veilingGlareDlg() = default;

void veilingGlareDlg::showBaseEv() {
    baseLabel->setText(std::isfinite(baseEv) ? QStringLiteral("%1 EV").arg(double(baseEv), 0, 'f', 2) : tr("N/A"));
}

void veilingGlareDlg::setValueAmount(int value) {
    editAmount->setValue(value);
    amount = value;
}

void veilingGlareDlg::setValueAmount(QString text) {
    setSliderPositionSilently(sliderAmount, text.toInt(), true);
    amount = text.toInt();
}

void veilingGlareDlg::clickedPipette() {
    emit setCurrentPipetteTool(toolGlarePipette, pipetteButton->isChecked());
}

void veilingGlareDlg::setPipettePoint(QPoint point) {
    const zel::image::_internal_image* image = _historic_image::get_image(currentImageState());
    // With no image for the current state, the click is ignored and any notice stays as it was.
    if (!image) return;
    clearNotice();
    _pipette_statistics stats{};
    _zelinstance::sample_image_window(point.x(), point.y(), pixelRadius(), *image, stats);
    // The mean brightness over the pixelRadius window, as EV against the white: a mean of 25 under
    // a white of 100 gives -2 EV.
    const float ev = std::log2(stats.mean_B / display_white());
    if (!std::isfinite(ev)) {
        // A black area has no brightness to take a share of: the base point
        // stays, and no caption or preset gets an infinite EV.
        showNoBrightnessNotice();
        return;
    }
    baseEv = ev;
    showBaseEv();
    baseBrightness = stats.mean_B;
    // No preview is requested while a status message is shown.
    if (!hasStatusMessage()) requestPreview();
}

bool veilingGlareDlg::isNeutral() {
    // A black base point (nothing to take off or add) changes nothing
    // whatever the amount, and its caption could not be replayed.
    if (!(baseBrightness > 0.0f)) return true;
    // Only an amount of 0 with the base exactly at the default EV is neutral; a picked base point
    // with amount 0 still yields a step.
    return editAmount->text().toInt() == 0 && baseEv == defaultBaseEv();
}

bool veilingGlareDlg::isInputValid() { return editAmount->isInputValid(); }

void veilingGlareDlg::releasePipettes() {
    // Unchecks without any signals, then restores whatever blocking was in force before instead of
    // turning it off.
    const bool blocked = pipetteButton->blockSignals(true);
    pipetteButton->setChecked(false);
    pipetteButton->blockSignals(blocked);
}

_operation_ui veilingGlareDlg::makeOperation() {
    set_caption(QStringLiteral("Veiling Glare(%1EV, %2%)").arg(double(baseEv), 0, 'f', 2).arg(amount));
    // The amount's sign is kept: a negative amount takes white off.
    const float white = baseBrightness * float(amount) / 100.0f;
    zel::_config_params p;
    p.set_float("bleaching-absolute.white", white);
    clear_operations();
    append_operation(_operation_lib("bleaching-absolute", p));
    return _operation_ui(*this);
}

void veilingGlareDlg::presetCreate(_preset_item& preset) {
    makeOperation();
    zel::_config_params p = preset.parameters();
    // The base point is stored as EV, not as brightness, so applying the preset rebuilds the
    // brightness from the display white at that time.
    p.set_float("%", float(amount));
    p.set_float("EV", baseEv);
    preset.set_parameters(p);
}

void veilingGlareDlg::presetApply(_preset_item preset) {
    const zel::_config_params p = preset.parameters();
    // The keys in order; a missing or unreadable one ends the reading.
    float a = float(amount);
    try {
        a = p.get_float("%");
        const float ev = p.get_float("EV");
        // A base point whose brightness a float cannot hold is unreadable.
        const float brightness = display_white() * glinmere::pow2(ev);
        if (std::isfinite(brightness) && brightness > 0.0f) {
            baseEv = ev;
            baseBrightness = brightness;
        }
    } catch (const std::exception&) {
    }
    // The amount within the edit's range, as a typed one must be; the edit's
    // slot moves the slider.
    clearNotice();
    amount = setEditValueInRange(editAmount, double(a));
    setSliderPositionSilently(sliderAmount, amount, true);
    showBaseEv();
    requestPreview();
}

void veilingGlareDlg::presetDefault() {
    setSliderPositionSilently(sliderAmount, 0, true);
    // After the silent slider move, this writes 0 to the edit and the amount field.
    setValueAmount(0);
    setDefaultBasePoint();
    showBaseEv();
    requestPreview();
}
