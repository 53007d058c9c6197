#include "ui/dialogs/save_file_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include "ui/chrome/custom_message_box.h"

namespace {

struct save_file_dialog {
    Q_DECLARE_TR_FUNCTIONS(save_file_dialog)
};

// Qt's save dialog whose default suffix is the one of the selected filter
// entry, so that the name it returns, and the name its question about an
// existing file names, is the completed one. Only Qt's own dialog gets a
// default suffix: a native dialog would ask about the typed name and then
// have the suffix added behind its back.
class completing_save_dialog : public QFileDialog {
public:
    completing_save_dialog(QWidget* parent, const QString& caption, const QString& suggested,
                           const QString& filter, filter_suffix_fn suffix_of)
        : QFileDialog(parent, caption, suggested, filter), suffix_of_(std::move(suffix_of)) {
        setAcceptMode(QFileDialog::AcceptSave);
        // The files the name typed so far matches follow the type chosen.
        connect(this, &QFileDialog::filterSelected, this,
                [this](const QString& entry) { follow(entry); });
    }

    void accept() override {
        follow(selectedNameFilter());
        QFileDialog::accept();
    }

private:
    void follow(const QString& entry) {
        const bool own_dialog = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) != nullptr;
        setDefaultSuffix(own_dialog && suffix_of_ ? suffix_of_(entry) : QString());
    }

    filter_suffix_fn suffix_of_;
};

}  // namespace

QString ask_save_file_name(QWidget* parent, const QString& caption, const QString& suggested,
                           const QString& filter, QString* selected_filter,
                           const filter_suffix_fn& suffix_of) {
    completing_save_dialog dialog(parent, caption, suggested, filter, suffix_of);
    if (selected_filter && !selected_filter->isEmpty()) dialog.selectNameFilter(*selected_filter);
    if (dialog.exec() != QDialog::Accepted) return QString();
    if (selected_filter) *selected_filter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
}

bool may_write_completed_name(QWidget* parent, const QString& caption, const QString& chosen,
                              const QString& completed) {
    if (completed == chosen || !QFileInfo::exists(completed)) return true;
    const QString question = save_file_dialog::tr("%1 already exists.\nDo you want to replace it?")
                                 .arg(QFileInfo(completed).fileName());
    return CustomMessageBox::warning(parent, caption, question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
}
