// The file choosers of the open command and of the merge dialog, on Qt's
// file dialogs. Opening asks one file of the openable types and, for a
// camera RAW file, the white-balance mode it is to be developed with; the
// merge chooser asks source images. Both report false when nothing was
// chosen, and neither shows anything else.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class _open_dialog_helper {
    Q_DECLARE_TR_FUNCTIONS(_open_dialog_helper)
public:
    _open_dialog_helper();
    virtual ~_open_dialog_helper();

    void set_start_folder(const QString& folder) { start_folder_ = folder; }
    // The white-balance mode that came with the last file chosen (0 Default,
    // 1 As shot, 2 Manual; 0 for files that are not camera RAW).
    int chosen_mode() const { return chosen_mode_; }

    // One file of the openable types, from the start folder; for a camera
    // RAW file, then the white-balance question. True with `path` and the
    // chosen mode set; false, changing neither, when either is cancelled.
    bool show_open_dialog(QString& path);
    // Merge sources from the start folder; the filter entry of the type of
    // `suffix` (the common suffix of the images already chosen, possibly
    // empty) is preselected. The chosen files are appended to `files`;
    // returns whether `files` is not empty.
    bool show_merge_dialog(QStringList& files, const QString& suffix);

private:
    int chosen_mode_ = 0;
    QString start_folder_;
    QString title_;
};
