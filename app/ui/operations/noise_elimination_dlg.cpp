/*
 * Builds the Noise Elimination form in code and wires each control itself. Each slider and its
 * edit mirror one another: a slider position is converted to a value that goes into the field and
 * the edit, and a typed value moves the slider silently. A check box enables its group and asks
 * for a preview again. Previews also follow the main window's updateImages signal, which is
 * connected while the dialog is open and dropped before a cancel or a close. makeOperation reads
 * the controls back into the operation's fields before build(), and the preset hooks fill the
 * controls from those fields.
 */
#include "ui/operations/noise_elimination_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "ui/presets/preset_menu.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_dblclk.h"

namespace {

// The outer size of the form that fitForm reaches by growing a spacer.
constexpr int kFormWidth = 319;
constexpr int kFormHeight = 400;
// These are slider positions, not values: radiusOfPosition and the threshold conversions turn them
// into the numbers noted beside them.
constexpr int kNoiseDefaultRadius = 4;               // 3.0 pixels
constexpr int kDefaultBrightnessThreshold = 2;  // 1.0
constexpr int kDefaultColorThreshold = 8;       // 32.0

// The form's texts are translated in its own context.
QString form_text(const char* text) {
    return QCoreApplication::translate("NoiseElimination", text);
}

QLabel* make_label(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Two decimals and a fixed range; presetApply later clamps preset values to these same minimum and
// maximum bounds.
editValidatorDouble* make_edit(const QString& name, double minimum, double maximum,
                               QWidget* parent) {
    auto* edit = new editValidatorDouble(minimum, maximum, parent, 2);
    edit->setObjectName(name);
    edit->setFixedWidth(50);
    return edit;
}

// Positions run from 0 to the maximum in steps of one, so a click in the groove moves a single
// notch; the position conversions map these positions to values.
sliderDblclk* make_slider(const QString& name, int maximum, QWidget* parent) {
    auto* slider = new sliderDblclk(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(0, maximum);
    slider->setPageStep(1);
    return slider;
}

}  // namespace

// setupForm must come before connectControls, which needs the widgets. window_ is taken before
// resumePreviews, which connects to it. applyDefaults comes last, so its direct slot calls find
// every edit in place.
noiseEliminationDlg::noiseEliminationDlg(QWidget* parent)
    : operationBaseDlg(parent, noiseEliminationOperation::kType) {
    setupForm();
    connectControls();
    window_ = frameParent();
    resumePreviews();
    applyDefaults();
}

noiseEliminationDlg::~noiseEliminationDlg() = default;

void noiseEliminationDlg::setupForm() {
    setObjectName(QStringLiteral("NoiseElimination"));
    layoutNoise = new QGridLayout();
    layoutNoise->setObjectName(QStringLiteral("layoutNoise"));

    checkBrightnessNoise =
        new QCheckBox(form_text(QT_TRANSLATE_NOOP("NoiseElimination", "Brightness Noise")), this);
    checkBrightnessNoise->setObjectName(QStringLiteral("checkBrightnessNoise"));
    checkColorNoise =
        new QCheckBox(form_text(QT_TRANSLATE_NOOP("NoiseElimination", "Color Noise")), this);
    checkColorNoise->setObjectName(QStringLiteral("checkColorNoise"));
    // Padded with spaces to a fixed count of characters, so the two radius labels and the two
    // threshold labels get the same width.
    const QString radius =
        form_text(QT_TRANSLATE_NOOP("NoiseElimination", "Radius")).leftJustified(31);
    const QString threshold =
        form_text(QT_TRANSLATE_NOOP("NoiseElimination", "Threshold")).leftJustified(32);
    labelRadiusBr = make_label(QStringLiteral("labelRadiusBr"), radius, this);
    labelRadiusColor = make_label(QStringLiteral("labelRadiusColor"), radius, this);
    labelThresholdBr = make_label(QStringLiteral("labelThresholdBr"), threshold, this);
    labelThresholdColor = make_label(QStringLiteral("labelThresholdColor"), threshold, this);
    labelRadiusPx = make_label(QStringLiteral("labelRadiusPx"),
                               form_text(QT_TRANSLATE_NOOP("NoiseElimination", "px")), this);
    labelRadiusColorPx = make_label(QStringLiteral("labelRadiusColorPx"),
                                    form_text(QT_TRANSLATE_NOOP("NoiseElimination", "px")), this);
    editRadiusBrightness = make_edit(QStringLiteral("editRadiusBrightness"), 1.0, 5.0, this);
    editRadiusColor = make_edit(QStringLiteral("editRadiusColor"), 1.0, 5.0, this);
    editThresholdBrightness = make_edit(QStringLiteral("editThresholdBrightness"), 0.5, 32.0, this);
    editThresholdColor = make_edit(QStringLiteral("editThresholdColor"), 2.0, 128.0, this);
    sliderRadiusBrightness = make_slider(QStringLiteral("sliderRadiusBrightness"), 8, this);
    sliderRadiusColor = make_slider(QStringLiteral("sliderRadiusColor"), 8, this);
    sliderThresholdBrightness = make_slider(QStringLiteral("sliderThresholdBrightness"), 12, this);
    sliderThresholdColor = make_slider(QStringLiteral("sliderThresholdColor"), 12, this);

    // One group: check box, radius row and slider, threshold row and slider.
    const auto group = [this](int row, QCheckBox* check, QLabel* radiusLabel,
                              editValidatorDouble* radiusEdit, QLabel* px,
                              sliderDblclk* radiusSlider, QLabel* thresholdLabel,
                              editValidatorDouble* thresholdEdit, sliderDblclk* thresholdSlider,
                              const QString& prefix, const QString& thresholdMin,
                              const QString& thresholdMax) {
        // Grid columns: 0 holds labels and minimum texts, 1 to 2 the sliders, 2 the edits, and 3
        // the px and maximum texts; the check box spans all four.
        layoutNoise->addWidget(check, row, 0, 1, 4);
        layoutNoise->addWidget(radiusLabel, row + 1, 0, 1, 2);
        layoutNoise->addWidget(radiusEdit, row + 1, 2);
        layoutNoise->addWidget(px, row + 1, 3);
        layoutNoise->addWidget(
            make_label(QStringLiteral("labelRadius%1Min").arg(prefix), QStringLiteral("1.0"), this),
            row + 2, 0, Qt::AlignRight);
        layoutNoise->addWidget(radiusSlider, row + 2, 1, 1, 2);
        layoutNoise->addWidget(
            make_label(QStringLiteral("labelRadius%1Max").arg(prefix), QStringLiteral("5.0"), this),
            row + 2, 3);
        layoutNoise->addWidget(thresholdLabel, row + 3, 0, 1, 2);
        layoutNoise->addWidget(thresholdEdit, row + 3, 2);
        layoutNoise->addWidget(
            make_label(QStringLiteral("labelThreshold%1Min").arg(prefix), thresholdMin, this),
            row + 4, 0, Qt::AlignRight);
        layoutNoise->addWidget(thresholdSlider, row + 4, 1, 1, 2);
        layoutNoise->addWidget(
            make_label(QStringLiteral("labelThreshold%1Max").arg(prefix), thresholdMax, this),
            row + 4, 3);
    };
    group(0, checkBrightnessNoise, labelRadiusBr, editRadiusBrightness, labelRadiusPx,
          sliderRadiusBrightness, labelThresholdBr, editThresholdBrightness,
          sliderThresholdBrightness, QStringLiteral("Br"), QStringLiteral("0.5"),
          QStringLiteral("32.0"));
    // Row 5 is a 12-pixel gap between the brightness group (rows 0 to 4) and the colour group
    // (rows 6 to 10).
    layoutNoise->setRowMinimumHeight(5, 12);
    group(6, checkColorNoise, labelRadiusColor, editRadiusColor, labelRadiusColorPx,
          sliderRadiusColor, labelThresholdColor, editThresholdColor, sliderThresholdColor,
          QStringLiteral("Color"), QStringLiteral("2.0"), QStringLiteral("128.0"));
    // Column 1 takes the spare width, so the sliders stretch while labels and edits stay narrow.
    layoutNoise->setColumnStretch(1, 1);
    gridLayout->addLayout(layoutNoise, 0, 0);

    setWindowTitle(form_text(QT_TRANSLATE_NOOP("NoiseElimination", "Noise Elimination")));
    // The form is 319 x 400 pixels: the room the controls leave goes to an
    // empty row below them.
    spacer_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Row 11 lies just below the colour group's last row (6 + 4 = 10).
    layoutNoise->addItem(spacer_, 11, 0, 1, 4);
    // Polished first, so style-dependent size hints are final before fitForm measures them.
    ensurePolished();
    fitForm();
}

// Sizes the spacer so that the main layout's hint becomes exactly 319 x 400. With a zero spacer it
// measures the natural height, then gives the spacer the missing height and the inner width. For
// example, a natural height of 350 gives a spacer 50 high; if the hint then reads 402, the second
// pass takes the spacer down to 48.
void noiseEliminationDlg::fitForm() {
    // Layouts cache their hints: each change of the spacer clears the three.
    const auto invalidate = [this] {
        layoutNoise->invalidate();
        gridLayout->invalidate();
        mainLayout->invalidate();
    };
    // A zero spacer first, so the hint measured next is the controls' own size.
    spacer_->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    invalidate();
    const QSize natural = mainLayout->totalSizeHint();
    const QMargins margins = mainLayout->contentsMargins();
    int width = kFormWidth - margins.left() - margins.right();
    int height = std::max(0, kFormHeight - natural.height());
    // Two passes, because spacing around the spacer item can make the first guess miss; each pass
    // corrects by the difference it measured, and a negative height is held at zero.
    for (int i = 0; i < 2; ++i) {
        spacer_->changeSize(std::max(0, width), height, QSizePolicy::Fixed, QSizePolicy::Fixed);
        invalidate();
        const QSize hint = mainLayout->totalSizeHint();
        // It stops once the target is met, or when the controls alone are already at least 319
        // wide, since a spacer can only add width.
        if (hint == QSize(kFormWidth, kFormHeight) || natural.width() >= kFormWidth) break;
        width += kFormWidth - hint.width();
        height += kFormHeight - hint.height();
        height = std::max(0, height);
    }
}

void noiseEliminationDlg::connectControls() {
    // One control, its signal, and the dialog slot it must reach.
    struct link {
        QObject* sender;
        const char* signal;
        const char* slot;
    };
    // Sliders and edits through their parent connections, so that code can
    // set each silently.
    const link sliders[] = {
        {sliderThresholdBrightness, SIGNAL(valueChanged(int)),
         SLOT(on_sliderThresholdBrightness_valueChanged(int))},
        {sliderThresholdColor, SIGNAL(valueChanged(int)),
         SLOT(on_sliderThresholdColor_valueChanged(int))},
        {sliderRadiusColor, SIGNAL(valueChanged(int)),
         SLOT(on_sliderRadiusColor_valueChanged(int))},
        {sliderRadiusBrightness, SIGNAL(valueChanged(int)),
         SLOT(on_sliderRadiusBrightness_valueChanged(int))},
    };
    const link edits[] = {
        {editThresholdBrightness, SIGNAL(textChanged(QString)),
         SLOT(on_editThresholdBrightness_textEdited(QString))},
        {editThresholdColor, SIGNAL(textChanged(QString)),
         SLOT(on_editThresholdColor_textEdited(QString))},
        {editRadiusColor, SIGNAL(textChanged(QString)),
         SLOT(on_editRadiusColor_textEdited(QString))},
        {editRadiusBrightness, SIGNAL(textChanged(QString)),
         SLOT(on_editRadiusBrightness_textEdited(QString))},
    };
    const link checks[] = {
        {checkBrightnessNoise, SIGNAL(stateChanged(int)),
         SLOT(on_checkBrightnessNoise_stateChanged(int))},
        {checkColorNoise, SIGNAL(stateChanged(int)), SLOT(on_checkColorNoise_stateChanged(int))},
    };
    // A connection by name (a form's setupUi) of the same slot goes first,
    // or the slot would run twice and a silent setting would still run it.
    for (const link& l : sliders) {
        disconnect(l.sender, nullptr, this, l.slot);
        connectSliderToParent(l.sender, l.slot, l.signal);
        // UniqueConnection, because connectControls runs again on every show; without it each show
        // would add another sliderDblclkReleased call per release.
        connect(l.sender, SIGNAL(sliderDblclkReleased()), this, SLOT(sliderDblclkReleased()),
                Qt::UniqueConnection);
    }
    for (const link& l : edits) {
        disconnect(l.sender, nullptr, this, l.slot);
        // The edits are wired through the editValidator parent connection, so the edit slots can
        // be bypassed when code sets a value.
        static_cast<editValidator*>(l.sender)->connectToParent(l.slot, l.signal);
    }
    for (const link& l : checks) {
        disconnect(l.sender, nullptr, this, l.slot);
        // Plain connections for the check boxes; the disconnect before each one keeps it to one
        // connection however often this runs.
        connect(l.sender, l.signal, this, l.slot);
    }
    // The buttons: Preview as the base has it, OK and Cancel through this
    // dialog's own handlers instead of the base's.
    for (QObject* button : {static_cast<QObject*>(previewButton), static_cast<QObject*>(okButton),
                            static_cast<QObject*>(cancelButton)})
        disconnect(button, nullptr, this, nullptr);
    // Each of the three buttons now has exactly one handler: Preview the base's own, while OK and
    // Cancel get this dialog's wrappers.
    connect(previewButton, SIGNAL(clicked()), this, SLOT(on_previewButton_clicked()));
    connect(okButton, SIGNAL(clicked()), this, SLOT(clickedOkButton()));
    connect(cancelButton, SIGNAL(clicked()), this, SLOT(clickedCancelButton()));
}

// Connects only once, only while the window object still exists, and only when it declares
// updateImages(). Otherwise the string-based connect would fail at run time and print a warning.
void noiseEliminationDlg::resumePreviews() {
    if (previewsConnected_ || !window_ ||
        window_->metaObject()->indexOfSignal("updateImages()") < 0)
        return;
    // The result is kept, so stopPreviews knows whether there is a connection to undo.
    previewsConnected_ = connect(window_, SIGNAL(updateImages()), this, SLOT(updateImages()));
}

// window_ is a QPointer: if the window is gone there is nothing to disconnect, but the flag is
// still reset.
void noiseEliminationDlg::stopPreviews() {
    if (!previewsConnected_) return;
    if (window_) disconnect(window_, SIGNAL(updateImages()), this, SLOT(updateImages()));
    previewsConnected_ = false;
}

// The check box itself is left enabled, so the group can be switched on again.
void noiseEliminationDlg::setBrightnessGroupEnabled(bool on) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{editRadiusBrightness, editThresholdBrightness,
                                         sliderRadiusBrightness, sliderThresholdBrightness})
        w->setEnabled(on);
}

