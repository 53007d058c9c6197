// test-display: xvfb
// The main window's frameless chrome under a private X server without a
// window manager, so geometry is exact: border resizing, the normal,
// maximised and full-screen states, the title bar's drag and window menu,
// the switch to and from the system frame, and the geometry kept in the
// settings.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "ui/chrome/custom_main_window.h"
#include "ui/chrome/custom_system_popup.h"
#include "ui/chrome/main_window_frame.h"
#include "ui/chrome/title_bar.h"

using namespace chrome_test;

namespace {

// The available area excludes any space the screen reserves, so this is the rectangle a maximised
// frame is expected to fill exactly.
QRect frame_available_area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Height of the title bar: switching between the system style and this chrome moves the frame's
// top by this much, and the bar measures 22 in TitleBarRules whenever its close button shows.
constexpr int kFrameTitle = 22;

class MainWindowFrameTest : public ::testing::Test {
protected:
    // Each test starts from the same state: empty settings, no style sheet, and a fresh window
    // built in the system style.
    void SetUp() override {
        // The real pointer waits in a corner, where no window goes: crossing
        // events of windows appearing under it would move the cursor shape.
        ASSERT_TRUE(warp_pointer(QPoint(1595, 5)));
        // Cleared before the window is built, because a new window takes its geometry and
        // maximised flag from what an earlier one saved at close.
        QSettings().clear();
        qApp->setStyleSheet(QString());
        // The window reads this global at construction, so it must be reset before each new
        // CustomMainWindow.
        mainWindowSystemView = true;
        window = new CustomMainWindow();
        // This minimum plus the frame's margins and title bar gives the frame's own minimum of 306
        // x 225.
        window->setMinimumSize(300, 200);
        window->setCentralWidget(new QLabel(QStringLiteral("content")));
        frame = window->frame();
        title = frame->titleBar();
    }

    // Resets the global and the settings so no test sees another test's saved geometry or style.
    void TearDown() override {
        delete window;
        mainWindowSystemView = true;
        QSettings().clear();
    }

    // A new window, so no report of an earlier window's geometry is still
    // on its way from the X server.
    void renew() {
        // Repeats the SetUp steps on a new window, so each table case starts with no stale
        // geometry pending.
        delete window;
        mainWindowSystemView = true;
        window = new CustomMainWindow();
        window->setMinimumSize(300, 200);
        window->setCentralWidget(new QLabel(QStringLiteral("content")));
        frame = window->frame();
        title = frame->titleBar();
    }

    // Waits until the frame has settled at `rect` (the X server reports
    // each step of a drag, the last one last).
    bool settles_at(const QRect& rect) {
        // Polls for up to five seconds; a single check could read an intermediate step of a drag.
        return QTest::qWaitFor([&] { return frame->geometry() == rect; }, 5000);
    }

    // Shows the frame in the application's chrome at `rect`.
    void show_custom(const QRect& rect) {
        // Switching the style moves the frame's top by the title height, so the switch comes first
        // and the requested rectangle is applied after it.
        window->unsetSystemView();
        frame->setGeometry(rect);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        // Without a window manager the X server places the frame exactly where it was asked.
        ASSERT_EQ(frame->geometry(), rect);
    }

    // Drags from `at` (frame coordinates) by `delta`, in two moves.
    void drag(QWidget* receiver, const QPoint& at, const QPoint& delta) {
        // The global start point is fixed before the press, because the frame moves during the
        // drag and later frame coordinates would drift.
        const QPoint start = receiver->mapToGlobal(at);
        press(receiver, at);
        // The moves go to the frame even when the press went to a child, so the frame itself must
        // track the drag.
        move_to_global(frame, start + delta / 2);
        move_to_global(frame, start + delta);
        QTest::mouseRelease(handle(frame), Qt::LeftButton, {}, handle(frame)->mapFromGlobal(start + delta));
    }

