/*
 * Builds the Saturation dialog and keeps its slider positions, edits, labels and the
 * saturationOperation record in step. Each of the six gain sliders runs its own colour slot, which
 * turns the position into a gain in gains_ and shows it under that slider. The global slider and
 * its edit agree through setSliderSaturation and setValueSaturation, and both push the six by the
 * change since lastSaturation, so lastSaturation has to track the global position. The hue slider
 * and edit agree through the two setValueHue slots. makeOperation reads the widgets back into the
 * record before build().
 */
#include "ui/operations/saturation_dlg.h"

#include <QChar>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>

#include "ui/operations/gradient_pixmap.h"
#include "ui/operations/power_slider.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_color.h"
#include "ui/widgets/slider_dblclk.h"

namespace {

// Sector i's ramp hue is i times pi/3 radians, so the six ramps sit sixty degrees apart in the
// order of the tips, red first.
constexpr double k_saturation_pi = 3.141592653589793;
// Position 100 is gain 1; the six sliders and the global one all start and reset there.
constexpr int kNeutralSaturation = 100;
constexpr int kMaximum = 200;

}  // namespace

// Position 0 gives 0.2, 100 gives 1 and 200 gives 5, the ends of the saturation edit's 0.2 to 5
// range.
double saturationDlg::gainOfPosition(int position) {
    return power_from_position(position, 100.0, 100.0, 5.0);
}

// Worked example: gain 2 gives 100 × 0.4307 + 100.5 = 143.57, so position 143; gain 1 gives
// exactly 100, the neutral position.
int saturationDlg::positionOfGain(double gain, int fallback) {
    // The integer part of 100 log5(gain) + 100 + 0.5: the offset carries the
    // rounding.
    return power_to_position(gain, 100.0, 100.5, 0, kMaximum, fallback, 5.0);
}

saturationDlg::saturationDlg(QWidget* parent)
    : operationBaseDlg(parent, saturationOperation::kType) {
    // Indexed by sector in the same order as the tips, so the loop connects slider i to the slot
    // of colour i.
    const char* const gainSlots[kSectors] = {SLOT(setValueRed(int)),   SLOT(setValueYellow(int)),
                                             SLOT(setValueGreen(int)), SLOT(setValueCyan(int)),
                                             SLOT(setValueBlue(int)),  SLOT(setValueMagenta(int))};
    const QString tips[kSectors] = {tr("Red"),  tr("Yellow"), tr("Green"),
                                    tr("Cyan"), tr("Blue"),   tr("Magenta")};
    for (int i = 0; i < kSectors; ++i) {
        auto* label = new QLabel(this);
        // The label is sized for the widest gain text, and the slider gets the same width so each
        // label sits centred under its slider.
        const QSize text =
            QFontMetrics(label->font()).size(Qt::TextSingleLine, QStringLiteral("99.99"));
        label->setFixedSize(text);
        label->setAlignment(Qt::AlignCenter);
        auto* slider = new sliderColor(Qt::Vertical, this);
        slider->setObjectName(QStringLiteral("sliderGain%1").arg(i));
        slider->setRange(0, kMaximum);
        slider->setFixedHeight(150);
        slider->setFixedWidth(text.width());
        slider->setToolTip(tips[i]);
        slider->setDefaultValue(kNeutralSaturation, true);
        // Plain connections: moving the six by code runs their slots.
        connect(slider, SIGNAL(valueChanged(int)), this, gainSlots[i]);
        connect(slider, SIGNAL(sliderDblclkReleased()), this, SLOT(sliderDblclkReleased()));
        gridLayout->addWidget(slider, 0, i, Qt::AlignHCenter);
        gridLayout->addWidget(label, 1, i, Qt::AlignHCenter);
        sliders[size_t(i)] = slider;
        labels[size_t(i)] = label;
        // Shows the gain already held in the record, before any slider moves.
        showGain(i);
    }

    // Two decimals, matching the labels' format and the "1.00" set below.
    editSaturation = new editValidatorDouble(0.2, 5.0, this, 2);
    editSaturation->setObjectName(QStringLiteral("editSaturation"));
    sliderSaturation = new sliderDblclk(Qt::Horizontal, this);
    sliderSaturation->setObjectName(QStringLiteral("sliderSaturation"));
    sliderSaturation->setRange(0, kMaximum);
    editHue = new editValidatorInt(-180, 180, this);
    editHue->setObjectName(QStringLiteral("editHue"));
    editHue->setText(QStringLiteral("0"));
    sliderHue = new sliderDblclk(Qt::Horizontal, this);
    sliderHue->setObjectName(QStringLiteral("sliderHue"));
    sliderHue->setRange(-180, 180);

    gridLayout->addWidget(new QLabel(tr("Saturation"), this), 2, 0, 1, 3, Qt::AlignRight);
    gridLayout->addWidget(editSaturation, 2, 3, 1, 3, Qt::AlignLeft);
    gridLayout->addWidget(new QLabel(QStringLiteral("0.2"), this), 3, 0, Qt::AlignRight);
    gridLayout->addWidget(sliderSaturation, 3, 1, 1, 4);
    gridLayout->addWidget(new QLabel(QStringLiteral("5"), this), 3, 5, Qt::AlignLeft);
    gridLayout->addWidget(new QLabel(tr("Hue"), this), 4, 0, 1, 3, Qt::AlignRight);
    auto* hueRow = new QHBoxLayout();
    hueRow->addWidget(editHue);
    hueRow->addWidget(new QLabel(QString(QChar(0x00B0)), this));
    hueRow->addStretch();
    gridLayout->addLayout(hueRow, 4, 3, 1, 3);
    gridLayout->addWidget(new QLabel(QStringLiteral("-180"), this), 5, 0, Qt::AlignRight);
    gridLayout->addWidget(sliderHue, 5, 1, 1, 4);
    gridLayout->addWidget(new QLabel(QStringLiteral("180"), this), 5, 5, Qt::AlignLeft);

    connectSliderToParent(sliderSaturation, SLOT(setSliderSaturation(int)),
                          SIGNAL(valueChanged(int)));
    connect(sliderSaturation, SIGNAL(sliderDblclkReleased()), this, SLOT(sliderDblclkReleased()));
    // A mouse double-click on the global slider resets all six gains, not only the global value.
    connect(sliderSaturation, SIGNAL(siderMouseDblclkReleased()), this,
            SLOT(sliderSaturationDblclkReleased()));
    connect(editSaturation, SIGNAL(textChanged(QString)), this, SLOT(setValueSaturation(QString)));
    connectSliderToParent(sliderHue, SLOT(setValueHue(int)), SIGNAL(valueChanged(int)));
    connect(sliderHue, SIGNAL(sliderDblclkReleased()), this, SLOT(sliderDblclkReleased()));
    connect(editHue, SIGNAL(textChanged(QString)), this, SLOT(setValueHue(QString)));
    // Connected only when the frame parent declares updateImages(), so a parent without that
    // signal gives no failed connection.
    QObject* window = frameParent();
    if (window && window->metaObject()->indexOfSignal("updateImages()") >= 0)
        connect(window, SIGNAL(updateImages()), this, SLOT(updateImages()));

    sliderHue->setDefaultValue(0, true);
    sliderSaturation->setDefaultValue(kNeutralSaturation, true);
    // Matches the global slider's default, so its first move shifts the six by its full distance
    // from 100.
    lastSaturation = kNeutralSaturation;
    // Runs setValueSaturation: position 100 and a zero shift, so the six stay at their defaults.
    editSaturation->setText(QStringLiteral("1.00"));
}

