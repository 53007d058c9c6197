/*
 * Sends each question of the open command to a replacement answer when one is installed, and
 * otherwise to the real dialog. The replacements live in one function-local open_choosers.
 * scoped_open_choosers saves a copy of it, fills in only the answers it was given, and puts the
 * saved copy back when destroyed, so nested scopes unwind in reverse order.
 */
#include "ui/dialogs/open_choosers.h"

#include <QFileDialog>

#include "ui/dialogs/select_wb_type.h"

namespace {

// Created on first use; an empty member means the real dialog asks.
open_choosers& replaced_open_choosers() {
    static open_choosers choosers;
    return choosers;
}

}  // namespace

QString choose_open_file(const QString& caption, const QString& folder, const QString& filter) {
    if (const auto& answer = replaced_open_choosers().open_file) return answer(caption, folder, filter);
    QFileDialog dialog(nullptr, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A cancelled dialog and an accepted one with no selection both give an empty string.
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.selectedFiles().value(0);
}

QStringList choose_merge_files(const QString& caption, const QString& folder, const QString& filter,
                               const QString& selected_filter) {
    if (const auto& answer = replaced_open_choosers().merge_files)
        return answer(caption, folder, filter, selected_filter);
    // getOpenFileNames takes the preselected filter through a non-const pointer, so a copy is
    // passed; an empty one is passed as null.
    QString selected = selected_filter;
    return QFileDialog::getOpenFileNames(nullptr, caption, folder, filter,
                                         selected.isEmpty() ? nullptr : &selected);
}

bool choose_white_balance_mode(int& mode) {
    if (const auto& answer = replaced_open_choosers().white_balance_mode) return answer(mode);
    return askWhiteBalanceMode(mode);
}

scoped_open_choosers::scoped_open_choosers(open_choosers answers) : previous_(replaced_open_choosers()) {
    open_choosers& now = replaced_open_choosers();
    if (answers.open_file) now.open_file = std::move(answers.open_file);
    if (answers.merge_files) now.merge_files = std::move(answers.merge_files);
    if (answers.white_balance_mode) now.white_balance_mode = std::move(answers.white_balance_mode);
}

scoped_open_choosers::~scoped_open_choosers() { replaced_open_choosers() = std::move(previous_); }
