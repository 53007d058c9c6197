#include "ui/startup/editor_run.h"

#include <QPixmap>
#include <QSplashScreen>

#include "ui/chrome/main_window_frame.h"
#include "ui/main_window/main_window.h"
#include "ui/startup/application.h"

int run_editor(Application& application) {
    QPixmap pixmap(QStringLiteral(":/images/res/splash.png"));
    QSplashScreen splash(pixmap);
    splash.show();
    QCoreApplication::processEvents();
    // Declared after the splash screen, so the window goes first.
    MainWindow window;
    // The splash screen waits until the window is on the screen; the window
    // lives inside its frame, which is the top-level window to wait for.
    QWidget* top = window.frame() ? static_cast<QWidget*>(window.frame()) : &window;
    top->show();
    splash.finish(top);
    window.startUp(QCoreApplication::arguments());
    QObject::connect(&application, &Application::exportFinished, &window, &MainWindow::finishExport);
    return QApplication::exec();
}