saturationDlg::~saturationDlg() = default;

// The global slider is not checked on its own: its moves already show in the six positions.
bool saturationDlg::isNeutral() {
    for (const sliderColor* slider : sliders)
        if (slider->sliderPosition() != kNeutralSaturation) return false;
    return editHue->text().toInt() == 0;
}

bool saturationDlg::isInputValid() {
    return editSaturation->isInputValid() && editHue->isInputValid();
}

// Gains are recomputed from the positions rather than taken from gains_, so what is built is what
// the sliders show.
_operation_ui saturationDlg::makeOperation() {
    hue_angle_ = editHue->text().toInt();
    for (int i = 0; i < kSectors; ++i)
        gains_[size_t(i)] = float(gainOfPosition(sliders[size_t(i)]->sliderPosition()));
    build();
    return _operation_ui(*this);
}

void saturationDlg::showGain(int sector) {
    labels[size_t(sector)]->setText(QString::number(gains_[size_t(sector)], 'f', 2));
}

void saturationDlg::setGain(int sector, int position) {
    gains_[size_t(sector)] = float(gainOfPosition(position));
    showGain(sector);
}

void saturationDlg::setValueRed(int position) { setGain(0, position); }
void saturationDlg::setValueYellow(int position) { setGain(1, position); }
void saturationDlg::setValueGreen(int position) { setGain(2, position); }
void saturationDlg::setValueCyan(int position) { setGain(3, position); }
void saturationDlg::setValueBlue(int position) { setGain(4, position); }
void saturationDlg::setValueMagenta(int position) { setGain(5, position); }

// Example: last global position 100, two sliders at 150 and 100; moving to 180 gives delta 80, so
// 200 (clamped from 230) and 180; moving back to 100 gives 120 and 100, the first having lost 30.
void saturationDlg::shiftSliders(int position) {
    const int delta = position - lastSaturation;
    if (delta != 0)
        for (sliderColor* slider : sliders)
            setSliderPositionSilently(
                slider, std::clamp(slider->sliderPosition() + delta, 0, kMaximum), true);
    lastSaturation = position;
}

