// Base of the menus of recently used items (image files, display profiles,
// recipes): a fixed number of menu actions, created once and shown for the
// items of a string list kept in the settings, and a separator after them.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;

class _recent_files : public QObject {
    Q_OBJECT
public:
    _recent_files(QObject* parent, int maximum, const QString& key);
    // Deletes every action.
    ~_recent_files() override;

    // Creates the actions (the owner receives their triggers), adds them and
    // a separator to the menu, and shows the stored items. Once per menu.
    void add_to_menu(QMenu* menu);
    // Enables or disables every action.
    void set_enabled(bool enabled);

    int maximum() const { return maximum_; }
    const QString& key() const { return key_; }
    const QList<QAction*>& actions() const { return actions_; }
    QAction* separator() const { return separator_; }

    // Puts the item first in the stored list and refreshes the actions.
    virtual void add_item(const QString& item) = 0;
    // The text an item shows in the menu.
    virtual void item_text(QString& text, const QString& item) = 0;
    // Shows the stored items on the actions.
    virtual void update_actions() = 0;

protected:
    // Creates the actions (added to actions()), their triggers going to the
    // receiver.
    virtual void create_actions(QObject* receiver) = 0;
    // Appends a new action to actions(); an action deleted with its parent
    // leaves the list.
    void adopt_action(QAction* action);

    QList<QAction*> actions_;
    QAction* separator_ = nullptr;

private:
    int maximum_;
    QString key_;
};
