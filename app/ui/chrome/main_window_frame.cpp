/*
 * Holds the main window's content under the application's title bar in a top-level frame that uses
 * either the system window frame or its own chrome, as the global mainWindowSystemView says. With
 * its own chrome it resizes from a kBorder-wide border, asking the window manager first and else
 * following the pointer itself, and it keeps the maximized and full-screen states in its own
 * flags. With the system frame it follows the window manager's state changes instead. The frame
 * and normal geometries and the maximized flag are read from QSettings when the frame is built and
 * written back when it closes.
 */
#include "ui/chrome/main_window_frame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/chrome/title_bar.h"

// True while the frame uses the system window frame. In this file only applySystemView changes it;
// the border, state and close code all branch on it.
bool mainWindowSystemView = true;

namespace {
const char kFrameGeometryKey[] = "Settings/FrameGeometry";
const char kNormalRectKey[] = "Settings/normalStateRect";
const char kMaximizedKey[] = "Settings/isMaximized";

bool is_mouse_event(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return true;
    default:
        return false;
    }
}
}  // namespace

MainWindowFrame::MainWindowFrame(QWidget* parent, Qt::WindowFlags flags)
    : QFrame(parent, flags), m_savedFlags(flags) {
    setObjectName(QStringLiteral("WindowFrame"));
    QSettings settings;
    // Absent settings give restoreGeometry nothing to apply and give a null rectangle, which
    // showNormal later takes as having no normal geometry yet.
    restoreGeometry(settings.value(kFrameGeometryKey).toByteArray());
    m_normalRect = settings.value(kNormalRectKey).toRect();
    m_maximized = settings.value(kMaximizedKey).toBool();
    m_fullScreen = windowState().testFlag(Qt::WindowFullScreen);

    setMouseTracking(true);
    QFrame::setWindowTitle(QCoreApplication::applicationName());
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_titleBar = new TitleBar(this, TitleBar::MainWindowMode);
    m_layout->addWidget(m_titleBar);
    // The maximize button and a double-click on the title bar both toggle, because showMaximized()
    // returns to normal when m_maximized is set.
    connect(m_titleBar->getMaxButton(), &QPushButton::clicked, this,
            qOverload<>(&MainWindowFrame::showMaximized));
    connect(m_titleBar, &TitleBar::doubleClicked, this, qOverload<>(&MainWindowFrame::showMaximized));
    m_titleBar->setMaximizedState(m_maximized);
    // Starts hidden; switching to the application's chrome in applySystemView shows it.
    m_titleBar->hide();
    m_titleBar->installEventFilter(this);
}

MainWindowFrame::~MainWindowFrame() {
    // Closing a shown frame runs closeEvent, which saves the geometry to the settings.
    if (isVisible()) close();
    // The content belongs to whoever made it, not to the frame.
    releaseContent();
}

void MainWindowFrame::setContent(QWidget* content) {
    m_content = content;
    m_layout->addWidget(content);
    // The filter lets the pointer over the content reset the frame's cursor to the arrow.
    content->installEventFilter(this);
}

void MainWindowFrame::releaseContent() {
    if (!m_content) return;
    QWidget* content = m_content;
    m_content = nullptr;
    content->removeEventFilter(this);
    if (m_layout) m_layout->removeWidget(content);
    // Without a parent, the content outlives the frame's deletion.
    if (content->parentWidget() == this) content->setParent(nullptr);
}

void MainWindowFrame::setWindowIcon(const QIcon& icon) {
    QFrame::setWindowIcon(icon);
    m_titleBar->setIcon(icon);
}

void MainWindowFrame::setWindowTitle(const QString& title) {
    QFrame::setWindowTitle(title);
    m_titleBar->setTitle(title);
}

bool MainWindowFrame::maximizedAny() const { return m_maximized || windowState().testFlag(Qt::WindowMaximized); }

bool MainWindowFrame::bordersActive() const { return !maximizedAny() && !m_fullScreen && !mainWindowSystemView; }

