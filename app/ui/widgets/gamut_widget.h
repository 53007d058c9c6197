// The chromaticity picker of the colour dialogs: shows a picture of the
// chromaticity plane that the dialog rendered, inside a scroll area of its
// own. The wheel zooms, the right button drags the picture, the left button
// places the target marker; a grey cross shows a second point the dialog
// sets. Positions are picture pixels: the dialog converts them to and from
// chromaticity.
#pragma once

#include <QPoint>
#include <QWidget>

class QPixmap;
class QScrollArea;

class _gamut_widget : public QWidget {
    Q_OBJECT
public:
    explicit _gamut_widget(QWidget* parent = nullptr);
    ~_gamut_widget() override;

    // The scroll area holding this widget (created without a parent): the
    // dialog puts it, not the widget, into its layout.
    QScrollArea* scrollArea() const { return scroll_area_; }

    // A copy of the picture replaces the old one; the view is centred and the
    // current zoom applied again.
    void setPixmap(const QPixmap& pixmap);
    void setMarker(const QPoint& marker) { marker_ = marker; }
    void setCrossMark(const QPoint& cross) { cross_ = cross; }
    const QPoint& marker() const { return marker_; }
    const QPoint& crossMark() const { return cross_; }

    void setZoomLimits(float minimum, float maximum);
    void setZoomStep(float step) { zoom_step_ = step; }
    float zoomFactor() const { return zoom_; }

    void zoomIn();
    void zoomOut();
    // Both scroll bars to half their maximum.
    void centerView();

    // Where the picture's top left is drawn: non-zero while the zoomed
    // picture is smaller than the widget (it is then centred and framed).
    QPoint pictureOffset() const;

signals:
    void zoomFactorChanged(float zoom);
    void markerChanging(QPoint marker);
    void markerChanged(QPoint marker);

public slots:
    // Zooms keeping the middle of the view in place. Nothing happens
    // without a picture or for a factor that is not positive.
    void setZoomFactor(float zoom);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The picture pixel under a widget position.
    QPoint to_picture(const QPointF& position) const;

    QPixmap* picture_ = nullptr;
    float zoom_ = 1.0f;
    QScrollArea* scroll_area_ = nullptr;
    int anchor_x_ = 0;
    int anchor_y_ = 0;
    float zoom_step_ = 0.1f;
    float zoom_min_ = 0.1f;
    float zoom_max_ = 1.0f;
    QPoint marker_;
    QPoint cross_;
};
