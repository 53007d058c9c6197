// The questions of the open command: which file to open, which files to
// merge, and the white-balance mode of a camera RAW file. Callers ask through
// these functions, which run the real modal dialogs unless a test has put its
// own answers in their place with `scoped_open_choosers`.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct open_choosers {
    // One existing file: its path, empty when cancelled.
    std::function<QString(const QString& caption, const QString& folder, const QString& filter)>
        open_file;
    // Existing files for a merge, with `selected_filter` preselected when
    // the filter holds it; empty when cancelled.
    std::function<QStringList(const QString& caption, const QString& folder, const QString& filter,
                              const QString& selected_filter)>
        merge_files;
    // Answers the white-balance question like askWhiteBalanceMode: true with
    // the mode written, false (mode untouched) when it was cancelled.
    std::function<bool(int& mode)> white_balance_mode;
};

// Qt's file dialog in `folder` with the filter's first entry selected.
QString choose_open_file(const QString& caption, const QString& folder, const QString& filter);
// Qt's dialog for several files (QFileDialog::getOpenFileNames).
QStringList choose_merge_files(const QString& caption, const QString& folder, const QString& filter,
                               const QString& selected_filter);
// The white-balance question (askWhiteBalanceMode unless replaced).
bool choose_white_balance_mode(int& mode);

// Puts the given answers in place of the real dialogs for its lifetime; the
// choosers it leaves empty keep asking as before. GUI thread only.
class scoped_open_choosers {
public:
    explicit scoped_open_choosers(open_choosers answers);
    ~scoped_open_choosers();
    scoped_open_choosers(const scoped_open_choosers&) = delete;
    scoped_open_choosers& operator=(const scoped_open_choosers&) = delete;

private:
    open_choosers previous_;
};