    CustomMainWindow* window = nullptr;
    MainWindowFrame* frame = nullptr;
    TitleBar* title = nullptr;
};

// One table row: where to press, how far to drag, which edges should move and the cursor expected
// over that point.
struct BorderCase {
    const char* name;
    // Points at 1 and at 598 or 398 sit inside the frame's 3-pixel border, not on the content.
    QPoint at;  // in a 600 x 400 frame
    QPoint delta;
    // Example: the "left" row grows by 40 on the left, so the frame at (400, 300, 600, 400) should
    // settle at (360, 300, 640, 400).
    QMargins grow;  // left, top, right, bottom moved outward
    Qt::CursorShape cursor;
};

TEST_F(MainWindowFrameTest, BorderDragsResizeByTheDragOnEachEdgeAndCorner) {
    const QRect start(400, 300, 600, 400);
    const BorderCase cases[] = {
        {"left", {1, 200}, {-40, 7}, {40, 0, 0, 0}, Qt::SizeHorCursor},
        {"right", {598, 200}, {50, -5}, {0, 0, 50, 0}, Qt::SizeHorCursor},
        {"top", {300, 1}, {3, -30}, {0, 30, 0, 0}, Qt::SizeVerCursor},
        {"bottom", {300, 398}, {0, 25}, {0, 0, 0, 25}, Qt::SizeVerCursor},
        {"top-left", {1, 1}, {-20, -10}, {20, 10, 0, 0}, Qt::SizeFDiagCursor},
        {"top-right", {598, 1}, {20, -10}, {0, 10, 20, 0}, Qt::SizeBDiagCursor},
        {"bottom-left", {1, 398}, {-20, 15}, {20, 0, 0, 15}, Qt::SizeBDiagCursor},
        {"bottom-right", {598, 398}, {30, 20}, {0, 0, 30, 20}, Qt::SizeFDiagCursor},
        // Shrinking as well as growing.
        {"left inward", {1, 200}, {60, 0}, {-60, 0, 0, 0}, Qt::SizeHorCursor},
        {"top inward", {300, 1}, {0, 45}, {0, -45, 0, 0}, Qt::SizeVerCursor},
    };
    // Each row gets a new window, so a row's result does not depend on the row before it.
    for (const BorderCase& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        show_custom(start);
        // Each border point is reached from inside the frame, so the cursor shape is set by moving
        // onto the border.
        move(frame, QPoint(300, 200));  // over the content first
        move(frame, c.at);
        // At the top edge the point falls on the title bar, so its cursor is read from the child
        // under the pointer.
        QWidget* under = frame->childAt(c.at);  // the title bar's top pixels
        EXPECT_EQ((under ? under : frame)->cursor().shape(), c.cursor);
        drag(frame, c.at, c.delta);
        // Only the moved edges change; the other edges of the starting rectangle stay fixed.
        EXPECT_TRUE(settles_at(start.marginsAdded(c.grow))) << frame->geometry().width();
    }
}

TEST_F(MainWindowFrameTest, ADragBelowTheMinimumChangesNothingAndKeepsThePressPoint) {

    // Each case first moves past the minimum size, then moves again measured from the original
    // press point, not from where the first move stopped.
    struct Case {
        const char* name;
        QPoint at;
        int too_far;  // outward move that would go below the minimum (negative = inward)
        int then;     // the second move, from the press point
        QMargins grow;
    };
    const Case cases[] = {
        {"right", {338, 130}, -50, 20, {0, 0, 20, 0}},
        {"left", {1, 130}, 50, -20, {20, 0, 0, 0}},
        {"bottom", {170, 258}, -60, 10, {0, 0, 0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 340 x 260 frame, just above the 306 x 225 minimum, so a 50- or 60-pixel inward move
        // would go below it.
        const QRect before(400, 300, 340, 260);
        renew();
        show_custom(before);
        // Width 300 + 3 + 3 from the side margins; height 200 + 22 + 3 from the title bar and
        // bottom margin.
        ASSERT_EQ(frame->minimumSize(), QSize(306, 200 + kFrameTitle + 3));
        // Only the "bottom" case moves vertically; the others move horizontally.
        const bool vertical = QString(c.name) == "bottom";
        const QPoint step1 = vertical ? QPoint(0, c.too_far) : QPoint(c.too_far, 0);
        const QPoint step2 = vertical ? QPoint(0, c.then) : QPoint(c.then, 0);
        const QPoint start = frame->mapToGlobal(c.at);
        move(frame, c.at);
        press(frame, c.at);
        move_to_global(frame, start + step1);
        // Example: the right edge moved 50 inward would give width 290, below 306, so the frame
        // must not change at all.
        EXPECT_EQ(frame->geometry(), before);
        move_to_global(frame, start + step2);
        QTest::mouseRelease(handle(frame), Qt::LeftButton, {}, handle(frame)->mapFromGlobal(start + step2));
        // Example: the right case then moves 20 outward from the press point, so the width becomes
        // 360 exactly, with no trace of the refused step.
        EXPECT_TRUE(settles_at(before.marginsAdded(c.grow)));
    }
}

TEST_F(MainWindowFrameTest, NoBorderActsWhileMaximisedInFullScreenOrInTheSystemStyle) {
    const QRect start(400, 300, 600, 400);
    // Each case brings the frame into a state where the border must do nothing, and gives the
    // geometry the frame should settle at there.
    struct Case {
        const char* name;
        std::function<void()> enter;
        QRect geometry;
    };
    const Case cases[] = {
        {"maximised", [&] { frame->showMaximized(); }, frame_available_area()},
        {"full screen", [&] { window->setFrameFullScreen(true); }, QGuiApplication::primaryScreen()->geometry()},
        {"system style", [&] { window->setSystemView(); }, start.adjusted(0, kFrameTitle, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        show_custom(start);
        c.enter();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        ASSERT_TRUE(settles_at(c.geometry));
        const QRect before = c.geometry;
        // One point on the left edge and one near the bottom-right corner, both of which resize
        // the frame in the normal state.
        for (const QPoint& at : {QPoint(1, before.height() / 2), QPoint(before.width() - 2, before.height() - 2)}) {
            move(frame, at);
            EXPECT_EQ(frame->cursor().shape(), Qt::ArrowCursor);
            // If a child covers the point, the press goes to that child so that no child absorbs
            // the drag.
            QWidget* receiver = frame->childAt(at) ? frame->childAt(at) : frame;
            drag(receiver, receiver->mapFrom(frame, at), QPoint(-40, -30));
            // A drag of (-40, -30) must leave the rectangle exactly as it was.
            EXPECT_TRUE(settles_at(before));
        }
        // The frame returns to the normal state before the next case.
        window->setFrameFullScreen(false);
        if (frame->isFrameMaximized()) frame->showNormal();
    }
}

TEST_F(MainWindowFrameTest, MaximiseButtonAndDoubleClickToggleAndKeepTheNormalRectangle) {
    const QRect start(300, 200, 640, 420);
    show_custom(start);
    // The fixture window starts in the system style, so the button is only visible after
    // show_custom.
    QPushButton* max = title->getMaxButton();
    ASSERT_TRUE(max->isVisible());

    click(max, max->rect().center());
    EXPECT_TRUE(frame->isFrameMaximized());
    EXPECT_TRUE(title->isMaximizedState());
    // The maximise button stays down for as long as the frame is maximised.
    EXPECT_TRUE(max->isDown());
    EXPECT_EQ(frame->geometry(), frame_available_area());
    // The rectangle from before maximising is kept so it can be restored.
    EXPECT_EQ(frame->normalStateRect(), start);
    // Maximised, the border margins drop to zero, so no border strip is left for resizing.
    EXPECT_EQ(frame->layout()->contentsMargins(), QMargins(0, 0, 0, 0));

    click(max, max->rect().center());
    EXPECT_FALSE(frame->isFrameMaximized());
    EXPECT_FALSE(max->isDown());
    EXPECT_EQ(frame->geometry(), start);
    // Back in the normal state the 3-pixel border returns on the left, right and bottom; the title
    // bar takes the top.
    EXPECT_EQ(frame->layout()->contentsMargins(), QMargins(3, 0, 3, 3));

    QLabel* caption = title->titleLabel();
    // A double click on the caption has the same effect as the maximise button.
    double_click(caption, caption->rect().center());
    EXPECT_TRUE(frame->isFrameMaximized());
    EXPECT_EQ(frame->geometry(), frame_available_area());
    double_click(caption, caption->rect().center());
    EXPECT_FALSE(frame->isFrameMaximized());
    EXPECT_EQ(frame->geometry(), start);
}

TEST_F(MainWindowFrameTest, FullScreenReturnsToTheStateItCameFrom) {
    const QRect start(300, 200, 640, 420);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    show_custom(start);
    // Both the frame's signal and the window's relayed one are recorded, so their order and
    // arguments can be compared.
    QSignalSpy relayed(window, &CustomMainWindow::fullScreen);
    QSignalSpy set(frame, &MainWindowFrame::fullScreenSet);

    // From the normal state and back.
    window->setFrameFullScreen(true);
    EXPECT_TRUE(window->isFrameFullScreen());
    EXPECT_EQ(frame->geometry(), screen);
    // Full screen hides the title bar along with the border.
    EXPECT_FALSE(title->isVisible());
    window->setFrameFullScreen(false);
    EXPECT_EQ(frame->geometry(), start);
    EXPECT_TRUE(title->isVisible());

    // From maximised: back to maximised, and the normal rectangle is kept.
    frame->showMaximized();
    window->setFrameFullScreen(true);
    EXPECT_EQ(frame->geometry(), screen);
    // A second request for the current state must cause no change and no signal.
    window->setFrameFullScreen(true);  // already there: nothing
    window->setFrameFullScreen(false);
    EXPECT_TRUE(frame->isFrameMaximized());
    EXPECT_FALSE(window->isFrameFullScreen());
    EXPECT_EQ(frame->geometry(), frame_available_area());
    EXPECT_TRUE(title->isVisible());
    // Calling showMaximized on a maximised frame toggles it back to normal, proving the normal
    // rectangle survived the full-screen trip.
    frame->showMaximized();  // the toggle
    EXPECT_EQ(frame->geometry(), start);

    // Four real changes: on and off from normal, on and off from maximised. The repeated request
    // adds nothing, and the window relays each value unchanged.
    ASSERT_EQ(set.count(), 4);
    const QList<bool> expected = {false, true, false, true};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(set.at(i).at(0).toBool(), expected[i]) << i;
        EXPECT_EQ(relayed.at(i).at(0).toBool(), expected[i]) << i;
    }
}

TEST_F(MainWindowFrameTest, ATitleBarDragMovesTheFrameExceptWhenMaximised) {
    const QRect start(300, 200, 640, 420);
    show_custom(start);
    QLabel* caption = title->titleLabel();
    // The caption's centre lies inside the title bar and away from its buttons.
    const QPoint at = caption->rect().center();
    const QPoint global = caption->mapToGlobal(at);
    press(caption, at);
    move_to_global(frame, global + QPoint(60, 35));
    move_to_global(frame, global + QPoint(120, 70));
    QTest::mouseRelease(handle(frame), Qt::LeftButton, {}, handle(frame)->mapFromGlobal(global + QPoint(120, 70)));
    // The frame follows the full drag distance, with its size unchanged.
    EXPECT_EQ(frame->geometry(), start.translated(120, 70));

    frame->showMaximized();
    // The caption has moved with the frame, so the global point is recomputed.
    const QPoint global2 = caption->mapToGlobal(at);
    press(caption, at);
    move_to_global(frame, global2 + QPoint(80, 80));
    QTest::mouseRelease(handle(frame), Qt::LeftButton, {}, handle(frame)->mapFromGlobal(global2 + QPoint(80, 80)));
    // A maximised frame ignores the title-bar drag and keeps the available area.
    EXPECT_EQ(frame->geometry(), frame_available_area());
}

TEST_F(MainWindowFrameTest, WindowMenuOpensOnARightPressOrOnTheIconAndStaysOnTheScreen) {
    show_custom(QRect(300, 200, 640, 420));
    CustomSystemPopup* menu = title->systemMenu();
    QLabel* caption = title->titleLabel();
    const QPoint at = caption->rect().center();

    // A right press anywhere outside the buttons opens it at the pointer.
    ASSERT_TRUE(warp_pointer(caption->mapToGlobal(at)));
    press(caption, at, Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    EXPECT_EQ(menu->geometry().topLeft(), caption->mapToGlobal(at));
    // The menu is hidden before the release, so the release cannot act on it.
    menu->hide();
    release(caption, at, Qt::RightButton);

    // The left button only over the icon.
    press(caption, at);
    release(caption, at);
    EXPECT_FALSE(menu->isVisible());
    QLabel* icon = title->iconLabel();
    ASSERT_TRUE(icon->isVisible());
    press(icon, icon->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    menu->hide();
    release(icon, icon->rect().center());

    // Near the bottom-right corner it opens upward and leftward.
    const QRect area = frame_available_area();
    // The frame's right edge is 10 pixels inside the area, and its top is 80 pixels above the
    // bottom, so the pointer is near the bottom-right corner.
    frame->setGeometry(area.right() - 330, area.bottom() - 80, 320, 230);
    const QPoint corner_at(caption->width() - 10, caption->height() / 2);
    const QPoint pointer = caption->mapToGlobal(corner_at);
    ASSERT_TRUE(warp_pointer(pointer));
    press(caption, corner_at, Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    const QRect opened = menu->geometry();
    // The menu's bottom-right corner meets the pointer, which keeps the menu inside the available
    // area.
    EXPECT_EQ(opened.topLeft(), pointer - QPoint(opened.width(), opened.height()));
    EXPECT_LE(opened.bottom(), area.bottom());
    EXPECT_LE(opened.right(), area.right());
    menu->hide();
    release(caption, corner_at, Qt::RightButton);
}

TEST_F(MainWindowFrameTest, WhileMaximisedTheMenuOffersOnlyRestoreMinimizeAndClose) {
    show_custom(QRect(300, 200, 640, 420));
    CustomSystemPopup* menu = title->systemMenu();
    struct Expect {
        QAction* action;
        bool normal;
        bool maximised;
    };
    // Enabled state of each action in the normal and the maximised state; Move, Size and Maximize
    // are the ones that switch off.
    const Expect rows[] = {
        {menu->restoreAction(), false, true}, {menu->moveAction(), true, false},
        {menu->sizeAction(), true, false},    {menu->minimizeAction(), true, true},
        {menu->maximizeAction(), true, false}, {menu->closeAction(), true, true},
    };
    for (const Expect& row : rows) EXPECT_EQ(row.action->isEnabled(), row.normal) << row.action->text().toStdString();
    frame->showMaximized();
    for (const Expect& row : rows) EXPECT_EQ(row.action->isEnabled(), row.maximised) << row.action->text().toStdString();
    // Restore in the menu clicks the maximise button: back to normal.
    menu->restoreAction()->trigger();
    EXPECT_FALSE(frame->isFrameMaximized());
    EXPECT_EQ(frame->geometry(), QRect(300, 200, 640, 420));
    EXPECT_EQ(menu->closeAction()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    EXPECT_TRUE(menu->closeAction()->font().bold());
}

// One row per set of window flags: the mode given to the TitleBar constructor, which controls
// should show, whether the bar may show at all, and its height.
struct FlagsCase {
    const char* name;
    int mode;
    Qt::WindowFlags flags;
    bool minimize, maximize, close, icon, may_show;
    int height;
};

TEST(TitleBarRules, ButtonsHeightAndMayShowFollowTheWindowFlags) {
    // In every row the height is 22 exactly where the close button shows, and 17 otherwise.
    const FlagsCase cases[] = {
        {"main window", 0, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                               Qt::WindowCloseButtonHint,
         true, true, true, true, true, 22},
        {"dialog with close", 1, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint,
         false, false, true, false, true, 22},
        {"plain window type", 1, Qt::Window, false, false, true, true, true, 22},
        {"customised with title, no close", 1, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint, false,
         false, false, false, true, 17},
        {"customised without title", 1, Qt::Dialog | Qt::CustomizeWindowHint, false, false, false, false, false, 17},
        {"frameless window, customised", 1, Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint, false,
         false, false, false, false, 17},
        {"frameless, no type", 1, Qt::FramelessWindowHint, false, false, false, true, false, 17},
        {"frameless with title", 1, Qt::FramelessWindowHint | Qt::WindowTitleHint, false, false, false, true, true, 17},
        {"minimise only, no type", 1, Qt::WindowMinimizeButtonHint, true, false, false, true, true, 17},
        {"dock", 2, Qt::Window | Qt::WindowMinMaxButtonsHint, false, false, true, false, true, 22},
    };
    for (const FlagsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The parent is a local, so the bar it owns goes with it at the end of each row.
        QWidget parent;
        parent.setWindowTitle(QStringLiteral("Parent title"));
        auto* bar = new TitleBar(&parent, c.mode);
        bar->setFlagsOverride(c.flags);
        // The overridden flags take effect only through updateButtons.
        bar->updateButtons();
        bar->show();
        EXPECT_EQ(bar->minimizeButton()->isVisibleTo(bar), c.minimize);
        EXPECT_EQ(bar->getMaxButton()->isVisibleTo(bar), c.maximize);
        EXPECT_EQ(bar->getCloseButton()->isVisibleTo(bar), c.close);
        EXPECT_EQ(bar->iconLabel()->isVisibleTo(bar), c.icon);
        EXPECT_EQ(bar->mayShow(), c.may_show);
        // Even after show(), a bar that may not show stays hidden.
        EXPECT_EQ(bar->isVisibleTo(&parent), c.may_show);
        EXPECT_EQ(bar->height(), c.height);
        // The caption takes the parent's window title whatever the flags.
        EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("Parent title"));
    }
}

TEST(TitleBarRules, AHiddenTitleBarMayShowAgainWhenItsWindowGetsButtons) {
    QWidget parent;
    auto* bar = new TitleBar(&parent, 1);
    // Without a title or close hint the bar may not show, so show() leaves it hidden.
    bar->setFlagsOverride(Qt::Dialog | Qt::CustomizeWindowHint);
    bar->updateButtons();
    bar->show();
    EXPECT_FALSE(bar->isVisibleTo(&parent));
    // Once the flags gain a close button, the same bar shows again at the larger height.
    bar->setFlagsOverride(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    bar->updateButtons();
    bar->show();
    EXPECT_TRUE(bar->isVisibleTo(&parent));
    EXPECT_EQ(bar->height(), 22);
}

TEST_F(MainWindowFrameTest, AStyleSwitchKeepsVisibilityAndMovesTheTopByTheTitleHeight) {
    const QRect start(300, 200, 640, 420);
    // The switch is tested once with the frame shown and once hidden; the hidden pass starts in
    // the system style, where the visible pass left it.
    for (const bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible" : "hidden");
        QSignalSpy changed(window, &CustomMainWindow::styleChanged);
        // The window starts in the system style, so the top moves up by the title height when the
        // chrome takes over.
        frame->setGeometry(start);
        frame->setVisible(visible);
        if (visible) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        }

        window->unsetSystemView();
        EXPECT_FALSE(mainWindowSystemView);
        EXPECT_EQ(frame->isVisible(), visible);
        // isVisibleTo is used because the frame itself may be hidden in this pass.
        EXPECT_EQ(title->isVisibleTo(frame), true);
        EXPECT_TRUE(frame->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(frame->geometry(), start.adjusted(0, -kFrameTitle, 0, 0));
        // The normal rectangle moves with the geometry, so a later restore lands at the shifted
        // top.
        EXPECT_EQ(frame->normalStateRect(), start.adjusted(0, -kFrameTitle, 0, 0));
        EXPECT_EQ(frame->layout()->contentsMargins(), QMargins(3, 0, 3, 3));

        window->unsetSystemView();  // already there: nothing moves
        EXPECT_EQ(frame->geometry(), start.adjusted(0, -kFrameTitle, 0, 0));

        window->setSystemView();
        EXPECT_TRUE(mainWindowSystemView);
        EXPECT_EQ(frame->isVisible(), visible);
        EXPECT_FALSE(title->isVisibleTo(frame));
        EXPECT_FALSE(frame->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(frame->geometry(), start);
        EXPECT_EQ(frame->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        // A fresh spy per pass must have exactly three emissions by this point.
        EXPECT_EQ(changed.count(), 3);
    }
}

TEST_F(MainWindowFrameTest, GeometryNormalRectangleAndMaximisedFlagSurviveIntoASecondFrame) {
    // Closed in the normal state of our chrome.
    const QRect start(300, 200, 640, 420);
    show_custom(start);
    // Closing saves the geometry to the settings; the new window built below reads it back.
    window->closeWindow();
    EXPECT_FALSE(frame->isVisible());
    delete window;
    mainWindowSystemView = true;
    // As in SetUp, the global is reset so the new window starts in the system style.
    window = new CustomMainWindow();
    window->setMinimumSize(300, 200);
    frame = window->frame();
    // Kept in the system style's terms, where every start begins ...
    EXPECT_EQ(frame->geometry(), start.adjusted(0, kFrameTitle, 0, 0));
    EXPECT_FALSE(frame->isFrameMaximized());
    // ... so the switch to our chrome puts it back where it was.
    window->unsetSystemView();
    EXPECT_EQ(frame->geometry(), start);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    EXPECT_EQ(frame->geometry(), start);

    // Closed maximised: the flag and the normal rectangle come back.
    frame->showMaximized();
    window->closeWindow();
    delete window;
    mainWindowSystemView = true;
    window = new CustomMainWindow();
    window->setMinimumSize(300, 200);
    frame = window->frame();
    title = frame->titleBar();
    EXPECT_TRUE(frame->isFrameMaximized());
    EXPECT_TRUE(title->isMaximizedState());
    // The normal rectangle is stored in system-style terms too, shifted down by 22.
    EXPECT_EQ(frame->normalStateRect(), start.adjusted(0, kFrameTitle, 0, 0));
    window->unsetSystemView();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    // The saved maximised flag fills the available area as soon as the frame shows in the chrome.
    EXPECT_EQ(frame->geometry(), frame_available_area());
    click(title->getMaxButton(), title->getMaxButton()->rect().center());
    // Restoring through the button lands at the rectangle from before the first close, so the
    // stored normal rectangle was shifted back correctly.
    EXPECT_EQ(frame->geometry(), start);

    // The system style keeps its own values as they are.
    window->setSystemView();
    const QRect system_rect = frame->geometry();
    window->closeWindow();
    delete window;
    mainWindowSystemView = true;
    window = new CustomMainWindow();
    frame = window->frame();
    // A frame closed in the system style returns with the same rectangle and no shift.
    EXPECT_EQ(frame->geometry(), system_rect);
    EXPECT_EQ(frame->normalStateRect(), system_rect);
    EXPECT_FALSE(frame->isFrameMaximized());
}

TEST_F(MainWindowFrameTest, CloseIsRefusedWhenTheContentRefuses) {
    // Content that ignores its close event while refuse is set.
    struct Refusing : QLabel {
        bool refuse = true;
        void closeEvent(QCloseEvent* e) override { refuse ? e->ignore() : e->accept(); }
    };
    // The fixture window is not used here; nulling the pointer makes TearDown's delete do nothing.
    delete window;
    window = nullptr;
    MainWindowFrame own(nullptr, Qt::WindowFlags());
    Refusing content;
    own.setContent(&content);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    // The content's refusal stops the frame's close, and nothing is saved.
    EXPECT_FALSE(own.close());
    EXPECT_TRUE(own.isVisible());
    EXPECT_FALSE(QSettings().contains("Settings/FrameGeometry"));
    content.refuse = false;
    EXPECT_TRUE(own.close());
    // The geometry is written only when a close goes through.
    EXPECT_TRUE(QSettings().contains("Settings/FrameGeometry"));
    // content lives on the stack and is destroyed before own, so it is taken back from the frame
    // first.
    own.releaseContent();
}

}  // namespace
