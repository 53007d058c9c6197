/*
 * Builds the editor's status bar and keeps three groups of controls in step: the display colour
 * profile and rendering intent, the display brightness with its point-probe pipette, and the zoom.
 * Widgets are appended left to right by addPermanentWidget, so the order in the constructor is the
 * order on screen. Slider moves only update labels and stored values. The brightness reaches
 * others through displayBrightnessChanged and the zoom through set_scale, while the image size is
 * asked from the parent. The parent's isImageLoaded switches the image controls on and off.
 */
#include "ui/statusbar/ustatus_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QVariantMap>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/zelinstance.h"
#include "ui/chrome/custom_message_box.h"
#include "ui/dialogs/icc_profile_file_dialog.h"
#include "ui/statusbar/push_button_status_bar.h"
#include "ui/widgets/nearest_stop_index.h"
#include "ui/widgets/recent_files_icc.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_dblclk.h"
#include "ui/widgets/slider_zoom.h"

namespace {

const QString status_bar_strip = QStringLiteral(":/images/res/statusbar.bmp");
const QString pipette_strip = QStringLiteral(":/images/res/pipette.bmp");

// displayBrightnessStops[29] is 0 EV, the reset position.
constexpr int zero_ev_index = 29;

// Rendering intents in the ICC numbering, in the order of the submenu.
struct intent_entry {
    const char* text;
    int intent;
};
// The menu lists Saturation before Relative Colorimetric, so the intent comes from each action's
// data, never from its position.
constexpr intent_entry intents[] = {
    {"Perceptual", 0},
    {"Saturation", 2},
    {"Relative Colorimetric", 1},
    {"Absolute Colorimetric", 3},
};

_image_converter* display_converter() {
    return _zelinstance::get_instance()->get_image_converter();
}

}  // namespace

// 59 stops, symmetric about index 29: whole EVs beyond ±6, halves from 3 to 6, and thirds within
// ±3.
const float UStatusBar::displayBrightnessStops[UStatusBar::stopCount] = {
    -20.0f, -19.0f, -18.0f, -17.0f, -16.0f, -15.0f, -14.0f, -13.0f, -12.0f, -11.0f, -10.0f, -9.0f,
    -8.0f,  -7.0f,  -6.0f,  -5.5f,  -5.0f,  -4.5f,  -4.0f,  -3.5f,  -3.0f,  -2.67f, -2.33f, -2.0f,
    -1.67f, -1.33f, -1.0f,  -0.67f, -0.33f, 0.0f,   0.33f,  0.67f,  1.0f,   1.33f,  1.67f,  2.0f,
    2.33f,  2.67f,  3.0f,   3.5f,   4.0f,   4.5f,   5.0f,   5.5f,   6.0f,   7.0f,   8.0f,   9.0f,
    10.0f,  11.0f,  12.0f,  13.0f,  14.0f,  15.0f,  16.0f,  17.0f,  18.0f,  19.0f,  20.0f,
};

