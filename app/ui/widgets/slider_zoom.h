// The zoom slider of the status bar. Its positions are not proportional to
// the zoom factor: 17 zoom stops are spread over the range -50..50, those
// below 1 over the left half and those above over the right half, and the
// factor between two stops is interpolated linearly.
#pragma once

#include <QList>
#include <QMap>

#include "ui/widgets/slider_dblclk.h"

class QWheelEvent;

class sliderZoom : public sliderDblclk {
    Q_OBJECT
public:
    explicit sliderZoom(QWidget* parent = nullptr);
    sliderZoom(Qt::Orientation orientation, QWidget* parent = nullptr);

    double positionToScale(int position) const;
    int scaleToPosition(double scale) const;

    // To the next larger (smaller) zoom stop; nothing at the ends. The move
    // sends valueChanged and with it set_scale.
    void zoomInStep();
    void zoomOutStep();

    const QMap<int, double>& stopMap() const { return stop_map_; }

signals:
    void set_scale(float scale);
    void mouseWheel(QWheelEvent* event);

public slots:
    void setZoomSliderValue(int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void build();

    int range_ = 100;
    int middle_ = 9;
    QMap<int, double> stop_map_;
    QList<double> stops_;
};
