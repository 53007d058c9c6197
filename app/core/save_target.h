// Where Save As writes: the chosen name, completed with the suffix of the
// chosen filter entry when it was typed without one, and the type the
// suffix names among the savable types.
#pragma once

#include <QString>

class _file_type_list;

struct save_target {
    QString path;      // the file to write
    int type_id = 0;   // 1 BMP, 2 JPEG, 3 TIFF, 7 Qor, 8 OpenEXR; 0 when the suffix names no savable type
    // Whether the previous save of this document wrote the same suffix
    // (exact comparison), so the format's dialog starts from its options.
    bool same_format = false;
};

// The first extension of the type the filter entry `filter` names (a text of
// `types.type_filter`); empty when it names no type of the list (the entry for
// all supported types).
QString save_filter_suffix(const _file_type_list& types, const QString& filter);

// `chosen` is the file name the dialog returned and `filter` the filter entry
// it reported (a text of `types.type_filter`). A name whose file name has no
// suffix gets save_filter_suffix of that entry (nothing when that is empty).
// `save_path` is the document's last save (empty before the first).
save_target resolve_save_target(const _file_type_list& types, const QString& chosen, const QString& filter,
                                const QString& save_path);
