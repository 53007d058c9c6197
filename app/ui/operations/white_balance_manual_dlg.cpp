/*
 * Runs a dialog that sets the white point of a RAW development by hand, with a highlight-recovery
 * amount, a colour temperature and a tint. The source colour is held in two places, the samples
 * widget and the inherited source member. Every path that changes it (pipette pick, typed chroma
 * or hue, temperature or tint, preset) pushes it into the widget, reads the widget's sample back
 * into source, and then refreshSourceSwatch paints the swatch from the colour-wheel bitmap. Each
 * edit and its slider are wired both ways, so a change in one echoes into the other, and
 * resetting_ stops the checkbox slot from previewing while a preset or the default is applied.
 * initFromImage must run after the dialog is shown to build pickImage_; until then, pipette picks
 * do nothing.
 */
#include "ui/operations/white_balance_manual_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>
#include <exception>

#include <zel/cmss/converter.h>
#include <zel/color/color.h>
#include <zel/image/internal_image.h>
#include <zel/raw/development.h>
#include <zel/task_controller.h>

#include "core/historic_image.h"
#include "helpers/image/bitmap_image_float_ex.h"
#include "helpers/image/color_temperature.h"
#include "helpers/image/display_bitmap.h"
#include "ui/chrome/custom_message_box.h"
#include "ui/widgets/color_samples_widget.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_dblclk.h"

namespace {

// The temperature slider runs from 0 to 180 in steps of 50 K, so its ends map exactly onto these
// bounds: 1000 + 50 × 0 and 1000 + 50 × 180.
constexpr int kManualMinTemperature = 1000;
constexpr int kManualMaxTemperature = 10000;
constexpr int kTemperatureDefault = 84;  // 5200 K
constexpr int kTintDefault = 150;        // tint 0
constexpr int kClippedRecovery = 9;      // 1.5

// Turns a double into an int without overflow. NaN and infinities give 0, and other values are
// clamped to ±1e9 and then truncated toward zero, so -2.7 gives -2 and 1e12 gives 1000000000.
int truncated(double value) {
    if (!std::isfinite(value)) return 0;
    return int(std::trunc(std::fmax(-1e9, std::fmin(1e9, value))));
}

// True only when the whole text parses as a number within [minimum, maximum], bounds included. An
// empty or half-typed text such as "-" fails.
bool in_range(const QString& text, double minimum, double maximum) {
    bool ok = false;
    const double v = text.toFloat(&ok);
    return ok && v >= minimum && v <= maximum;
}

}  // namespace

