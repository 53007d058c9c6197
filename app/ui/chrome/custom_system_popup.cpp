#include "ui/chrome/custom_system_popup.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include "ui/chrome/title_bar.h"

CustomSystemPopup::CustomSystemPopup(QWidget* parent, TitleBar* titleBar) : QMenu(parent), m_titleBar(titleBar) {
    QStyle* s = style();
    m_restore = addAction(s->standardIcon(QStyle::SP_TitleBarNormalButton), tr("Restore"));
    m_move = addAction(tr("Move"));
    m_size = addAction(tr("Size"));
    m_minimize = addAction(s->standardIcon(QStyle::SP_TitleBarMinButton), tr("Minimize"));
    m_maximize = addAction(s->standardIcon(QStyle::SP_TitleBarMaxButton), tr("Maximize"));
    addSeparator();
    m_close = addAction(s->standardIcon(QStyle::SP_TitleBarCloseButton), tr("Close"));
    m_close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    QFont bold = m_close->font();
    bold.setBold(true);
    m_close->setFont(bold);

    connect(m_move, &QAction::triggered, this, &CustomSystemPopup::actionMoveClicked);
    connect(m_size, &QAction::triggered, this, &CustomSystemPopup::actionSizeClicked);
    setMaximized(false);
}

CustomSystemPopup::~CustomSystemPopup() = default;

void CustomSystemPopup::setMaximized(bool maximized) {
    m_restore->setEnabled(maximized);
    m_move->setEnabled(!maximized);
    m_size->setEnabled(!maximized);
    m_maximize->setEnabled(!maximized);
}

QWidget* CustomSystemPopup::activeWindow() const {
    if (QWidget* active = QApplication::activeWindow()) return active;
    return m_titleBar ? m_titleBar->window() : nullptr;
}

void CustomSystemPopup::actionMoveClicked() {
    QWidget* w = activeWindow();
    if (!w || !m_titleBar) return;
    QCursor::setPos(w->x() + m_titleBar->width() / 2, w->y() + m_titleBar->height() / 2);
}

void CustomSystemPopup::actionSizeClicked() {
    QWidget* w = activeWindow();
    if (!w) return;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    int x = w->x() + w->width() - 1;
    int y = w->y() + w->height() - 1;
    if (x >= area.right()) x = w->x() + 1;
    if (y >= area.bottom()) y = w->y() + 1;
    QCursor::setPos(x, y);
}

void CustomSystemPopup::show() {
    move(-10000, -10000);
    ensurePolished();
    adjustSize();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint pointer = QCursor::pos();
    QPoint at = pointer;
    if (pointer.y() + height() > area.bottom()) at.setY(pointer.y() - height());
    if (pointer.x() + width() > area.right()) at.setX(pointer.x() - width());
    move(at);
    QMenu::show();
}
