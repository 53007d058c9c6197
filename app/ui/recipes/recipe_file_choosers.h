// The two file questions of the Recipe menu: which recipe to load and where to
// save a new one. They run Qt's file dialogs unless a test has put its own
// answers in their place with `scoped_recipe_file_choosers`.
#pragma once

#include <QString>
#include <functional>

class QWidget;

struct recipe_file_choosers {
    // The chosen path, empty when cancelled.
    using chooser = std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                                          const QString& filter)>;
    chooser open_file;
    chooser save_file;
};

// Qt's open-file dialog (QFileDialog::getOpenFileName).
QString choose_recipe_to_load(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter);
// Qt's save-file dialog (ask_save_file_name), which completes a name typed
// without a suffix with ".recipe" itself.
QString choose_recipe_to_save(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter);

// Puts the given answers in place of the real dialogs for its lifetime; the
// choosers it leaves empty keep asking as before. GUI thread only.
class scoped_recipe_file_choosers {
public:
    explicit scoped_recipe_file_choosers(recipe_file_choosers answers);
    ~scoped_recipe_file_choosers();
    scoped_recipe_file_choosers(const scoped_recipe_file_choosers&) = delete;
    scoped_recipe_file_choosers& operator=(const scoped_recipe_file_choosers&) = delete;

private:
    recipe_file_choosers previous_;
};