void noiseEliminationDlg::setColorGroupEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{editRadiusColor, editThresholdColor,
                                                      sliderRadiusColor, sliderThresholdColor})
        w->setEnabled(on);
}

// The check boxes' signals are blocked so that their state slots, which would ask for a preview,
// do not run; the group enabling and the fields those slots would set are done here by hand.
void noiseEliminationDlg::applyDefaults() {
    {
        const QSignalBlocker a(checkBrightnessNoise);
        const QSignalBlocker b(checkColorNoise);
        checkBrightnessNoise->setChecked(false);
        checkColorNoise->setChecked(true);
    }
    brightness_on_ = false;
    color_on_ = true;
    setBrightnessGroupEnabled(false);
    setColorGroupEnabled(true);
    sliderRadiusBrightness->setDefaultValue(kNoiseDefaultRadius, true);
    // Calling the slot directly puts the converted value into the field and the edit, whether or
    // not the slider emitted a change (a slider already at that position emits none).
    on_sliderRadiusBrightness_valueChanged(kNoiseDefaultRadius);
    sliderRadiusColor->setDefaultValue(kNoiseDefaultRadius, true);
    on_sliderRadiusColor_valueChanged(kNoiseDefaultRadius);
    sliderThresholdBrightness->setDefaultValue(kDefaultBrightnessThreshold, true);
    on_sliderThresholdBrightness_valueChanged(kDefaultBrightnessThreshold);
    sliderThresholdColor->setDefaultValue(kDefaultColorThreshold, true);
    on_sliderThresholdColor_valueChanged(kDefaultColorThreshold);
}

