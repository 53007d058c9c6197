/*
 * Keeps the undo and redo actions, one signal mapper per side that turns an action's trigger into
 * a step count, and one popup list per button, all wired to the main window's slots by name.
 * Changes move actions between the sides or delete them. refresh then renumbers the mappings from
 * the newest action and refills the lists; undo_step and redo_step leave that call to their
 * caller.
 */
#include "ui/widgets/undo_redo_menu.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QSignalMapper>
#include <QToolButton>

#include "ui/widgets/undo_redo_dlg.h"

undo_redo_menu::undo_redo_menu(QWidget* main_window)
    : QWidget(main_window),
      undo_menu_(new QMenu(main_window)),
      redo_menu_(new QMenu(main_window)),
      undo_mapper_(new QSignalMapper(this)),
      redo_mapper_(new QSignalMapper(this)),
      main_window_(main_window) {
    hide();
    if (main_window_) {
        // These are string connections, so a slot the main window lacks fails only at run time,
        // with a warning.
        connect(undo_mapper_, SIGNAL(mappedInt(int)), main_window_, SLOT(undo_to_position(int)));
        connect(redo_mapper_, SIGNAL(mappedInt(int)), main_window_, SLOT(redo_to_position(int)));
    }
    // This call does nothing here, because there is no undo list until set_undo_button runs.
    refresh();
}

undo_redo_menu::~undo_redo_menu() {
    // The actions have the main window as their parent but are deleted here.
    qDeleteAll(undo_actions_);
    qDeleteAll(redo_actions_);
}

void undo_redo_menu::attach(QToolButton* button, QMenu* menu, undo_redoDlg* list, const char* click_slot,
                            const char* steps_slot) {
    connect(button, SIGNAL(clicked()), main_window_, click_slot);
    button->setMenu(menu);
    // The menu only makes the button's arrow. A press on the arrow opens the
    // list straight away (eventFilter): a menu opened and closed first would
    // take the mouse and the focus and hand them back while the list opens,
    // which can close the list again at once. When the menu does open (from
    // the keyboard) it is closed before the list opens in its place.
    button->installEventFilter(this);
    // The call is queued, so the menu is hidden and the list opened on a later pass of the event
    // loop, after the menu has finished showing.
    connect(menu, &QMenu::aboutToShow, list, [menu, list]() {
        QMetaObject::invokeMethod(
            list,
            [menu, list]() {
                menu->hide();
                list->showMenu();
            },
            Qt::QueuedConnection);
    });
    connect(list, SIGNAL(menuItemClicked(int)), main_window_, steps_slot);
}

bool undo_redo_menu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* button = qobject_cast<QToolButton*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        undo_redoDlg* list = nullptr;
        if (button && undo_list_ && button == undo_list_->anchor()) list = undo_list_;
        if (button && redo_list_ && button == redo_list_->anchor()) list = redo_list_;
        // Only left presses on an enabled button are handled. The style option describes a tool
        // button with a menu arrow, so the style returns the arrow's rectangle; a double click is
        // treated like a press.
        if (list && button->isEnabled() && mouse->button() == Qt::LeftButton) {
            QStyleOptionToolButton option;
            option.initFrom(button);
            option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
            option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
            const QRect arrow =
                button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button);
            if (arrow.contains(mouse->position().toPoint())) {
                list->showMenu();
                // The press is swallowed, so the button neither presses down nor opens its menu.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void undo_redo_menu::set_undo_button(QToolButton* button) {
    if (!button) return;
    // Each list has the main window as its parent and opens beside its button.
    undo_list_ = new undo_redoDlg(QStringLiteral("Undo "), button, main_window_);
    attach(button, undo_menu_, undo_list_, SLOT(undo_to_position()), SLOT(undo_to_position(int)));
    refresh();
}

void undo_redo_menu::set_redo_button(QToolButton* button) {
    if (!button) return;
    redo_list_ = new undo_redoDlg(QStringLiteral("Redo "), button, main_window_);
    attach(button, redo_menu_, redo_list_, SLOT(redo_to_position()), SLOT(redo_to_position(int)));
    refresh();
}

void undo_redo_menu::add_undo_action(const QString& caption) {
    auto* action = new QAction(caption, main_window_);
    connect(action, SIGNAL(triggered()), undo_mapper_, SLOT(map()));
    undo_actions_.append(action);
    // The mappings are removed before the actions are deleted; a new step ends the redo history.
    for (QAction* redo : redo_actions_) redo_mapper_->removeMappings(redo);
    qDeleteAll(redo_actions_);
    redo_actions_.clear();
    refresh();
}

void undo_redo_menu::undo_step() {
    if (undo_actions_.isEmpty()) return;
    QAction* action = undo_actions_.takeLast();
    undo_mapper_->removeMappings(action);
    disconnect(action, SIGNAL(triggered()), undo_mapper_, SLOT(map()));
    // For example, undo A, B, C becomes undo A, B and redo C. There is no refresh here, so the
    // moved action has no redo mapping until the caller calls refresh.
    connect(action, SIGNAL(triggered()), redo_mapper_, SLOT(map()));
    redo_actions_.append(action);
}

void undo_redo_menu::redo_step() {
    if (redo_actions_.isEmpty()) return;
    QAction* action = redo_actions_.takeLast();
    redo_mapper_->removeMappings(action);
    disconnect(action, SIGNAL(triggered()), redo_mapper_, SLOT(map()));
    connect(action, SIGNAL(triggered()), undo_mapper_, SLOT(map()));
    undo_actions_.append(action);
}

void undo_redo_menu::clear_all() {
    for (QAction* action : undo_actions_) undo_mapper_->removeMappings(action);
    for (QAction* action : redo_actions_) redo_mapper_->removeMappings(action);
    qDeleteAll(undo_actions_);
    qDeleteAll(redo_actions_);
    undo_actions_.clear();
    redo_actions_.clear();
    refresh();
}

void undo_redo_menu::remap(QSignalMapper* mapper, const QVector<QAction*>& actions) {
    int distance = 1;
    // Numbering runs newest first: A, B, C map C to 1, B to 2 and A to 3, so list row r gives r +
    // 1 steps.
    for (auto it = actions.crbegin(); it != actions.crend(); ++it, ++distance) mapper->setMapping(*it, distance);
}

void undo_redo_menu::refresh() {
    // Nothing is refreshed before the undo list exists, and the redo side is refreshed only once
    // its own list exists.
    if (!undo_list_) return;
    remap(undo_mapper_, undo_actions_);
    undo_list_->set_actions(undo_actions_);
    if (redo_list_) {
        remap(redo_mapper_, redo_actions_);
        redo_list_->set_actions(redo_actions_);
    }
}
