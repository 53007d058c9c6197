/*
 * Two placement functions that work on rectangles and sizes alone: one for where a dialog opens,
 * one for keeping a frame on the screen.
 */
#include "ui/operations/dialog_placement.h"

#include <algorithm>

QPoint operation_dialog_position(const QRect& button, const QRect& available, const QSize& frame) {
    const int left = button.left();
    const int top = button.top();
    const int halfW = button.width() / 2;
    const int halfH = button.height() / 2;
    // The frame's far edges when it sits on the button's centre (inclusive
    // coordinates, like the available area's right and bottom).
    const int farBottom = (top + button.height() - 1) + halfH + frame.height();
    const int farRight = (left + button.width() - 1) + halfW + frame.width();
    int y0 = top;
    if (available.bottom() < farBottom) y0 = top + available.bottom() - farBottom;
    int x0 = left;
    if (available.right() < farRight) x0 = left + available.right() - farRight;
    // Example: a button at x 100 and 40 wide with a frame 300 wide gives farRight = 139 + 20 + 300
    // = 459; with the area's right edge at 399, x0 = 100 + 399 - 459 = 40, and the result is 60.
    return QPoint(x0 + halfW, y0 + halfH);
}

QPoint position_kept_on_screen(const QRect& frame, const QRect& available) {
    QPoint corner = frame.topLeft();
    if (frame.bottom() > available.bottom()) corner.ry() -= frame.bottom() - available.bottom();
    if (frame.right() > available.right()) corner.rx() -= frame.right() - available.right();
    // The top and left limits come last, so a frame larger than the area keeps its top-left corner
    // visible.
    corner.setY(std::max(corner.y(), available.top()));
    corner.setX(std::max(corner.x(), available.left()));
    return corner;
}
