// The OpenGL widget under the image view: the fixed-function set-up, the
// background colour around the image, and the viewport.
#pragma once

#include <QColor>
#include <QOpenGLWidget>

class glContext : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit glContext(QWidget* parent);
    ~glContext() override;

    // The background around the image (the display theme's); repaints.
    void setClearColor(const QColor& color);
    QColor clearColor() const { return clear_color_; }
    // The driver's version text, once the context exists.
    const char* glVersion() const { return version_; }
    int viewportWidth() const { return viewport_width_; }
    int viewportHeight() const { return viewport_height_; }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;

    // Draws the frame (the context current, the background cleared).
    virtual void renderScene() = 0;
    // Runs after each resize.
    virtual void viewResized() = 0;

    int viewport_width_ = 0;
    int viewport_height_ = 0;
    QColor clear_color_ = QColor(0, 0, 0);
    const char* version_ = nullptr;
};
