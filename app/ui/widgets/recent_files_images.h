// The recent image files of the File menu: newest first, without
// duplicates, at most the maximum; "&<n> <path>" with long paths shortened.
#pragma once

#include "ui/widgets/recent_files.h"

class _recent_files_images : public _recent_files {
    Q_OBJECT
public:
    // The main window passes itself, 10 and "Recent Files/recentFileList".
    _recent_files_images(QObject* parent, int maximum, const QString& key);

    void add_item(const QString& path) override;
    // The absolute path; longer than 60 characters: its first 60 and "...".
    void item_text(QString& text, const QString& path) override;
    void update_actions() override;

protected:
    // Hidden actions whose triggers go to the receiver's slot
    // _open_recent_file_slot(), which opens the path in the sender's data.
    void create_actions(QObject* receiver) override;
};
