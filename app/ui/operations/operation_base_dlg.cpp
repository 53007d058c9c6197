/*
 * Base of the operation dialogs. It builds the shared frame (content grid, status label, presets,
 * Preview, OK and Cancel) and runs the preview state machine. It talks to the main window through
 * the signals operationPreview, operationOk, operationCanceled and setEnabledOk, and through
 * invokeMethod calls on frameParent(). Derived dialogs fill gridLayout and override makeOperation,
 * isNeutral, isInputValid and the preset hooks; checkButtons, run every 100 ms once showDialog
 * starts the timer, keeps OK and Preview in step with them. The status label holds either a
 * validation message, which disables OK, or a notice, which does not and gives way to validation
 * messages. Holding Alt turns Cancel into a Reset that calls presetDefault.
 */
#include "ui/operations/operation_base_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QShortcut>
#include <QSizeGrip>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

#include <zel/image/internal_image.h>

#include "core/historic_image.h"
#include "core/preset_number.h"
#include "task/progress_reporter.h"
#include "ui/presets/preset_menu.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/slider_dblclk.h"

namespace {

// The progress reporter is reset before each preview, before OK and before a close.
void reset_reporter() { _progress_reporter::get_instance()->reset(); }

// Return, or Enter with or without the keypad's mark.
bool is_ok_key(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const Qt::KeyboardModifiers none(Qt::NoModifier), keypad(Qt::KeypadModifier);
    // Return with Shift, Ctrl or any other modifier is not taken as OK.
    if (event->key() == Qt::Key_Return) return modifiers == none;
    if (event->key() == Qt::Key_Enter) return modifiers == none || modifiers == keypad;
    return false;
}

}  // namespace

operationBaseDlg::operationBaseDlg(QWidget* parent, int operationType)
    : CustomDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    // Registered by name so that signals carrying these types can cross queued connections.
    qRegisterMetaType<operationBaseDlg::preview_status>("operationBaseDlg::preview_status");
    qRegisterMetaType<enumToolType>("enumToolType");

    presetMenu = new QPresetMenu(this);
    isOpen = true;
    m_previewStatus = previewNone;
    m_operationType = operationType;
    setObjectName(QStringLiteral("operationDlg"));
    reset_reporter();
    // The menu is built for this operation type.
    presetMenu->buildMenu(m_operationType);

    labelStatus = new QLabel(this);
    labelStatus->setWordWrap(true);
    labelStatus->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    toolButtonPresets = new QPushButton(this);
    toolButtonPresets->setObjectName(QStringLiteral("toolButtonPresets"));
    toolButtonPresets->setIcon(QIcon(QStringLiteral(":/icons/res/preset.png")));
    toolButtonPresets->setToolTip(tr("Presets"));
    toolButtonPresets->setMenu(presetMenu);
    toolButtonPresets->setFixedSize(30, 30);
    toolButtonPresets->setStyleSheet(QStringLiteral("QPushButton::menu-indicator{ image: none; }"));

    previewButton = new QCheckBox(tr("&Preview"), this);
    previewButton->setObjectName(QStringLiteral("previewButton"));
    previewButton->setCheckable(true);
    okButton = new QPushButton(tr("&OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    okButton->setFixedSize(75, 25);
    cancelButton = new QPushButton(tr("&Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setFixedSize(75, 25);

    gridLayout = new QGridLayout();
    buttonsLayout = new QHBoxLayout();
    buttonsLayout->addWidget(toolButtonPresets);
    buttonsLayout->addStretch();
    buttonsLayout->addWidget(previewButton);
    buttonsLayout->addWidget(okButton);
    buttonsLayout->addWidget(cancelButton);
    mainLayout = new QVBoxLayout(this);
    mainLayout->addLayout(gridLayout);
    mainLayout->addSpacing(5);
    mainLayout->addWidget(labelStatus, 0, Qt::AlignHCenter);
    mainLayout->addSpacing(5);
    mainLayout->addLayout(buttonsLayout);

    // The noise dialog wires these buttons itself.
    if (m_operationType != 9) connectButtonsOnce();

    setWindowTitle(_operation_ui(m_operationType).translated_type_name());

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSizeGripEnabled(true);
    // The grip exists but takes no room.
    if (auto* grip = findChild<QSizeGrip*>()) grip->setFixedSize(0, 0);

    QFont bold = labelStatus->font();
    bold.setWeight(QFont::Bold);
    labelStatus->setFont(bold);
    // Fixed to the width of the buttons row and to two lines of bold text, so a wrapped message
    // never changes the dialog's size.
    labelStatus->setFixedSize(buttonsLayout->sizeHint().width(), 2 * QFontMetrics(bold).height());

    CustomDialog::resize(sizeHint());
    // The dialog keeps the size its controls ask for: the layout fixes it
    // to its size hint, also after a derived dialog has filled the grid.
    mainLayout->setSizeConstraint(QLayout::SetFixedSize);
    previewButton->setChecked(true);

    // Started by showDialog and stopped by closeEvent.
    buttonTimer = new QTimer(this);
    connect(buttonTimer, SIGNAL(timeout()), this, SLOT(checkButtons()));

    const auto shortcut = [this](const QKeySequence& keys, const char* slot) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, SIGNAL(activated()), this, slot);
        return s;
    };
    // Escape and Ctrl+F4 always cancel, even while the button shows Reset.
    shortcut(QKeySequence(Qt::Key_Escape), SLOT(on_cancelButton_clicked()));
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), SLOT(on_cancelButton_clicked()));
    // Return and keypad Enter take OK's road: a click on the button when it
    // is enabled, so that they run the handler the dialog gave its OK button
    // and refuse what a disabled OK refuses. (Should another shortcut of the
    // window claim the same key, the turns it gets still press OK; a key the
    // shortcuts do not see arrives in keyPressEvent.)
    for (const QKeySequence& keys : {QKeySequence(Qt::KeypadModifier | Qt::Key_Enter), QKeySequence(Qt::Key_Return)}) {
        QShortcut* s = shortcut(keys, SLOT(pressOk()));
        connect(s, SIGNAL(activatedAmbiguously()), this, SLOT(pressOk()));
    }

    // on_okButton_clicked suspends this attribute while the main window handles the result.
    setAttribute(Qt::WA_DeleteOnClose);
}

