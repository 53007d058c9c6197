/*
 * Builds the filters from _file_type_list, hands them to the replaceable choosers and records the
 * outcome. show_open_dialog commits the path and mode only after every question has been answered,
 * and show_merge_dialog appends to the caller's list.
 */
#include "ui/dialogs/open_dialog_helper.h"

#include <QFileInfo>

#include "core/file_types.h"
#include "ui/dialogs/open_choosers.h"

namespace {

// The type id that type_id_of gives for camera RAW suffixes; only these files bring up the
// white-balance question.
constexpr int camera_raw_type = 9;

// A filter text without the empty entry a trailing ";;" would add.
QString open_filter_without_trailing_separator(QString filter) {
    while (filter.endsWith(QStringLiteral(";;"))) filter.chop(2);
    return filter;
}

}  // namespace

_open_dialog_helper::_open_dialog_helper() : title_(tr("Open File")) {}

_open_dialog_helper::~_open_dialog_helper() = default;

bool _open_dialog_helper::show_open_dialog(QString& path) {
    _file_type_list types(2);
    const QString chosen =
        choose_open_file(title_, start_folder_, open_filter_without_trailing_separator(types.filter(true)));
    if (chosen.isEmpty()) return false;
    // Stays 0 for any file that is not camera RAW.
    int mode = 0;
    if (types.type_id_of(QFileInfo(chosen).suffix()) == camera_raw_type &&
        !choose_white_balance_mode(mode))
        return false;
    path = chosen;
    chosen_mode_ = mode;
    return true;
}

bool _open_dialog_helper::show_merge_dialog(QStringList& files, const QString& suffix) {
    _file_type_list types(8);
    const QString filter = open_filter_without_trailing_separator(types.filter(false));
    const QString selected =
        suffix.isEmpty() ? QString() : types.type_filter(types.type_id_of(suffix));
    files += choose_merge_files(title_, start_folder_, filter, selected);
    return !files.isEmpty();
}