// There is no top margin: the title bar covers the top border, and eventFilter hands its topmost
// kBorder pixels to the frame.
void MainWindowFrame::setNormalMargins() { m_layout->setContentsMargins(kBorder, 0, kBorder, kBorder); }

// --- border resizing ---

void MainWindowFrame::setEdges(const QPoint& pos) {
    // A pointer in a corner sets two flags, for example m_top and m_left, and one in the middle
    // sets none.
    m_left = pos.x() < kBorder;
    m_right = pos.x() >= width() - kBorder;
    m_top = pos.y() < kBorder;
    m_bottom = pos.y() >= height() - kBorder;
}

void MainWindowFrame::updateBorderCursor() {
    Qt::CursorShape shape = Qt::ArrowCursor;
    const bool horizontal = m_left || m_right;
    const bool vertical = m_top || m_bottom;
    // Bottom-left and top-right corners take the rising diagonal cursor; the other two corners
    // take the falling one.
    if (horizontal && vertical)
        shape = ((m_bottom && m_left) || (m_top && m_right)) ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor;
    else if (vertical)
        shape = Qt::SizeVerCursor;
    else if (horizontal)
        shape = Qt::SizeHorCursor;
    setCursor(shape);
}

bool MainWindowFrame::startBorderDrag(QMouseEvent* event) {
    m_dragGeometry = geometry();
    const QPoint pos = mapFromGlobal(event->globalPosition().toPoint());
    // A press during a running drag keeps the edges the drag started with.
    if (!m_dragging) setEdges(pos);
    m_pressX = pos.x();
    m_pressY = pos.y();
    m_dragging = event->button() == Qt::LeftButton;
    if (!m_dragging) return false;
    // A window manager resizes the window itself when it can.
    Qt::Edges edges;
    if (m_left) edges |= Qt::LeftEdge;
    if (m_right) edges |= Qt::RightEdge;
    if (m_top) edges |= Qt::TopEdge;
    if (m_bottom) edges |= Qt::BottomEdge;
    // When the window system takes the resize, m_dragging is cleared so dragBorders never works
    // against it. A press away from the borders leaves every edge flag false, so the drag that
    // follows changes nothing.
    if (edges != Qt::Edges() && windowHandle() && windowHandle()->startSystemResize(edges)) m_dragging = false;
    return true;
}

void MainWindowFrame::dragBorders(const QPoint& global) {
    // The drag goes on from the geometry it asked for last: the window
    // system's reports of earlier steps may still be on their way.
    const QPoint pos = global - m_dragGeometry.topLeft();
    QRect g = m_dragGeometry;
    // Example: with the frame at x 100, width 800, and a right-edge press at local x 798, a
    // pointer at global x 908 gives pos.x 808 and dx 10, so the width becomes 810. For a left-edge
    // press at local x 1, global x 90 gives pos.x -10 and dx -11, and the left moves to 89.
    // Measured from the new left, that same pointer is again at x 1, which is why m_pressX stays.
    const int dx = pos.x() - m_pressX;
    const int dy = pos.y() - m_pressY;
    if (m_left) g.setLeft(g.left() + dx);
    if (m_right) g.setRight(g.right() + dx);
    if (m_bottom) g.setBottom(g.bottom() + dy);
    if (m_top) g.setTop(g.top() + dy);
    // A step that would go below the minimum is dropped as a whole, not clamped, so the frame
    // stays at the last accepted geometry.
    if (g.width() < minimumWidth() || g.height() < minimumHeight()) return;
    m_dragGeometry = g;
    setGeometry(g);
    // A moved left or top edge carries the frame along under the pointer.
    if (!m_left) m_pressX = pos.x();
    if (!m_top) m_pressY = pos.y();
}

void MainWindowFrame::mousePressEvent(QMouseEvent* event) {
    if (!bordersActive()) {
        QFrame::mousePressEvent(event);
        return;
    }
    startBorderDrag(event);
}

