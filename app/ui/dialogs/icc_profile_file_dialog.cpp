/*
 * Asks for an ICC profile file through Qt's open dialog and writes the chosen path, or an empty
 * one when cancelled, into the caller's string.
 */
#include "ui/dialogs/icc_profile_file_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "helpers/image/display_profile.h"

namespace {

struct icc_profile_file_dialog {
    Q_DECLARE_TR_FUNCTIONS(icc_profile_file_dialog)
};

}  // namespace

void ask_icc_profile_file(QString& path, QWidget* parent) {
    const QString current = display_profile_path();
    // No display profile gives an empty start folder, which leaves the choice of folder to Qt.
    const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    path = QFileDialog::getOpenFileName(
        parent, icc_profile_file_dialog::tr("Open ICC profile"), folder,
        icc_profile_file_dialog::tr("ICC profiles (*.icc *.icm);;All Files (*)"));
}