void noiseEliminationDlg::showEvent(QShowEvent* event) {
    connectControls();
    fitForm();
    operationBaseDlg::showEvent(event);
}

// Defaults are applied after the base's show, so each opening starts from them.
void noiseEliminationDlg::showDialog() {
    operationBaseDlg::showDialog();
    applyDefaults();
}

// Neutral only while both kinds are off; one kind on is enough for an operation.
bool noiseEliminationDlg::isNeutral() {
    return !checkBrightnessNoise->isChecked() && !checkColorNoise->isChecked();
}

bool noiseEliminationDlg::editsValid() const {
    return editRadiusBrightness->isInputValid() && editRadiusColor->isInputValid() &&
           editThresholdBrightness->isInputValid() && editThresholdColor->isInputValid();
}

// Because neutral input counts as invalid here, the base's checkButtons disables Preview too when
// both kinds are off, and not only OK.
bool noiseEliminationDlg::isInputValid() { return editsValid() && !isNeutral(); }

void noiseEliminationDlg::isValidInput(bool valid) {
    if (valid && editsValid())
        clearStatusMessage();
    else
        showIncorrectInput();
    // The preset menu's Add entry follows the flag it was given, not editsValid.
    presetMenu->setAddPresetEnabled(valid);
}

// Each call reads the check boxes and edit texts afresh, so the operation matches what is shown
// even where the slots were bypassed. QString::toFloat gives 0 for text that is not a number.
_operation_ui noiseEliminationDlg::makeOperation() {
    brightness_on_ = checkBrightnessNoise->isChecked();
    color_on_ = checkColorNoise->isChecked();
    brightness_radius_ = editRadiusBrightness->text().toFloat();
    color_radius_ = editRadiusColor->text().toFloat();
    brightness_threshold_ = editThresholdBrightness->text().toFloat();
    color_threshold_ = editThresholdColor->text().toFloat();
    build();
    return _operation_ui(*this);
}

