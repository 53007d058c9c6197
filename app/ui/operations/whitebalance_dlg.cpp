/*
 * Runs a white-balance dialog that moves a source colour to a target colour. The source is picked
 * from the image or typed as chroma and hue; the target is chosen by dragging a marker on a
 * zoomable colour-wheel picture or by typing. The picture carries a cross for the source and a
 * marker for the target, each placed from its colour's chroma and hue through gamut_position, and
 * each swatch takes the wheel bitmap's colour at that point. A target on a dark part of the wheel
 * sets outOfRange_, which makes the input invalid and can hold back previews. An optional colour
 * temperature replaces the source with a blackbody white, and clearing the checkbox restores the
 * previous source.
 */
#include "ui/operations/whitebalance_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>

#include <zel/color/color.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>

#include "helpers/image/color_temperature.h"
#include "helpers/image/display_bitmap.h"
#include "qtbridge/qimage_bridge.h"
#include "ui/operations/gamut_position.h"
#include "ui/widgets/color_samples_widget.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/gamut_widget.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_dblclk.h"

namespace {

constexpr int kSliderDefault = 84;  // 1000 + 50 x 84 = 5200 K
constexpr int kWhiteBalanceMinTemperature = 1000;
constexpr int kWhiteBalanceMaxTemperature = 10000;
// The point where the marker and cross start and where a reset returns them.
const QPoint kCentre(400, 400);

// Converts a slider position to kelvin: 0 gives 1000, 84 gives 5200 and 180 gives 10000.
int temperature_of(int position) { return kWhiteBalanceMinTemperature + 50 * position; }

}  // namespace

