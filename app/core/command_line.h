// The editor's command line, and the file lists handed over later by the
// desktop: which entries are images to open or merge, which are options for
// the merge, and which name an options file whose lines are further options.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// An argument containing this text (letter case as written) names an options
// file.
QString options_file_marker();

// The longest options file read; a longer one gives no options.
constexpr qint64 k_max_options_file_size = 64 * 1024;

// The lines of an options file (line ends removed). The file is deleted
// afterwards, also when it could not be read, but only when it is a regular
// file: a folder, a device or a link is never removed.
QStringList read_options_file(const QString& path);

// What a list of entries asks for.
struct command_line_request {
    QStringList images;   // supported images, in order
    QStringList options;  // entries starting with "/" that are not images, and options-file lines
    // "/autorun_merge" among the options (exact).
    bool autorun() const { return options.contains(QStringLiteral("/autorun_merge")); }
};

// Sorts every entry of the list: an entry containing the options-file marker
// is read (and deleted) as an options file; otherwise an entry for which
// `is_image` answers true is an image; otherwise an entry starting with "/"
// is an option; anything else is passed over.
command_line_request sort_command_line(const QStringList& entries,
                                       const std::function<bool(const QString&)>& is_image);

// The hand-over of a list whose first `first` entries are not files (the
// program itself on a command line): none (nothing after them), one file to
// open (exactly one entry after them), or a merge of the whole sorted list.
enum class handover_kind { none, open_one, merge };
handover_kind handover_of(const QStringList& entries, int first);
