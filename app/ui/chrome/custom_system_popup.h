// The window menu of the application's title bar: Restore, Move, Size,
// Minimize, Maximize and Close, opened where the pointer is and kept on the
// screen.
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
    // Puts the pointer in the middle of the active window's title bar.
    void actionMoveClicked();
    // Puts the pointer on the active window's bottom-right corner.
    void actionSizeClicked();
    // Opens at the pointer, upward and leftward where the screen ends.
    void show();

private:
    QWidget* activeWindow() const;

    TitleBar* m_titleBar;
    QAction* m_restore;
    QAction* m_move;
    QAction* m_size;
    QAction* m_minimize;
    QAction* m_maximize;
    QAction* m_close;
};