// Unlike the manual dialog, the target here is editable, and its chroma and hue edits report to
// this dialog, which moves the marker to follow them.
whitebalanceDlg::whitebalanceDlg(QWidget* parent) : operationBaseDlg(parent, kType) {
    samples_ = new colorSamplesWidget(this, 0);
    samples_->setPipetteToolType(toolBrightPipette);
    samples_->setTargetEditable(true);
    samples_->setSourceSwatchColor(QColor(125, 125, 125));
    samples_->setTargetSwatchColor(QColor(125, 125, 125));

    zoomIn_ = new QPushButton(QStringLiteral("+"), this);
    zoomIn_->setObjectName(QStringLiteral("zoomIn"));
    zoomIn_->setFixedSize(25, 25);
    zoomOut_ = new QPushButton(QStringLiteral("-"), this);
    zoomOut_->setObjectName(QStringLiteral("zoomOut"));
    zoomOut_->setFixedSize(25, 25);
    zoomLabel_ = new QLabel(QStringLiteral("100%"), this);
    zoomLabel_->setAlignment(Qt::AlignCenter);
    // Sized for the text "3000%", wider than any label the 0.5 to 3 zoom limits produce (50% to
    // 300%), so the row does not change width as the zoom changes.
    zoomLabel_->setMinimumWidth(QFontMetrics(zoomLabel_->font()).horizontalAdvance(QStringLiteral("3000%")));

    gamut_ = new _gamut_widget();
    gamut_->setObjectName(QStringLiteral("Gamut"));
    gamut_->scrollArea()->setMinimumSize(270, 270);
    gamut_->setZoomStep(0.5f);
    gamut_->setZoomLimits(0.5f, 3.0f);
    wheelBitmap_ = make_color_wheel_bitmap(kPictureSize, &wheelImage_, kPictureB0);
    gamut_->setPixmap(QPixmap::fromImage(qimage_from_display_bitmap(*wheelBitmap_)));

    checkColorTemp_ = new QCheckBox(tr("Color Temperature"), this);
    checkColorTemp_->setObjectName(QStringLiteral("checkColorTemp"));
    editColorTemp_ = new editValidatorInt(kWhiteBalanceMinTemperature, kWhiteBalanceMaxTemperature, this);
    editColorTemp_->setObjectName(QStringLiteral("editColorTemp"));
    labelK_ = new QLabel(tr("K"), this);
    sliderColorTemp_ = new sliderDblclk(Qt::Horizontal, this);
    sliderColorTemp_->setObjectName(QStringLiteral("sliderColorTemp"));
    sliderColorTemp_->setRange(0, 180);
    sliderColorTemp_->setDefaultValue(kSliderDefault, true);
    labelMode_ = new QLabel(tr("WB Mode:"), this);
    comboMode_ = new QComboBox(this);
    comboMode_->setObjectName(QStringLiteral("comboMode"));
    // The combo index is stored as mode, so Standard is 0 and Norvalis is 1.
    comboMode_->addItem(tr("Standard"));
    comboMode_->addItem(tr("Norvalis"));

    auto* zoomRow = new QHBoxLayout();
    zoomRow->addWidget(zoomOut_);
    zoomRow->addWidget(zoomLabel_);
    zoomRow->addWidget(zoomIn_);
    gridLayout->addWidget(samples_, 0, 0, 1, 7, Qt::AlignCenter);
    gridLayout->addLayout(zoomRow, 3, 0, 1, 7, Qt::AlignHCenter);
    gridLayout->addWidget(gamut_->scrollArea(), 4, 0, 1, 7, Qt::AlignHCenter);
    gridLayout->addWidget(checkColorTemp_, 5, 0, 1, 3, Qt::AlignLeft);
    gridLayout->addWidget(editColorTemp_, 5, 4, 1, 2, Qt::AlignRight);
    gridLayout->addWidget(labelK_, 5, 6, 1, 1, Qt::AlignLeft);
    gridLayout->addWidget(sliderColorTemp_, 6, 0, 1, 6);
    gridLayout->addWidget(labelMode_, 7, 1, 1, 2, Qt::AlignRight);
    gridLayout->addWidget(comboMode_, 7, 3, 1, 3, Qt::AlignLeft);

    // markerChanging updates the target for every reported point, and markerChanged only requests
    // the preview.
    connect(gamut_, SIGNAL(markerChanging(QPoint)), this, SLOT(markerGamutChanging(QPoint)));
    connect(gamut_, SIGNAL(markerChanged(QPoint)), this, SLOT(markerGamutChanged(QPoint)));
    connect(gamut_, SIGNAL(zoomFactorChanged(float)), this, SLOT(zoomGamutChanged(float)));
    connect(samples_, SIGNAL(editChangedDestC(QString)), this, SLOT(editChangedDestC(QString)));
    connect(samples_, SIGNAL(editChangedDestH(QString)), this, SLOT(editChangedDestH(QString)));
    connect(samples_, SIGNAL(editChangedSrcC(QString)), this, SLOT(editChangedSrcC(QString)));
    connect(samples_, SIGNAL(editChangedSrcH(QString)), this, SLOT(editChangedSrcH(QString)));
    connect(samples_, SIGNAL(setCurrentPipetteTool(enumToolType, bool)), this,
            SIGNAL(setCurrentPipetteTool(enumToolType, bool)));
    connect(comboMode_, SIGNAL(activated(int)), this, SLOT(comboModeActivated(int)));
    connect(editColorTemp_, SIGNAL(textChanged(QString)), this, SLOT(editChangedColorTemp(QString)));
    connectSliderToParent(sliderColorTemp_, SLOT(sliderColorTempValueChanged(int)), SIGNAL(valueChanged(int)));
    connect(sliderColorTemp_, SIGNAL(sliderDblclkReleased()), this, SLOT(sliderDblclkReleased()));
    connect(checkColorTemp_, SIGNAL(stateChanged(int)), this, SLOT(checkChangedColorTemp(int)));
    connect(zoomIn_, SIGNAL(clicked()), this, SLOT(zoom_in_slot()));
    connect(zoomOut_, SIGNAL(clicked()), this, SLOT(zoom_out_slot()));
    connect(this, SIGNAL(setEnabledOk(bool)), okButton, SLOT(setEnabled(bool)));
    // Typing a source or target colour changes what the operation reads, as
    // typing into any edit does.
    connect(this, &whitebalanceDlg::textEdited, this, &operationBaseDlg::textEdited);
    // Connected only when the window declares updateImages(), because connecting a signal that
    // does not exist fails at run time.
    QObject* window = frameParent();
    if (window && window->metaObject()->indexOfSignal("updateImages()") >= 0)
        connect(window, SIGNAL(updateImages()), this, SLOT(updateImages()));
}

whitebalanceDlg::~whitebalanceDlg() = default;

void whitebalanceDlg::showEvent(QShowEvent* event) {
    // The base wires OK to its handler whenever the dialog is shown; this
    // dialog's OK goes through clickedOkButton.
    operationBaseDlg::showEvent(event);
    disconnect(okButton, SIGNAL(clicked()), this, SLOT(on_okButton_clicked()));
    connect(okButton, SIGNAL(clicked()), this, SLOT(clickedOkButton()), Qt::UniqueConnection);
}

void whitebalanceDlg::clickedOkButton() { on_okButton_clicked(); }