UStatusBar::UStatusBar(QWidget* parent) : QStatusBar(parent) {
    recent_icc_ = new _recent_files_icc(this, 10);

    // Appended first, so this button sits leftmost among the permanent widgets.
    color_profile_button_ = add_button(tr("Choose Color Profile"), status_bar_strip, 15, 14, 15);
    // The menu opens from the button; its arrow would not fit 26 pixels.
    color_profile_button_->setStyleSheet(
        QStringLiteral("QPushButton::menu-indicator{ image: none; }"));

    brightness_label_ = new QLabel(tr("EV:"), this);
    brightness_label_->setFixedWidth(65);
    addPermanentWidget(brightness_label_);

    bright_point_button_ = add_button(tr("Select Bright Point"), pipette_strip, 5, 1, 3);
    bright_point_button_->setCheckable(true);
    reset_button_ = add_button(tr("Reset Display Brightness"), status_bar_strip, 12, 13, 12);
    down_button_ = add_button(tr("Display Brightness Down"), status_bar_strip, 4, 10, 4);

    brightness_slider_ = new sliderDblclk(Qt::Horizontal, this);
    brightness_slider_->setFixedWidth(200);
    brightness_slider_->setRange(0, stopCount - 1);
    brightness_slider_->setToolTip(tr("Display Brightness Up/Down"));
    brightness_slider_->setStatusTip(tr("Display Brightness Up/Down"));
    addPermanentWidget(brightness_slider_);

    up_button_ = add_button(tr("Display Brightness Up"), status_bar_strip, 6, 11, 6);

    // The message and the image size take up to 200 pixels each. In a
    // narrow window the message gives way first and the image size keeps
    // the width of its text, so the zoom controls at the right end keep
    // theirs.
    message_label_ = new QLabel(this);
    // Below its text's width when it must (a minimum of 0 would mean the
    // text's width).
    message_label_->setMinimumWidth(1);
    message_label_->setMaximumWidth(200);
    addPermanentWidget(message_label_);
    gap_label_ = new QLabel(this);
    // The empty gap label takes the spare width with stretch 10, pushing the image size and the
    // zoom controls to the right end.
    addPermanentWidget(gap_label_, 10);
    image_size_label_ = new QLabel(this);
    image_size_label_->setMinimumWidth(0);
    image_size_label_->setMaximumWidth(200);
    addPermanentWidget(image_size_label_);

    actual_pixels_button_ = add_button(tr("Actual Pixels"), status_bar_strip, 2, 9, 3);
    zoom_out_button_ = add_button(tr("Zoom Out"), status_bar_strip, 4, 10, 4);
    zoom_slider_ = new sliderZoom(Qt::Horizontal, this);
    addPermanentWidget(zoom_slider_);
    zoom_in_button_ = add_button(tr("Zoom In"), status_bar_strip, 6, 11, 6);
    zoom_to_fit_button_ = add_button(tr("Zoom To Fit"), status_bar_strip, 0, 8, 1);
    zoom_to_fit_button_->setCheckable(true);
    zoom_to_fit_button_->setChecked(false);
    zoom_label_ = new QLabel(tr("100%"), this);
    zoom_label_->setFixedWidth(70);
    addPermanentWidget(zoom_label_);

    setStyleSheet(QStringLiteral("QStatusBar::item {border-style:none;}"));

    // Until an image is loaded only the colour profile can be chosen.
    for (QWidget* control : image_controls()) control->setEnabled(false);
    color_profile_button_->setEnabled(true);

    connect(zoom_slider_, &sliderZoom::set_scale, this, &UStatusBar::set_scale);
    // The slider's set_scale is both forwarded as this bar's set_scale and shown on the label by
    // setScale.
    connect(zoom_slider_, &sliderZoom::set_scale, this, &UStatusBar::setScale);
    connect(zoom_slider_, &QAbstractSlider::sliderPressed, this, &UStatusBar::zoomSliderPressed);
    connect(zoom_slider_, &sliderDblclk::sliderDblclkReleased, this,
            &UStatusBar::zoomSliderPressed);
    connect(zoom_slider_, &sliderZoom::mouseWheel, this, &UStatusBar::imageMouseWheel);
    connect(this, &QStatusBar::messageChanged, message_label_, &QLabel::setText);
    // Moving the brightness slider only updates the label and display_brightness_; the value is
    // announced by displayBrightnessUpdate.
    connect(brightness_slider_, &QAbstractSlider::valueChanged, this,
            &UStatusBar::_set_display_brightness_slot);
    connect(brightness_slider_, &sliderDblclk::sliderDblclkReleased, this,
            &UStatusBar::displayBrightnessUpdate);
    connect(down_button_, &QPushButton::clicked, this, &UStatusBar::_display_brightness_down_slot);
    // This is connected after the step, and Qt calls slots in connection order, so
    // displayBrightnessUpdate sends the new value. The same holds for the up and reset buttons.
    connect(down_button_, &QPushButton::clicked, this, &UStatusBar::displayBrightnessUpdate);
    connect(up_button_, &QPushButton::clicked, this, &UStatusBar::_display_brightness_up_slot);
    connect(up_button_, &QPushButton::clicked, this, &UStatusBar::displayBrightnessUpdate);
    connect(reset_button_, &QPushButton::clicked, this,
            &UStatusBar::_display_brightness_reset_slot);
    connect(reset_button_, &QPushButton::clicked, this, &UStatusBar::displayBrightnessUpdate);
    connect(bright_point_button_, &QPushButton::clicked, this,
            &UStatusBar::_select_bright_point_slot);
    connect(actual_pixels_button_, &QPushButton::clicked, this, &UStatusBar::slotActualPixels);
    connect(zoom_out_button_, &QPushButton::clicked, this, &UStatusBar::_zoom_out_slot);
    connect(zoom_in_button_, &QPushButton::clicked, this, &UStatusBar::_zoom_in_slot);
    connect(zoom_to_fit_button_, &QPushButton::clicked, this, &UStatusBar::fitToZoom);
    connect(recent_icc_, &_recent_files_icc::colorspaceChanged, this,
            &UStatusBar::colorspaceChanged);
    // The parent is checked for the signal first, so a parent without it gets no connection and no
    // runtime warning from connect.
    if (parent && parent->metaObject()->indexOfSignal("isImageLoaded(bool)") >= 0)
        connect(parent, SIGNAL(isImageLoaded(bool)), this, SLOT(isImageLoaded(bool)));

    build_color_profile_menu();
    // Starts at 100% zoom, or at the fit chosen by _reset_zoom_slot, and at 0 EV.
    _reset_zoom_slot();
    _display_brightness_reset_slot();
}

