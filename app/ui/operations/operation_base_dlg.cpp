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

#include <zel/image/internal_image.h>

#include "core/historic_image.h"
#include "task/progress_reporter.h"
#include "ui/presets/preset_menu.h"

namespace {

void reset_reporter() { _progress_reporter::get_instance()->reset(); }

}  // namespace

operationBaseDlg::operationBaseDlg(QWidget* parent, int operationType)
    : CustomDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    qRegisterMetaType<operationBaseDlg::preview_status>("operationBaseDlg::preview_status");
    qRegisterMetaType<enumToolType>("enumToolType");

    presetMenu = new QPresetMenu(this);
    isOpen = true;
    m_previewStatus = previewNone;
    m_operationType = operationType;
    setObjectName(QStringLiteral("operationDlg"));
    reset_reporter();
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
    if (auto* grip = findChild<QSizeGrip*>()) grip->setFixedSize(0, 0);

    QFont bold = labelStatus->font();
    bold.setWeight(QFont::Bold);
    labelStatus->setFont(bold);
    labelStatus->setFixedSize(buttonsLayout->sizeHint().width(), 2 * QFontMetrics(bold).height());

    CustomDialog::resize(sizeHint());
    // The dialog keeps the size its controls ask for: the layout fixes it
    // to its size hint, also after a derived dialog has filled the grid.
    mainLayout->setSizeConstraint(QLayout::SetFixedSize);
    previewButton->setChecked(true);

    buttonTimer = new QTimer(this);
    connect(buttonTimer, SIGNAL(timeout()), this, SLOT(checkButtons()));

    const auto shortcut = [this](const QKeySequence& keys, const char* slot) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, SIGNAL(activated()), this, slot);
    };
    shortcut(QKeySequence(Qt::Key_Escape), SLOT(on_cancelButton_clicked()));
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), SLOT(on_cancelButton_clicked()));
    shortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Enter), SLOT(on_okButton_clicked()));
    shortcut(QKeySequence(Qt::Key_Return), SLOT(on_okButton_clicked()));

    setAttribute(Qt::WA_DeleteOnClose);
}

operationBaseDlg::~operationBaseDlg() { emit operationDlgVisible(false); }

const char* operationBaseDlg::cancelSlot() const {
    return m_resetShown ? SLOT(on_resetButton_clicked()) : SLOT(on_cancelButton_clicked());
}

void operationBaseDlg::connectButtonsOnce() {
    // A form's setupUi connects on_<object>_<signal> slots by name as well;
    // a button must still run its handler once per click.
    disconnect(previewButton, nullptr, this, SLOT(on_previewButton_clicked()));
    disconnect(okButton, nullptr, this, SLOT(on_okButton_clicked()));
    disconnect(cancelButton, nullptr, this, SLOT(on_cancelButton_clicked()));
    disconnect(cancelButton, nullptr, this, SLOT(on_resetButton_clicked()));
    connect(previewButton, SIGNAL(clicked()), this, SLOT(on_previewButton_clicked()));
    connect(okButton, SIGNAL(clicked()), this, SLOT(on_okButton_clicked()));
    connect(cancelButton, SIGNAL(clicked()), this, cancelSlot());
}

void operationBaseDlg::showEvent(QShowEvent* event) {
    if (m_operationType != 9) connectButtonsOnce();
    CustomDialog::showEvent(event);
}

void operationBaseDlg::showDialog() {
    buttonTimer->start(100);
    checkButtons();
    CustomDialog::show();
}

void operationBaseDlg::setPipettePoint(QPoint) {}

bool operationBaseDlg::isNeutral() { return false; }

void operationBaseDlg::updateStatusMessage() {}

bool operationBaseDlg::isInputValid() { return labelStatus->text().isEmpty(); }

void operationBaseDlg::releasePipettes() {}

void operationBaseDlg::presetApply(_preset_item) {}

void operationBaseDlg::presetCreate(_preset_item&) {}

void operationBaseDlg::presetDefault() {}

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

void operationBaseDlg::requestPreview() {
    if (previewButton->isChecked())
        sendOperationPreview(previewCompute);
    else
        setPreviewStatus(previewCompute);
}

void operationBaseDlg::showStatusMessage(const QString& text) {
    if (labelStatus->text() == text) return;
    labelStatus->setText(text);
    emit setEnabledOk(false);
}

void operationBaseDlg::showIncorrectInput() { showStatusMessage(tr("Incorrect input")); }

void operationBaseDlg::clearStatusMessage() {
    if (labelStatus->text().isEmpty()) return;
    labelStatus->clear();
    emit setEnabledOk(true);
    checkButtons();
}

bool operationBaseDlg::hasStatusMessage() const { return !labelStatus->text().isEmpty(); }