// The slider ranges set the steps. Recovery runs 0..18 in sixths of a unit up to 3, temperature
// 0..180 in 50 K steps from 1000 K, and tint 0..300 offset by 150, so 150 is tint 0.
whiteBalanceManualDlg::whiteBalanceManualDlg(QWidget* parent) : operationBaseDlg(parent, kType) {
    samples_ = new colorSamplesWidget(this, 0);
    samples_->setPipetteToolType(toolBrightPipette);
    samples_->setSourceSwatchColor(QColor(125, 125, 125));
    samples_->setTargetSwatchColor(QColor(125, 125, 125));

    labelHighlight_ = new QLabel(tr("Highlight Recovery"), this);
    editHighlight_ = new editValidatorDouble(0.0, 3.0, this, 2);
    editHighlight_->setObjectName(QStringLiteral("editHighlightRecovery"));
    sliderHighlight_ = new sliderDblclk(Qt::Horizontal, this);
    sliderHighlight_->setObjectName(QStringLiteral("sliderHighlightRecovery"));
    sliderHighlight_->setRange(0, 18);

    checkColorTemp_ = new QCheckBox(tr("Color Temperature"), this);
    checkColorTemp_->setObjectName(QStringLiteral("checkColorTemp"));
    editColorTemp_ = new editValidatorInt(kManualMinTemperature, kManualMaxTemperature, this);
    editColorTemp_->setObjectName(QStringLiteral("editColorTemp"));
    labelK_ = new QLabel(tr("K"), this);
    sliderColorTemp_ = new sliderDblclk(Qt::Horizontal, this);
    sliderColorTemp_->setObjectName(QStringLiteral("sliderColorTemp"));
    sliderColorTemp_->setRange(0, 180);
    sliderColorTemp_->setDefaultValue(kTemperatureDefault, true);

    labelTint_ = new QLabel(tr("Tint"), this);
    editTint_ = new editValidatorInt(-150, 150, this);
    editTint_->setObjectName(QStringLiteral("editTint"));
    sliderTint_ = new sliderDblclk(Qt::Horizontal, this);
    sliderTint_->setObjectName(QStringLiteral("sliderTint"));
    sliderTint_->setRange(0, 300);

    wheelBitmap_ = make_color_wheel_bitmap(kWheelSize, &wheelImage_, kWheelB0);

    gridLayout->addWidget(samples_, 0, 0, 1, 6, Qt::AlignCenter);
    gridLayout->addWidget(labelHighlight_, 1, 0, 1, 3);
    gridLayout->addWidget(editHighlight_, 1, 5);
    gridLayout->addWidget(sliderHighlight_, 2, 0, 1, 6);
    gridLayout->addWidget(checkColorTemp_, 3, 0, 1, 3, Qt::AlignLeft);
    gridLayout->addWidget(editColorTemp_, 3, 4, 1, 2, Qt::AlignRight);
    gridLayout->addWidget(labelK_, 3, 6, Qt::AlignLeft);
    gridLayout->addWidget(sliderColorTemp_, 4, 0, 1, 6);
    gridLayout->addWidget(labelTint_, 5, 0, 1, 3);
    gridLayout->addWidget(editTint_, 5, 5);
    gridLayout->addWidget(sliderTint_, 6, 0, 1, 6);

    // Pipette tool requests from the samples widget are passed on unchanged as this dialog's own
    // signal.
    connect(samples_, SIGNAL(setCurrentPipetteTool(enumToolType, bool)), this,
            SIGNAL(setCurrentPipetteTool(enumToolType, bool)));
    connect(samples_, SIGNAL(editChangedSrcC(QString)), this, SLOT(editChangedSrcC(QString)));
    connect(samples_, SIGNAL(editChangedSrcH(QString)), this, SLOT(editChangedSrcH(QString)));
    connect(editColorTemp_, SIGNAL(textChanged(QString)), this, SLOT(editChangedColorTemp(QString)));
    connectSliderToParent(sliderColorTemp_, SLOT(sliderColorTempValueChanged(int)), SIGNAL(valueChanged(int)));
    connect(checkColorTemp_, SIGNAL(stateChanged(int)), this, SLOT(checkChangedColorTemp(int)));
    connect(editTint_, SIGNAL(textChanged(QString)), this, SLOT(editChangedTint(QString)));
    editHighlight_->connectToParent(SLOT(editChangedHighlightRecovery(QString)), SIGNAL(textChanged(QString)));
    connect(sliderTint_, SIGNAL(valueChanged(int)), this, SLOT(sliderTintValueChanged(int)));
    connect(sliderHighlight_, SIGNAL(valueChanged(int)), this, SLOT(sliderHighlightRecoveryValueChanged(int)));
    // All three sliders report their double-click releases to one slot.
    for (sliderDblclk* slider : {sliderHighlight_, sliderColorTemp_, sliderTint_})
        connect(slider, SIGNAL(sliderDblclkReleased()), this, SLOT(sliderDblclkReleased()));
    connect(this, SIGNAL(setEnabledOk(bool)), okButton, SLOT(setEnabled(bool)));
    // Typing a source colour (the samples widget sends it here) changes what
    // the operation reads, as typing into any edit does.
    connect(this, &whiteBalanceManualDlg::textEdited, this, &operationBaseDlg::textEdited);
}

whiteBalanceManualDlg::~whiteBalanceManualDlg() = default;

// After every show, the base class's OK handler is replaced by clickedOkButton. UniqueConnection
// stops repeated shows from connecting the slot more than once.
void whiteBalanceManualDlg::showEvent(QShowEvent* event) {
    operationBaseDlg::showEvent(event);
    disconnect(okButton, SIGNAL(clicked()), this, SLOT(on_okButton_clicked()));
    connect(okButton, SIGNAL(clicked()), this, SLOT(clickedOkButton()), Qt::UniqueConnection);
}

