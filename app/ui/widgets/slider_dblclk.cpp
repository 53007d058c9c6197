#include "ui/widgets/slider_dblclk.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include "ui/widgets/silent_slider.h"

sliderDblclk::sliderDblclk(QWidget* parent) : QSlider(parent) {}

sliderDblclk::sliderDblclk(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

void sliderDblclk::setDefaultValue(int value, bool tracking) {
    default_value_ = value;
    setSliderPositionSilently(this, value, tracking);
}

void sliderDblclk::mousePressEvent(QMouseEvent* event) {
    position_at_press_ = sliderPosition();
    setSliderDown(true);

    // The hit is taken before anything moves: the base handling pages
    // towards a click on the groove, which could bring the handle under the
    // pointer and make the click look like one on the handle.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QPoint point = event->position().toPoint();
    const QStyle::SubControl hit = style()->hitTestComplexControl(QStyle::CC_Slider, &option, point, this);
    const QStyle::SubControl previous_hit = last_hit_;
    last_hit_ = hit;

    if (event->type() == QEvent::MouseButtonPress && hit != QStyle::SC_SliderHandle) {
        // Jump so that the handle's centre lies under the pointer (instead
        // of the base's page step and its repeat while the button is held).
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const QPoint target = point + (handle.topLeft() - handle.center());
        const bool horizontal = orientation() == Qt::Horizontal;
        const int length = horizontal ? handle.width() : handle.height();
        const int span_start = horizontal ? groove.left() : groove.top();
        const int span_end = (horizontal ? groove.right() : groove.bottom()) - length + 1;
        const int pick = horizontal ? target.x() : target.y();
        setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), pick - span_start, span_end - span_start,
                                                 option.upsideDown));
        event->accept();
        return;
    }

    QSlider::mousePressEvent(event);
    if (event->type() == QEvent::MouseButtonDblClick) {
        // A double click whose first click jumped the handle from the groove
        // to the pointer is not a reset.
        if (hit == QStyle::SC_SliderHandle && previous_hit != QStyle::SC_SliderGroove) {
            setValue(default_value_);
            // The reset is this change's one report; the release that follows
            // must not report it again.
            position_at_press_ = sliderPosition();
            emit siderMouseDblclkReleased();
            emit sliderDblclkReleased();
        }
    }
}

void sliderDblclk::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    // A press on the groove leaves the slider down in the base handling; it
    // is let up here whether or not the position changed.
    if (isSliderDown() && event->buttons() == Qt::NoButton) setSliderDown(false);
    if (sliderPosition() != position_at_press_) {
        position_at_press_ = sliderPosition();
        emit sliderDblclkReleased();
    }
}

void sliderDblclk::keyReleaseEvent(QKeyEvent* event) {
    QSlider::keyReleaseEvent(event);
    if (event->isAutoRepeat()) return;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        emit sliderDblclkReleased();
        break;
    default:
        break;
    }
}

void sliderDblclk::wheelEvent(QWheelEvent* event) {
    // A turn has no release to wait for: one that moved the slider is a
    // finished change. Whether the base accepted the turn still decides if
    // it goes on to the parent.
    const int before = value();
    QSlider::wheelEvent(event);
    if (value() != before) emit sliderDblclkReleased();
}
