// Base of the rectangle tools of the image view (crop, noise preview): an
// invisible widget that holds the image size and one area in image pixels and
// draws the area with a dimmed surround. Drawing happens in the view's
// model-view (device pixels, y upwards) with the view's context current;
// lines and handles keep their size in logical pixels, as the pointer does.
#pragma once

#include <QColor>
#include <QWidget>

#include "ui/view/gl_object.h"
#include "ui/view/quad.h"

class toolSelectionArea : public QWidget, public glObject {
    Q_OBJECT
public:
    explicit toolSelectionArea(QWidget* parent);

    virtual void setImageSize(int width, int height);
    virtual void beginOverlay();
    virtual void drawLine(double x1, double y1, double x2, double y2, const QColor& color);
    virtual void drawOutline(double x1, double y1, double x2, double y2, const QColor& color);
    virtual void dimRect(double x, double y, double width, double height);
    virtual void drawArea(double x, double y, double width, double height, double scale, const QColor& color);
    virtual bool containsPoint(int x, int y);

    int imageWidth() const { return image_width_; }
    int imageHeight() const { return image_height_; }
    cQuad& selection() { return area_; }
    const cQuad& selection() const { return area_; }

signals:
    void updateImage();

protected:
    int image_width_ = 0;
    int image_height_ = 0;
    cQuad area_;
};