// Called after every change that can alter the result. Valid input asks for a new preview; invalid
// input drops the current one.
void whiteBalanceManualDlg::refreshPreviewIfValid() {
    if (isInputValid())
        requestPreview();
    else
        invalidatePreview();
}

// Maps the source's chroma c and hue h (radians) to a wheel pixel: x = (c·cos h + 1)·400 and y =
// (1 − c·sin h)·400. So c = 0 lands at (400, 400) and c = 0.5, h = 0 at (600, 400). Negative
// coordinates leave the swatch unchanged, and points past the bitmap's right or bottom edge paint
// it black.
void whiteBalanceManualDlg::refreshSourceSwatch() {
    const double c = source.color.components[1];
    const double h = source.color.components[2];
    const int x = truncated((c * std::cos(h) + 1.0) * 400.0);
    const int y = truncated((1.0 - c * std::sin(h)) * 400.0);
    if (x < 0 || y < 0) return;
    QColor colour(Qt::black);
    if (x < wheelBitmap_->get_width() && y < wheelBitmap_->get_height()) {
        unsigned char r = 0, g = 0, b = 0;
        wheelBitmap_->get_pixel(x, y, r, g, b);
        colour = QColor(r, g, b);
    }
    samples_->setSourceSwatchColor(colour);
}

// Converts the white for this temperature, with the tint divided by 90 (tint 150 passes about
// 1.67), to bch at the image's B0. It then reads the widget's sample back so that source and
// widget agree.
void whiteBalanceManualDlg::sourceFromTemperature(float temperature, float tintValue) {
    zel::color::_color white;
    try {
        white = zel::ccol::white_point_from_temperature_tint(temperature, tintValue / 90.0f);
    } catch (const std::exception&) {
        // A temperature from a preset that no blackbody has: the white stays.
        return;
    }
    samples_->setSourceColor(zel::color::_color::init_bch(white, imageB0()));
    source = samples_->sourceSample();
    refreshSourceSwatch();
}

// Builds the as-shot white as the qor colour {1, tone_e, tone_f} from the current state's
// parameters. With no state, or with a key absent, that component is 0.
zel::color::_color whiteBalanceManualDlg::asShotWhite() const {
    const _historic_image* state = currentImageState();
    const zel::_config_params params = state ? state->get_params() : zel::_config_params();
    const zel::color::_color shot(zel::color::CCS_qor, 1.0f, params.get_float_or("tone_e", 0.0f),
                                  params.get_float_or("tone_f", 0.0f));
    return zel::color::_color::init_bch(shot, -1.0f);
}

// Puts the controls into their start state for a new session or for the default preset: recovery
// 0, tint 0, temperature and tint controls disabled, pipette armed. Unchecking the box runs
// checkChangedColorTemp only if the box was checked; that slot restores savedSource_ and disables
// the temperature and tint controls again.
void whiteBalanceManualDlg::commonSetup() {
    editColorTemp_->setText(QString::number(kDefaultTemperature));
    editColorTemp_->setEnabled(false);
    sliderColorTemp_->setEnabled(false);
    samples_->setPipetteChecked(true);
    setSliderValueUntracked(sliderHighlight_, 0);
    // A plain connection: the first move to the default runs the tint slot,
    // which derives the source from the temperature and tint 0.
    sliderTint_->setDefaultValue(kTintDefault, true);
    sliderTint_->setEnabled(false);
    editTint_->setValue(0);
    editTint_->setEnabled(false);
    editHighlight_->setText(QStringLiteral("0"));
    sliderColorTemp_->setDefaultValue(kTemperatureDefault, true);
    checkColorTemp_->setChecked(false);
    presetMenu->removeAddPresetAction();
}

void whiteBalanceManualDlg::showDialog() {
    operationBaseDlg::showDialog();
    commonSetup();
}