void MainWindowFrame::mouseMoveEvent(QMouseEvent* event) {
    if (!bordersActive()) {
        // Outside border mode, any half-done drag state is cleared so it cannot resume later.
        m_left = m_top = m_right = m_bottom = false;
        m_dragging = false;
        setCursor(Qt::ArrowCursor);
        QFrame::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = mapFromGlobal(event->globalPosition().toPoint());
    if (m_dragging) {
        dragBorders(event->globalPosition().toPoint());
    } else {
        setEdges(pos);
        updateBorderCursor();
    }
}

void MainWindowFrame::mouseReleaseEvent(QMouseEvent* event) {
    m_dragging = false;
    QFrame::mouseReleaseEvent(event);
}

bool MainWindowFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_titleBar.data() && watched != m_content.data()) return QFrame::eventFilter(watched, event);
    // The title bar covers the frame's top border: its topmost pixels and a
    // border drag that started there belong to the frame.
    if (watched == m_titleBar.data() && is_mouse_event(event) && bordersActive()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mapFromGlobal(mouse->globalPosition().toPoint());
        // The title bar starts at the frame's top, so this strip is the top border it covers.
        const bool strip = pos.y() < kBorder;
        if (m_dragging || strip) {
            switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                startBorderDrag(mouse);
                break;
            case QEvent::MouseButtonRelease:
                m_dragging = false;
                break;
            default:
                if (m_dragging) {
                    dragBorders(mouse->globalPosition().toPoint());
                } else {
                    setEdges(pos);
                    updateBorderCursor();
                }
                break;
            }
            // Returning true keeps these events from the title bar, so a press on the strip never
            // starts the title bar's own handling.
            m_titleBar->setCursor(cursor());
            return true;
        }
    }
    // The pointer over the title bar or the content: the frame shows the
    // arrow. (Only pointer events say where the pointer is; a late resize or
    // paint of the content must not take a border cursor away.)
    if (is_mouse_event(event) || event->type() == QEvent::Enter) setCursor(Qt::ArrowCursor);
    return QFrame::eventFilter(watched, event);
}

// --- window states ---

