// Base of the main window: a QMainWindow that lives inside a MainWindowFrame
// (the frameless chrome) and switches it between the application's chrome
// and the system window frame.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include "ui/chrome/main_window_frame.h"

class CustomMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit CustomMainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Takes the window out of its frame and deletes the frame.
    ~CustomMainWindow() override;

    MainWindowFrame* frame() const { return m_frame; }

    void setWindowIcon(const QIcon& icon);
    void setWindowTitle(const QString& title);

    void setFrameFullScreen(bool on);
    bool isFrameFullScreen() const;

signals:
    void styleChanged();
    void fullScreen(bool);

public slots:
    void closeWindow();
    void setSystemView();
    void unsetSystemView();

private:
    QPointer<MainWindowFrame> m_frame;
    bool m_fullScreen = false;
};
