#include "ui/chrome/custom_system_popup.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWindow>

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

namespace {

// Hands a window to the window manager's move or resize at the first move of
// the pointer in it. The window system takes the start of such a drag from
// the window's last pointer event, and placing the pointer sends the window
// none: started at once, the drag would begin where the pointer was before
// and the window would jump by the difference at its first move. A click,
// a key, the pointer leaving or the window hiding before that first move
// cancels it.
class managerDragStarter : public QObject {
public:
    managerDragStarter(QWindow* window, Qt::Edges edges)
        : QObject(window), m_window(window), m_edges(edges) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window) return false;
        switch (event->type()) {
        case QEvent::MouseMove:
            if (event->spontaneous()) {
                if (m_edges == Qt::Edges())
                    m_window->startSystemMove();
                else
                    m_window->startSystemResize(m_edges);
                finish();
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Leave:
        case QEvent::Hide:
            finish();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void finish() {
        m_window->removeEventFilter(this);
        deleteLater();
    }

    QWindow* m_window;
    Qt::Edges m_edges;
};

}  // namespace

void CustomSystemPopup::startManagerDrag(QWidget* window, const QPoint& target, Qt::Edges edges) {
    QCursor::setPos(target);
    if (QWindow* handle = window->windowHandle()) new managerDragStarter(handle, edges);
}

void CustomSystemPopup::actionMoveClicked() {
    QWidget* w = activeWindow();
    if (!w || !m_titleBar) return;
    const QPoint middle(w->x() + m_titleBar->width() / 2, w->y() + m_titleBar->height() / 2);
    startManagerDrag(w, middle, {});
}

void CustomSystemPopup::actionSizeClicked() {
    QWidget* w = activeWindow();
    if (!w) return;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    int x = w->x() + w->width() - 1;
    int y = w->y() + w->height() - 1;
    Qt::Edges edges = Qt::RightEdge | Qt::BottomEdge;
    // A corner at the edge of the desktop gives way to the opposite one.
    if (x >= area.right()) {
        x = w->x() + 1;
        edges = (edges & ~Qt::Edges(Qt::RightEdge)) | Qt::LeftEdge;
    }
    if (y >= area.bottom()) {
        y = w->y() + 1;
        edges = (edges & ~Qt::Edges(Qt::BottomEdge)) | Qt::TopEdge;
    }
    startManagerDrag(w, QPoint(x, y), edges);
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
