#include "core/recent_recipe_list.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "core/recipe_library.h"

QString current_recipe_key() { return QStringLiteral("Settings/Recipe"); }

QStringList stored_recent_recipes(const QString& key) { return QSettings().value(key).toStringList(); }

void add_recent_recipe(const QString& key, int maximum, const QString& path) {
    QSettings settings;
    QStringList list = settings.value(key).toStringList();
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > maximum && !list.isEmpty()) list.removeLast();
    settings.setValue(key, list);
    settings.setValue(current_recipe_key(), path);
}

void clear_recent_recipes(const QString& key) {
    QSettings settings;
    settings.setValue(key, QStringList());
    settings.setValue(current_recipe_key(), default_recipe_path());
}

void set_current_recipe(const QString& path) { QSettings().setValue(current_recipe_key(), path); }

QString current_recipe_path(bool* reset) {
    if (reset) *reset = false;
    QSettings settings;
    const QString fallback = default_recipe_path();
    const QString path = QDir::fromNativeSeparators(settings.value(current_recipe_key(), fallback).toString());
    if (QFileInfo::exists(path)) return path;

    // The file has gone: the built-in recipe takes its place. When its file
    // cannot be written either, the answer stays the built-in path, and the
    // setting changes only once, so a caller that refreshes on `reset` is not
    // asked again.
    write_builtin_recipe(fallback);
    if (settings.value(current_recipe_key()).toString() != fallback) {
        settings.setValue(current_recipe_key(), fallback);
        if (reset) *reset = true;
    }
    return fallback;
}

QStringList recipe_files(const QString& key) {
    QStringList files;
    for (int i = 0; i < builtin_recipe_count(); ++i) files << builtin_recipe_path(i);
    files << stored_recent_recipes(key);
    return files;
}
