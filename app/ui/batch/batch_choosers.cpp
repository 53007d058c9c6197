#include "ui/batch/batch_choosers.h"

#include <QFileDialog>

namespace {

batch_choosers& replaced() {
    static batch_choosers choosers;
    return choosers;
}

}  // namespace

QString choose_batch_folder(QWidget* parent, const QString& caption, const QString& folder) {
    if (const auto& answer = replaced().folder) return answer(caption, folder);
    return QFileDialog::getExistingDirectory(parent, caption, folder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

QStringList choose_batch_images(QWidget* parent, const QString& caption, const QString& folder,
                                const QString& filter, const QString& selected_filter) {
    if (const auto& answer = replaced().image_files) return answer(caption, folder, filter, selected_filter);
    QString selected = selected_filter;
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter, selected.isEmpty() ? nullptr : &selected);
}

scoped_batch_choosers::scoped_batch_choosers(batch_choosers answers) : previous_(replaced()) {
    batch_choosers& now = replaced();
    if (answers.folder) now.folder = std::move(answers.folder);
    if (answers.image_files) now.image_files = std::move(answers.image_files);
}

scoped_batch_choosers::~scoped_batch_choosers() { replaced() = std::move(previous_); }