// shiftSliders runs first with the raw position; if rounding the text moves the position, the
// following setValueSaturation shifts again by the small difference, leaving lastSaturation on the
// settled value.
void saturationDlg::setSliderSaturation(int position) {
    shiftSliders(position);
    // Runs setValueSaturation, which settles the global slider on the
    // rounded value.
    editSaturation->setText(QString::number(gainOfPosition(position), 'f', 2));
}

void saturationDlg::setValueSaturation(QString text) {
    // An empty edit or "0" has no logarithm: the sliders stay.
    const int position = positionOfGain(text.toDouble(), sliderSaturation->sliderPosition());
    setSliderPositionSilently(sliderSaturation, position, true);
    shiftSliders(position);
}

// Setting "1.00" returns the global slider to 100 through setValueSaturation; the loop then puts
// every gain at 1 whatever offset it had, and lastSaturation at 100 so the next shift starts from
// there.
void saturationDlg::sliderSaturationDblclkReleased() {
    editSaturation->setText(QStringLiteral("1.00"));
    for (int i = 0; i < kSectors; ++i) {
        gains_[size_t(i)] = 1.0f;
        showGain(i);
        setSliderPositionSilently(sliders[size_t(i)], kNeutralSaturation, true);
    }
    lastSaturation = kNeutralSaturation;
}

// The edit's textChanged runs the QString overload, which stores the angle and places the slider,
// so slider and edit meet through the edit.
void saturationDlg::setValueHue(int value) { editHue->setText(QString::number(value)); }

void saturationDlg::setValueHue(QString text) {
    hue_angle_ = text.toInt();
    setSliderPositionSilently(sliderHue, hue_angle_, true);
}

// Each ramp is drawn at its slider's current size, so it is redone on resize and whenever the
// parent's updateImages() fires.
void saturationDlg::updateImages() {
    for (int i = 0; i < kSectors; ++i) {
        sliderColor* slider = sliders[size_t(i)];
        slider->setPixmap(chroma_ramp_pixmap(slider->rect().size(), float(i * k_saturation_pi / 3.0),
                                             zel::utils::VERTICAL, true));
    }
}

void saturationDlg::resizeEvent(QResizeEvent* event) {
    // The base keeps the frame around the dialog; the ramps follow the
    // sliders' sizes.
    operationBaseDlg::resizeEvent(event);
    // Also redrawn when the first slider's ramp does not match its size, even if the event reports
    // no change.
    if (event->size() != event->oldSize() || sliders[0]->pixmap().size() != sliders[0]->size())
        updateImages();
}

void saturationDlg::presetApply(_preset_item preset) {
    // Fills the record's gains and angle; the loop then shows each gain and snaps it to a slider
    // position.
    readPreset(preset.parameters());
    for (int i = 0; i < kSectors; ++i) {
        showGain(i);
        // The colour slot runs: the gain becomes that of the position.
        sliders[size_t(i)]->setValue(
            positionOfGain(gains_[size_t(i)], sliders[size_t(i)]->sliderPosition()));
        // setValue emits nothing when the position is unchanged, so the gain is set from the
        // position here as well; either way it ends as the position's gain.
        setGain(i, sliders[size_t(i)]->sliderPosition());
    }
    // The angle within the edit's range, as a typed one must be (the record
    // held it there as it read it); the edit's slot takes it into the
    // record and moves the slider.
    clearNotice();
    setEditValueInRange(editHue, double(hue_angle_));
    noteLimitedPresetNumber(preset.parameters(), "angle", -180, 180, 0);
    sendOperationPreview(previewCompute);
}

void saturationDlg::presetCreate(_preset_item& preset) {
    // Builds the record from its current fields before writePreset reads it.
    build();
    zel::_config_params params = preset.parameters();
    writePreset(params);
    preset.set_parameters(params);
}

void saturationDlg::presetDefault() {
    // Shifts the six back by the global slider's offset and sets the edit to "1.00"; the lines
    // after then put every slider, gain and the hue at neutral whatever the shift left.
    setSliderSaturation(kNeutralSaturation);
    setSliderPositionSilently(sliderSaturation, kNeutralSaturation, true);
    setSliderPositionSilently(sliderHue, 0, true);
    setValueHue(0);
    for (int i = 0; i < kSectors; ++i) {
        gains_[size_t(i)] = 1.0f;
        showGain(i);
        // setValue runs each colour slot, which sets the gain again from position 100.
        sliders[size_t(i)]->setValue(kNeutralSaturation);
    }
    lastSaturation = kNeutralSaturation;
    sendOperationPreview(previewCompute);
}