// Reads two things from the current image state. First, a raw with clipped values that is not an
// HDR merge starts recovery at 1.5; the try block turns a missing state or a failed raw read into
// no change. Then, if a scaled raw exists, a copy developed with a zero ef white becomes
// pickImage_, which pipette picks sample. The source starts at the as-shot white, which is also
// saved as savedSource_ for the checkbox to restore.
void whiteBalanceManualDlg::initFromImage() {
    _historic_image* state = currentImageState();
    try {
        if (!state) throw std::runtime_error("No image");
        const _historic_image::raw_bitmap& raw = state->get_raw_image();
        // Merge results develop an HDR raster: their bright parts are no
        // clipped sensor values.
        const bool hdr = state->get_params().get_bool_or("need_B0_correction", false);
        if (!hdr && zel::raw::has_overlights(raw)) {
            // Moving the slider to 9 runs its slot, which sets highlightRecovery to 9 ×
            // kRecoveryStep (about 1.5) and writes the edit. The next line writes the edit again
            // from that value.
            sliderHighlight_->setValue(kClippedRecovery);
            editHighlight_->setValue(highlightRecovery, false);
        }
    } catch (const std::exception&) {
    }
    // A null state also reaches this line, after the throw above, and returns here.
    const _historic_image::raw_bitmap* scaled = state ? state->get_scaled_raw_image() : nullptr;
    if (!scaled) return;

    std::unique_ptr<_bitmap_image_float_ex> copy = copy_to_bitmap_image_float_ex(*scaled);
    zel::raw::apply_wb(*copy, zel::color::_color(zel::color::CCS_ef, 0.0f, 0.0f));
    zel::_task_controller_dummy none;
    pickImage_ = zel::cmss::convert_to_internal(std::move(copy), none, 0);

    samples_->setSourceColor(asShotWhite());
    source = samples_->sourceSample();
    savedSource_ = source;
    samples_->setTargetEditsEnabled(false);
    checkButtons();
    refreshSourceSwatch();
    refreshPreviewIfValid();
}

// Ignores points outside pickImage_, or any point before pickImage_ exists. Otherwise it reads the
// pixel's B, e and f channels and rescales the colour from the pick image's B0 to the wheel's. It
// sets the result as the source after chromaInEditRange and saves it as savedSource_, so
// unchecking the temperature box later returns to this pick.
void whiteBalanceManualDlg::setPipettePoint(QPoint point) {
    if (!pickImage_ || point.x() < 0 || point.y() < 0 || point.x() >= pickImage_->get_width() ||
        point.y() >= pickImage_->get_height())
        return;
    const int x = point.x(), y = point.y();
    const zel::color::_color qor(zel::color::CCS_qor, pickImage_->get_channel_B()[y][x],
                                 pickImage_->get_channel_e()[y][x], pickImage_->get_channel_f()[y][x]);
    const zel::color::_color picked = zel::color::_color::init_Qor(qor, pickImage_->get_B0());
    const zel::color::_color onWheel = zel::color::_color::init_qor(picked, kWheelB0);
    clearNotice();
    samples_->setSourceColor(chromaInEditRange(zel::color::_color::init_bch(onWheel, -1.0f)));
    source = samples_->sourceSample();
    savedSource_ = source;
    refreshSourceSwatch();
    refreshPreviewIfValid();
}

// toFloat is unchecked here and yields 0 for text that does not parse, so a cleared edit means
// chroma 0.
void whiteBalanceManualDlg::editChangedSrcC(QString text) {
    source.display_chroma = text.toFloat();
    source.updateFromDisplay();
    refreshSourceSwatch();
}

// As with chroma, text that does not parse sets hue 0.
void whiteBalanceManualDlg::editChangedSrcH(QString text) {
    source.display_hue = text.toFloat();
    source.updateFromDisplay();
    refreshSourceSwatch();
}

// Acts only while the temperature box is checked and the text is a whole number from 1000 to
// 10000, so partial typing such as "52" changes nothing.
void whiteBalanceManualDlg::editChangedColorTemp(QString text) {
    if (!checkColorTemp_->isChecked() || text.isEmpty()) return;
    bool ok = false;
    const int t = text.toInt(&ok);
    if (!ok || t < kManualMinTemperature || t > kManualMaxTemperature) return;
    colorTemperature = t;
    sourceFromTemperature(float(t), float(tint));
    // With its value signal: a move rewrites the edit with the slider's
    // multiple of 50.
    sliderColorTemp_->setValue((t - kManualMinTemperature) / 50);
}

