// An integer rectangle in image pixels that announces each change of one of
// its four values; the rectangle tools and the crop dialog exchange areas in
// it, and each texture of the image view is one.
#pragma once

#include <QObject>
#include <QPoint>

enum quadChangeParam { quadWidth = 0, quadHeight = 1, quadX = 2, quadY = 3 };

class cQuad : public QObject {
    Q_OBJECT
public:
    explicit cQuad(QObject* parent = nullptr);
    // A copy of the four values, without signals and without a parent.
    cQuad(const cQuad& other);
    cQuad& operator=(const cQuad& other);

    void setX(int x);
    void setY(int y);
    void setWidth(int width);
    void setHeight(int height);

    int x() const { return x_; }
    int y() const { return y_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int right() const { return x_ + width_; }
    int bottom() const { return y_ + height_; }
    bool isEmpty() const { return width_ == 0 && height_ == 0; }
    // All four 0, without signals.
    void clear();
    // Strictly inside on all four sides.
    bool contains(const QPoint& p) const;

signals:
    void changeQuadParams(quadChangeParam param);

private:
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
};