void noiseEliminationDlg::on_checkBrightnessNoise_stateChanged(int state) {
    setBrightnessGroupEnabled(state == Qt::Checked);
    checkButtons();
    // Preview stays disabled until the next checkButtons, which comes from sendOperationPreview or
    // from the base's 100 ms timer.
    previewButton->setEnabled(false);
    if (isNeutral()) {
        // Nothing left to preview: the image is shown without it.
        if (previewStatus() == previewShown) sendOperationPreview(previewHide);
        previewButton->setChecked(false);
    }
    // With both kinds off the box was just cleared, so requestPreview only marks the status
    // previewCompute.
    requestPreview();
}

// Same steps as the brightness check box, for the colour group.
void noiseEliminationDlg::on_checkColorNoise_stateChanged(int state) {
    setColorGroupEnabled(state == Qt::Checked);
    checkButtons();
    previewButton->setEnabled(false);
    if (isNeutral()) {
        if (previewStatus() == previewShown) sendOperationPreview(previewHide);
        previewButton->setChecked(false);
    }
    requestPreview();
}

// The field keeps the converted value, not the raw position, and the edit shows that same value.
void noiseEliminationDlg::on_sliderThresholdBrightness_valueChanged(int position) {
    brightness_threshold_ = float(brightnessThresholdOfPosition(position));
    editThresholdBrightness->setValue(brightness_threshold_, false);
}

