// The crop rectangle on the image: eight handles, a rule-of-thirds grid, and
// the aspect-ratio and fixed-size constraints the crop dialog sets. The area
// is kept inside the image by a slot on its own change signal, so every
// setter (the dialog's too) is clamped.
#pragma once

#include <QCursor>

#include "ui/view/tool_selection_area.h"

class QMouseEvent;
class glScene;

class toolCrop : public toolSelectionArea {
    Q_OBJECT
public:
    explicit toolCrop(glScene* scene);

    // Keeps the area's changes connected to the clamp and sets whether the
    // tool answers the mouse (the scene: on in mode 7, off in mode 0).
    void setActive(bool on);
    bool isActive() const { return active_; }

    // Clears the area without signals.
    void resetArea();
    void setIdleCursor(const QCursor& cursor) { idle_cursor_ = cursor; }
    void setPressPoint(const QPoint& point);
    // A left press at the image point from the scene's mapping: remembers
    // the raw and the clamped point, the press and the edges hit.
    void press(const QPoint& point);
    // The release: the edges under the pointer are remembered again.
    void release(const QPoint& point);

    // x, y, width and height through the setters (each clamped), then a
    // repaint.
    void setArea(const cQuad& area);
    cQuad* area() { return &area_; }

    void setKeepAspectRatio(bool on);
    void setAspectRatio(int width, int height);
    void setFixedSize(int width, int height);
    void setFixedSizeMode(bool on);
    QSize fixedSize() const { return QSize(fixed_width_, fixed_height_); }
    bool keepAspectRatio() const { return keep_aspect_ratio_; }
    bool fixedSizeMode() const { return fixed_size_mode_; }
    QSize aspectRatio() const { return QSize(ratio_width_, ratio_height_); }

    void setHandlesVisible(bool on);
    void setThirdsGridVisible(bool on);
    bool handlesVisible() const { return handles_visible_; }
    bool thirdsGridVisible() const { return thirds_grid_visible_; }

    // The handle hit test at the clamped image point (x, y), against the raw
    // point of the last move; sets the cursor, and with `remember` stores
    // the edges hit.
    void updateHover(int x, int y, bool remember);
    void mouseMove(QMouseEvent* event, const QPoint& point);
    void doubleClick();

    // The cursor the last hit test chose.
    const QCursor& hoverCursor() const { return hover_cursor_; }
    const QCursor& moveCursor() const { return move_cursor_; }
    // The edges grabbed at the last press or release: left, right, top,
    // bottom, inside.
    bool grabbedLeft() const { return grab_left_; }
    bool grabbedRight() const { return grab_right_; }
    bool grabbedTop() const { return grab_top_; }
    bool grabbedBottom() const { return grab_bottom_; }
    bool grabbedInside() const { return grab_inside_; }

    void drawOnImage(const QPoint& offset, const QPointF& scroll, const QSize& viewport, float scale) override;

signals:
    void changingQuadArea(cQuad* area);
    void areaTriggered();

public slots:
    void changeSelectedQuadParams(quadChangeParam param);

private:
    void applyConstraints(bool keepBottom);
    void applyCursor(const QCursor& cursor);

    int ratio_width_ = -1;
    int ratio_height_ = -1;
    bool keep_aspect_ratio_ = false;
    bool fixed_size_mode_ = false;
    int fixed_width_ = -1;
    int fixed_height_ = -1;
    glScene* scene_ = nullptr;
    QCursor idle_cursor_;
    bool active_ = false;
    bool grab_left_ = false, grab_right_ = false, grab_top_ = false, grab_bottom_ = false, grab_inside_ = false;
    QCursor move_cursor_;
    QCursor hover_cursor_;
    int press_x_ = 0, press_y_ = 0;
    int last_x_ = 0, last_y_ = 0;
    int raw_x_ = 0, raw_y_ = 0;
    bool handles_visible_ = false;
    bool thirds_grid_visible_ = false;
    bool drag_in_progress_ = false;
};