// Tells listeners that the dialog is going away.
operationBaseDlg::~operationBaseDlg() { emit operationDlgVisible(false); }

// Whichever handler Cancel means right now, so that reconnecting keeps Reset while Alt is held.
const char* operationBaseDlg::cancelSlot() const {
    return m_resetShown ? SLOT(on_resetButton_clicked()) : SLOT(on_cancelButton_clicked());
}

void operationBaseDlg::connectButtonsOnce() {
    // A form's setupUi connects on_<object>_<signal> slots by name as well;
    // a button must still run its handler once per click.
    disconnect(previewButton, nullptr, this, SLOT(on_previewButton_clicked()));
    disconnect(okButton, nullptr, this, SLOT(on_okButton_clicked()));
    disconnect(cancelButton, nullptr, this, SLOT(on_cancelButton_clicked()));
    // Both Cancel handlers are dropped, since either one may be connected depending on the Reset
    // mode.
    disconnect(cancelButton, nullptr, this, SLOT(on_resetButton_clicked()));
    connect(previewButton, SIGNAL(clicked()), this, SLOT(on_previewButton_clicked()));
    connect(okButton, SIGNAL(clicked()), this, SLOT(on_okButton_clicked()));
    connect(cancelButton, SIGNAL(clicked()), this, cancelSlot());
}

void operationBaseDlg::showEvent(QShowEvent* event) {
    // Reconnected on every show, after any connection made by name since.
    if (m_operationType != 9) connectButtonsOnce();
    // Every button the dialog has made by now: Return pressed on another
    // button of the dialog still means OK.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button != okButton) button->setAutoDefault(false);
    CustomDialog::showEvent(event);
}

// The immediate check sets the buttons right before the timer's first tick.
void operationBaseDlg::showDialog() {
    buttonTimer->start(100);
    checkButtons();
    CustomDialog::show();
}

