/*
 * Builds the Tint dialog and keeps saturation and hue the same in the tintOperation fields
 * saturation_ and hue_, in the edits, on the sliders and in the swatch. A slider move sets the
 * field and the edit's value. An edit's text change sets the field again, moves its slider
 * silently, recolours the swatch and redraws the other slider's ramp. The swatch colour comes from
 * build(), which is run before e_ and f_ go to the image converter. Presets are read and written
 * through tintOperation's readPreset and writePreset.
 */
#include "ui/operations/tint_dlg.h"

#include <QChar>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>

#include "core/zelinstance.h"
#include "helpers/image/image_converter.h"
#include "ui/operations/gradient_pixmap.h"
#include "ui/widgets/color_rect.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_color.h"

namespace {

constexpr int kDefaultSaturation = 12;
constexpr int kDefaultHue = 28;
// Turns hue in degrees into radians for the chroma ramp; a hue of 90 gives about 1.571.
constexpr double k_tint_pi = 3.141592653589793;

zel::utils::_gradient_orientation orientation_of(const QSlider* slider) {
    return slider->orientation() == Qt::Vertical ? zel::utils::VERTICAL : zel::utils::HORIZONTAL;
}

}  // namespace

tintDlg::tintDlg(QWidget* parent)
    : operationBaseDlg(parent, tintOperation::kType), tintOperation() {
    auto* labelSaturation = new QLabel(tr("Saturation"), this);
    editSaturation = new editValidatorInt(0, 100, this);
    editSaturation->setObjectName(QStringLiteral("editSaturation"));
    auto* labelPercent = new QLabel(QStringLiteral("%"), this);
    sliderSaturation = new sliderColor(Qt::Horizontal, this);
    sliderSaturation->setObjectName(QStringLiteral("sliderSaturation"));
    sliderSaturation->setRange(0, 100);
    auto* labelHue = new QLabel(tr("Hue"), this);
    editHue = new editValidatorInt(0, 360, this);
    editHue->setObjectName(QStringLiteral("editHue"));
    auto* labelDegree = new QLabel(QString(QChar(0x00B0)), this);
    sliderHue = new sliderColor(Qt::Horizontal, this);
    sliderHue->setObjectName(QStringLiteral("sliderHue"));
    sliderHue->setRange(0, 360);
    colorRect = new _color_rect(this);
    colorRect->setObjectName(QStringLiteral("colorRect"));
    colorRect->setFixedSize(50, 50);
    colorRect->setColor(QColor(125, 125, 125));
    auto* labelTarget = new QLabel(tr("Target Color"), this);

    gridLayout->addWidget(labelSaturation, 1, 0, Qt::AlignRight);
    gridLayout->addWidget(editSaturation, 1, 2);
    gridLayout->addWidget(labelPercent, 1, 3, Qt::AlignLeft);
    gridLayout->addWidget(new QLabel(QStringLiteral("0"), this), 2, 0, Qt::AlignRight);
    gridLayout->addWidget(sliderSaturation, 2, 1, 1, 2);
    gridLayout->addWidget(new QLabel(QStringLiteral("100"), this), 2, 3, Qt::AlignLeft);
    gridLayout->addWidget(labelHue, 3, 0, Qt::AlignRight);
    gridLayout->addWidget(editHue, 3, 2);
    gridLayout->addWidget(labelDegree, 3, 3, Qt::AlignLeft);
    gridLayout->addWidget(new QLabel(QStringLiteral("0"), this), 4, 0, Qt::AlignRight);
    gridLayout->addWidget(sliderHue, 4, 1, 1, 2);
    gridLayout->addWidget(new QLabel(QStringLiteral("360"), this), 4, 3, Qt::AlignLeft);
    gridLayout->addWidget(colorRect, 5, 1, 1, 2, Qt::AlignHCenter);
    gridLayout->addWidget(labelTarget, 6, 1, 1, 2, Qt::AlignHCenter);
    // The end-label columns get half the stretch of the two middle columns, which the sliders and
    // the swatch span.
    gridLayout->setColumnStretch(0, 5);
    gridLayout->setColumnStretch(1, 10);
    gridLayout->setColumnStretch(2, 10);
    gridLayout->setColumnStretch(3, 5);

    connect(sliderSaturation, SIGNAL(sliderDblclkReleased()), this, SLOT(sliderDblclkReleased()));
    connect(sliderHue, SIGNAL(sliderDblclkReleased()), this, SLOT(sliderDblclkReleased()));
    connectSliderToParent(sliderSaturation, SLOT(changedSaturationSlider(int)),
                          SIGNAL(valueChanged(int)));
    connectSliderToParent(sliderHue, SLOT(changedHueSlider(int)), SIGNAL(valueChanged(int)));
    connect(editSaturation, SIGNAL(textChanged(QString)), this,
            SLOT(editChangedSaturation(QString)));
    connect(editHue, SIGNAL(textChanged(QString)), this, SLOT(editChangedHue(QString)));
    // The window's meta-object is asked for an updateImages() signal first, so the connection is
    // made only when that signal exists.
    QObject* window = frameParent();
    if (window && window->metaObject()->indexOfSignal("updateImages()") >= 0)
        connect(window, SIGNAL(updateImages()), this, SLOT(updateImages()));

    sliderSaturation->setDefaultValue(kDefaultSaturation, true);
    sliderHue->setDefaultValue(kDefaultHue, true);
    // Setting the texts reaches the edits' textChanged slots, which fill the fields and move the
    // sliders to the defaults.
    editSaturation->setText(QString::number(kDefaultSaturation));
    editHue->setText(QString::number(kDefaultHue));
}

