// The zoomed and scrolled image in the view: the scale (device pixels per
// image pixel), the centring of an image smaller than the view, the two
// scroll bars (15 pixels thick, children of the view's parent) and the
// mapping of view points to the image pixels drawn there.
//
// The frame is laid out in device pixels, the screen's own: a scale of 1
// puts one image pixel on one screen pixel whatever the screen's device pixel
// ratio, and the centring, the scroll values and the overlays count device
// pixels too. Widget geometry and mouse positions stay in Qt's logical pixels
// and are converted where they meet the frame.
#pragma once

#include <QScrollBar>

#include "ui/view/gl_context.h"
#include "ui/view/gl_image.h"

class _bitmap_image_rgb32;

constexpr int scroll_bar_thickness = 15;

class glScrollImage : public glContext, public glObject {
    Q_OBJECT
public:
    explicit glScrollImage(QWidget* parent);
    ~glScrollImage() override;

    // Shows the bitmap (channel order 0; kept by the caller while shown, see
    // glImage), keeps the scale, and announces the fit scale.
    void setImage(const _bitmap_image_rgb32* bitmap);
    void clearImage();
    // The image's bitmap may go away or change before the next setImage: the
    // view reads nothing more of it (glImage::holdSource).
    virtual void holdImage() { image_.holdSource(); }
    const glImage& image() const { return image_; }
    glImage& image() { return image_; }

    float scale() const { return scale_; }
    // Device pixels per logical pixel of the view.
    qreal pixelRatio() const { return devicePixelRatioF(); }
    // The view's size in device pixels: the frame's.
    QSize deviceSize() const;
    // The scale that fits the image into the parent widget (1 without an
    // image or parent), in device pixels; the horizontal ratio wins a tie.
    float fitScale() const;
    // The same for an image of w x h pixels.
    float fitScaleFor(int w, int h) const;

    void setFullScreen(bool on) { full_screen_ = on; }
    void setScrollBarsEnabled(bool on);
    bool isHorizontalBarVisible() const;
    bool isVerticalBarVisible() const;
    QScrollBar* horizontalScrollBar() const { return hbar_; }
    QScrollBar* verticalScrollBar() const { return vbar_; }
    void setLayoutInProgress(bool on) { layout_in_progress_ = on; }
    bool layoutInProgress() const { return layout_in_progress_; }

    // The current scroll positions in device pixels (-1 while the bar is
    // hidden).
    int horizontalValue() const { return horizontal_value_; }
    int verticalValue() const { return vertical_value_; }

    // The image pixel drawn under the point `p` (widget coordinates in
    // logical pixels, a mouse position), as the tiles are drawn; not clamped:
    // left of or above the image it is negative. The flags tell when the
    // pixel's centre lies exactly on the edge between two image columns
    // (rows); the one named is then the right (lower) one, and the screen may
    // show either (see glImage::mapAxis).
    QPoint mapToImage(const QPointF& p, bool* xOnEdge = nullptr, bool* yOnEdge = nullptr) const;
    // The same for the frame's device pixel `d` (a pixel of grabFramebuffer).
    QPoint mapDevicePixelToImage(const QPoint& d, bool* xOnEdge = nullptr, bool* yOnEdge = nullptr) const;
    // The device pixel under the logical widget point `p`.
    QPoint devicePixelAt(const QPointF& p) const;

public slots:
    void setScale(float scale, bool setOnly);
    void setScale(float scale) { setScale(scale, false); }
    void horizontalScrollBarValueChanged(int value);
    void verticalScrollBarValueChanged(int value);

signals:
    void chageGeometryToFit(float fitScale);
    void scrollVisibleChange(bool visible, Qt::Orientation orientation);

protected:
    void initializeGL() override;
    void renderScene() override;
    void viewResized() override;
    void resizeEvent(QResizeEvent* event) override;

    // The drawing's offsets: the centring (ox, oy) and the scroll offsets
    // truncated to whole pixels (sx, sy), OpenGL's y upwards.
    struct offsets {
        int ox = 0, oy = 0, sx = 0, sy = 0;
    };
    offsets drawOffsets() const;
    void updateScrollBars();
    // Sets both bars to the middle of their ranges (the tools that start
    // with the image centred).
    void centreScrollBars();

    int start_vertical_value_ = 0;
    int start_horizontal_value_ = 0;
    bool layout_in_progress_ = false;
    bool full_screen_ = false;
    glImage image_;
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    float scale_ = 1.0f;
    float previous_scale_ = 1.0f;
    int horizontal_value_ = -1;
    int vertical_value_ = -1;
    QPointF drag_start_;  // global, logical pixels
    int drag_horizontal_value_ = 0, drag_vertical_value_ = 0;
    bool scroll_bars_enabled_ = true;

private:
    void updateBar(Qt::Orientation orientation);
    void positionBar(Qt::Orientation orientation, int remembered);
    void releaseContextResources();
};
