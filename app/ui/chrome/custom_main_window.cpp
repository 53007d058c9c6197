/*
 * Puts the main window inside a MainWindowFrame made at construction, which receives the given
 * flags while the window itself gets none. Icon, title, full-screen and system-view changes are
 * forwarded to the frame, and the QPointer field makes each forward a no-op once the frame is
 * gone.
 */
#include "ui/chrome/custom_main_window.h"

#include <QPushButton>

#include "ui/chrome/title_bar.h"

CustomMainWindow::CustomMainWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, Qt::WindowFlags()) {
    m_frame = new MainWindowFrame(nullptr, flags);
    m_frame->setContent(this);
    m_frame->setObjectName(QStringLiteral("WindowFrame"));
    connect(m_frame->titleBar()->getCloseButton(), &QPushButton::clicked, this, &CustomMainWindow::closeWindow);
    connect(m_frame, &MainWindowFrame::fullScreenSet, this, &CustomMainWindow::fullScreen);
    // The window filters the frame's events; the destructor removes the filter before deleting the
    // frame.
    m_frame->installEventFilter(this);
}

CustomMainWindow::~CustomMainWindow() {
    if (MainWindowFrame* frame = m_frame) {
        frame->removeEventFilter(this);
        frame->releaseContent();
        delete frame;
    }
}

void CustomMainWindow::setWindowIcon(const QIcon& icon) {
    QMainWindow::setWindowIcon(icon);
    if (m_frame) m_frame->setWindowIcon(icon);
}

void CustomMainWindow::setWindowTitle(const QString& title) {
    QMainWindow::setWindowTitle(title);
    if (m_frame) m_frame->setWindowTitle(title);
}

void CustomMainWindow::setFrameFullScreen(bool on) {
    m_fullScreen = on;
    if (m_frame) m_frame->setFullScreen(on);
}

bool CustomMainWindow::isFrameFullScreen() const { return m_frame && m_frame->isFrameFullScreen(); }

void CustomMainWindow::closeWindow() {
    if (m_frame) m_frame->close();
}

void CustomMainWindow::setSystemView() {
    if (m_frame) m_frame->applySystemView(true);
    // styleChanged is emitted even when there is no frame.
    emit styleChanged();
}

void CustomMainWindow::unsetSystemView() {
    if (m_frame) m_frame->applySystemView(false);
    emit styleChanged();
}
