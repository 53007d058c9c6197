/*
 * Works out where Save As writes. The filter entry's first extension completes a name that has no
 * suffix, then the final suffix picks the type id and is compared with the last save's suffix.
 */
#include "core/save_target.h"

#include <QFileInfo>

#include "core/file_types.h"

QString save_filter_suffix(const _file_type_list& types, const QString& filter) {
    for (const _zel_file_type& type : types.types()) {
        // Only the "(patterns)" tail of the entry is matched, so the entry's leading description
        // plays no part.
        if (!type.extensions.isEmpty() && filter.endsWith(QLatin1Char('(') + type.patterns() + QLatin1Char(')')))
            return type.extensions.first();
    }
    return QString();
}

save_target resolve_save_target(const _file_type_list& types, const QString& chosen, const QString& filter,
                                const QString& save_path) {
    save_target target;
    target.path = chosen;
    if (!chosen.isEmpty() && QFileInfo(chosen).suffix().isEmpty()) {
        const QString suffix = save_filter_suffix(types, filter);
        if (!suffix.isEmpty()) {
            // "name." has an empty suffix too: no second point.
            if (!target.path.endsWith(QLatin1Char('.'))) target.path += QLatin1Char('.');
            target.path += suffix;
        }
    }
    const QString suffix = QFileInfo(target.path).suffix();
    // An empty suffix gives 0 without a lookup.
    target.type_id = suffix.isEmpty() ? 0 : types.type_id_of(suffix);
    target.same_format = !save_path.isEmpty() && QFileInfo(save_path).suffix() == suffix;
    return target;
}
