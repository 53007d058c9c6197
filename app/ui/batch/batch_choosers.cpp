/*
 * Routes the batch dialogs' file questions either to a test's replacement functions, kept in one
 * static set, or to Qt's file dialogs.
 */
#include "ui/batch/batch_choosers.h"

#include <QFileDialog>

namespace {

batch_choosers& replaced_batch_choosers() {
    static batch_choosers choosers;
    return choosers;
}

}  // namespace

QString choose_batch_folder(QWidget* parent, const QString& caption, const QString& folder) {
    // A set replacement wins; the parent widget is then unused.
    if (const auto& answer = replaced_batch_choosers().folder) return answer(caption, folder);
    return QFileDialog::getExistingDirectory(parent, caption, folder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

QStringList choose_batch_images(QWidget* parent, const QString& caption, const QString& folder,
                                const QString& filter, const QString& selected_filter) {
    if (const auto& answer = replaced_batch_choosers().image_files) return answer(caption, folder, filter, selected_filter);
    QString selected = selected_filter;
    // An empty preselection passes no pointer to Qt.
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter, selected.isEmpty() ? nullptr : &selected);
}

// The whole previous set is copied before any field changes, so the destructor restores it
// exactly, and nested scopes unwind in reverse order.
scoped_batch_choosers::scoped_batch_choosers(batch_choosers answers) : previous_(replaced_batch_choosers()) {
    batch_choosers& now = replaced_batch_choosers();
    if (answers.folder) now.folder = std::move(answers.folder);
    if (answers.image_files) now.image_files = std::move(answers.image_files);
}

scoped_batch_choosers::~scoped_batch_choosers() { replaced_batch_choosers() = std::move(previous_); }
