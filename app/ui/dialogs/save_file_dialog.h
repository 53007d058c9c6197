// Asking for the name of a file to write so that a file is replaced only when
// the user said yes to the name that is written.
//
// Save dialogs complete a name typed without a suffix with the suffix of the
// chosen file type. Qt's own dialog does it itself (its default suffix
// follows the selected filter entry), so its question whether to replace an
// existing file is about the completed name and a No keeps the dialog open
// for another name. A desktop's native dialog asks about the name as typed:
// there the name comes back as typed, the caller completes it, and
// `may_write_completed_name` asks about the completed one.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// The suffix (without its point) of the file type a filter entry names;
// empty when the entry names no single type (the name is then kept as typed).
using filter_suffix_fn = std::function<QString(const QString& filter_entry)>;

// Qt's save dialog: `suggested` is the start folder followed by the suggested
// file name (a bare folder suggests no name), `filter` the entries joined by
// ";;". `selected_filter`, when given, is the entry selected at the start
// and receives the entry chosen. Returns the chosen path, empty when
// cancelled.
QString ask_save_file_name(QWidget* parent, const QString& caption, const QString& suggested,
                           const QString& filter, QString* selected_filter,
                           const filter_suffix_fn& suffix_of);

// Whether `completed`, the name the dialog returned (`chosen`) with a suffix
// added afterwards, may be written: yes when it is the chosen name itself (the
// dialog asked about that one) or names no existing file; otherwise the user
// is asked whether to replace it, and only Yes gives true.
bool may_write_completed_name(QWidget* parent, const QString& caption, const QString& chosen,
                              const QString& completed);
