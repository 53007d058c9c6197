// The Recipe menu: the built-in recipes, up to `maximum` recently used recipe
// files, "Create &Recipe...", "&Load Recipe..." and "&Clear List". One recipe
// is current (checked); it is kept in the settings and announced with
// recipeChanged. The recent list and the current recipe live only in the
// settings (core/recent_recipe_list.h) and are read again at every update.
#pragma once

#include <QVector>

#include "ui/widgets/recent_files.h"

class QActionGroup;
class QWidget;

class _recent_recipe : public _recent_files {
    Q_OBJECT
public:
    // The main window passes itself, 10 and "Recipe/recentRecipeList".
    _recent_recipe(QObject* parent, int maximum, const QString& key);

    // Puts the recipe first in the recent list and makes it current; then
    // refreshes the actions and emits recipeChanged with the path.
    void add_item(const QString& path) override;
    // The file name without its last suffix.
    void item_text(QString& text, const QString& path) override;
    // Shows the recent list, checks the current recipe's action (emitting
    // recipeChanged for it) and enables Clear while recent entries show.
    void update_actions() override;

    // The current recipe's path; a current file that has gone is replaced by
    // the Highlights Priority recipe, whose file is written again. Never
    // throws for a file that cannot be written.
    QString current_recipe();
    // The built-in recipe files followed by the recent list.
    QStringList recipe_list() const;
    // The built-in and recent actions follow `enabled`; creating a recipe
    // also needs `create_allowed`. Load and Clear are not touched.
    void set_actions_enabled(bool enabled, bool create_allowed);
    // Asks where to save a recipe of these lines, writes it and adds it to the
    // recent list. False when no file was chosen; a failed write raises
    // std::runtime_error "Error writing recipe" and changes no setting.
    bool save_recipe(const QVector<QString>& lines);
    // Whether the file exists and is named after dynamic range mapping mode
    // `mode` (3: Highlights Priority), ignoring case.
    bool is_dynamic_range_mapping_recipe(const QString& path, int mode) const;

    QActionGroup* group() const { return group_; }
    QAction* createAction() const { return create_; }
    QAction* loadAction() const { return load_; }
    QAction* clearAction() const { return clear_; }

signals:
    void recipeChanged(QString path);

public slots:
    void loadRecipe();
    void clearList();
    // Makes the sending action's recipe current.
    void recipeRecentAction();
    // Runs the recipe creation dialog.
    void createRecipe();
    void menuTriggered(QAction* action);

protected:
    // The built-in actions (shown), the hidden recent actions, a separator
    // and the three commands; every trigger goes to this object.
    void create_actions(QObject* receiver) override;

private:
    QAction* add_recipe_action(const QString& text);
    QWidget* parentWidget() const;

    QActionGroup* group_;
    QList<QAction*> recent_;
    int builtin_count_ = 0;
    QAction* create_ = nullptr;
    QAction* load_ = nullptr;
    QAction* clear_ = nullptr;
    bool updating_ = false;
};
