/*
 * Derives the built-in recipes from the dynamic range mapping mode table and places recipe files
 * in a folder under the user's documents. Built-in entries are found by counting only the flagged
 * rows, and their paths go through recipe_path, which creates the folder when needed.
 * write_builtin_recipe fills in a missing built-in file, and is_dynamic_range_mapping_recipe
 * matches a file to a mode by base name.
 */
#include "core/recipe_library.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVector>

#include <exception>

#include "core/dynamic_range_mapping.h"
#include "core/recipe_file.h"
#include "core/trace.h"

namespace {

constexpr int k_highlights_priority = 3;

}  // namespace

QString dynamic_range_mapping_mode_name(int mode) {
    // Out-of-range modes, negative ones included, give an empty name, which callers treat as no
    // match.
    if (mode < 0 || mode >= int(dynamic_range_mapping_modes.size())) return QString();
    return dynamic_range_mapping_modes[std::size_t(mode)].name;
}

int builtin_recipe_count() {
    int count = 0;
    for (const dynamic_range_mapping_mode& row : dynamic_range_mapping_modes)
        if (row.builtin_recipe) ++count;
    return count;
}

bool builtin_recipe(int i, builtin_recipe_entry& entry) {
    if (i < 0) return false;
    for (const dynamic_range_mapping_mode& row : dynamic_range_mapping_modes) {
        if (!row.builtin_recipe) continue;
        // The post-decrement counts flagged rows down: i 0 takes the first flagged row, and i 1
        // the second.
        if (i-- == 0) {
            entry.name = row.name;
            entry.builtin = row.builtin_recipe;
            return true;
        }
    }
    return false;
}

QString recipe_folder() {
    return QDir::fromNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) +
           QStringLiteral("/Glinmere/recipe/");
}

QString recipe_path(const QString& name) {
    const QString folder = recipe_folder();
    // The folder is created whenever it is missing, so every returned path can be written to
    // directly.
    if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
    return folder + name;
}

QString builtin_recipe_path(int i) {
    builtin_recipe_entry entry;
    if (!builtin_recipe(i, entry)) return QString();
    return recipe_path(QStringLiteral("%1.%2").arg(entry.name, QStringLiteral("recipe")));
}

QString default_recipe_path() {
    return recipe_path(
        QStringLiteral("%1.%2").arg(dynamic_range_mapping_mode_name(k_highlights_priority), QStringLiteral("recipe")));
}

QString recipe_base_name(const QString& path) { return QFileInfo(path).baseName(); }

QString recipe_file_name(const QString& chosen) {
    // An empty name stays empty and "a.b" is kept as it is, while "night" becomes "night.recipe".
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty()) return chosen;
    // "name." has an empty suffix too: no second point.
    return chosen + (chosen.endsWith(QLatin1Char('.')) ? QStringLiteral("recipe") : QStringLiteral(".recipe"));
}

bool write_builtin_recipe(const QString& path) noexcept {
    try {
        if (QFileInfo::exists(path)) return true;
        const QString name = recipe_base_name(path);
        // The recipe's one line is its own name, so reading it back yields the mode name as its
        // single operation.
        _recipe_file(name, QVector<QString>{name}).write(path);
        return true;
    } catch (const std::exception& e) {
        ipcTrace("Built-in recipe \"%s\" not written: %s", path.toUtf8().constData(), e.what());
    } catch (...) {
        ipcTrace("Built-in recipe \"%s\" not written", path.toUtf8().constData());
    }
    return false;
}

bool is_dynamic_range_mapping_recipe(const QString& path, int mode) {
    const QString name = dynamic_range_mapping_mode_name(mode);
    // isFile rules out both a missing path and a folder whose name matches.
    if (name.isEmpty() || !QFileInfo(path).isFile()) return false;
    return recipe_base_name(path).compare(name, Qt::CaseInsensitive) == 0;
}
