// The small buttons of the status bar: 26 x 26, flat, with a three-state icon
// cut from a strip of square frames. They take no keys: Space goes on to the
// parent (the application's own use of it), every other key stops here.
#pragma once

#include <QIcon>
#include <QPushButton>

class QPushButtonStatusBar : public QPushButton {
    Q_OBJECT
public:
    explicit QPushButtonStatusBar(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Frame k of a strip of square frames side by side (frame k starts at
// x = k x height), with the pixels of (255, 0, 220) transparent. A null
// pixmap when the strip has no such frame.
QPixmap status_bar_frame(const QPixmap& strip, int k);

// The icon of a status-bar button from the strip: frame n for the normal
// mode (off), frame d for the disabled mode (off), frame a for the active
// mode (on), the normal mode (on) and the selected mode (off).
QIcon status_bar_icon(const QString& strip_path, int n, int d, int a);
