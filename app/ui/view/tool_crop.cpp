/*
 * Runs the crop rectangle on the image view. press and release record the pointer clamped to the
 * image, and use updateHover to find which edges, corners or inside were grabbed. mouseMove then
 * drags those edges, moves the whole area or draws a new one, and applyConstraints imposes the
 * aspect ratio or the fixed size. Every setter call on area_ comes back through
 * changeSelectedQuadParams, which clamps the area into the image and asks for a redraw except
 * during a move. drawOnImage draws the area, its handles and a thirds grid in device pixels.
 */
#include "ui/view/tool_crop.h"

#include <QMouseEvent>
#include <QOpenGLFunctions_2_1>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>

#include "ui/view/gl_functions.h"
#include "ui/view/gl_scene.h"

namespace {
constexpr int grab_margin = 7;  // an edge is grabbed this close, in image pixels
}

toolCrop::toolCrop(glScene* scene) : toolSelectionArea(scene), scene_(scene) {
    // The hot spot is the pixmap's centre.
    move_cursor_ = QCursor(QPixmap(QStringLiteral(":/cursor/res/cursor_move_crop.png")));
    // The hover cursor starts as the idle one and changes on the first hover.
    hover_cursor_ = idle_cursor_;
    // UniqueConnection lets setActive repeat this connect without the clamping slot running twice
    // per change.
    connect(&area_, &cQuad::changeQuadParams, this, &toolCrop::changeSelectedQuadParams, Qt::UniqueConnection);
}

void toolCrop::setActive(bool on) {
    connect(&area_, &cQuad::changeQuadParams, this, &toolCrop::changeSelectedQuadParams, Qt::UniqueConnection);
    active_ = on;
}

void toolCrop::resetArea() {
    area_.clear();
}

void toolCrop::setPressPoint(const QPoint& point) {
    press_x_ = point.x();
    press_y_ = point.y();
}

void toolCrop::press(const QPoint& point) {
    if (!active_) return;
    // The unclamped point is kept in raw_x_ and raw_y_ for updateHover. For an area at x 0 with
    // margin 7, a press at x -20 clamps to 0, which is inside the left band, but -20 is not above
    // -7, so the left edge is not grabbed.
    raw_x_ = point.x();
    raw_y_ = point.y();
    const QPoint p(std::clamp(point.x(), 0, image_width_), std::clamp(point.y(), 0, image_height_));
    setPressPoint(p);
    // A drag measures from here, even when no hover move came before.
    last_x_ = p.x();
    last_y_ = p.y();
    // With remember set, the grabs found here decide what the following drag moves.
    updateHover(p.x(), p.y(), true);
}

void toolCrop::release(const QPoint& point) {
    if (!active_) return;
    raw_x_ = point.x();
    raw_y_ = point.y();
    // Recomputes and keeps the grabs at the release point; doubleClick reads them.
    updateHover(std::clamp(point.x(), 0, image_width_), std::clamp(point.y(), 0, image_height_), true);
}

void toolCrop::setArea(const cQuad& area) {
    // From an empty area, so the old size does not push the new corner back
    // when x and y are clamped.
    const cQuad wanted(area);  // `area` may be this tool's own
    // clear emits nothing, and each setter then emits and is clamped in turn. Example: with an old
    // area at x 0, width 500 in a 600-wide image, and a new x of 300 with width 100, the kept old
    // width would clamp x back to 100.
    area_.clear();
    area_.setX(wanted.x());
    area_.setY(wanted.y());
    area_.setWidth(wanted.width());
    area_.setHeight(wanted.height());
    emit updateImage();
}

void toolCrop::setKeepAspectRatio(bool on) {
    keep_aspect_ratio_ = on;
    // Refits the height at once; turning the ratio off changes nothing unless fixed size mode is
    // on.
    applyConstraints(false);
}

void toolCrop::setAspectRatio(int width, int height) {
    // Only the same ratio turned by a quarter swaps the sides (3:2 to 2:3);
    // any other change fits the height to the new ratio.
    const bool turned = width == ratio_height_ && height == ratio_width_ && width != height;
    ratio_width_ = width;
    ratio_height_ = height;
    // The swap goes through the setters, so each side is clamped on its own: a 300 x 200 area at y
    // 350 in a 600-high image becomes 200 x 250.
    if (turned) {
        const int w = area_.width();
        const int h = area_.height();
        area_.setWidth(h);
        area_.setHeight(w);
    } else {
        // For example, 16:9 on a 320-wide area sets the height to 180.
        applyConstraints(false);
    }
}