UStatusBar::~UStatusBar() {
    delete recent_icc_;
    recent_icc_ = nullptr;
}

QPushButtonStatusBar* UStatusBar::add_button(const QString& text, const QString& strip, int n,
                                             int d, int a) {
    auto* button = new QPushButtonStatusBar(this);
    button->setIcon(status_bar_icon(strip, n, d, a));
    button->setToolTip(text);
    button->setStatusTip(text);
    addPermanentWidget(button);
    return button;
}

// The colour profile button is not in this list, so it stays usable without an image; the labels
// are left as they are.
QList<QWidget*> UStatusBar::image_controls() const {
    return {bright_point_button_, reset_button_,         down_button_,     brightness_slider_,
            up_button_,           actual_pixels_button_, zoom_out_button_, zoom_slider_,
            zoom_in_button_,      zoom_to_fit_button_};
}

void UStatusBar::build_color_profile_menu() {
    color_profile_menu_ = new QMenu(this);
    // The recent profiles come first in the menu, then the intent submenu, then the load and clear
    // commands.
    recent_icc_->add_to_menu(color_profile_menu_);
    recent_icc_->ensure_icc_profiles();
    color_profile_menu_->addSeparator();
    intent_menu_ = color_profile_menu_->addMenu(QStringLiteral("Rendering Intent"));
    intent_group_ = new QActionGroup(this);
    intent_group_->setExclusive(true);
    for (const intent_entry& entry : intents) {
        QAction* action = intent_menu_->addAction(QString::fromLatin1(entry.text));
        action->setCheckable(true);
        action->setData(entry.intent);
        intent_group_->addAction(action);
        connect(action, &QAction::triggered, this, &UStatusBar::_rendering_intent_slot);
    }
    intent_group_->actions().first()->setChecked(true);
    // The display starts with the perceptual intent.
    display_converter()->set_rendering_intent(0);
    color_profile_menu_->addSeparator();
    connect(color_profile_menu_->addAction(QStringLiteral("Load Color Profile")),
            &QAction::triggered, this, &UStatusBar::_load_color_profile_slot);
    connect(color_profile_menu_->addAction(QStringLiteral("Clear List")), &QAction::triggered,
            recent_icc_, &_recent_files_icc::_clear_list_slot);
    color_profile_button_->setMenu(color_profile_menu_);
}

// Colour profile

void UStatusBar::_rendering_intent_slot() {
    auto* action = qobject_cast<QAction*>(sender());
    // When not called by one of the intent actions, the checked intent is applied again.
    // colorspaceChanged is emitted in every case.
    if (!action || !intent_group_->actions().contains(action))
        action = intent_group_->checkedAction();
    if (action) {
        action->setChecked(true);
        display_converter()->set_rendering_intent(action->data().toInt());
    }
    emit colorspaceChanged();
}

void UStatusBar::color_profile_slot() {
    auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    const QString path = action->data().toString();
    // The built-in sRGB entry (no monitor profile) has no file to test.
    if (path.isEmpty())
        recent_icc_->add_item(path);
    else
        applyColorProfile(path);
}

void UStatusBar::_load_color_profile_slot() {
    QString path;
    ask_icc_profile_file(path, this);
    if (!path.isEmpty()) applyColorProfile(path);
}

void UStatusBar::applyColorProfile(const QString& path) {
    // Only a path that test_profile accepts joins the recent list. An empty path or a refused file
    // shows the error box, which has no parent widget.
    if (!path.isEmpty() && display_converter()->test_profile(path)) {
        recent_icc_->add_item(path);
        return;
    }
    CustomMessageBox::critical(nullptr, QCoreApplication::applicationName(),
                               tr("Can't use this ICC profile"), QMessageBox::Ok);
}

// Display brightness

