// test-display: xvfb-wm
// The title bar's window menu under a window manager (openbox): "Move" and
// "Size" put the pointer on the title or the corner and hand the window to
// the manager's own move and resize at the pointer's first move; the window
// then follows the real pointer (xdotool) until a click ends it. The main
// window's frame and a dialog's frame alike.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <optional>

#include "app/ui/gui_test_support.h"
#include "app/ui/xdotool_support.h"
#include "ui/chrome/custom_dialog.h"
#include "ui/chrome/custom_main_window.h"
#include "ui/chrome/custom_system_popup.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/chrome/main_window_frame.h"
#include "ui/chrome/title_bar.h"

namespace {

// Notes the last pointer move a window sees, in screen coordinates.
class moveWatch : public QObject {
public:
    explicit moveWatch(QWindow* window) : m_window(window) { window->installEventFilter(this); }
    ~moveWatch() override {
        if (m_window) m_window->removeEventFilter(this);
    }
    QPoint last;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove)
            last = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        return false;
    }

private:
    QPointer<QWindow> m_window;
};

// Where a window is on the screen, as the X server has it. (The manager
// tells a window where it is only when a move ends.)
QRect on_screen(QWidget* top) { return xdo::window_geometry(top->winId()); }

// Opens the window menu with a real right click on the title and chooses
// `item` in it with a real click.
void choose(TitleBar* title, QAction* item) {
    CustomSystemPopup* menu = title->systemMenu();
    QLabel* caption = title->titleLabel();
    ASSERT_TRUE(xdo::move_pointer(caption->mapToGlobal(caption->rect().center())));
    ASSERT_TRUE(xdo::click(3));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return menu->isVisible() && menu->geometry().x() > 0; }, 5000));
    ASSERT_TRUE(item->isEnabled());
    ASSERT_TRUE(xdo::move_pointer(menu->mapToGlobal(menu->actionGeometry(item).center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->activeAction() == item; }, 5000));
    ASSERT_TRUE(xdo::click(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000));
}

// The pointer's first move after the menu, to `at`: once the window has
// seen it, the drag is the manager's. (When the placing of the pointer
// already handed it over, the manager may take the pointer first: the
// window then sees no move but follows it, `followed` says so.)
void first_move(QWidget* top, const QPoint& at, const std::function<bool()>& followed) {
    moveWatch watch(top->windowHandle());
    ASSERT_TRUE(xdo::move_pointer(at));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.last == at || followed(); }, 5000));
}

// After a click ended the manager's drag, the pointer goes on by `away`
// alone: the window sees the move (the manager has let the pointer go) and
// stays where it is.
void check_the_drag_ended(QWidget* top, const QPoint& away) {
    const QRect ended = on_screen(top);
    moveWatch watch(top->windowHandle());
    const QPoint to = QCursor::pos() + away;
    ASSERT_TRUE(xdo::drive_pointer_until(to, [&] { return watch.last == to; }));
    EXPECT_EQ(on_screen(top), ended);
}

// Drives the pointer to `to` until the window stands where a drag handed to
// the manager at one of `handed_at` puts it (`placed_for` gives the window's
// place or size for a hand-over point); that point, or nothing after 10 s.
// The window hands the drag over at the pointer's first move it sees: the
// placing of the pointer, when the X server reports it as a move, or the
// user's first move after it. Either way the window follows the pointer from
// a point the pointer was at, without a jump.
std::optional<QPoint> drive_until_handed(const QPoint& to, const QList<QPoint>& handed_at,
                                         const std::function<QRect(QPoint)>& placed_for,
                                         const std::function<QRect()>& now) {
    std::optional<QPoint> found;
    xdo::drive_pointer_until(to, [&] {
        const QRect is = now();
        for (const QPoint& at : handed_at)
            if (is == placed_for(at)) found = at;
        return found.has_value();
    });
    return found;
}

