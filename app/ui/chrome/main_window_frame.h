// The frameless top-level window that carries the main window: the title bar
// above it, a 3-pixel border to resize it by, its own normal, maximised and
// full-screen states, the switch between this chrome and the system window
// frame, and its geometry kept in the settings.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QRect>

class QVBoxLayout;
class TitleBar;

// True: the main window uses the system window frame; false: the
// application's own chrome. Written only by MainWindowFrame::applySystemView.
extern bool mainWindowSystemView;

class MainWindowFrame : public QFrame {
    Q_OBJECT
public:
    // Width of the border that resizes the frame.
    static constexpr int kBorder = 3;

    MainWindowFrame(QWidget* parent, Qt::WindowFlags flags);
    ~MainWindowFrame() override;

    void setContent(QWidget* content);
    // Takes the content out of the frame (without deleting it).
    void releaseContent();
    QWidget* content() const { return m_content; }
    TitleBar* titleBar() const;

    void setWindowIcon(const QIcon& icon);
    void setWindowTitle(const QString& title);

    void setFullScreen(bool on);
    // Switches between the system window frame (true) and the application's
    // chrome (false); nothing when already in that style.
    void applySystemView(bool system);

    bool isFrameMaximized() const { return m_maximized; }
    bool isFrameFullScreen() const { return m_fullScreen; }
    QRect normalStateRect() const { return m_normalRect; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void fullScreenSet(bool);

public slots:
    void showMaximized(bool keep);
    void showMaximized();
    void showNormal();
    void showFullScreen();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool maximizedAny() const;
    bool bordersActive() const;
    void setNormalMargins();
    void setEdges(const QPoint& pos);
    void updateBorderCursor();
    bool startBorderDrag(QMouseEvent* event);
    void dragBorders(const QPoint& global);

    int m_pressX = 0;
    int m_pressY = 0;
    bool m_dragging = false;
    bool m_left = false;
    bool m_top = false;
    bool m_right = false;
    bool m_bottom = false;
    bool m_fullScreen = false;
    bool m_maximized = false;
    QRect m_normalRect;
    QRect m_dragGeometry;
    Qt::WindowFlags m_savedFlags;
    QPointer<QVBoxLayout> m_layout;
    QPointer<TitleBar> m_titleBar;
    QPointer<QWidget> m_content;
};