void operationBaseDlg::setPipettePoint(QPoint) {}

// Not neutral by default, so OK depends only on the input being valid.
bool operationBaseDlg::isNeutral() { return false; }

void operationBaseDlg::updateStatusMessage() {}

// The input is valid while no validation message is shown; a notice does not count.
bool operationBaseDlg::isInputValid() { return !hasStatusMessage(); }

void operationBaseDlg::releasePipettes() {}

void operationBaseDlg::presetApply(_preset_item) {}

void operationBaseDlg::presetCreate(_preset_item&) {}

void operationBaseDlg::presetDefault() {}

// The Preview box follows the status: cleared for hide and compute, ticked for shown, untouched
// for none.
void operationBaseDlg::setPreviewStatus(preview_status status) {
    m_previewStatus = status;
    if (status == previewHide || status == previewCompute)
        previewButton->setChecked(false);
    else if (status == previewShown)
        previewButton->setChecked(true);
}

void operationBaseDlg::activateDialog() {
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

// A ticked Preview box computes right away; otherwise the status is only marked stale, which also
// clears the box.
void operationBaseDlg::requestPreview() {
    if (previewButton->isChecked())
        sendOperationPreview(previewCompute);
    else
        setPreviewStatus(previewCompute);
}

// A shown preview is hidden with the current operation; whatever was shown before, the status is
// then stale and the box cleared.
void operationBaseDlg::invalidatePreview() {
    if (m_previewStatus == previewShown) emit operationPreview(makeOperation(), previewHide);
    m_previewStatus = previewCompute;
    previewButton->setChecked(false);
}

void operationBaseDlg::showStatusMessage(const QString& text) {
    // The same text is not set twice, unless a notice held it: then it is set again so that it
    // becomes a validation message.
    if (labelStatus->text() == text && !m_notice) return;
    m_notice = false;
    labelStatus->setText(text);
    emit setEnabledOk(false);
}

void operationBaseDlg::showIncorrectInput() { showStatusMessage(tr("Incorrect input")); }

void operationBaseDlg::clearStatusMessage() {
    // A notice is left in place; only a validation message is cleared, and OK is reported enabled
    // again.
    if (labelStatus->text().isEmpty() || m_notice) return;
    labelStatus->clear();
    emit setEnabledOk(true);
    checkButtons();
}

bool operationBaseDlg::hasStatusMessage() const { return !m_notice && !labelStatus->text().isEmpty(); }

QString operationBaseDlg::statusMessage() const { return labelStatus->text(); }

void operationBaseDlg::showNotice(const QString& text) {
    // A validation message says more: it stays.
    if (hasStatusMessage()) return;
    m_notice = true;
    labelStatus->setText(text);
}

void operationBaseDlg::clearNotice() {
    if (!m_notice) return;
    m_notice = false;
    labelStatus->clear();
}

void operationBaseDlg::showLimitedNotice(const QString& value, const QString& minimum, const QString& maximum,
                                         const QString& shown) {
    showNotice(tr("%1 is outside the range %2 to %3: set to %4").arg(value, minimum, maximum, shown));
}

// NaN leaves the edit untouched. The comparison is made on text at the edit's decimals: with two
// decimals and a range of 0.5 to 32, a value of 40 shows 32.00 with "40.00 is outside the range
// 0.50 to 32.00: set to 32.00", while 32.004 gives no notice.
double operationBaseDlg::setEditValueInRange(editValidatorDouble* edit, double value, bool notify) {
    if (std::isnan(value)) return value;
    const double shown = std::clamp(value, edit->minimum(), edit->maximum());
    edit->setValue(shown, notify);
    const auto text = [edit](double v) { return QString::number(v, 'f', edit->decimals()); };
    if (text(shown) != text(value)) showLimitedNotice(text(value), text(edit->minimum()), text(edit->maximum()), text(shown));
    return shown;
}

// Only notes the range; nothing is set. It returns false when the key cannot be read as a number,
// and with zero decimals the value is truncated first (7.9 is checked as 7).
bool operationBaseDlg::noteLimitedPresetNumber(const zel::_config_params& params, const char* key, double minimum,
                                               double maximum, int decimals) {
    float read = 0.0f;
    if (!read_preset_number(params, key, read)) return false;
    const double value = decimals == 0 ? std::trunc(double(read)) : double(read);
    const auto text = [decimals](double v) { return QString::number(v, 'f', decimals); };
    const double shown = std::clamp(value, minimum, maximum);
    if (text(shown) != text(value)) showLimitedNotice(text(value), text(minimum), text(maximum), text(shown));
    return true;
}

void operationBaseDlg::showNoBrightnessNotice() {
    showNotice(tr("No brightness at the picked point: the value stays"));
}

zel::color::_color operationBaseDlg::chromaInEditRange(zel::color::_color bch) {
    float& chroma = bch.components[1];
    // A NaN chroma becomes 0 with no notice.
    if (std::isnan(chroma)) chroma = 0.0f;
    if (chroma > 1.0f) {
        const auto text = [](double v) { return QString::number(v, 'f', 2); };
        // Shown in percent: a chroma of 1.25 gives "125.00 is outside the range 0.00 to 100.00:
        // set to 100.00".
        showLimitedNotice(text(double(chroma) * 100.0), text(0.0), text(100.0), text(100.0));
        chroma = 1.0f;
    }
    return bch;
}

int operationBaseDlg::setEditValueInRange(editValidatorInt* edit, double value) {
    // For NaN the edit keeps its text, and its current integer is returned.
    if (std::isnan(value)) return edit->text().toInt();
    const double whole = std::trunc(value);
    // Truncated, then clamped: 12.7 in a range of 0 to 10 shows 10 and notes "12"; 5.9 shows 5
    // with no notice, because only clamping counts.
    const int shown = int(std::clamp(whole, double(edit->minimum()), double(edit->maximum())));
    edit->setValue(shown);
    if (double(shown) != whole)
        showLimitedNotice(QString::number(whole, 'f', 0), QString::number(edit->minimum()),
                          QString::number(edit->maximum()), QString::number(shown));
    return shown;
}

// A synchronous call on the main window; 0 when there is no window or the call fails.
float operationBaseDlg::imageB0() const {
    float b0 = 0.0f;
    QObject* window = frameParent();
    if (!window ||
        !QMetaObject::invokeMethod(window, "getImageB0", Qt::DirectConnection, Q_RETURN_ARG(float, b0)))
        return 0.0f;
    return b0;
}

// Same pattern as imageB0; 0 when the call is not possible.
int operationBaseDlg::pixelRadius() const {
    int radius = 0;
    QObject* window = frameParent();
    if (!window ||
        !QMetaObject::invokeMethod(window, "getPixelRadius", Qt::DirectConnection, Q_RETURN_ARG(int, radius)))
        return 0;
    return radius;
}

// nullptr when the window or its getOriginalImage cannot be reached.
_historic_image* operationBaseDlg::currentImageState() const {
    _historic_image* state = nullptr;
    QObject* window = frameParent();
    if (!window || !QMetaObject::invokeMethod(window, "getOriginalImage", Qt::DirectConnection,
                                              Q_RETURN_ARG(_historic_image*, state)))
        return nullptr;
    return state;
}

void operationBaseDlg::imageSize(int& width, int& height) const {
    QVariantMap size;
    QObject* window = frameParent();
    if (!window || !QMetaObject::invokeMethod(window, "getImageWidthHeight", Qt::DirectConnection,
                                              Q_RETURN_ARG(QVariantMap, size)))
        size.clear();
    // A map without these keys gives 0 for each.
    width = size.value(QStringLiteral("width")).toInt();
    height = size.value(QStringLiteral("height")).toInt();
}

zel::color::_color operationBaseDlg::pixelValueAt(QPoint point) const {
    // Returned for a point outside the image, or when there is no image.
    const zel::color::_color none(zel::color::CCS_Qor, 0.0f, 0.0f, 0.0f);
    const _historic_image* state = currentImageState();
    const zel::image::_internal_image* image = state ? state->get_image() : nullptr;
    if (!image || point.x() < 0 || point.y() < 0 || point.x() >= image->get_width() ||
        point.y() >= image->get_height())
        return none;
    const int x = point.x(), y = point.y();
    // The channels are indexed row first: [y][x].
    const zel::color::_color qor(zel::color::CCS_qor, image->get_channel_B()[y][x],
                                 image->get_channel_e()[y][x], image->get_channel_f()[y][x]);
    // The stored values are converted with the image's own B0.
    return zel::color::_color::init_Qor(qor, image->get_B0());
}

void operationBaseDlg::checkButtons() {
    // Runs first, so isInputValid sees a fresh message.
    updateStatusMessage();
    const bool valid = isInputValid();
    okButton->setEnabled(valid && !isNeutral());
    previewButton->setEnabled(valid);
}

void operationBaseDlg::sendOperationPreview(operationBaseDlg::preview_status status) {
    // Disabled while the signal runs, since the main window may compute the preview before
    // returning.
    setEnabled(false);
    checkButtons();
    if (status != previewNone) {
        reset_reporter();
        const _operation_ui operation = makeOperation();
        // Only a computed preview is remembered, so that OK can compare it with the values it is
        // given.
        if (status == previewCompute) m_previewedOperation = operation;
        emit operationPreview(operation, status);
    }
    setEnabled(true);
    // Focus comes back to the dialog after the main window has handled the preview.
    activateDialog();
}

// Transitions: hide goes to shown if the box is ticked, compute goes to hide if it is unticked,
// shown always goes to hide, and none stays none. The result is sent unless the dialog is neutral.
void operationBaseDlg::on_previewButton_clicked() {
    const bool ticked = previewButton->isChecked();
    preview_status status = m_previewStatus;
    switch (status) {
    case previewNone: break;
    case previewHide:
        if (ticked) status = previewShown;
        break;
    case previewCompute:
        if (!ticked) status = previewHide;
        break;
    case previewShown: status = previewHide; break;
    }
    m_previewStatus = status;
    if (!isNeutral()) sendOperationPreview(status);
}

// After a slider's double-click reset: a preview that was none or shown is recomputed when the box
// is ticked, and a hidden one is marked stale with its box cleared.
void operationBaseDlg::sliderDblclkReleased() {
    clearNotice();
    const bool ticked = previewButton->isChecked();
    switch (m_previewStatus) {
    case previewNone:
        m_previewStatus = previewCompute;
        if (ticked) sendOperationPreview(previewCompute);
        break;
    case previewHide:
        m_previewStatus = previewCompute;
        if (ticked) previewButton->setChecked(false);
        break;
    case previewCompute: break;
    case previewShown:
        if (ticked) {
            m_previewStatus = previewCompute;
            sendOperationPreview(previewCompute);
        }
        break;
    }
}

void operationBaseDlg::textEdited(QString) {
    clearNotice();
    // Any typing makes a shown preview out of date, so it is hidden.
    invalidatePreview();
}

void operationBaseDlg::editingFinished() {
    m_previewStatus = previewCompute;
    previewButton->setChecked(false);
    checkButtons();
    // The repaint shows the cleared box and the new button states right away.
    repaint();
}

void operationBaseDlg::pressOk() {
    // The button's state as of now, not as of the last tick of the check.
    checkButtons();
    if (okButton->isVisible() && okButton->isEnabled()) okButton->click();
}

void operationBaseDlg::on_okButton_clicked() {
    // A second OK while the main window still runs the operation, or one
    // that the disabled button refuses.
    if (!isOpen || !okButton->isEnabled()) return;
    setEnabled(false);
    reset_reporter();
    isOpen = false;

    // The main window closes an accepted dialog itself when it stores the
    // result, and step 3 closes it again: the deletion that closing asks for
    // waits until this handler is done, whatever event loops run meanwhile.
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<operationBaseDlg> self(this);

    // The main window keeps a preview's result for OK (status 1 or 3): it
    // must be the result of these very values, whatever changed them since.
    const _operation_ui operation = makeOperation();
    // For example, a preview computed with radius 3, then 4 typed without a new preview: the steps
    // differ, so the preview is invalidated and the main window does not keep the radius-3 result.
    if ((m_previewStatus == previewHide || m_previewStatus == previewShown) &&
        !(m_previewedOperation && same_steps(*m_previewedOperation, operation)))
        invalidatePreview();

    bool accepted = true;
    emit operationOk(operation, accepted);
    // A listener may have destroyed the dialog during the emit; then no member may be touched.
    if (!self) return;

    if (accepted) {
        presetMenu->storeRecentPreset();
        CustomDialog::close();
    } else {
        isOpen = true;
        setEnabled(true);
    }
    setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    // The close above ran while the attribute was off, so the deletion is scheduled here.
    if (deleteOnClose && isHidden() && accepted) deleteLater();
}

void operationBaseDlg::on_cancelButton_clicked() { CustomDialog::close(); }

void operationBaseDlg::closeEvent(QCloseEvent* event) {
    // Only a dialog not closed by OK asks its listeners, and they can refuse the close through the
    // flag.
    if (isOpen) {
        bool accept = true;
        emit operationCanceled(accept);
        if (!accept) {
            event->ignore();
            return;
        }
    }
    reset_reporter();
    buttonTimer->stop();
    event->accept();
    CustomDialog::closeEvent(event);
}

void operationBaseDlg::keyPressEvent(QKeyEvent* event) {
    if (is_ok_key(event)) {
        pressOk();
        event->accept();
        return;
    }
    // Alt together with any key pressed turns Cancel into Reset while the presets button is
    // visible.
    if (toolButtonPresets->isVisible() && event->type() == QEvent::KeyPress &&
        (event->modifiers() & Qt::AltModifier)) {
        setCancelToReset();
        event->accept();
        return;
    }
    CustomDialog::keyPressEvent(event);
}

void operationBaseDlg::keyReleaseEvent(QKeyEvent* event) {
    // Releasing Alt brings Cancel back.
    if (toolButtonPresets->isVisible() && event->key() == Qt::Key_Alt) {
        setResetToCancel();
        event->accept();
        return;
    }
    CustomDialog::keyReleaseEvent(event);
}

void operationBaseDlg::leaveEvent(QEvent* event) {
    // Leaving the dialog also brings Cancel back, since the Alt release may land elsewhere.
    setResetToCancel();
    CustomDialog::leaveEvent(event);
}

void operationBaseDlg::setCancelToReset() {
    // disconnect returns true only when Cancel was still wired to cancel, so repeated Alt presses
    // do not stack connections.
    if (disconnect(cancelButton, SIGNAL(clicked()), this, SLOT(on_cancelButton_clicked()))) {
        connect(cancelButton, SIGNAL(clicked()), this, SLOT(on_resetButton_clicked()));
        cancelButton->setText(tr("Reset"));
        m_resetShown = true;
    }
}

void operationBaseDlg::setResetToCancel() {
    if (disconnect(cancelButton, SIGNAL(clicked()), this, SLOT(on_resetButton_clicked()))) {
        connect(cancelButton, SIGNAL(clicked()), this, SLOT(on_cancelButton_clicked()));
        cancelButton->setText(tr("Cancel"));
        m_resetShown = false;
    }
}

void operationBaseDlg::on_resetButton_clicked() {
    // Ignored while the presets button is hidden; afterwards the button means Cancel again.
    if (!toolButtonPresets->isVisible()) return;
    presetDefault();
    disconnect(cancelButton, SIGNAL(clicked()), this, SLOT(on_resetButton_clicked()));
    connect(cancelButton, SIGNAL(clicked()), this, SLOT(on_cancelButton_clicked()));
    cancelButton->setText(tr("Cancel"));
    m_resetShown = false;
}

void operationBaseDlg::isValidInput(bool valid) {
    // The message depends on both the flag and the dialog's own validity; the Add-preset entry
    // depends on the flag alone.
    if (valid && isInputValid())
        clearStatusMessage();
    else
        showIncorrectInput();
    presetMenu->setAddPresetEnabled(valid);
}
