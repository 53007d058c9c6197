// Finds the image files below a folder for the batch and merge dialogs: a
// depth-first walk in name order (folders and files mixed, as QDir::Name
// sorts them), files matched by the name filters (case-insensitive, so
// "*.jpg" finds "D.JPG"), every subfolder whatever its name, no symbolic
// links (a link to a folder is not followed, so a loop cannot form) and no
// hidden entries. The walk stops at the next entry once the global reporter
// is cancelled; a cancelled search hands out no files.
#pragma once

#include <QStringList>

#include "task/progress_task.h"

class findImagesTask : public _progress_task {
    Q_OBJECT
public:
    // The folder to search and the name filters ("*.jpg", "*.tif", ...).
    void setSearch(const QString& root, const QStringList& name_filters);
    // Walks the folder, then signals the global reporter's task_complete (the
    // progress view disables Cancel).
    void run() override;

    // The absolute paths found, depth-first in name order.
    const QStringList& files() const { return files_; }
    // True when no file was found (or the search was cancelled).
    bool has_error() const override { return files_.isEmpty() || _progress_task::has_error(); }

private:
    QString root_;
    QStringList filters_;
    QStringList files_;
};
