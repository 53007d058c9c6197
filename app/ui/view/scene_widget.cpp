/*
 * Places the image view at the widget's top-left corner and shrinks it by 15 pixels on each side
 * whose scroll bar is visible. It learns of bar changes through the view's scrollVisibleChange
 * signal, and lays the view out again on show and on resize.
 */
#include "ui/view/scene_widget.h"

#include "ui/view/gl_scroll_image.h"

cSceneWidget::cSceneWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void cSceneWidget::setScene(QWidget* scene) {
    // Only the old view is disconnected; a widget that is not a glScrollImage leaves no view at
    // all.
    if (scene_ != nullptr)
        disconnect(scene_, &glScrollImage::scrollVisibleChange, this, &cSceneWidget::scrollVisibleChange);
    scene_ = qobject_cast<glScrollImage*>(scene);
    if (scene_ == nullptr) return;
    scene_->setParent(this);
    scene_->move(0, 0);
    connect(scene_, &glScrollImage::scrollVisibleChange, this, &cSceneWidget::scrollVisibleChange);
}

void cSceneWidget::layoutScene() {
    if (scene_ == nullptr) return;
    // For example, 800 x 600 with only the vertical bar visible gives a view of 785 x 600.
    scene_->resize(width() - (vertical_visible_ ? 15 : 0), height() - (horizontal_visible_ ? 15 : 0));
    scene_->move(0, 0);
}

void cSceneWidget::relayout() {
    layoutScene();
    // Re-applies the current scale after the resize.
    if (scene_ != nullptr) scene_->setScale(scene_->scale());
}

void cSceneWidget::refresh() {
    if (scene_ == nullptr) return;
    // Reads both bars from the view instead of waiting for its signals.
    vertical_visible_ = scene_->isVerticalBarVisible();
    horizontal_visible_ = scene_->isHorizontalBarVisible();
    relayout();
    scene_->update();
}

void cSceneWidget::scrollVisibleChange(bool visible, Qt::Orientation orientation) {
    if (orientation == Qt::Vertical)
        vertical_visible_ = visible;
    else
        horizontal_visible_ = visible;
    if (scene_ == nullptr) return;
    // The view is marked as laying out only for the resize; unlike relayout, this does not
    // re-apply the scale.
    scene_->setLayoutInProgress(true);
    layoutScene();
    scene_->setLayoutInProgress(false);
}

void cSceneWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (scene_ == nullptr) return;
    scene_->setLayoutInProgress(true);
    layoutScene();
    scene_->setLayoutInProgress(false);
}

void cSceneWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}