QString operationBaseDlg::statusMessage() const { return labelStatus->text(); }

float operationBaseDlg::imageB0() const {
    float b0 = 0.0f;
    QObject* window = frameParent();
    if (!window ||
        !QMetaObject::invokeMethod(window, "getImageB0", Qt::DirectConnection, Q_RETURN_ARG(float, b0)))
        return 0.0f;
    return b0;
}

int operationBaseDlg::pixelRadius() const {
    int radius = 0;
    QObject* window = frameParent();
    if (!window ||
        !QMetaObject::invokeMethod(window, "getPixelRadius", Qt::DirectConnection, Q_RETURN_ARG(int, radius)))
        return 0;
    return radius;
}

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
    width = size.value(QStringLiteral("width")).toInt();
    height = size.value(QStringLiteral("height")).toInt();
}

zel::color::_color operationBaseDlg::pixelValueAt(QPoint point) const {
    const zel::color::_color none(zel::color::CCS_Qor, 0.0f, 0.0f, 0.0f);
    const _historic_image* state = currentImageState();
    const zel::image::_internal_image* image = state ? state->get_image() : nullptr;
    if (!image || point.x() < 0 || point.y() < 0 || point.x() >= image->get_width() ||
        point.y() >= image->get_height())
        return none;
    const int x = point.x(), y = point.y();
    const zel::color::_color qor(zel::color::CCS_qor, image->get_channel_B()[y][x],
                                 image->get_channel_e()[y][x], image->get_channel_f()[y][x]);
    return zel::color::_color::init_Qor(qor, image->get_B0());
}

void operationBaseDlg::checkButtons() {
    updateStatusMessage();
    const bool valid = isInputValid();
    okButton->setEnabled(valid && !isNeutral());
    previewButton->setEnabled(valid);
}

void operationBaseDlg::sendOperationPreview(operationBaseDlg::preview_status status) {
    setEnabled(false);
    checkButtons();
    if (status != previewNone) {
        reset_reporter();
        emit operationPreview(makeOperation(), status);
    }
    setEnabled(true);
    activateDialog();
}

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

void operationBaseDlg::sliderDblclkReleased() {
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
    if (m_previewStatus == previewShown) emit operationPreview(makeOperation(), previewHide);
    m_previewStatus = previewCompute;
    previewButton->setChecked(false);
}

void operationBaseDlg::editingFinished() {
    m_previewStatus = previewCompute;
    previewButton->setChecked(false);
    checkButtons();
    repaint();
}

void operationBaseDlg::on_okButton_clicked() {
    // A second Return while the main window still runs the operation.
    if (!isOpen) return;
    setEnabled(false);
    reset_reporter();
    isOpen = false;

    // The main window closes an accepted dialog itself when it stores the
    // result, and step 3 closes it again: the deletion that closing asks for
    // waits until this handler is done, whatever event loops run meanwhile.
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<operationBaseDlg> self(this);

    bool accepted = true;
    emit operationOk(makeOperation(), accepted);
    if (!self) return;

    if (accepted) {
        presetMenu->storeRecentPreset();
        CustomDialog::close();
    } else {
        isOpen = true;
        setEnabled(true);
    }
    setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    if (deleteOnClose && isHidden() && accepted) deleteLater();
}

void operationBaseDlg::on_cancelButton_clicked() { CustomDialog::close(); }

void operationBaseDlg::closeEvent(QCloseEvent* event) {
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
    if (toolButtonPresets->isVisible() && event->type() == QEvent::KeyPress &&
        (event->modifiers() & Qt::AltModifier)) {
        setCancelToReset();
        event->accept();
        return;
    }
    CustomDialog::keyPressEvent(event);
}

void operationBaseDlg::keyReleaseEvent(QKeyEvent* event) {
    if (toolButtonPresets->isVisible() && event->key() == Qt::Key_Alt) {
        setResetToCancel();
        event->accept();
        return;
    }
    CustomDialog::keyReleaseEvent(event);
}

void operationBaseDlg::leaveEvent(QEvent* event) {
    setResetToCancel();
    CustomDialog::leaveEvent(event);
}

void operationBaseDlg::setCancelToReset() {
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
    if (!toolButtonPresets->isVisible()) return;
    presetDefault();
    disconnect(cancelButton, SIGNAL(clicked()), this, SLOT(on_resetButton_clicked()));
    connect(cancelButton, SIGNAL(clicked()), this, SLOT(on_cancelButton_clicked()));
    cancelButton->setText(tr("Cancel"));
    m_resetShown = false;
}

void operationBaseDlg::isValidInput(bool valid) {
    if (valid && isInputValid())
        clearStatusMessage();
    else
        showIncorrectInput();
    presetMenu->setAddPresetEnabled(valid);
}