void MainWindowFrame::showNormal() {
    // Under the system frame, the window state is cleared first so the window manager leaves its
    // maximized or full-screen layout.
    if (mainWindowSystemView && (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    // On the first restore, with no saved rectangle, Qt picks the geometry and it is recorded
    // here.
    if (m_normalRect.isNull()) {
        QFrame::showNormal();
        m_normalRect = geometry();
    } else {
        setGeometry(m_normalRect);
    }
    if (!mainWindowSystemView) setNormalMargins();
    m_titleBar->setMaximizedState(false);
    m_maximized = false;
    m_fullScreen = false;
}

void MainWindowFrame::showMaximized() { showMaximized(false); }

void MainWindowFrame::showMaximized(bool keep) {
    // keep forces the maximized state even when it is already set; leaving full screen and
    // switching styles use it so they do not toggle back to normal.
    if (m_maximized && !keep) {
        showNormal();
        return;
    }
    // The normal rectangle is taken only from the normal state, so restoring never returns to a
    // maximized or full-screen size.
    if (!maximizedAny() && !m_fullScreen) m_normalRect = geometry();
    m_titleBar->setMaximizedState(true);
    m_maximized = true;
    m_fullScreen = false;
    m_layout->setContentsMargins(0, 0, 0, 0);
    // With its own chrome, maximizing means covering the primary screen's available area.
    if (mainWindowSystemView)
        QFrame::showMaximized();
    else
        setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
}

void MainWindowFrame::showFullScreen() {
    if (m_fullScreen) return;
    if (!maximizedAny()) m_normalRect = geometry();
    m_fullScreen = true;
    if (mainWindowSystemView) {
        // Full screen under the system frame drops the frame; setFullScreen puts m_savedFlags
        // back.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    } else {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_titleBar->hide();
    }
    setGeometry(QGuiApplication::primaryScreen()->geometry());
    show();
}

void MainWindowFrame::setFullScreen(bool on) {
    if (on == m_fullScreen) return;
    emit fullScreenSet(!on);
    if (on) {
        showFullScreen();
        return;
    }
    if (mainWindowSystemView) {
        setWindowFlags(m_savedFlags);
    } else {
        m_titleBar->show();
        setNormalMargins();
    }
    // Under the system frame, showNormal first clears what is left of the window state, then the
    // window is maximized again without toggling.
    if (maximizedAny()) {
        if (mainWindowSystemView) showNormal();
        showMaximized(true);
    } else {
        showNormal();
    }
    show();
}

void MainWindowFrame::applySystemView(bool system) {
    if (system == mainWindowSystemView) return;
    const bool visible = isVisible();
    // A maximized frame keeps the normal rectangle it already has.
    if (!m_maximized) m_normalRect = geometry();
    if (system) {
        m_titleBar->hide();
        m_layout->setContentsMargins(0, 0, 0, 0);
        setWindowFlags(m_savedFlags);
    } else {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
        m_titleBar->show();
        setNormalMargins();
    }
    mainWindowSystemView = system;
    // The system frame draws its title outside the window, ours inside: the
    // content keeps its place on the screen.
    if (!m_normalRect.isNull()) {
        const int h = m_titleBar->height();
        // Example: with a title bar 30 high, a normal rectangle whose top is at 100 in our chrome
        // moves to 130 under the system frame, which draws its title above the window.
        m_normalRect.setTop(m_normalRect.top() + (system ? h : -h));
    }
    // Hidden while resized, the frame gets the normal rectangle as its restore geometry before it
    // is maximized again.
    if (m_maximized) {
        hide();
        setGeometry(m_normalRect);
        showMaximized(true);
    } else {
        showNormal();
    }
    // Changing the flags above hides a shown window; this brings back the visibility it had
    // before.
    setVisible(visible);
}

void MainWindowFrame::closeEvent(QCloseEvent* event) {
    if (m_content && !m_content->close()) {
        event->ignore();
        return;
    }
    // The rectangles are kept in the system style's terms: the next start
    // builds the frame in the system style and moves to our chrome from
    // there, which puts the title bar back on top. Kept as they are, they
    // would creep up by the title's height at every start.
    QRect normal = m_normalRect;
    // Example: in our chrome, with a title bar 30 high, a normal top of 100 is saved as 130. The
    // next start builds the frame at 130 in the system style, and switching to our chrome takes it
    // back to 100.
    QByteArray geometry_bytes = saveGeometry();
    if (!mainWindowSystemView) {
        const int h = m_titleBar->height();
        if (!normal.isNull()) normal.setTop(normal.top() + h);
        if (!maximizedAny() && !m_fullScreen) {
            // A temporary widget given the content's rectangle yields geometry bytes for it
            // without moving the frame.
            QWidget probe;
            probe.setGeometry(geometry().adjusted(0, h, 0, 0));
            geometry_bytes = probe.saveGeometry();
        }
    }
    QSettings settings;
    settings.setValue(kFrameGeometryKey, geometry_bytes);
    settings.setValue(kNormalRectKey, normal);
    settings.setValue(kMaximizedKey, m_maximized);
    event->accept();
}

void MainWindowFrame::changeEvent(QEvent* event) {
    // Only the system frame's state changes are followed here; in our chrome the flags are set by
    // the show methods themselves.
    if (event->type() == QEvent::WindowStateChange && mainWindowSystemView) {
        const Qt::WindowStates state = windowState();
        if (state.testFlag(Qt::WindowMaximized) && !m_maximized) {
            const QRect normal = normalGeometry();
            // A maximize from the window manager keeps its normal geometry as the restore
            // rectangle, falling back to the current geometry when it is invalid.
            m_normalRect = normal.isValid() ? normal : geometry();
            m_maximized = true;
            m_fullScreen = false;
        } else if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) && m_maximized) {
            m_maximized = false;
            m_fullScreen = false;
        }
        event->accept();
    }
    QFrame::changeEvent(event);
}

TitleBar* MainWindowFrame::titleBar() const { return m_titleBar; }