// The slider is moved silently, so its slot does not overwrite the typed text with the value of
// the nearest position; the slider's current position goes along to the conversion.
void noiseEliminationDlg::on_editThresholdBrightness_textEdited(QString text) {
    brightness_threshold_ = text.toFloat();
    setSliderPositionSilently(
        sliderThresholdBrightness,
        positionOfBrightnessThreshold(brightness_threshold_, sliderThresholdBrightness->value()),
        true);
}

void noiseEliminationDlg::on_sliderThresholdColor_valueChanged(int position) {
    color_threshold_ = float(colorThresholdOfPosition(position));
    editThresholdColor->setValue(color_threshold_, false);
}

// Same pairing as the brightness threshold, with the colour conversion.
void noiseEliminationDlg::on_editThresholdColor_textEdited(QString text) {
    color_threshold_ = text.toFloat();
    setSliderPositionSilently(
        sliderThresholdColor,
        positionOfColorThreshold(color_threshold_, sliderThresholdColor->value()), true);
}

void noiseEliminationDlg::on_sliderRadiusColor_valueChanged(int position) {
    color_radius_ = float(radiusOfPosition(position));
    editRadiusColor->setValue(color_radius_, false);
}

// Typed radius to silent slider move, as for the thresholds.
void noiseEliminationDlg::on_editRadiusColor_textEdited(QString text) {
    color_radius_ = text.toFloat();
    setSliderPositionSilently(sliderRadiusColor,
                              positionOfRadius(color_radius_, sliderRadiusColor->value()), true);
}

