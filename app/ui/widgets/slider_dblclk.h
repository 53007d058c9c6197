// The slider of the adjustment dialogs and the status bar: a click on the
// groove moves the handle straight under the pointer, a double click on the
// handle restores a stored default value, and every finished user change
// (mouse release at a new position, release of a movement key, a wheel turn
// that moved it) is reported once with sliderDblclkReleased().
#pragma once

#include <QSlider>
#include <QStyle>

class sliderDblclk : public QSlider {
    Q_OBJECT
public:
    explicit sliderDblclk(QWidget* parent = nullptr);
    sliderDblclk(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Stores the value a double click restores and moves the slider there
    // without running the parent's recorded value slot (silent_slider.h).
    void setDefaultValue(int value, bool tracking);
    int defaultValue() const { return default_value_; }

signals:
    // The user finished a change (mouse, keys, wheel or the double-click
    // reset).
    void sliderDblclkReleased();
    // A double click on the handle restored the default; sent before
    // sliderDblclkReleased().
    void siderMouseDblclkReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int default_value_ = 0;
    int position_at_press_ = 0;
    // The sub-control the last press hit.
    QStyle::SubControl last_hit_ = QStyle::SC_SliderHandle;
};
