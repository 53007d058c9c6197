// Anything the image view draws: the image, the on-image tools and the
// overlay primitives.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QSize>

class glObject {
public:
    virtual ~glObject() = default;
    // Draws in the object's own coordinates.
    virtual void draw() {}
    // Draws as part of the image: `offset` is where the view's model-view
    // already stands (the centring), `scroll` the scroll offsets, `viewport`
    // the view's size and `scale` the pixels per image pixel, all in device
    // pixels. The context is current.
    virtual void drawOnImage(const QPoint& offset, const QPointF& scroll, const QSize& viewport, float scale) {
        (void)offset;
        (void)scroll;
        (void)viewport;
        (void)scale;
    }
};
