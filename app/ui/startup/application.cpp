/*
 * Passes the desktop's file-open events to m_burst, and emits each released burst as
 * exportFinished before Qt's own handling.
 */
#include "ui/startup/application.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::event(QEvent* event) {
    if (m_burst.collect(event, this)) return true;
    QStringList files;
    if (m_burst.release(event, files)) {
        emit exportFinished(files);
        return QApplication::event(event);
    }
    return QApplication::event(event);
}
