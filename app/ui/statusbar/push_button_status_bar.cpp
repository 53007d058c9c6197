/*
 * Makes the status bar's small buttons and cuts their icons from strips of frames.
 */
#include "ui/statusbar/push_button_status_bar.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QPixmap>

QPushButtonStatusBar::QPushButtonStatusBar(QWidget* parent) : QPushButton(parent) {
    setFixedSize(26, 26);
    setFlat(true);
    setAutoDefault(false);
    setDefault(false);
    setIconSize(QSize(16, 16));
}

// QPushButton's own key handling is never called, so no key can click these buttons.
void QPushButtonStatusBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space)
        event->ignore();
    else
        event->accept();
}

QPixmap status_bar_frame(const QPixmap& strip, int k) {
    const int side = strip.height();
    // For example, a strip 16 high and 256 wide holds frames 0 to 15; k = 16 would need 272 pixels
    // of width and gives a null pixmap.
    if (side <= 0 || k < 0 || (k + 1) * side > strip.width()) return QPixmap();
    QPixmap frame = strip.copy(k * side, 0, side, side);
    frame.setMask(frame.createMaskFromColor(QColor(255, 0, 220), Qt::MaskInColor));
    return frame;
}

QIcon status_bar_icon(const QString& strip_path, int n, int d, int a) {
    const QPixmap strip(strip_path);
    QIcon icon;
    icon.addPixmap(status_bar_frame(strip, n), QIcon::Normal, QIcon::Off);
    icon.addPixmap(status_bar_frame(strip, d), QIcon::Disabled, QIcon::Off);
    const QPixmap active = status_bar_frame(strip, a);
    icon.addPixmap(active, QIcon::Active, QIcon::On);
    icon.addPixmap(active, QIcon::Normal, QIcon::On);
    icon.addPixmap(active, QIcon::Selected, QIcon::Off);
    return icon;
}
