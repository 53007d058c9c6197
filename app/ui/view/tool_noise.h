// The noise preview area on the image: a square of at most 100 x 100 image
// pixels that the user drags over the part to judge; when the drag ends the
// noise dialog is asked for a new preview, which is drawn inside the square.
#pragma once

#include "ui/view/gl_image.h"
#include "ui/view/tool_selection_area.h"

class QMouseEvent;
class QOpenGLFunctions_2_1;
class _bitmap_image_rgb32;

class toolNoise : public toolSelectionArea {
    Q_OBJECT
public:
    // `scene` is the view (a glScene): the preview is uploaded in its
    // context, and its cursor shows the drag.
    explicit toolNoise(QWidget* scene);

    // Stores the size and centres an area of at most 100 x 100, without
    // signals.
    void setImageSize(int width, int height) override;
    // The dialog's result for the area (channel order 0), kept by the caller
    // while shown, like the view's own image; its textures are made by the
    // frames that draw it.
    void setPreviewImage(const _bitmap_image_rgb32* bitmap);
    void setPreviewVisible(bool on);
    // The preview's bitmap may go away before the next setPreviewImage.
    void holdPreview() { preview_.holdSource(); }
    bool previewVisible() const { return preview_visible_; }
    const glImage& preview() const { return preview_; }
    cQuad area() const { return area_; }

    bool isDragging() const { return dragging_; }
    void press(const QPoint& point);
    void mouseMove(QMouseEvent* event, const QPoint& point);
    void release();

    // The view's context is current: delete the preview's textures (gl null
    // when the context is already gone).
    void releasePreview(QOpenGLFunctions_2_1* gl);

    void drawOnImage(const QPoint& offset, const QPointF& scroll, const QSize& viewport, float scale) override;

signals:
    void operationPreview();

private:
    QWidget* scene_ = nullptr;
    glImage preview_;
    int press_x_ = 0, press_y_ = 0;
    int last_x_ = 0, last_y_ = 0;
    bool dragging_ = false;
    bool preview_visible_ = false;
};
