/*
 * Shows a rendered pixmap scaled by a zoom factor inside its own scroll area with hidden scroll
 * bars, and turns mouse input into picture-pixel marker positions. The hidden scroll bars still
 * hold the scroll position: setZoomFactor moves them to keep the view centre, and a right-button
 * drag sets them from the mouse's travel. Painting and to_picture share pictureOffset, so a click
 * lands on the pixel drawn beneath it.
 */
#include "ui/widgets/gamut_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

_gamut_widget::_gamut_widget(QWidget* parent) : QWidget(parent) {
    scroll_area_ = new QScrollArea();
    scroll_area_->setWidget(this);
    // The widget fills the viewport but never shrinks below the minimum size setZoomFactor sets,
    // and that minimum size makes the scroll ranges.
    scroll_area_->setWidgetResizable(true);
    scroll_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_area_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setToolTip(tr(
        "Select target color with the left mouse button,\nmove gamut holding right mouse button"));
}

_gamut_widget::~_gamut_widget() { delete picture_; }

void _gamut_widget::setPixmap(const QPixmap& pixmap) {
    delete picture_;
    picture_ = new QPixmap(pixmap);
    centerView();
    setZoomFactor(zoom_);
}

void _gamut_widget::setZoomLimits(float minimum, float maximum) {
    zoom_min_ = minimum;
    zoom_max_ = maximum;
}

// At a limit this passes the current factor again, which setZoomFactor treats as keeping the view
// still.
void _gamut_widget::zoomIn() { setZoomFactor(std::min(zoom_ + zoom_step_, zoom_max_)); }

void _gamut_widget::zoomOut() { setZoomFactor(std::max(zoom_ - zoom_step_, zoom_min_)); }

void _gamut_widget::centerView() {
    QScrollBar* h = scroll_area_->horizontalScrollBar();
    QScrollBar* v = scroll_area_->verticalScrollBar();
    h->setValue(h->maximum() / 2);
    v->setValue(v->maximum() / 2);
}

void _gamut_widget::setZoomFactor(float z) {
    if (!picture_ || picture_->isNull() || !(z > 0.0f) || !std::isfinite(z)) return;
    QScrollBar* hbar = scroll_area_->horizontalScrollBar();
    QScrollBar* vbar = scroll_area_->verticalScrollBar();
    const int h_position = hbar->value();
    const int v_position = vbar->value();
    const double ph = hbar->pageStep();
    const double pv = vbar->pageStep();
    const bool same = z == zoom_;
    // c adds one pixel to the new scroll positions when zooming out, or when staying at 0.5.
    const double c = (z < zoom_ || (z == 0.5f && zoom_ == 0.5f)) ? 1.0 : 0.0;
    // rx and ry give the view centre as a fraction of the picture at the old zoom; a scroll value
    // of 100, page 200 and width 400 at zoom 1 give 0.5.
    const double rx = (h_position + ph * 0.5) / (picture_->width() * double(zoom_));
    const double ry = (v_position + pv * 0.5) / (picture_->height() * double(zoom_));

    zoom_ = z;
    emit zoomFactorChanged(z);

    const int w = int(picture_->width() * double(z));
    const int h = int(picture_->height() * double(z));
    setMinimumSize(w, h);
    if (QWidget* owner = parentWidget()) resize(owner->size());
    // The scroll area takes the new minimum size into its scroll ranges now,
    // not at its next layout pass, so the positions below are not clamped to
    // the old ranges.
    scroll_area_->setWidgetResizable(true);

    if (same) {
        // The same factor again (zooming at a limit): the view stays put.
        hbar->setValue(h_position);
        vbar->setValue(v_position);
    } else {
        // This puts the same centre fraction at the new size: continuing the example, zooming to
        // 0.5 gives w = 200 and a value of int(200 x 0.5 + 1 - 100) = 1.
        hbar->setValue(int(w * rx + c - ph * 0.5));
        vbar->setValue(int(h * ry + c - pv * 0.5));
    }
    update();
}

