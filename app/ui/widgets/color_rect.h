// A plain colour swatch of the colour dialogs: fills itself with one colour.
#pragma once

#include <QColor>
#include <QWidget>

class _color_rect : public QWidget {
public:
    explicit _color_rect(QWidget* parent = nullptr);

    // Stores the colour; the caller repaints. An invalid colour (the
    // initial state) paints nothing.
    void setColor(const QColor& color) { color_ = color; }
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};
