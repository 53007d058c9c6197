#include "ui/dialogs/progress_dialog.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QProgressBar>
#include <QPushButton>
#include <QSizeGrip>

#include <limits>

#include "ui/chrome/custom_message_box.h"

progressDialog::progressDialog(const QString& labelText, const QString& cancelButtonText, int minimum, int maximum,
                               QWidget* parent, Qt::WindowFlags flags)
    : CustomProgressDialog(labelText, cancelButtonText, minimum, maximum, parent, flags),
      m_minimum(minimum),
      m_maximum(maximum) {
    // The runner alone shows, resets and closes the dialog: Qt's own
    // closing, resetting and showing after a while are off.
    setAutoReset(false);
    setAutoClose(false);
    setMinimumDuration(std::numeric_limits<int>::max());
    // Modal to the window it belongs to; a dialog without one blocks the
    // whole application, since a window-modal dialog without a parent
    // blocks nothing.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);

    m_cancelButton = new QPushButton(cancelButtonText, this);
    m_bar = new QProgressBar(this);
    m_bar->setRange(minimum, maximum);
    setCancelButton(m_cancelButton);
    setBar(m_bar);

    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setSizeGripEnabled(true);
    if (auto* grip = findChild<QSizeGrip*>()) grip->setFixedSize(0, 0);

    reset();

    // Cancel only reports: QProgressDialog's own handling of its cancel
    // (which hides and resets the dialog) goes.
    disconnect(this, nullptr, nullptr, nullptr);
    connect(m_cancelButton, &QPushButton::clicked, this, &progressDialog::cancel);
    // Escape is Cancel as well. QProgressDialog's own Escape shortcuts (one
    // for each cancel button it has had, so an ambiguous pair) go quiet.
    for (QShortcut* escape : findChildren<QShortcut*>()) escape->setEnabled(false);
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &progressDialog::cancel);
}

void progressDialog::cancel() {
    if (!m_cancelButton->isEnabled()) return;
    setLabelText(tr("Canceling..."));
    m_cancelButton->setEnabled(false);
    m_canceled = true;
    emit progressDialogCanceled();
    if (m_onCancel) m_onCancel();
}

void progressDialog::reset() {
    QWidget* owner = frame() ? frame()->parentWidget() : nullptr;
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    m_cancelButton->setEnabled(true);
    m_bar->show();
    QProgressDialog::reset();
}

void progressDialog::setCancelEnabled(bool enabled) { m_cancelButton->setEnabled(enabled); }

void progressDialog::setBusy(bool busy) {
    m_bar->show();
    if (busy)
        setRange(0, 0);
    else
        setRange(m_minimum, m_maximum);
}

void progressDialog::closeFromRunner() {
    m_closeAllowed = true;
    if (frame() && frame()->isSkinned())
        frame()->close();
    else
        QWidget::close();
    m_closeAllowed = false;
}

void progressDialog::closeEvent(QCloseEvent* event) {
    if (m_closeAllowed) {
        CustomProgressDialog::closeEvent(event);
        return;
    }
    // Closing the window while a job runs asks the job to stop; the runner
    // closes the dialog when it has.
    cancel();
    event->ignore();
}

progressDialogView::progressDialogView(progressDialog* dialog) : m_dialog(dialog) {
    m_dialog->setCancelHandler([this] {
        if (on_cancel) on_cancel();
    });
}

progressDialogView::~progressDialogView() { m_dialog->setCancelHandler(nullptr); }

void progressDialogView::set_label_text(const QString& text) { m_dialog->setLabelText(text); }

void progressDialogView::set_busy(bool busy) { m_dialog->setBusy(busy); }

void progressDialogView::set_cancel_enabled(bool enabled) { m_dialog->setCancelEnabled(enabled); }

void progressDialogView::set_canceled(bool canceled) { m_dialog->setCanceled(canceled); }

void progressDialogView::reset() { m_dialog->reset(); }

int progressDialogView::minimum() const { return m_dialog->minimum(); }

int progressDialogView::maximum() const { return m_dialog->maximum(); }

void progressDialogView::set_value(int value) { m_dialog->setValue(value); }

void progressDialogView::exec() {
    // A close that came before the run ends it at once.
    if (m_closed) {
        m_closed = false;
        return;
    }
    m_running = true;
    m_dialog->exec();
    m_running = false;
    m_closed = false;
}

void progressDialogView::close() {
    if (!m_running) m_closed = true;
    m_dialog->closeFromRunner();
}

void progressDialogView::show_information(const QString& title, const QString& text) {
    QWidget* owner = m_dialog->frame() ? m_dialog->frame()->parentWidget() : nullptr;
    CustomMessageBox::information(owner, title, text);
}
