// The free-rotation line on the image: the user draws or adjusts a line
// along something that should be level (or upright), and its angle goes to
// the free-rotation dialog.
#pragma once

#include <QWidget>

#include "ui/view/gl_object.h"
#include "ui/view/gl_primitives.h"

// What the line stands for.
enum enumFreeRotateMode {
    freeRotateAutomatic = 0,   // level or upright, whichever is nearer
    freeRotateHorizontal = 1,  // a level reference
    freeRotateVertical = 2,    // an upright reference
};

class toolFreeRotate : public QWidget, public glObject {
    Q_OBJECT
public:
    explicit toolFreeRotate(QWidget* scene);

    void setImageSize(int width, int height);
    // A level line across the middle half of the image, nothing grabbed.
    void resetLine();

    // Image points from the scene's mapping (left button).
    void press(const QPoint& point);
    void moveGrabbed(const QPoint& point);
    void release();

    // The line's angle in degrees for the mode (0 when its ends coincide).
    float angle() const;

    QPoint firstEnd() const { return QPoint(x1_, y1_); }
    QPoint secondEnd() const { return QPoint(x2_, y2_); }
    int grabbedEnd() const { return grabbed_; }
    int mode() const { return mode_; }
    const glLine& line() const { return line_; }

    void drawOnImage(const QPoint& offset, const QPointF& scroll, const QSize& viewport, float scale) override;

signals:
    void changingRotateAngle(float angle);
    void updateImage();

public slots:
    void changedRotateMode(enumFreeRotateMode mode);

private:
    glLine line_;
    glQuad end_marker_;
    int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    int image_width_ = 0;
    int image_height_ = 0;
    int grabbed_ = 0;  // 0 none, 1 the first end, 2 the second
    int mode_ = freeRotateAutomatic;
};
