// Where an adjustment dialog opens: the top-left corner of its frame on the
// centre of the toolbar button that launched it, pulled up and to the left
// by as much as the frame would otherwise stick out of the screen's
// available area below or to the right. And where a dialog that grew goes so
// that it stays on the screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// `button` is the button's rectangle in global coordinates (an empty one at
// the toolbar's origin when the command came from elsewhere), `available`
// the screen's available area, `frame` the size of the dialog's frame.
QPoint operation_dialog_position(const QRect& button, const QRect& available, const QSize& frame);

// The top-left corner for a frame at `frame` (global coordinates) that keeps
// it inside `available`: moved up and to the left by as much as it sticks out
// below or to the right, but never above or to the left of the area, where
// its title and first controls are.
QPoint position_kept_on_screen(const QRect& frame, const QRect& available);
