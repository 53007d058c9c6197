// The recipe menu's settings: the recent recipe files (a string list under the
// menu's key, newest first, no repeats) and the current recipe
// ("Settings/Recipe", by default the Highlights Priority built-in recipe).
// The menu reads them again at every update; these functions are its only
// writers.
#pragma once

#include <QString>
#include <QStringList>

// The settings key of the current recipe: "Settings/Recipe".
QString current_recipe_key();

// The stored recent list under `key`.
QStringList stored_recent_recipes(const QString& key);

// Puts `path` first in the list under `key` (every equal entry removed, then
// entries dropped from the end while more than `maximum` remain), stores the
// list and makes the path the current recipe.
void add_recent_recipe(const QString& key, int maximum, const QString& path);

// Empties the list under `key`; the Highlights Priority recipe becomes
// current.
void clear_recent_recipes(const QString& key);

// Makes `path` the current recipe.
void set_current_recipe(const QString& path);

// The current recipe's path ("/" separators). When no file exists there, the
// Highlights Priority recipe's file is written again where it is missing, it
// becomes the current recipe and its path is the answer; `reset` then tells
// whether the setting changed (the menu refreshes its check marks). A
// built-in file that cannot be written does not change the answer.
QString current_recipe_path(bool* reset = nullptr);

// The files of the built-in recipes, in their order, followed by the stored
// recent list under `key`.
QStringList recipe_files(const QString& key);
