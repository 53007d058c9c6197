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

// `chosen` is the file name the dialog returned and `filter` the filter entry
// it reported (a text of `types.type_filter`). A name whose file name has no
// suffix gets the first extension of that entry's type (nothing when the
// entry names no type of the list). `save_path` is the document's last save
// (empty before the first).
save_target resolve_save_target(const _file_type_list& types, const QString& chosen, const QString& filter,
                                const QString& save_path);
