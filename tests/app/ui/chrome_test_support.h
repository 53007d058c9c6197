// Mouse helpers of the window-chrome tests: real events through the
// top-level window (QWindow), so Qt routes them as it routes the user's:
// the widget under the pointer receives a press, and keeps receiving moves
// and the release until the button goes up.
#pragma once

#include <QCursor>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace chrome_test {

inline QWindow* handle(QWidget* widget) { return widget->window()->windowHandle(); }

// A point of `widget` in its top-level window's coordinates.
inline QPoint in_window(QWidget* widget, const QPoint& local) { return widget->mapTo(widget->window(), local); }

inline void press(QWidget* widget, const QPoint& local, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(handle(widget), button, {}, in_window(widget, local));
}

inline void release(QWidget* widget, const QPoint& local, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(handle(widget), button, {}, in_window(widget, local));
}

inline void click(QWidget* widget, const QPoint& local, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(handle(widget), button, {}, in_window(widget, local));
}

inline void double_click(QWidget* widget, const QPoint& local) {
    QTest::mouseDClick(handle(widget), Qt::LeftButton, {}, in_window(widget, local));
    QTest::mouseRelease(handle(widget), Qt::LeftButton, {}, in_window(widget, local));
}

// Moves the pointer (with whatever buttons are down) to a point given in
// screen coordinates; `top` is the window that has the mouse.
inline void move_to_global(QWidget* top, const QPoint& global) {
    QWindow* window = handle(top);
    QTest::mouseMove(window, window->mapFromGlobal(global));
}

inline void move(QWidget* widget, const QPoint& local) {
    QTest::mouseMove(handle(widget), in_window(widget, local));
}

// Puts the real pointer at `global` (what QCursor::pos() reads).
inline bool warp_pointer(const QPoint& global) {
    QCursor::setPos(global);
    return QTest::qWaitFor([&] { return QCursor::pos() == global; }, 2000);
}

}  // namespace chrome_test