tintDlg::~tintDlg() = default;

void tintDlg::showDialog() {
    operationBaseDlg::showDialog();
    presetDefault();
}

bool tintDlg::isInputValid() { return editSaturation->isInputValid() && editHue->isInputValid(); }

_operation_ui tintDlg::makeOperation() {
    build();
    return _operation_ui(*this);
}

void tintDlg::changedSaturationSlider(int value) {
    saturation_ = value;
    editSaturation->setValue(value);
}

void tintDlg::changedHueSlider(int value) {
    hue_ = value;
    editHue->setValue(value);
}

void tintDlg::editChangedSaturation(QString text) {
    saturation_ = text.toInt();
    // A saturation change redraws only the hue ramp, whose colours depend on saturation; the
    // saturation ramp depends only on hue.
    setSliderPositionSilently(sliderSaturation, saturation_, true);
    updateSwatch();
    updateHueGradient();
}

void tintDlg::editChangedHue(QString text) {
    hue_ = text.toInt();
    setSliderPositionSilently(sliderHue, hue_, true);
    updateSwatch();
    updateSaturationGradient();
}

void tintDlg::updateImages() {
    updateHueGradient();
    updateSwatch();
    updateSaturationGradient();
}

void tintDlg::updateSwatch() {
    // Run so that e_ and f_ reflect the current saturation and hue before the converter turns them
    // into the swatch colour.
    build();
    colorRect->setColor(_zelinstance::get_instance()->get_image_converter()->ef_to_color(e_, f_));
    colorRect->update();
}

void tintDlg::updateSaturationGradient() {
    // Hue in degrees becomes radians, so 180 gives π; the ramp is drawn at the slider's current
    // size.
    sliderSaturation->setPixmap(chroma_ramp_pixmap(sliderSaturation->rect().size(),
                                                   float(hue_ * k_tint_pi / 180.0),
                                                   orientation_of(sliderSaturation), false));
}

void tintDlg::updateHueGradient() {
    // A saturation of 12 % is passed as 0.12.
    sliderHue->setPixmap(hue_ramp_pixmap(sliderHue->rect().size(), float(saturation_ / 100.0),
                                         orientation_of(sliderHue), false));
}

void tintDlg::resizeEvent(QResizeEvent* event) {
    operationBaseDlg::resizeEvent(event);
    // The ramps are rendered at the sliders' own sizes.
    if (sliderSaturation->pixmap().size() != sliderSaturation->size() ||
        sliderHue->pixmap().size() != sliderHue->size())
        updateImages();
}

void tintDlg::applyValues(int saturation, int hue) {
    // Each value within its edit's range, as a typed one must be; the
    // edits' slots take them into the record and move the sliders.
    clearNotice();
    // setEditValueInRange returns the value it set, so the slider slot gets the same in-range
    // number that the edit shows.
    changedHueSlider(setEditValueInRange(editHue, double(hue)));
    changedSaturationSlider(setEditValueInRange(editSaturation, double(saturation)));
    updateImages();
    sendOperationPreview(previewCompute);
}

void tintDlg::presetApply(_preset_item preset) {
    const zel::_config_params params = preset.parameters();
    // readPreset fills saturation_ and hue_ from the parameters, and applyValues then carries them
    // into the edits, sliders, swatch and ramps.
    readPreset(params);
    applyValues(saturation_, hue_);
    // The record held the numbers in the edits' ranges as it read them.
    if (noteLimitedPresetNumber(params, "chroma", 0, 100, 0)) noteLimitedPresetNumber(params, "hue", 0, 360, 0);
}

void tintDlg::presetCreate(_preset_item& preset) {
    // Run before writePreset, as in makeOperation.
    build();
    zel::_config_params params = preset.parameters();
    writePreset(params);
    preset.set_parameters(params);
}

// Also run from showDialog, so each opening starts at saturation 12 and hue 28 with a preview.
void tintDlg::presetDefault() { applyValues(kDefaultSaturation, kDefaultHue); }
