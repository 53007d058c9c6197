// The Undo and Redo tool buttons of the main window and their drop-down
// lists. The object keeps one action per undoable and redoable step (its
// text the step's name, the newest last), mirroring the document's undo
// store (_undo_redo_manager): the main window adds an action for every
// operation it pushes and moves actions with every undo and redo it runs.
//
// A click on a button runs the main window's undo_to_position() or
// redo_to_position(); the button's arrow opens the list, and a row chosen
// there runs undo_to_position(int) or redo_to_position(int) with the number
// of steps. The main window's slots are named by SIGNAL/SLOT strings.
#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

class QAction;
class QMenu;
class QSignalMapper;
class QToolButton;
class undo_redoDlg;

class undo_redo_menu : public QWidget {
    Q_OBJECT
public:
    explicit undo_redo_menu(QWidget* main_window);
    ~undo_redo_menu() override;

    void set_undo_button(QToolButton* button);
    void set_redo_button(QToolButton* button);

    // A new step: its action joins the undo actions and the redo actions
    // are dropped.
    void add_undo_action(const QString& caption);
    // The newest undo action becomes the newest redo action, and back.
    void undo_step();
    void redo_step();
    void clear_all();
    // Renumbers the mappings (newest = 1) and refills the lists.
    void refresh();

    const QVector<QAction*>& undo_actions() const { return undo_actions_; }
    const QVector<QAction*>& redo_actions() const { return redo_actions_; }
    undo_redoDlg* undo_list() const { return undo_list_; }
    undo_redoDlg* redo_list() const { return redo_list_; }
    QMenu* undo_menu() const { return undo_menu_; }
    QMenu* redo_menu() const { return redo_menu_; }

protected:
    // Opens a list on a press on its button's arrow.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach(QToolButton* button, QMenu* menu, undo_redoDlg* list, const char* click_slot,
                const char* steps_slot);
    static void remap(QSignalMapper* mapper, const QVector<QAction*>& actions);

    QVector<QAction*> undo_actions_;
    QVector<QAction*> redo_actions_;
    QMenu* undo_menu_;
    QMenu* redo_menu_;
    undo_redoDlg* undo_list_ = nullptr;
    undo_redoDlg* redo_list_ = nullptr;
    QSignalMapper* undo_mapper_;
    QSignalMapper* redo_mapper_;
    QWidget* main_window_;
};
