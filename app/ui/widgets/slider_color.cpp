/*
 * Paints the stored gradient pixmap first and then the style's groove and handle over it, so the
 * gradient shows behind the slider.
 */
#include "ui/widgets/slider_color.h"

#include <QPainter>
#include <QStyleOptionSlider>

sliderColor::sliderColor(Qt::Orientation orientation, QWidget* parent) : sliderDblclk(orientation, parent) {}

void sliderColor::setPixmap(const QPixmap& pixmap) {
    gradient_ = pixmap;
    update();
}

void sliderColor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setBackgroundMode(Qt::TransparentMode);
    if (!gradient_.isNull()) {
        // Centred horizontally in the slider's rectangle (not the exposed
        // part, which may be a strip of it).
        const QRect area = rect();
        // The width is in logical pixels: a 400-pixel map at ratio 2 is 200 wide, so a 240-wide
        // slider draws it from 20.
        const int width = int(gradient_.width() / gradient_.devicePixelRatio());
        painter.drawPixmap(area.left() + (area.width() - width) / 2, area.top(), gradient_);
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    // Ticks are not drawn, even when the slider has them set.
    option.tickPosition = QSlider::NoTicks;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}
