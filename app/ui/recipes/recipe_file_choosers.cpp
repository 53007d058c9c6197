/*
 * Routes the Recipe menu's two file questions either to replaced answers or to the real dialogs.
 * One shared set of choosers decides this, and scoped_recipe_file_choosers swaps that set for its
 * own lifetime.
 */
#include "ui/recipes/recipe_file_choosers.h"

#include <QFileDialog>

#include "ui/dialogs/save_file_dialog.h"

namespace {

// A function-local static, made on first use. An empty chooser means the real dialog is shown.
recipe_file_choosers& replaced_recipe_choosers() {
    static recipe_file_choosers choosers;
    return choosers;
}

}  // namespace

QString choose_recipe_to_load(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter) {
    if (const auto& answer = replaced_recipe_choosers().open_file) return answer(parent, caption, folder, filter);
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString choose_recipe_to_save(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter) {
    if (const auto& answer = replaced_recipe_choosers().save_file) return answer(parent, caption, folder, filter);
    // The dialog completes a name typed without a suffix, and asks about the
    // completed name when that file exists.
    return ask_save_file_name(parent, caption, folder, filter, nullptr,
                              [](const QString&) { return QStringLiteral("recipe"); });
}

// The whole previous set is copied before any member is replaced, and the destructor restores it
// whole. Nested scopes therefore unwind in reverse order: if an outer scope sets open_file and an
// inner one sets save_file, only open_file remains once the inner scope ends.
scoped_recipe_file_choosers::scoped_recipe_file_choosers(recipe_file_choosers answers) : previous_(replaced_recipe_choosers()) {
    recipe_file_choosers& now = replaced_recipe_choosers();
    if (answers.open_file) now.open_file = std::move(answers.open_file);
    if (answers.save_file) now.save_file = std::move(answers.save_file);
}

scoped_recipe_file_choosers::~scoped_recipe_file_choosers() { replaced_recipe_choosers() = std::move(previous_); }
