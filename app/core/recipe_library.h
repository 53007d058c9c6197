// Where recipes live and the recipes that come with the application.
//
// Recipe files go to the user's documents folder + "/Glinmere/recipe/". The
// built-in recipes are the dynamic range mapping modes flagged as such (only
// "Dynamic Range Mapping Highlights Priority"); each has a file in the recipe
// folder named after it (+ ".recipe") whose one line is that same name.
#pragma once

#include <QString>

// One entry of the dynamic range mapping modes: its name and whether the
// recipe menu offers it as a built-in recipe.
struct builtin_recipe_entry {
    QString name;
    bool builtin = false;
};

// The name of dynamic range mapping mode `mode` (0 Fast, 1 Optimal,
// 2 Quality, 3 Highlights Priority); empty for any other number.
QString dynamic_range_mapping_mode_name(int mode);

// How many modes are built-in recipes, and the i-th of them (walking the
// modes in order); false, leaving `entry` alone, when there is none.
int builtin_recipe_count();
bool builtin_recipe(int i, builtin_recipe_entry& entry);

// The documents folder + "/Glinmere/recipe/" (with "/" separators).
QString recipe_folder();
// The recipe folder + name; creates the folder (with its parents) first.
QString recipe_path(const QString& name);
// The file of the i-th built-in recipe (empty when there is none).
QString builtin_recipe_path(int i);
// The file of the Highlights Priority recipe: the current recipe by default.
QString default_recipe_path();

// The file name up to its first ".".
QString recipe_base_name(const QString& path);

// Where a recipe saved under the name the user chose goes: a name whose file
// name has no suffix gets ".recipe" (a name ending in "." only "recipe");
// any other name stays as it is.
QString recipe_file_name(const QString& chosen);

// Writes the built-in recipe file at `path` when no file exists there: named
// after the file's base name, with the application's version and that base
// name as its one line. An existing file is not touched. Never throws: a
// file that cannot be written is reported to the trace and gives false.
bool write_builtin_recipe(const QString& path) noexcept;

// True when the file exists and its base name equals, ignoring case, the
// name of dynamic range mapping mode `mode`.
bool is_dynamic_range_mapping_recipe(const QString& path, int mode);