void noiseEliminationDlg::on_sliderRadiusBrightness_valueChanged(int position) {
    brightness_radius_ = float(radiusOfPosition(position));
    editRadiusBrightness->setValue(brightness_radius_, false);
}

// Brightness radius typed: field set, slider moved silently.
void noiseEliminationDlg::on_editRadiusBrightness_textEdited(QString text) {
    brightness_radius_ = text.toFloat();
    setSliderPositionSilently(sliderRadiusBrightness,
                              positionOfRadius(brightness_radius_, sliderRadiusBrightness->value()),
                              true);
}

// A computed preview if the Preview box is ticked; otherwise only the status is marked
// previewCompute.
void noiseEliminationDlg::operationPreview() { requestPreview(); }

// Always computes, whatever the Preview box shows.
void noiseEliminationDlg::updateImages() { sendOperationPreview(previewCompute); }

void noiseEliminationDlg::clickedOkButton() {
    // The preview covered only the area: OK computes the whole image.
    setPreviewStatus(previewNone);
    on_okButton_clicked();
}

void noiseEliminationDlg::clickedCancelButton() {
    // Stopped first, so redraws that happen during the close do not reach updateImages.
    stopPreviews();
    on_cancelButton_clicked();
}

void noiseEliminationDlg::closeEvent(QCloseEvent* event) {
    // Closing without OK: the main window redraws while it restores its
    // view, and that must not start a preview for a dialog on its way out.
    const bool cancelling = isOpenFlag();
    if (cancelling) stopPreviews();
    operationBaseDlg::closeEvent(event);
    // A listener refused the close through operationCanceled: the dialog stays open, so its
    // previews come back.
    if (cancelling && !event->isAccepted()) resumePreviews();
}

void noiseEliminationDlg::presetApply(_preset_item preset) {
    // readPreset fills the operation's fields from the record; the controls below are then set
    // from those fields.
    readPreset(preset.parameters());
    setPreviewStatus(previewHide);
    {
        const QSignalBlocker a(checkBrightnessNoise);
        const QSignalBlocker b(checkColorNoise);
        checkBrightnessNoise->setChecked(brightness_on_);
        checkColorNoise->setChecked(color_on_);
    }
    setBrightnessGroupEnabled(brightness_on_);
    setColorGroupEnabled(color_on_);
    // The edit slots move the sliders; each value within its edit's range,
    // as a typed one must be.
    clearNotice();
    setEditValueInRange(editRadiusBrightness, brightness_radius_, true);
    setEditValueInRange(editRadiusColor, color_radius_, true);
    setEditValueInRange(editThresholdBrightness, brightness_threshold_, true);
    setEditValueInRange(editThresholdColor, color_threshold_, true);
    // The record held the numbers in the edits' ranges as it read them.
    {
        const zel::_config_params params = preset.parameters();
        const struct {
            const char* key;
            const editValidatorDouble* edit;
        } numbers[] = {{"radius_br", editRadiusBrightness},
                       {"radius_chr", editRadiusColor},
                       {"sigma_br", editThresholdBrightness},
                       {"sigma_chr", editThresholdColor}};
        const auto flag = [&params](const char* key) {
            const std::wstring text = params.get_or(key, std::wstring());
            return text == L"enable" || text == L"disable";
        };
        // Only a record whose two switches read enable or disable has its numbers checked. The
        // loop stops at the first key that cannot be read as a number, so the keys after it are
        // not checked.
        if (flag("nr-brightness") && flag("nr-chromatic"))
            for (const auto& n : numbers)
                if (!noteLimitedPresetNumber(params, n.key, n.edit->minimum(), n.edit->maximum(), 2)) break;
    }
    // A preview is computed only when at least one kind is on.
    if (!isNeutral()) sendOperationPreview(previewCompute);
}

void noiseEliminationDlg::presetCreate(_preset_item& preset) {
    // makeOperation refreshes the fields from the controls before writePreset copies them into the
    // record.
    makeOperation();
    zel::_config_params params = preset.parameters();
    writePreset(params);
    preset.set_parameters(params);
}

void noiseEliminationDlg::presetDefault() {
    // Also from both kinds off: Default brings the defaults back.
    setPreviewStatus(previewHide);
    applyDefaults();
    // The defaults turn colour noise on, so there is always something to preview here.
    sendOperationPreview(previewCompute);
}