QPoint _gamut_widget::pictureOffset() const {
    if (!picture_) return QPoint();
    const double pw = picture_->width() * double(zoom_);
    const double phh = picture_->height() * double(zoom_);
    // The picture is centred when it is smaller than the widget: a widget width of 300 and a
    // picture width of 200 give an offset of 50.
    const int ox = width() > pw ? int((width() - pw) * 0.5) : 0;
    const int oy = height() > phh ? int((height() - phh) * 0.5) : 0;
    return QPoint(ox, oy);
}

QPoint _gamut_widget::to_picture(const QPointF& position) const {
    const QPoint offset = pictureOffset();
    // Rounds to the nearest pixel: widget x 25 at offset 0 and zoom 0.5 gives pixel 50, and x 25.8
    // gives pixel 52.
    return QPoint(int(std::floor((position.x() - offset.x()) / zoom_ + 0.5)),
                  int(std::floor((position.y() - offset.y()) / zoom_ + 0.5)));
}

void _gamut_widget::paintEvent(QPaintEvent*) {
    if (!picture_) return;
    QPainter painter(this);
    const QPoint offset = pictureOffset();
    const double pw = picture_->width() * double(zoom_);
    const double phh = picture_->height() * double(zoom_);
    painter.drawPixmap(QRectF(offset.x(), offset.y(), pw, phh), *picture_,
                       QRectF(picture_->rect()));

    painter.setPen(Qt::gray);
    // The marker square and the cross both sit just above and to the left of their point.
    const int mx = int(std::lround(marker_.x() * zoom_)) + offset.x();
    const int my = int(std::lround(marker_.y() * zoom_)) + offset.y();
    // A one-pixel outline from (mx - 7, my - 7) to (mx - 1, my - 1): Qt
    // draws a rectangle's outline one width and height beyond its corner.
    painter.drawRect(QRect(mx - 7, my - 7, 6, 6));
    const int cx = int(std::lround(cross_.x() * zoom_)) + offset.x();
    const int cy = int(std::lround(cross_.y() * zoom_)) + offset.y();
    // The two diagonals make an X that ends at the point itself.
    painter.drawLine(cx - 7, cy - 7, cx, cy);
    painter.drawLine(cx - 7, cy, cx, cy - 7);

    // A frame one pixel outside the picture is drawn only while the picture is centred with a
    // margin.
    if (offset.x() > 0 || offset.y() > 0) {
        painter.setPen(Qt::black);
        painter.drawRect(
            QRect(QPoint(offset.x() - 1, offset.y() - 1),
                  QPoint(offset.x() + int(pw + 1) - 2, offset.y() + int(phh + 1) - 2)));
    }
}

void _gamut_widget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const QPoint global = event->globalPosition().toPoint();
        // The anchor is the press position minus the widget's place in the viewport; later moves
        // set the scroll bars to the anchor minus the current mouse position.
        anchor_x_ = global.x() - pos().x();
        anchor_y_ = global.y() - pos().y();
        event->accept();
    } else if (event->button() == Qt::LeftButton) {
        // A press places the marker at once and reports it as changing; markerChanged comes only
        // on release.
        marker_ = to_picture(event->position());
        event->accept();
        emit markerChanging(marker_);
        update();
    }
}

void _gamut_widget::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::RightButton) {
        const QPoint global = event->globalPosition().toPoint();
        scroll_area_->horizontalScrollBar()->setValue(anchor_x_ - global.x());
        scroll_area_->verticalScrollBar()->setValue(anchor_y_ - global.y());
        event->accept();
        update();
    } else if (event->buttons() & Qt::LeftButton) {
        marker_ = to_picture(event->position());
        emit markerChanging(marker_);
        update();
    }
}

void _gamut_widget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit markerChanged(marker_);
        event->accept();
    }
}

void _gamut_widget::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // The vertical wheel delta is used first and the horizontal one when it is zero; a delta of 0
    // in both zooms out.
    const int d = delta.y() != 0 ? delta.y() : delta.x();
    if (d > 0)
        zoomIn();
    else
        zoomOut();
    event->accept();
}
