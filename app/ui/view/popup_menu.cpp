/*
 * Builds the context menu's seven actions and keeps a second, parentless operations menu. The two
 * toggles take their checked states from the application's QSettings and are checked when the key
 * is missing. The add calls fill the operations menu with submenus in the order they are called,
 * and execOperations shows that menu on its own.
 */
#include "ui/view/popup_menu.h"

#include <QSettings>

cPopupMenu::cPopupMenu(QWidget* parent) : QMenu(parent) {
    const QSettings settings;
    show_status_bar_ = addAction(tr("Show Status Bar"));
    show_status_bar_->setCheckable(true);
    show_status_bar_->setChecked(settings.value(QStringLiteral("Settings/Show StatusBar"), true).toBool());
    show_status_bar_->setStatusTip(tr("Show or hide the status bar"));
    use_large_icons_ = addAction(tr("Use &Large Icons"));
    use_large_icons_->setCheckable(true);
    use_large_icons_->setChecked(settings.value(QStringLiteral("Settings/Use Large Icons"), true).toBool());
    use_large_icons_->setStatusTip(tr("Show large or small toolbar icons"));
    addSeparator();
    zoom_in_ = addAction(tr("Zoom In"));
    zoom_out_ = addAction(tr("Zoom Out"));
    zoom_to_fit_ = addAction(tr("Zoom to Fit"));
    actual_pixels_ = addAction(tr("Actual Pixels"));
    addSeparator();
    full_screen_ = addAction(tr("&Fullscreen Mode"));
    full_screen_->setShortcut(QKeySequence(Qt::Key_F));
    full_screen_->setStatusTip(tr("Toggle fullscreen"));
    // This menu has no parent, so the destructor deletes it; QMenu::addMenu does not take
    // ownership of the submenus added to it.
    operations_ = new QMenu;
}

cPopupMenu::~cPopupMenu() {
    delete operations_;
}

void cPopupMenu::addFileMenu(QMenu* menu) {
    file_menu_ = menu;
    // Only an action opening the caller's submenu goes in; the pointer kept here stays the
    // caller's.
    operations_->addMenu(menu);
}

void cPopupMenu::addEditMenu(QMenu* menu) {
    edit_menu_ = menu;
    operations_->addMenu(menu);
}

void cPopupMenu::addViewMenu(QMenu* menu) {
    view_menu_ = menu;
    operations_->addMenu(menu);
}

void cPopupMenu::addRecipeMenu(QMenu* menu) {
    recipe_menu_ = menu;
    operations_->addMenu(menu);
}

void cPopupMenu::addOperationsMenu(QMenu* menu) {
    operations_menu_ = menu;
    operations_->addMenu(menu);
}

QAction* cPopupMenu::execOperations(const QPoint& globalPosition) {
    return operations_->exec(globalPosition);
}

void cPopupMenu::setMainActionsVisible(bool visible) {
    // The operations menu and its submenus are left as they are.
    for (QAction* a : {show_status_bar_, use_large_icons_, zoom_in_, zoom_out_, zoom_to_fit_, actual_pixels_, full_screen_})
        a->setVisible(visible);
}
