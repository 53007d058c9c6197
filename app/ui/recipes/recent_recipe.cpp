/*
 * Builds the Recipe menu's actions on top of the recent-files base class. The built-in recipes
 * come first in an exclusive group, followed by a fixed number of recent slots that update_actions
 * fills from the settings. Every recipe action keeps its path in its data, and checking,
 * triggering and recipeChanged all go by that path. The recent list and the current recipe are
 * read through the core settings functions each time. create_actions must run before
 * update_actions does anything, since clear_ being set marks that the menu exists.
 */
#include "ui/recipes/recent_recipe.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>

#include "core/recent_recipe_list.h"
#include "core/recipe_file.h"
#include "core/recipe_library.h"
#include "ui/dialogs/save_file_dialog.h"
#include "ui/recipes/recipe_create_dlg.h"
#include "ui/recipes/recipe_file_choosers.h"

_recent_recipe::_recent_recipe(QObject* parent, int maximum, const QString& key)
    : _recent_files(parent, maximum, key), group_(new QActionGroup(parent ? parent : this)) {
    group_->setExclusive(true);
    connect(group_, &QActionGroup::triggered, this, &_recent_recipe::menuTriggered);
}

QWidget* _recent_recipe::parentWidget() const { return qobject_cast<QWidget*>(parent()); }

QAction* _recent_recipe::add_recipe_action(const QString& text) {
    auto* action = new QAction(text, this);
    action->setCheckable(true);
    action->setChecked(false);
    action->setVisible(false);
    action->setStatusTip(action->iconText());
    connect(action, &QAction::triggered, this, &_recent_recipe::recipeRecentAction);
    group_->addAction(action);
    // Registered with the base class through adopt_action, as is every action made in this file.
    adopt_action(action);
    return action;
}

void _recent_recipe::create_actions(QObject*) {
    builtin_count_ = builtin_recipe_count();
    for (int i = 0; i < builtin_count_; ++i) {
        builtin_recipe_entry entry;
        builtin_recipe(i, entry);
        QAction* action = add_recipe_action(entry.name);
        action->setVisible(true);
        const QString path = builtin_recipe_path(i);
        action->setData(path);
        // write_builtin_recipe is called with each built-in path as its action is made.
        write_builtin_recipe(path);
    }
    // maximum() hidden slots, for example 10, are made once here and reused by every update
    // instead of being recreated.
    for (int i = 0; i < maximum(); ++i) recent_.append(add_recipe_action(QString()));

    auto* separator = new QAction(this);
    separator->setSeparator(true);
    adopt_action(separator);

    create_ = new QAction(tr("Create &Recipe..."), this);
    load_ = new QAction(tr("&Load Recipe..."), this);
    clear_ = new QAction(tr("&Clear List"), this);
    for (QAction* action : {create_, load_, clear_}) {
        action->setStatusTip(action->iconText());
        adopt_action(action);
    }
    connect(create_, &QAction::triggered, this, &_recent_recipe::createRecipe);
    connect(load_, &QAction::triggered, this, &_recent_recipe::loadRecipe);
    connect(clear_, &QAction::triggered, this, &_recent_recipe::clearList);
}

void _recent_recipe::item_text(QString& text, const QString& path) { text = QFileInfo(path).completeBaseName(); }