void toolCrop::setFixedSize(int width, int height) {
    fixed_width_ = width;
    fixed_height_ = height;
    applyConstraints(false);
}

void toolCrop::setFixedSizeMode(bool on) {
    fixed_size_mode_ = on;
    applyConstraints(false);
}

void toolCrop::setHandlesVisible(bool on) {
    handles_visible_ = on;
    emit updateImage();
}

void toolCrop::setThirdsGridVisible(bool on) {
    thirds_grid_visible_ = on;
    emit updateImage();
}

void toolCrop::changeSelectedQuadParams(quadChangeParam param) {
    if (!active_) return;
    const int W = image_width_;
    const int H = image_height_;
    // Each correction goes through its setter and so comes back here; a
    // setter runs only when the value changes, so an area larger than the
    // image ends at 0 instead of bouncing between two corrections.
    switch (param) {
    case quadX: {
        int x = std::max(area_.x(), 0);
        // For example, with W 600 and width 100, x 550 becomes 500; a width of 700 leaves x at 0.
        if (x + area_.width() > W) x = std::max(W - area_.width(), 0);
        if (x != area_.x()) area_.setX(x);
        break;
    }
    case quadY: {
        int y = std::max(area_.y(), 0);
        if (y + area_.height() > H) y = std::max(H - area_.height(), 0);
        if (y != area_.y()) area_.setY(y);
        break;
    }
    case quadWidth: {
        int w = std::max(area_.width(), 0);
        // Holds the right edge at the image's: x 500 with width 200 in a 600-wide image gives
        // width 100, and a negative width becomes 0.
        if (area_.x() + w > W) w = std::max(W - area_.x(), 0);
        if (w != area_.width()) area_.setWidth(w);
        break;
    }
    case quadHeight: {
        int h = std::max(area_.height(), 0);
        if (area_.y() + h > H) h = std::max(H - area_.y(), 0);
        if (h != area_.height()) area_.setHeight(h);
        break;
    }
    }
    // mouseMove keeps drag_in_progress_ set until its end and then redraws once, so clamps made
    // inside a move skip the redraw.
    if (!drag_in_progress_) emit updateImage();
}

void toolCrop::applyCursor(const QCursor& cursor) {
    hover_cursor_ = cursor;
    if (scene_ != nullptr) scene_->setToolCursor(cursor);
}

void toolCrop::updateHover(int px, int py, bool remember) {
    if (!active_) return;
    const int x = area_.x();
    const int y = area_.y();
    const int w = area_.width();
    const int h = area_.height();
    const int m = grab_margin;
    // Each edge test is an open band of grab_margin on either side of the edge, limited to the
    // edge's length plus the margin. For x 100, width 200, left holds for 93 < px < 107 and right
    // for 293 < px < 307; on an area narrower than 14 pixels both can hold.
    const bool along_y = y - m < py && py < y + h + m;
    const bool along_x = x - m < px && px < x + w + m;
    // The raw test drops an edge when the unclamped pointer lies outside the image beyond that
    // edge's band.
    const bool left = x - m < px && px < x + m && along_y && raw_x_ > x - m;
    const bool right = x + w - m < px && px < x + w + m && along_y && raw_x_ < x + w + m;
    const bool top = y - m < py && py < y + m && along_x && raw_y_ > y - m;
    const bool bottom = y + h - m < py && py < y + h + m && along_x && raw_y_ < y + h + m;
    const bool inside = area_.contains(QPoint(px, py));
    // Hover moves only change the cursor; press and release also store the grabs.
    if (remember) {
        grab_left_ = left;
        grab_right_ = right;
        grab_top_ = top;
        grab_bottom_ = bottom;
        grab_inside_ = inside;
    }
    // With a fixed size only moving is offered; with the ratio kept only the corners resize.
    const bool sized = !fixed_size_mode_;
    const bool edges = sized && !keep_aspect_ratio_;
    if (sized && ((top && left) || (bottom && right))) {
        applyCursor(QCursor(Qt::SizeFDiagCursor));
    } else if (sized && ((top && right) || (bottom && left))) {
        applyCursor(QCursor(Qt::SizeBDiagCursor));
    } else if (edges && (left || right) && !(top || bottom)) {
        applyCursor(QCursor(Qt::SizeHorCursor));
    } else if (edges && (top || bottom) && !(left || right)) {
        applyCursor(QCursor(Qt::SizeVerCursor));
    } else if (inside) {
        applyCursor(move_cursor_);
    } else {
        applyCursor(idle_cursor_);
    }
}