// Position v stands for 1000 + 50·v kelvin, so 0 is 1000 K and 180 is 10000 K. With the box
// unchecked, the edit is left as it is.
void whiteBalanceManualDlg::sliderColorTempValueChanged(int value) {
    if (checkColorTemp_->isChecked()) editColorTemp_->setText(QString::number(kManualMinTemperature + 50 * value));
}

void whiteBalanceManualDlg::editChangedTint(QString text) {
    // A text on its way to a number ("-", "") moves nothing: the slider's
    // echo would otherwise replace it with the slider's tint while the user
    // is still typing.
    bool ok = false;
    const float typed = text.toFloat(&ok);
    if (!ok) return;
    // The tint truncates toward zero, so 20.7 gives tint 20 and slider position 170. The slider's
    // slot then writes 20 into the edit, and the second pass finds the slider already at 170.
    tint = truncated(typed);
    sliderTint_->setValue(truncated(double(typed) + 150.0));
}

// Slider positions 0..300 map to tints −150..150. Each move derives the source again from the
// current temperature, even while the temperature box is unchecked.
void whiteBalanceManualDlg::sliderTintValueChanged(int value) {
    tint = value - 150;
    editTint_->setValue(tint);
    sourceFromTemperature(float(colorTemperature), float(tint));
}

void whiteBalanceManualDlg::editChangedHighlightRecovery(QString text) {
    bool ok = false;
    const float typed = text.toFloat(&ok);
    if (!ok) return;
    highlightRecovery = typed;
    // Dividing by one sixth maps 1.5 to position 9 and 3 to 18. A value between steps truncates,
    // so 1.6 sits at position 9.
    sliderHighlight_->setValue(truncated(double(highlightRecovery) / (1.0 / 6.0)));
}

void whiteBalanceManualDlg::sliderHighlightRecoveryValueChanged(int value) {
    highlightRecovery = float(value * kRecoveryStep);
    editHighlight_->setValue(highlightRecovery, false);
}

// Checking saves the widget's current source for a later restore, enables the temperature and tint
// controls, and applies the typed temperature. Unchecking restores the saved source into the
// widget, the member and the swatch. During a preset or default reset, resetting_ leaves the
// preview to the caller.
void whiteBalanceManualDlg::checkChangedColorTemp(int state) {
    const bool on = state == Qt::Checked;
    if (on) {
        savedSource_ = samples_->sourceSample();
    } else {
        samples_->setSourceColor(savedSource_.color);
        source = savedSource_;
        refreshSourceSwatch();
    }
    for (QWidget* w : {static_cast<QWidget*>(editColorTemp_), static_cast<QWidget*>(sliderColorTemp_),
                       static_cast<QWidget*>(editTint_), static_cast<QWidget*>(sliderTint_)})
        w->setEnabled(on);
    if (on) editChangedColorTemp(editColorTemp_->text());
    if (!resetting_) refreshPreviewIfValid();
}

// Every edit must parse within its range, the temperature edit included even while its box is
// unchecked, and the samples widget must pass its own check.
bool whiteBalanceManualDlg::isInputValid() {
    return samples_->isInputValid() && in_range(editTint_->text(), -150.0, 150.0) &&
           in_range(editHighlight_->text(), 0.0, 3.0) &&
           in_range(editColorTemp_->text(), kManualMinTemperature, kManualMaxTemperature);
}

void whiteBalanceManualDlg::updateStatusMessage() {
    if (!isInputValid())
        showIncorrectInput();
    else
        clearStatusMessage();
}

_operation_ui whiteBalanceManualDlg::makeOperation() {
    build();
    return _operation_ui(*this);
}

// Changes a copy of the parameters and writes the whole copy back. Clearing erases the key rather
// than storing false.
void whiteBalanceManualDlg::markOriginalRawImage(bool use) {
    _historic_image* state = currentImageState();
    if (!state) return;
    zel::_config_params params = state->get_params();
    if (use)
        params.set_bool("use_original_raw_image", true);
    else
        params.erase("use_original_raw_image");
    state->set_params(params);
}

