/*
 * Turns an edit-history collection into date-and-lines records, and an applied recipe line into
 * its steps. Records follow the tag map's order; a tag whose parse throws is skipped.
 */
#include "helpers/image/recipe_history_sources.h"

#include <exception>

#include <zel/image/history.h>
#include <zel/image/meta_tag_history.h>

#include "core/recipe_file.h"

QVector<recipe_history_record> recipe_history_records(const zel::image::_meta_collection& history) {
    QVector<recipe_history_record> records;
    for (const auto& [name, tag] : history.get_tag_map()) {
        try {
            const zel::image::_history_operations read = zel::image::meta_tag_to_history(tag);
            recipe_history_record record;
            record.date_time = QString::fromStdWString(read.get_datetime());
            for (const std::wstring& line : read.get_operations()) record.lines << QString::fromStdWString(line);
            records.append(record);
        } catch (const std::exception&) {
            // not an edit-history record
        }
    }
    return records;
}

bool recipe_history_steps(const QString& line, QStringList& steps) {
    // For other lines `steps` is left untouched; for a recipe line it is replaced, not appended
    // to.
    if (!line.startsWith(QLatin1String("Recipe"))) return false;
    steps = unwrap_nested_recipe(line).trimmed().split(QLatin1Char('/'), Qt::KeepEmptyParts);
    return true;
}