// Each show arms the pipette, returns both marks to the centre at 100% zoom and disables the
// temperature controls. The checkbox keeps its state.
void whitebalanceDlg::showDialog() {
    operationBaseDlg::showDialog();
    samples_->setPipetteChecked(true);
    resetMarks();
    editColorTemp_->setText(QString::number(kDefaultTemperature));
    editColorTemp_->setEnabled(false);
    sliderColorTemp_->setEnabled(false);
}

// Centres the view, puts both marks at kCentre and sets 100% zoom.
void whitebalanceDlg::resetMarks() {
    gamut_->centerView();
    gamut_->setZoomFactor(1.0f);
    gamut_->setMarker(kCentre);
    gamut_->setCrossMark(kCentre);
    gamut_->setZoomFactor(1.0f);
}

void whitebalanceDlg::refreshPreviewIfValid() {
    if (isInputValid())
        requestPreview();
    else
        invalidatePreview();
}

// Rebuilds the displayed bitmap from wheelImage_ and hands it to the gamut widget. pictureColorAt
// reads this bitmap, so this runs before a pick and whenever the window sends updateImages.
void whitebalanceDlg::renderPicture() {
    zel::_task_controller_dummy none;
    wheelBitmap_ = make_display_bitmap(*wheelImage_, 1, &none);
    gamut_->setPixmap(QPixmap::fromImage(qimage_from_display_bitmap(*wheelBitmap_)));
}

// Does no bounds check; every caller checks the point against the bitmap first.
QColor whitebalanceDlg::pictureColorAt(QPoint point) const {
    unsigned char r = 0, g = 0, b = 0;
    wheelBitmap_->get_pixel(point.x(), point.y(), r, g, b);
    return QColor(r, g, b);
}

// A wheel pixel counts as dark when the B component of its bch form is below kDarkLimit. Like
// pictureColorAt, this does no bounds check.
bool whitebalanceDlg::isDarkAt(QPoint point) const {
    const int x = point.x(), y = point.y();
    const zel::color::_color qor(zel::color::CCS_qor, wheelImage_->get_channel_B()[y][x],
                                 wheelImage_->get_channel_e()[y][x], wheelImage_->get_channel_f()[y][x]);
    return zel::color::_color::init_bch(qor, -1.0f).components[0] < kDarkLimit;
}

// A negative position moves nothing. A position past the bitmap's right or bottom edge moves the
// cross but leaves the source swatch unchanged.
void whitebalanceDlg::placeCrossMark() {
    const QPoint at = gamut_position(source.color.components[1], source.color.components[2],
                                     kPictureSize, kPictureSize);
    if (at.x() < 0 || at.y() < 0) return;
    gamut_->setCrossMark(at);
    if (at.x() < wheelBitmap_->get_width() && at.y() < wheelBitmap_->get_height())
        samples_->setSourceSwatchColor(pictureColorAt(at));
    gamut_->update();
}

// Works like placeCrossMark for the target. outOfRange_ is recomputed only when the point lies
// inside the bitmap; otherwise it keeps its last value.
void whitebalanceDlg::placeTargetMarker() {
    const QPoint at = gamut_position(target.color.components[1], target.color.components[2],
                                     kPictureSize, kPictureSize);
    if (at.x() < 0 || at.y() < 0) return;
    gamut_->setMarker(at);
    if (at.x() < wheelBitmap_->get_width() && at.y() < wheelBitmap_->get_height()) {
        samples_->setTargetSwatchColor(pictureColorAt(at));
        outOfRange_ = isDarkAt(at);
    }
    gamut_->update();
}

void whitebalanceDlg::takeSourceFromSamples() { source = samples_->sourceSample(); }

// Re-renders the picture first so the swatch colours come from the current bitmap. The picked
// value is rescaled to the picture's B0, turned into bch and kept within the edits' chroma range,
// then stored as both source and savedSource_.
void whitebalanceDlg::setPipettePoint(QPoint point) {
    renderPicture();
    const zel::color::_color picked = pixelValueAt(point);
    const zel::color::_color qor = zel::color::_color::init_qor(picked, kPictureB0);
    clearNotice();
    samples_->setSourceColor(chromaInEditRange(zel::color::_color::init_bch(qor, -1.0f)));
    takeSourceFromSamples();
    savedSource_ = source;
    placeCrossMark();
    refreshPreviewIfValid();
}