// Returns at once if the dialog is not open. The QPointer detects a dialog destroyed inside
// on_okButton_clicked, so the flag is cleared only on a dialog that still exists and stays open.
void whiteBalanceManualDlg::clickedOkButton() {
    if (!isOpen) return;
    // The main window runs the operation afresh, on the full RAW source.
    setPreviewStatus(previewNone);
    markOriginalRawImage(true);
    QPointer<whiteBalanceManualDlg> self(this);
    on_okButton_clicked();
    // A cancelled or refused run leaves the dialog open: later previews
    // develop the screen-size copy again.
    if (self && self->isOpenFlag()) markOriginalRawImage(false);
}

// Copies the checkbox and the edit's temperature into the members before writePreset, because the
// slots update colorTemperature only while the box is checked. Text that is not a number is stored
// as 0.
void whiteBalanceManualDlg::presetCreate(_preset_item& preset) {
    build();
    colorTemperatureOn = checkColorTemp_->isChecked();
    colorTemperature = editColorTemp_->text().toInt();
    zel::_config_params p = preset.parameters();
    writePreset(p);
    preset.set_parameters(p);
}

// A preset that readPreset rejects leaves every control unchanged. Otherwise readPreset has filled
// the members, and the slots run by setChecked and by the edits below can overwrite them, so the
// values they could change are copied first.
void whiteBalanceManualDlg::presetApply(_preset_item preset) {
    if (!readPreset(preset.parameters())) {
        CustomMessageBox::information(this, windowTitle(),
                                      tr("This preset holds no complete white balance and was not applied."));
        return;
    }
    resetting_ = true;
    const float chroma = source.display_chroma;
    const float hue = source.display_hue;
    const colorSample presetTarget = target;
    const int presetTint = tint;
    const float presetRecovery = highlightRecovery;
    checkColorTemp_->setChecked(colorTemperatureOn);
    // Each value within its edit's range, as a typed one must be.
    clearNotice();
    setEditValueInRange(editColorTemp_, double(colorTemperature));
    setEditValueInRange(editTint_, double(presetTint));
    highlightRecovery = float(setEditValueInRange(editHighlight_, double(presetRecovery), false));
    {
        // The slider shows where the value lies without rounding it to a
        // slider step.
        const QSignalBlocker quiet(sliderHighlight_);
        // 1.5 gives position 9. The blocker stops the slider's slot from replacing a typed value
        // such as 1.6 with 9 × kRecoveryStep.
        sliderHighlight_->setValue(truncated(double(highlightRecovery) / (1.0 / 6.0)));
    }
    samples_->setTargetColor(presetTarget.color);
    target = samples_->targetSample();
    // Rebuilds the source from the preset's display chroma and hue on a neutral colour at the
    // image's B0. It then reads it back from the widget so that source matches what the widget
    // shows.
    source.color = zel::color::_color(zel::color::CCS_bch, imageB0(), 0.0f, 0.0f);
    source.display_chroma = chroma;
    source.display_hue = hue;
    source.updateFromDisplay();
    samples_->setSourceColor(source.color);
    source = samples_->sourceSample();
    refreshSourceSwatch();
    resetting_ = false;
    refreshPreviewIfValid();
}

// Starts over like a new session, but with the as-shot white as the source and the unit bch colour
// as target and savedSource_. One preview request at the end replaces the ones that resetting_
// suppressed.
void whiteBalanceManualDlg::presetDefault() {
    resetting_ = true;
    commonSetup();
    samples_->setSourceColor(asShotWhite());
    source = samples_->sourceSample();
    const zel::color::_color unit(zel::color::CCS_bch, 1.0f, 0.0f, 0.0f);
    samples_->setTargetColor(unit);
    target = samples_->targetSample();
    savedSource_.setColor(unit);
    refreshSourceSwatch();
    resetting_ = false;
    refreshPreviewIfValid();
}

void whiteBalanceManualDlg::releasePipettes() { samples_->setPipetteChecked(false); }
