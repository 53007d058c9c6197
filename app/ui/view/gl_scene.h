// The image view as the main window uses it: the tool modes with their
// cursors, and the mouse turned into drag scrolling or image-pixel clicks.
#pragma once

#include <QCursor>

#include "ui/view/gl_scroll_image.h"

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
    // temporary mode 0 so).
    void restoreToolMode();
    void setCursorShape(Qt::CursorShape shape);
    void setToolCursor(const QCursor& cursor);
    const QCursor& currentCursor() const { return cursor_; }

    void drawOnImage(const QPoint& offset, const QPointF& scroll, const QSize& viewport, float scale) override;

    static bool isPipetteMode(int mode);

public slots:
    void updateImage();
    void updateCursor();

signals:
    void mouseWheel(QWheelEvent* event);
    void mouseLeftButtonClick(QPoint imagePoint);
    void mouseRightButtonClick(QPoint globalPoint);
    void mouseDoubleClick(QMouseEvent* event);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyCursor();
    void restoreOverride();
    QCursor modeCursor() const;
    void startDrag(const QPoint& global);
    void dragTo(const QPoint& global);

    int tool_mode_ = 0;
    int previous_tool_mode_ = 0;
    QCursor cursor_;
    bool override_set_ = false;  // this view set the application's override cursor
};
