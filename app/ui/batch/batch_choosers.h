// The file questions of the batch-processing dialogs: a folder (the source
// folder of Add Folder, the output folder of Browse) and source images (Add
// Images). Callers ask through these functions, which run Qt's modal file
// dialogs unless a test has put its own answers in their place with
// `scoped_batch_choosers`.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct batch_choosers {
    // An existing folder, empty when cancelled.
    std::function<QString(const QString& caption, const QString& folder)> folder;
    // Existing files, with `selected_filter` preselected; empty when
    // cancelled.
    std::function<QStringList(const QString& caption, const QString& folder, const QString& filter,
                              const QString& selected_filter)>
        image_files;
};

// Qt's directory chooser: directories only, symbolic links not resolved.
QString choose_batch_folder(QWidget* parent, const QString& caption, const QString& folder);
// Qt's chooser of several existing files.
QStringList choose_batch_images(QWidget* parent, const QString& caption, const QString& folder,
                                const QString& filter, const QString& selected_filter);

// Puts the given answers in place of the real dialogs for its lifetime; the
// choosers it leaves empty keep asking as before. GUI thread only.
class scoped_batch_choosers {
public:
    explicit scoped_batch_choosers(batch_choosers answers);
    ~scoped_batch_choosers();
    scoped_batch_choosers(const scoped_batch_choosers&) = delete;
    scoped_batch_choosers& operator=(const scoped_batch_choosers&) = delete;

private:
    batch_choosers previous_;
};
