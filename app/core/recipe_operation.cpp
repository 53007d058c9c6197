/*
 * Turns a recipe file into one UI operation of type 23. It reads and translates the file, names
 * and captions the operation, then replaces its list with the converted library steps.
 */
#include "core/recipe_operation.h"

#include <QStringList>

#include "core/recipe_file.h"
#include "core/recipe_operations.h"
#include "core/recipe_translation.h"

recipeOperation::recipeOperation() : _operation_ui(23) {}

recipeOperation::~recipeOperation() = default;

void recipeOperation::loadRecipe(QObject* main_window, int width, int height, const QString& path, float image_b0) {
    // A recipe that cannot be read is an error here, not an empty recipe.
    const _recipe_file recipe = _recipe_file::read_checked(path);
    const QVector<_recipe_entry> entries = translate_recipe(recipe);

    QStringList sources;
    sources.reserve(entries.size());
    for (const _recipe_entry& entry : entries) sources.append(entry.source);
    // The calls as written, joined by '/', e.g. "Recipe (Brightness(0.5EV)/Hue(10))".
    set_caption(QStringLiteral("Recipe (") + sources.join(QLatin1Char('/')) + QStringLiteral(")"));
    name_ = QStringLiteral("Recipe - ") + recipe.name();

    // An error in reading or translating leaves the old list untouched. An error in conversion
    // leaves the list empty, with the caption and name already replaced.
    clear_operations();
    _recipe_operations operations;
    operations.add_entries(main_window, entries, width, height, recipe.version(), image_b0);
    for (const _operation_lib& operation : operations.operations()) append_operation(operation);
}

_operation_ui recipeOperation::toOperationUi() const { return _operation_ui(*this); }
