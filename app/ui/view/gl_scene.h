// The image view as the main window uses it: the tool modes with their
// cursors, the on-image tools of modes 6, 7 and 10 (free-rotation line, crop
// rectangle, noise preview area), and the mouse turned into drag scrolling,
// tool moves or image-pixel clicks.
#pragma once

#include <QCursor>

#include "ui/view/gl_scroll_image.h"
#include "ui/view/tool_crop.h"
#include "ui/view/tool_free_rotate.h"
#include "ui/view/tool_noise.h"

// The view's tool mode, and the pipette a dialog asks for.
enum enumToolType {
    toolNone = 0,            // drag to scroll
    toolPointProbe = 1,      // status bar's point probe
    toolGlarePipette = 2,    // veiling-glare pipette
    toolBrightPipette = 3,   // bright / white-balance pipette
    toolGreyPipette = 4,     // grey pipettes
    toolMidtonePipette = 5,  // midtone pipette
    toolFreeRotation = 6,    // free-rotation line
    toolCropArea = 7,        // crop rectangle
    toolColorSample = 8,     // colour-sample pipettes
    toolPipette9 = 9,        // a pipette
    toolNoiseArea = 10,      // noise preview area
};

class glScene : public glScrollImage {
    Q_OBJECT
public:
    explicit glScene(QWidget* parent);
    ~glScene() override;

    void setToolMode(int mode);
    int toolMode() const { return tool_mode_; }
    int previousToolMode() const { return previous_tool_mode_; }
    // Back to the mode before the last change (the main window leaves a
    // temporary mode 0 so). A tool mode comes back as it was left: the crop
    // rectangle, the rotation line and the noise area are not set up anew.
    void restoreToolMode();

    // The on-image tools; the scene owns them for its whole life.
    toolCrop* cropTool() const { return crop_; }
    toolNoise* noiseTool() const { return noise_; }
    toolFreeRotate* rotateTool() const { return rotate_; }
    void setCursorShape(Qt::CursorShape shape);
    void setToolCursor(const QCursor& cursor);
    const QCursor& currentCursor() const { return cursor_; }

    void drawOnImage(const QPoint& offset, const QPointF& scroll, const QSize& viewport, float scale) override;
    // The noise preview's bitmap is held with the image's.
    void holdImage() override;

    static bool isPipetteMode(int mode);

public slots:
    void updateImage();
    void updateCursor();
    // The free-rotation dialog's mode, handed to the rotation tool.
    void changedRotateMode(enumFreeRotateMode mode);

signals:
    void mouseWheel(QWheelEvent* event);
    void mouseLeftButtonClick(QPoint imagePoint);
    void mouseRightButtonClick(QPoint globalPoint);
    void mouseDoubleClick(QMouseEvent* event);

protected:
    void initializeGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Enters `mode`; with `setUp` the tool of modes 6, 7 and 10 starts
    // afresh (new line, cleared rectangle, centred area and bars).
    void enterToolMode(int mode, bool setUp);
    void releaseToolTextures();
    void applyCursor();
    void restoreOverride();
    QCursor modeCursor() const;
    // Global pointer positions in logical pixels.
    void startDrag(const QPointF& global);
    void dragTo(const QPointF& global);

    toolCrop* crop_ = nullptr;
    toolNoise* noise_ = nullptr;
    toolFreeRotate* rotate_ = nullptr;
    int tool_mode_ = 0;
    int previous_tool_mode_ = 0;
    QCursor cursor_;
    bool override_set_ = false;  // this view set the application's override cursor
};