void _recent_recipe::update_actions() {
    if (!clear_) return;  // no menu yet
    // updating_ guards against re-entry, because current_recipe, called below, may itself run
    // update_actions. Only the outermost call clears the flag.
    const bool outer = !updating_;
    updating_ = true;
    const QStringList list = stored_recent_recipes(key());
    const int n = std::min<int>(list.size(), recent_.size());
    for (int i = 0; i < n; ++i) {
        QAction* action = recent_[i];
        QString text;
        item_text(text, list[i]);
        action->setText(text);
        action->setData(list[i]);
        action->setVisible(true);
        action->setStatusTip(action->iconText());
    }
    // A hidden action keeps no path, so it is never the checked one.
    for (int i = n; i < recent_.size(); ++i) recent_[i]->setData(QVariant());

    const QString current = current_recipe();
    QList<QAction*> chosen;
    for (QAction* action : group_->actions()) {
        // Paths are compared without regard to case, so a differently cased path to the current
        // recipe still checks its action.
        const bool on = action->data().toString().compare(current, Qt::CaseInsensitive) == 0;
        action->setChecked(on);
        if (on) chosen << action;
    }
    // recipeChanged is emitted only after every check state is set, once for each action whose
    // path matches.
    for (QAction* action : chosen) menuTriggered(action);

    for (int i = n; i < recent_.size(); ++i) recent_[i]->setVisible(false);
    int visible = 0;
    for (QAction* action : group_->actions())
        if (action->isVisible()) ++visible;
    // Clear is enabled only when recent entries show beyond the built-ins. For example, 3
    // built-ins plus 2 recent entries make 5 visible, and 5 > 3.
    clear_->setEnabled(visible > builtin_count_);
    if (outer) updating_ = false;
}

QString _recent_recipe::current_recipe() {
    bool reset = false;
    // reset reports that current_recipe_path replaced the stored current recipe, and the menu is
    // then refreshed to match.
    const QString path = current_recipe_path(&reset);
    // Inside update_actions the caller goes on to check the actions itself.
    if (reset && !updating_) update_actions();
    return path;
}

QStringList _recent_recipe::recipe_list() const { return recipe_files(key()); }

void _recent_recipe::set_actions_enabled(bool enabled, bool create_allowed) {
    for (QAction* action : group_->actions()) action->setEnabled(enabled);
    if (create_) create_->setEnabled(enabled && create_allowed);
}

void _recent_recipe::add_item(const QString& path) {
    add_recent_recipe(key(), maximum(), path);
    update_actions();
    emit recipeChanged(path);
}

bool _recent_recipe::save_recipe(const QVector<QString>& lines) {
    // The filter reads "Recipe files (*.recipe)" in the interface language.
    const QString filter = tr("Recipe files") + QStringLiteral(" (*.") + QStringLiteral("recipe") + QStringLiteral(")");
    const QString caption = tr("Save File");
    const QString chosen = choose_recipe_to_save(parentWidget(), caption, recipe_path(QString()), filter);
    const QString path = recipe_file_name(chosen);
    // An empty name, or a refusal from may_write_completed_name, stops before anything is written
    // or added.
    if (path.isEmpty() || !may_write_completed_name(parentWidget(), caption, chosen, path)) return false;
    _recipe_file(lines).write(path);
    // Added only after the write, so the list and the current recipe never name a file that was
    // not written.
    add_item(path);
    return true;
}

bool _recent_recipe::is_dynamic_range_mapping_recipe(const QString& path, int mode) const {
    return ::is_dynamic_range_mapping_recipe(path, mode);
}

void _recent_recipe::loadRecipe() {
    const QString filter = tr("Recipe files") + QStringLiteral(" (*.") + QStringLiteral("recipe") +
                           QStringLiteral(");;") + tr("All files (*)");
    const QString path = choose_recipe_to_load(parentWidget(), tr("Open File"), recipe_path(QString()), filter);
    // Only an existing regular file is added; a cancelled dialog gives an empty path.
    if (!path.isEmpty() && QFileInfo(path).isFile()) add_item(path);
}

void _recent_recipe::clearList() {
    clear_recent_recipes(key());
    update_actions();
}

void _recent_recipe::recipeRecentAction() {
    // The sender's data holds the path that update_actions or create_actions stored.
    if (auto* action = qobject_cast<QAction*>(sender())) set_current_recipe(action->data().toString());
}

void _recent_recipe::createRecipe() {
    recipeCreateDlg dialog(parentWidget(), this);
    dialog.exec();
}

void _recent_recipe::menuTriggered(QAction* action) {
    // The path comes from the action's data, so a hidden recent slot, whose data is cleared,
    // yields an empty path.
    if (action) emit recipeChanged(action->data().toString());
}
