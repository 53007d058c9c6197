/*
 * Fills the repainted region with the stored colour, and paints nothing while the colour is
 * invalid.
 */
#include "ui/widgets/color_rect.h"

#include <QPaintEvent>
#include <QPainter>

_color_rect::_color_rect(QWidget* parent) : QWidget(parent) {}

void _color_rect::paintEvent(QPaintEvent* event) {
    if (!color_.isValid()) return;
    QPainter painter(this);
    painter.fillRect(event->rect(), color_);
}
