/*
 * Owns the menu actions of a recent-item menu: subclasses create them, adopt_action tracks them
 * until they are destroyed, and update_actions fills them.
 */
#include "ui/widgets/recent_files.h"

#include <QAction>
#include <QMenu>
#include <utility>

_recent_files::_recent_files(QObject* parent, int maximum, const QString& key)
    : QObject(parent), maximum_(maximum), key_(key) {}

_recent_files::~_recent_files() {
    // The list is emptied before the deletes, and each action is disconnected first, so the
    // destroyed lambda never edits the list being walked.
    const QList<QAction*> actions = std::exchange(actions_, {});
    for (QAction* action : actions) {
        disconnect(action, nullptr, this, nullptr);
        delete action;
    }
}

void _recent_files::adopt_action(QAction* action) {
    actions_.append(action);
    connect(action, &QObject::destroyed, this, [this, action] { actions_.removeAll(action); });
}

void _recent_files::add_to_menu(QMenu* menu) {
    create_actions(parent());
    for (QAction* action : actions_) menu->addAction(action);
    separator_ = menu->addSeparator();
    update_actions();
}

void _recent_files::set_enabled(bool enabled) {
    for (QAction* action : actions_) action->setEnabled(enabled);
}
