// The window menu of the application's title bar: Restore, Move, Size,
// Minimize, Maximize and Close, opened where the pointer is and kept on the
// screen. Move and Size hand the window to the window manager's own move and
// resize, as dragging the title bar and the borders does.
#pragma once

#include <QMenu>

class TitleBar;

class CustomSystemPopup : public QMenu {
    Q_OBJECT
public:
    CustomSystemPopup(QWidget* parent, TitleBar* titleBar);
    ~CustomSystemPopup() override;

    QAction* restoreAction() const { return m_restore; }
    QAction* moveAction() const { return m_move; }
    QAction* sizeAction() const { return m_size; }
    QAction* minimizeAction() const { return m_minimize; }
    QAction* maximizeAction() const { return m_maximize; }
    QAction* closeAction() const { return m_close; }

public slots:
    void setMaximized(bool maximized);
    // Puts the pointer in the middle of the active window's title bar; under
    // a window manager the window then follows the pointer from its first
    // move until a click.
    void actionMoveClicked();
    // Puts the pointer on the active window's bottom-right corner; under a
    // window manager that corner then follows the pointer from its first
    // move until a click.
    void actionSizeClicked();
    // Opens at the pointer, upward and leftward where the screen ends.
    void show();

private:
    QWidget* activeWindow() const;
    // Puts the pointer at `target` (global) and hands the window to the
    // window manager's move (no edges) or resize of `edges` at the pointer's
    // first move.
    void startManagerDrag(QWidget* window, const QPoint& target, Qt::Edges edges);

    TitleBar* m_titleBar;
    QAction* m_restore;
    QAction* m_move;
    QAction* m_size;
    QAction* m_minimize;
    QAction* m_maximize;
    QAction* m_close;
};
