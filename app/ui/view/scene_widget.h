// The plain widget that holds the image view and makes room for its scroll
// bars (which the view places in it, 15 pixels along the right and bottom).
#pragma once

#include <QPointer>
#include <QWidget>

class glScrollImage;

class cSceneWidget : public QWidget {
    Q_OBJECT
public:
    explicit cSceneWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Takes the view in at (0, 0) (a glScrollImage; not owned beyond Qt's
    // parenthood) and follows its scroll bars.
    void setScene(QWidget* scene);
    glScrollImage* scene() const { return scene_; }

    virtual void layoutScene();
    void relayout();
    void refresh();

public slots:
    void scrollVisibleChange(bool visible, Qt::Orientation orientation);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<glScrollImage> scene_;
    bool vertical_visible_ = false;
    bool horizontal_visible_ = false;
};