void toolCrop::mouseMove(QMouseEvent* event, const QPoint& point) {
    if (!active_) return;
    raw_x_ = point.x();
    raw_y_ = point.y();
    const int W = image_width_;
    const int H = image_height_;
    // The drag works on the clamped point; the raw one only feeds updateHover's edge tests.
    const int px = std::clamp(point.x(), 0, W);
    const int py = std::clamp(point.y(), 0, H);
    // Stays set until the end of this move, so each clamp in changeSelectedQuadParams skips its
    // redraw; a single updateImage follows below.
    drag_in_progress_ = true;
    bool new_rectangle = false;
    // Without the left button this is a hover: only the cursor changes, and the grabs are kept.
    if (!(event->buttons() & Qt::LeftButton)) {
        updateHover(px, py, false);
    } else {
        // The deltas run from the last point, or from the press point on the first move.
        const int dx = px - last_x_;
        const int dy = py - last_y_;
        bool handled = false;
        // With the ratio kept, a grabbed top corner keeps the bottom edge
        // where it was.
        auto top_corner_rule = [&] {
            if (keep_aspect_ratio_ && grab_top_ && ratio_width_ > 0 && ratio_height_ > 0) {
                // Keeps the bottom fixed: at ratio 3:2 a width of 300 gives fitted 200, so an area
                // at y 100 with height 150 (bottom 250) moves to y 50, and applyConstraints then
                // sets the height to 200.
                const long long fitted = (long long)ratio_height_ * area_.width() / ratio_width_;
                area_.setY(int(area_.y() + area_.height() - fitted));
            }
        };
        // With the ratio kept and the area already reaching the image's bottom, the width is not
        // allowed to grow: a left edge moving left and a right edge moving right are ignored.
        const bool on_bottom = area_.y() + area_.height() >= H;
        if (grab_left_ && !fixed_size_mode_) {
            handled = true;
            if (!(keep_aspect_ratio_ && on_bottom && dx <= 0)) {
                if (dx <= 0) {
                    // Moving left, x follows the pointer and the width grows by the same amount:
                    // last 100, px 90 and width 200 give x 90, width 210.
                    area_.setX(px);
                    area_.setWidth(area_.width() + last_x_ - px);
                } else {
                    // The width first, so the clamp of x sees the new size.
                    const int width = area_.width() + last_x_ - px;
                    area_.setWidth(width);
                    // Past the right edge the width goes negative and is clamped to 0, and
                    // min(width, 0) takes the overshoot back off x. For x 100, width 20, last 100,
                    // px 130: width -10 becomes 0, and x is 100 + 30 - 10 = 120, the old right
                    // edge.
                    area_.setX(area_.x() + dx + std::min(width, 0));
                }
            }
            top_corner_rule();
        }
        // A lone top edge is dragged only without the ratio; with the ratio kept, the top moves
        // through top_corner_rule.
        if (grab_top_ && !fixed_size_mode_ && !keep_aspect_ratio_) {
            handled = true;
            if (dy < 0) {
                area_.setY(py);
                area_.setHeight(area_.height() + last_y_ - py);
            } else {
                const int height = area_.height() + last_y_ - py;
                area_.setHeight(height);
                area_.setY(area_.y() + dy + std::min(height, 0));
            }
        }
        if (grab_right_ && !fixed_size_mode_) {
            handled = true;
            if (!(keep_aspect_ratio_ && area_.y() + area_.height() >= H && dx >= 0)) area_.setWidth(area_.width() + dx);
            top_corner_rule();
        }
        if (grab_bottom_ && !fixed_size_mode_) {
            handled = true;
            // With the ratio kept, applyConstraints below sets the height again from the width.
            area_.setHeight(area_.height() + dy);
        }
        if (!handled) {
            if (!grab_inside_) {
                // A new rectangle spans the press point and the pointer in either direction: a
                // press at 100 and a pointer at 40 give x 40, width 60.
                const int x = std::min(press_x_, px);
                const int y = std::min(press_y_, py);
                // With the ratio kept, the size stops once the bottom is
                // reached.
                const bool sized = !(keep_aspect_ratio_ && y + area_.height() >= H);
                // The old rectangle's size must not push the new corner back
                // when x and y are clamped.
                if (sized) {
                    area_.setWidth(0);
                    area_.setHeight(0);
                }
                area_.setX(x);
                area_.setY(y);
                if (sized) {
                    area_.setWidth(std::abs(px - press_x_));
                    area_.setHeight(std::abs(py - press_y_));
                }
                new_rectangle = true;
            } else {
                // Moving relies on the clamps to keep the whole area inside, so at the right
                // border x stops at W - width.
                area_.setX(area_.x() + dx);
                area_.setY(area_.y() + dy);
            }
        }
    }
    last_x_ = px;
    last_y_ = py;
    // keepBottom applies only to a new rectangle drawn upwards. A press at y 300, a pointer at 200
    // and width 150 at 3:2 give height 100 and y 300 - 100 = 200, so the bottom stays at the press
    // point.
    applyConstraints(new_rectangle && py < press_y_);
    // Listeners get the area mid-move; drag_in_progress_ is cleared only after that, just before
    // the single redraw.
    emit changingQuadArea(&area_);
    drag_in_progress_ = false;
    emit updateImage();
}