void UStatusBar::_set_display_brightness_slot(int index) {
    // Guards the table read; the slider's range of 0 to stopCount - 1 keeps its own values inside.
    if (index < 0 || index >= stopCount) return;
    const float stop = displayBrightnessStops[index];
    // With 'g' and six digits a stop prints short: index 21 holds -2.67f and shows EV: -2.67.
    brightness_label_->setText(tr("EV: %1").arg(double(stop), 0, 'g', 6));
    display_brightness_ = stop;
}

void UStatusBar::_display_brightness_down_slot() {
    // QAbstractSlider clamps to its range, so stepping down at index 0 stays there and emits no
    // valueChanged. displayBrightnessUpdate still sends the unchanged value.
    brightness_slider_->setValue(brightness_slider_->value() - 1);
}

void UStatusBar::_display_brightness_up_slot() {
    brightness_slider_->setValue(brightness_slider_->value() + 1);
}

void UStatusBar::_display_brightness_reset_slot() {
    brightness_slider_->setDefaultValue(zero_ev_index, true);
    // The label is set from the slider directly, because a slider already at index 29 emits no
    // valueChanged.
    _set_display_brightness_slot(brightness_slider_->value());
}

void UStatusBar::displayBrightnessUpdate() { emit displayBrightnessChanged(display_brightness_); }

void UStatusBar::changeDisplayBrightness(float ev) {
    // The value is first clamped to the table's ends, so 25 EV becomes 20 and index 58.
    // displayBrightnessChanged is not emitted here.
    const int index =
        nearest_stop_index(std::clamp(ev, -20.0f, 20.0f), displayBrightnessStops, stopCount);
    // A negative index from nearest_stop_index leaves the slider as it is.
    if (index < 0) return;
    brightness_slider_->setValue(index);
    _set_display_brightness_slot(index);
}

void UStatusBar::resetDisplayBrightness() {
    changeDisplayBrightness(0.0f);
    // Unchecks the pipette and emits false even when it was not checked, unlike
    // releaseBrightPointPipette.
    bright_point_button_->setChecked(false);
    emit setCurrentPipetteTool(toolPointProbe, false);
}

void UStatusBar::setDisplayBrightnessControlsVisible(bool visible) {
    for (QWidget* w :
         {static_cast<QWidget*>(brightness_slider_), static_cast<QWidget*>(brightness_label_),
          static_cast<QWidget*>(bright_point_button_), static_cast<QWidget*>(reset_button_),
          static_cast<QWidget*>(down_button_), static_cast<QWidget*>(up_button_)})
        w->setVisible(visible);
}

// Point probe

void UStatusBar::_select_bright_point_slot() {
    emit setCurrentPipetteTool(toolPointProbe, bright_point_button_->isChecked());
}

void UStatusBar::toggleBrightPointPipette() {
    // A disabled pipette button, as before an image is loaded, ignores the toggle.
    if (!bright_point_button_->isEnabled()) return;
    bright_point_button_->setChecked(!bright_point_button_->isChecked());
    // setChecked raises no clicked signal, so the tool change is emitted here directly.
    emit setCurrentPipetteTool(toolPointProbe, bright_point_button_->isChecked());
}

void UStatusBar::releaseBrightPointPipette() {
    // Only a checked pipette emits, so the many zoom changes that call this stay silent otherwise.
    if (!bright_point_button_->isChecked()) return;
    bright_point_button_->setChecked(false);
    emit setCurrentPipetteTool(toolPointProbe, false);
}

void UStatusBar::setBrightPointEnabled(bool enabled) { bright_point_button_->setEnabled(enabled); }

// Zoom

void UStatusBar::setScale(float scale) {
    // For example, a scale of 0.5 shows 50.00%. Any zoom change also drops the pipette.
    zoom_label_->setText(QStringLiteral("%1%").arg(double(scale) * 100.0, 0, 'f', 2));
    releaseBrightPointPipette();
}

void UStatusBar::_zoom_in_slot() {
    zoom_slider_->zoomInStep();
    // A step leaves the fit, so the fit button goes off.
    zoom_to_fit_button_->setChecked(false);
}

void UStatusBar::_zoom_out_slot() {
    zoom_slider_->zoomOutStep();
    zoom_to_fit_button_->setChecked(false);
}

// The zoom slider's handle goes to 1:1 without its value signal: the zoom
// is announced here once (and left alone where the fit is only switched off).
void UStatusBar::slotActualPixels() {
    zoom_slider_->setDefaultValue(0, false);
    zoom_to_fit_button_->setChecked(false);
    setScale(1.0f);
    emit set_scale(1.0f);
}

