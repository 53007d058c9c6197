// A sliderDblclk drawn over a colour gradient (the saturation and tint
// dialogs render the gradient for their value range).
#pragma once

#include <QPixmap>

#include "ui/widgets/slider_dblclk.h"

class sliderColor : public sliderDblclk {
    Q_OBJECT
public:
    explicit sliderColor(Qt::Orientation orientation, QWidget* parent = nullptr);

    void setPixmap(const QPixmap& pixmap);
    QPixmap pixmap() const { return gradient_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap gradient_;
};