// Ignores points off the bitmap. A dark point shows in the target swatch but leaves the target
// unchanged and marks the input out of range. Any other point becomes the target.
void whitebalanceDlg::markerGamutChanging(QPoint point) {
    if (!wheelBitmap_ || point.x() < 0 || point.y() < 0 || point.x() >= wheelBitmap_->get_width() ||
        point.y() >= wheelBitmap_->get_height())
        return;
    samples_->setTargetSwatchColor(pictureColorAt(point));
    const int x = point.x(), y = point.y();
    const zel::color::_color qor(zel::color::CCS_qor, wheelImage_->get_channel_B()[y][x],
                                 wheelImage_->get_channel_e()[y][x], wheelImage_->get_channel_f()[y][x]);
    const zel::color::_color bch = zel::color::_color::init_bch(qor, -1.0f);
    if (bch.components[0] < kDarkLimit) {
        outOfRange_ = true;
        return;
    }
    samples_->setTargetColor(bch);
    target = samples_->targetSample();
    outOfRange_ = false;
    // The edits' echo placed the marker from their rounded texts: it stays
    // where the pointer put it.
    gamut_->setMarker(point);
    samples_->setTargetSwatchColor(pictureColorAt(point));
    gamut_->update();
}

// The preview is requested here, at the end of a marker change, rather than for each point while
// the marker moves.
void whitebalanceDlg::markerGamutChanged(QPoint) { refreshPreviewIfValid(); }

// Uses the shortest form, so a zoom of 1.5 shows as "150%" and 0.5 as "50%".
void whitebalanceDlg::zoomGamutChanged(float zoom) {
    zoomLabel_->setText(QStringLiteral("%1%").arg(
        QString::number(double(zoom) * 100.0, 'g', QLocale::FloatingPointShortest)));
}

void whitebalanceDlg::zoom_in_slot() {
    gamut_->zoomIn();
    gamut_->update();
}

void whitebalanceDlg::zoom_out_slot() {
    gamut_->zoomOut();
    gamut_->update();
}

// Text that does not parse reads as 0. The marker follows the typed value, and outOfRange_ follows
// the darkness at its new place.
void whitebalanceDlg::editChangedDestC(QString text) {
    target.display_chroma = text.toFloat();
    target.updateFromDisplay();
    placeTargetMarker();
}

void whitebalanceDlg::editChangedDestH(QString text) {
    target.display_hue = text.toFloat();
    target.updateFromDisplay();
    placeTargetMarker();
}

// Text that does not parse reads as 0. The cross and the source swatch follow the typed value.
void whitebalanceDlg::editChangedSrcC(QString text) {
    source.display_chroma = text.toFloat();
    source.updateFromDisplay();
    placeCrossMark();
}

void whitebalanceDlg::editChangedSrcH(QString text) {
    source.display_hue = text.toFloat();
    source.updateFromDisplay();
    placeCrossMark();
}

// Stores the mode first. The preview is skipped only while a status message is shown and the
// target is out of range.
void whitebalanceDlg::comboModeActivated(int index) {
    mode = index;
    if (hasStatusMessage() && outOfRange_) return;
    refreshPreviewIfValid();
}

void whitebalanceDlg::sliderColorTempValueChanged(int value) {
    if (checkColorTemp_->isChecked()) editColorTemp_->setText(QString::number(temperature_of(value)));
}

// Ignored unless the box is checked and the text is a whole number in 1000..10000.
void whitebalanceDlg::editChangedColorTemp(QString text) {
    if (!checkColorTemp_->isChecked()) return;
    bool ok = false;
    const int t = text.toInt(&ok);
    if (!ok || t < kWhiteBalanceMinTemperature || t > kWhiteBalanceMaxTemperature) return;
    float x = 0.0f, y = 0.0f;
    // The blackbody chromaticity (x, y) becomes XYZ with z = 1 − x − y. Only the chroma and hue of
    // its bch form are kept, with brightness set to imageB0().
    zel::ccol::blackbody_chromaticity(float(t), x, y);
    const zel::color::_color bch =
        zel::color::_color::init_Bch(zel::color::_color(zel::color::CCS_XYZ, x, y, 1.0f - x - y), 1.0f);
    samples_->setSourceColor(zel::color::_color(zel::color::CCS_bch, imageB0(), bch.components[1],
                                                bch.components[2]));
    takeSourceFromSamples();
    placeCrossMark();
    // Integer division places 5230 at position 84, the same position as 5200.
    setSliderPositionSilently(sliderColorTemp_, (t - kWhiteBalanceMinTemperature) / 50, true);
}