void UStatusBar::_reset_zoom_slot() {
    zoom_slider_->setDefaultValue(0, false);
    // A fit scale below 1 means fitting needs a reduction, so the reset goes through
    // pressFitToZoom, which flips the fit button and applies it.
    if (fit_scale_ < 1.0f) {
        pressFitToZoom();
        return;
    }
    zoom_to_fit_button_->setChecked(false);
    setScale(1.0f);
    emit set_scale(1.0f);
}

void UStatusBar::pressFitToZoom() {
    zoom_to_fit_button_->toggle();
    fitToZoom();
}

void UStatusBar::fitToZoom() {
    if (zoom_to_fit_button_->isChecked()) {
        // The handle is placed through setSliderValueUntracked and the scale is announced here
        // once. With the fit off, only the pipette is released.
        setSliderValueUntracked(zoom_slider_, zoom_slider_->scaleToPosition(fit_scale_));
        setScale(fit_scale_);
        emit set_scale(fit_scale_);
    }
    releaseBrightPointPipette();
}

void UStatusBar::sceneChangeGeometry(float fit) {
    // A change within this tolerance counts as none, so repeated geometry reports of the same fit
    // do not apply it again.
    if (std::fabs(fit - fit_scale_) <= 2.220446e-16) return;
    fit_scale_ = fit;
    // The new fit is applied at once only while the fit button is checked.
    fitToZoom();
}

// Grabbing the slider, or the release signal of a double click, leaves the fit.
void UStatusBar::zoomSliderPressed() { zoom_to_fit_button_->setChecked(false); }

void UStatusBar::imageMouseWheel(QWheelEvent* event) {
    if (!event || !zoom_slider_->isEnabled()) return;
    const QPoint delta = event->angleDelta();
    // A wheel that turns only sideways falls back to the horizontal delta.
    const int d = delta.y() != 0 ? delta.y() : delta.x();
    // Turned toward the user: zoom in.
    if (d < 0)
        zoom_slider_->zoomInStep();
    else
        zoom_slider_->zoomOutStep();
    zoom_to_fit_button_->setChecked(false);
}

void UStatusBar::setZoomControlsVisible(bool visible) {
    for (QWidget* w :
         {static_cast<QWidget*>(zoom_slider_), static_cast<QWidget*>(actual_pixels_button_),
          static_cast<QWidget*>(zoom_out_button_), static_cast<QWidget*>(zoom_in_button_),
          static_cast<QWidget*>(zoom_to_fit_button_), static_cast<QWidget*>(zoom_label_)})
        w->setVisible(visible);
}

// Image state

void UStatusBar::isImageLoaded(bool loaded) {
    for (QWidget* control : image_controls()) control->setEnabled(loaded);
    // The zoom is reset only on loading; the size label is refreshed either way, and is empty when
    // the parent reports no size.
    if (loaded) _reset_zoom_slot();
    updateImageSize();
}

void UStatusBar::updateImageSize() {
    QVariantMap size;
    // The size is asked from the parent by method name. With no parent or no answer the map stays
    // empty and both sizes read 0.
    if (QObject* owner = parent())
        QMetaObject::invokeMethod(owner, "getImageWidthHeight", Qt::DirectConnection,
                                  Q_RETURN_ARG(QVariantMap, size));
    const int w = size.value(QStringLiteral("width")).toInt();
    const int h = size.value(QStringLiteral("height")).toInt();
    if (w != 0 || h != 0) {
        // For example, 6000 by 4000 gives 6000 x 4000 (24.0 Mpx).
        const QString text =
            tr("%1 x %2 (%3 Mpx)").arg(w).arg(h).arg(double(w) * double(h) / 1000000.0, 0, 'f', 1);
        image_size_label_->setText(text);
        // The minimum width is the text's width, so this label keeps its text while the message
        // label gives way.
        image_size_label_->setMinimumWidth(
            image_size_label_->fontMetrics().horizontalAdvance(text));
    } else {
        image_size_label_->clear();
        image_size_label_->setMinimumWidth(0);
    }
}

void UStatusBar::resetForClosedImage() {
    // Leaves the bar at 0 EV with the pipette off, the fit off, no size and 100% shown. setScale
    // only updates the label and the pipette, so no set_scale is emitted here.
    releaseBrightPointPipette();
    resetDisplayBrightness();
    zoom_to_fit_button_->setChecked(false);
    image_size_label_->clear();
    setScale(1.0f);
}
