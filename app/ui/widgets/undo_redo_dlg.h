// The drop-down list of the Undo and Redo buttons: a frameless popup beside
// the button that lists the steps newest first. Pointing at row r selects
// rows 0..r and the status line reads "Undo " (or "Redo ") + (r + 1) +
// " actions" (translated as a whole, with its plural); a click sends
// menuItemClicked(r + 1) and closes the list. A click outside closes it too
// (the press is not handed on to what lies under it, so a press on its own
// button only closes it).
#pragma once

#include <QFrame>
#include <QString>
#include <QVector>

class QAction;
class QLabel;
class QListWidget;
class QVBoxLayout;

class undo_redoDlg : public QFrame {
    Q_OBJECT
public:
    // `prefix` is "Undo " or "Redo "; the list opens beside `anchor`.
    undo_redoDlg(const QString& prefix, QWidget* anchor, QWidget* parent);
    // The list's own widgets give up the focus while QWidget's destructor
    // runs, after this class is gone: the focus watch must end first.
    ~undo_redoDlg() override;

    // The captions of the actions from the newest (last) to the oldest, at
    // most 256 of them.
    void set_actions(const QVector<QAction*>& actions);

    QListWidget* list() const { return menuList; }
    QLabel* status() const { return menu_status; }
    QWidget* anchor() const { return anchor_; }

    static constexpr int row_height = 13;
    static constexpr int max_entries = 256;

signals:
    void menuItemClicked(int steps);

public slots:
    // Opens the list beside the button (or closes it when it is open).
    void showMenu();
    void toHide();
    void closeOffFocus(QWidget* old, QWidget* now);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void pointAt(int row);
    // "Undo " (or "Redo ") + steps + " actions", in the interface language.
    QString statusText(int steps) const;

    QVBoxLayout* verticalLayout = nullptr;
    QListWidget* menuList = nullptr;
    QLabel* menu_status = nullptr;
    QString prefix_;
    QWidget* anchor_;
    QString longest_;
    int longest_length_ = 0;
};
