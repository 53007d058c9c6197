#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include "app/ui/gui_test_support.h"
#include "app/ui/save_dialog_user.h"
#include "ui/dialogs/save_options/base_setting.h"

save_dialog_user::save_dialog_user(const QString& filter, const QString& typed, bool replace)
    : filter_(filter), typed_(typed), replace_(replace) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &save_dialog_user::step);
    timer_.start();
}

void save_dialog_user::fill(QFileDialog* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (!edit || !types) {
        dialog->reject();
        return;
    }
    suggested = edit->text();
    folder = dialog->directory().absolutePath();
    // Typed into the active dialog, as a user types: the dialog follows the
    // name in its list of files only while its name field has the focus.
    dialog->activateWindow();
    (void)QTest::qWaitForWindowActive(dialog, 2000);
    if (!filter_.isEmpty()) {
        const int wanted = types->findText(filter_);
        types->setFocus();
        for (int guard = 0; wanted >= 0 && types->currentIndex() != wanted && guard < 50; ++guard)
            QTest::keyClick(types, types->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    }
    edit->setFocus();
    if (!typed_.isNull()) {
        edit->selectAll();
        QTest::keyClicks(edit, typed_);
    }
    if (!screenshots.isEmpty()) save_screenshot(dialog, screenshots + "_dialog");
    // The name completer's list would take the Return.
    if (QCompleter* completer = edit->completer(); completer && completer->popup())
        completer->popup()->hide();
    // Return runs the dialog's question in a loop of its own: from the event
    // loop, so that this answer is free to answer the question.
    QTimer::singleShot(0, edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); });
}

void save_dialog_user::step() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == answered_) return;
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        if (!filled_) {
            filled_ = true;
            fill(dialog);
        } else if (declined_ && !cancelled_) {
            cancelled_ = true;
            QTimer::singleShot(0, dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); });
        }
        return;
    }
    // A framed box or dialog sits inside its frame.
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) box = modal->findChild<QMessageBox*>();
    if (box) {
        answered_ = modal;
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        QAbstractButton* no = box->button(QMessageBox::No);
        if (yes && no) {
            questions << box->text();
            if (!screenshots.isEmpty())
                save_screenshot(modal,
                                screenshots + "_question" + QString::number(questions.size()));
            declined_ = declined_ || !replace_;
            (replace_ ? yes : no)->click();
        } else {
            messages << box->text();
            if (!box->buttons().isEmpty())
                box->buttons().first()->click();
            else
                box->close();
        }
        return;
    }
    auto* options = qobject_cast<baseSetting*>(modal);
    if (!options) options = modal->findChild<baseSetting*>();
    if (options) {
        answered_ = modal;
        ++optionDialogs;
        QMetaObject::invokeMethod(options, "accept", Qt::QueuedConnection);
    }
}