// Checking saves the current source for a later restore and applies the edit's temperature.
// Unchecking puts the saved source back into the widget, the member and the cross.
void whitebalanceDlg::checkChangedColorTemp(int state) {
    if (state == Qt::Checked) {
        editColorTemp_->setEnabled(true);
        sliderColorTemp_->setEnabled(true);
        savedSource_ = samples_->sourceSample();
        editChangedColorTemp(editColorTemp_->text());
    } else {
        samples_->setSourceColor(savedSource_.color);
        source = savedSource_;
        placeCrossMark();
        editColorTemp_->setEnabled(false);
        sliderColorTemp_->setEnabled(false);
    }
    if (!resetting_) refreshPreviewIfValid();
}

void whitebalanceDlg::updateImages() {
    renderPicture();
    placeCrossMark();
}

// True when both samples show chroma 0 and hue 0. In this state the status line asks for a source
// colour, and presetDefault has nothing to reset.
bool whitebalanceDlg::isNeutral() {
    return target.display_chroma == 0.0f && target.display_hue == 0.0f && source.display_chroma == 0.0f &&
           source.display_hue == 0.0f;
}

// A dark target, or temperature text outside 1000..10000, makes the input invalid even while the
// temperature box is unchecked.
bool whitebalanceDlg::isInputValid() {
    bool ok = false;
    const int t = editColorTemp_->text().toInt(&ok);
    return !outOfRange_ && samples_->isInputValid() && ok && t >= kWhiteBalanceMinTemperature && t <= kWhiteBalanceMaxTemperature;
}

void whitebalanceDlg::updateStatusMessage() {
    if (!isInputValid())
        showIncorrectInput();
    else if (isNeutral())
        showStatusMessage(tr("Select source color"));
    else
        clearStatusMessage();
}

_operation_ui whitebalanceDlg::makeOperation() {
    build();
    return _operation_ui(*this);
}

// Copies the checkbox state and the edit's temperature into the members that writePreset stores.
// Text that is not a number gives 0.
void whitebalanceDlg::presetCreate(_preset_item& preset) {
    build();
    colorTemperatureOn = checkColorTemp_->isChecked();
    colorTemperature = editColorTemp_->text().toInt();
    zel::_config_params p = preset.parameters();
    writePreset(p);
    preset.set_parameters(p);
}

// readPreset fills mode, source, target and the temperature members. Each value is pushed into its
// widget and read back, and savedSource_ becomes the preset's source so that unchecking the box
// returns to it. The checkbox is set last, after the edit holds the preset's temperature, and
// resetting_ keeps its slot from previewing.
void whitebalanceDlg::presetApply(_preset_item preset) {
    readPreset(preset.parameters());
    resetting_ = true;
    comboMode_->setCurrentIndex(mode);
    samples_->setSourceColor(source.color);
    takeSourceFromSamples();
    savedSource_ = source;
    placeCrossMark();
    samples_->setTargetColor(target.color);
    target = samples_->targetSample();
    placeTargetMarker();
    // The temperature within its edit's range, as a typed one must be.
    clearNotice();
    colorTemperature = setEditValueInRange(editColorTemp_, double(colorTemperature));
    checkColorTemp_->setChecked(colorTemperatureOn);
    resetting_ = false;
    refreshPreviewIfValid();
}

// Returns early when the samples are already neutral. Otherwise both samples become the unit bch
// colour, the marks return to the centre at 100% zoom, the preview box is checked and mode returns
// to Standard (index 0). One preview request is made at the end.
void whitebalanceDlg::presetDefault() {
    if (isNeutral()) return;
    resetting_ = true;
    const zel::color::_color unit(zel::color::CCS_bch, 1.0f, 0.0f, 0.0f);
    samples_->setSourceColor(unit);
    takeSourceFromSamples();
    savedSource_ = source;
    samples_->setTargetColor(unit);
    target = samples_->targetSample();
    checkColorTemp_->setChecked(false);
    setSliderPositionSilently(sliderColorTemp_, kSliderDefault, true);
    gamut_->setZoomFactor(1.0f);
    gamut_->setMarker(kCentre);
    gamut_->setCrossMark(kCentre);
    editColorTemp_->setValue(kDefaultTemperature);
    previewButton->setChecked(true);
    mode = 0;
    comboMode_->setCurrentIndex(0);
    resetting_ = false;
    refreshPreviewIfValid();
}

void whitebalanceDlg::releasePipettes() { samples_->setPipetteChecked(false); }
