#include "ui/widgets/recent_files.h"

#include <QAction>
#include <QMenu>

_recent_files::_recent_files(QObject* parent, int maximum, const QString& key)
    : QObject(parent), maximum_(maximum), key_(key) {}

_recent_files::~_recent_files() {
    qDeleteAll(actions_);
    actions_.clear();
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