void toolCrop::applyConstraints(bool keepBottom) {
    if (keep_aspect_ratio_ && ratio_width_ > 0 && ratio_height_ > 0) {
        const int w = area_.width();
        const int h = area_.height();
        // Refits only when the ratios differ or the height is 0: 16:9 at width 320 gives 180, and
        // the integer division truncates, so width 100 gives 56.
        if (h == 0 || double(ratio_width_) / double(ratio_height_) != double(w) / double(h))
            area_.setHeight(int((long long)w * ratio_height_ / ratio_width_));
        if (keepBottom) area_.setY(press_y_ - area_.height());
    }
    // Fixed size is applied last and overrides the ratio.
    if (fixed_size_mode_) {
        area_.setWidth(fixed_width_);
        area_.setHeight(fixed_height_);
    }
}

void toolCrop::doubleClick() {
    // Fires only when the last press or release was inside the area.
    if (grab_inside_) emit areaTriggered();
}

void toolCrop::drawOnImage(const QPoint&, const QPointF& scroll, const QSize&, float scale) {
    if (area_.isEmpty()) return;
    const double s = scale;
    const double H = image_height_;
    // The scroll offsets are divided by the scale to image pixels and shift the area.
    const double x = area_.x() + scroll.x() / s;
    const double y = area_.y() - scroll.y() / s;
    const double w = area_.width();
    const double h = area_.height();
    drawArea(x, y, w, h, s, QColor(0, 0, 0, 210));
    // An area with only one side 0 still gets drawArea, but no handles or grid.
    if (w == 0 || h == 0) return;
    const double L = x * s;
    const double R = (x + w) * s;
    // OpenGL's y grows upwards, so the bottom and top come from H - y; L, R, B and T are in device
    // pixels.
    const double B = (H - y - h) * s;
    const double T = (H - y) * s;
    if (handles_visible_) {
        beginOverlay();
        // The handles are skipped when current_gl returns no functions.
        if (QOpenGLFunctions_2_1* gl = current_gl()) {
            // Three logical pixels in device pixels: at ratio 2 each square is 12 device pixels a
            // side.
            const double r = 3 * devicePixelRatioF();  // the handles' half side
            const double mx = (x + w / 2) * s;
            const double my = (H - y - h / 2) * s;
            // Eight handles: the four corners and the four edge midpoints.
            const QPointF centres[] = {{L, T}, {mx, T}, {R, T}, {L, B}, {L, my}, {R, B}, {mx, B}, {R, my}};
            gl->glColor4f(1.0f, 1.0f, 0.0f, 0.8f);
            gl->glBegin(GL_QUADS);
            for (const QPointF& c : centres) {
                gl->glVertex3d(c.x() - r, c.y() - r, 0.7);
                gl->glVertex3d(c.x() + r, c.y() - r, 0.7);
                gl->glVertex3d(c.x() + r, c.y() + r, 0.7);
                gl->glVertex3d(c.x() - r, c.y() + r, 0.7);
            }
            gl->glEnd();
        }
    }
    if (thirds_grid_visible_) {
        const QColor grey(128, 128, 128, 210);
        // Two horizontal lines at one and two thirds of the height, then two vertical ones at the
        // same shares of the width.
        drawLine(L + 1, (H - y - 2 * h / 3) * s, R, (H - y - 2 * h / 3) * s, grey);
        drawLine(L + 1, (H - y - h / 3) * s, R, (H - y - h / 3) * s, grey);
        drawLine((x + 2 * w / 3) * s, B + 1, (x + 2 * w / 3) * s, T, grey);
        drawLine((x + w / 3) * s, B + 1, (x + w / 3) * s, T, grey);
    }
}