// Move from the window menu of `title` on the top-level window `top`.
void check_move(QWidget* top, TitleBar* title, const QString& shot) {
    const QRect start = on_screen(top);
    ASSERT_FALSE(start.isNull());
    ASSERT_NO_FATAL_FAILURE(choose(title, title->systemMenu()->moveAction()));
    // The pointer waits in the middle of the title.
    const QPoint middle = start.topLeft() + QPoint(title->width() / 2, title->height() / 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == middle; }, 5000));
    const QPoint from = middle + QPoint(4, 3);
    ASSERT_NO_FATAL_FAILURE(
        first_move(top, from, [&] { return on_screen(top) == start.translated(from - middle); }));

    // The window follows the pointer, buttons up or down.
    QPoint to = from + QPoint(120, 70);
    const auto moved_for = [&](const QPoint& at) { return start.translated(to - at); };
    const std::optional<QPoint> handed =
        drive_until_handed(to, {middle, from}, moved_for, [&] { return on_screen(top); });
    ASSERT_TRUE(handed) << "the window is at " << on_screen(top).x() << "," << on_screen(top).y();
    ASSERT_TRUE(xdo::button_down(1));
    to = from + QPoint(160, 90);
    const QRect dropped = moved_for(*handed);
    const bool dragged = xdo::drive_pointer_until(to, [&] { return on_screen(top) == dropped; });
    ASSERT_TRUE(xdo::button_up(1));
    ASSERT_TRUE(dragged) << "the window is at " << on_screen(top).x() << "," << on_screen(top).y();
    // The manager tells the window where it ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return top->geometry() == dropped; }, 5000))
        << "the window takes itself to be at " << top->geometry().x() << "," << top->geometry().y();
    save_screenshot(top, shot);
    check_the_drag_ended(top, QPoint(-40, 25));
}

class WindowMenuUnderManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xdo::available()) << "xdotool is missing (scripts/setup-deps.sh installs it)";
        QSettings().clear();
        mainWindowSystemView = true;
        window = new CustomMainWindow();
        window->setMinimumSize(300, 200);
        window->setCentralWidget(new QLabel(QStringLiteral("content")));
        frame = window->frame();
        title = frame->titleBar();
        // The application's own chrome, away from the screen's edges (the
        // manager's edge resistance would hold a window there).
        window->unsetSystemView();
        frame->setGeometry(QRect(300, 200, 640, 420));
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return frame->geometry().size() == QSize(640, 420); }, 5000));
    }

    void TearDown() override {
        delete window;
        mainWindowSystemView = true;
        dialogSystemView = true;
        QSettings().clear();
    }

    CustomMainWindow* window = nullptr;
    MainWindowFrame* frame = nullptr;
    TitleBar* title = nullptr;
};

TEST_F(WindowMenuUnderManager, MoveHandsTheMainWindowToTheManagersMoveUntilAClick) {
    ASSERT_NO_FATAL_FAILURE(check_move(frame, title, QStringLiteral("window_menu_moved")));
}

TEST_F(WindowMenuUnderManager, MoveHandsADialogToTheManagersMoveUntilAClick) {
    dialogSystemView = false;
    CustomDialog dialog(window);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("A dialog in the application's own frame")));
    dialog.setWindowTitle(QStringLiteral("Dialog"));
    dialog.resize(360, 200);
    dialog.show();
    DialogFrame* dialog_frame = dialog.frame();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_frame));
    ASSERT_TRUE(dialog_frame->titleBar()->isVisible());
    ASSERT_NO_FATAL_FAILURE(check_move(dialog_frame, dialog_frame->titleBar(),
                                       QStringLiteral("window_menu_dialog_moved")));
    dialog.close();
}

TEST_F(WindowMenuUnderManager, SizeHandsTheBottomRightCornerToTheManagersResizeUntilAClick) {
    const QRect start = on_screen(frame);
    ASSERT_NO_FATAL_FAILURE(choose(title, title->systemMenu()->sizeAction()));
    const QPoint corner = start.bottomRight();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == corner; }, 5000));
    const QPoint from = corner - QPoint(3, 2);
    ASSERT_NO_FATAL_FAILURE(first_move(frame, from, [&] {
        return frame->geometry() == QRect(start.topLeft(), start.size() - QSize(3, 2));
    }));

    const QPoint to = from + QPoint(90, 50);
    const auto grown_for = [&](const QPoint& at) {
        return QRect(start.topLeft(), start.size() + QSize((to - at).x(), (to - at).y()));
    };
    const std::optional<QPoint> handed =
        drive_until_handed(to, {corner, from}, grown_for, [&] { return frame->geometry(); });
    ASSERT_TRUE(handed) << "the window is " << frame->geometry().width() << "x"
                        << frame->geometry().height();
    const QRect grown = grown_for(*handed);
    EXPECT_EQ(on_screen(frame), grown);
    save_screenshot(frame, QStringLiteral("window_menu_sized"));

    // A click ends the resize.
    ASSERT_TRUE(xdo::button_down(1));
    ASSERT_TRUE(xdo::button_up(1));
    check_the_drag_ended(frame, QPoint(-60, -30));
    EXPECT_EQ(frame->geometry(), grown);
}

}  // namespace
