// The editor's entry point: identity, trace, then either the presets merge of
// "-preset_merge" (no window, no display needed; the program glinmere hands
// that road to glinmere-cli, which runs the same merge, and sends the rest
// here) or the editor itself: the application object, the image library,
// the interface language, the windows.
#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>

#include <cstdio>
#include <exception>

#include "core/app_identity.h"
#include "core/preset_manager.h"
#include "core/trace.h"
#include "core/zelinstance.h"
#include "ui/startup/application.h"
#include "ui/startup/editor_run.h"
#include "ui/startup/translation.h"
#include "ui/view/gl_startup.h"

namespace {

QStringList raw_arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The presets merge runs on a plain QCoreApplication: it shows nothing, so
// it needs no window server. It uses neither the image library nor a
// translated text, so it starts neither.
int run_preset_merge(int& argc, char** argv) {
    QCoreApplication application(argc, argv);
    QString error;
    const int exit_code = preset_merge_command(QCoreApplication::arguments(), &error);
    // No window to show it in: the reason goes to the standard error.
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return exit_code;
}

int run_window(int& argc, char** argv) {
    setup_opengl_defaults();
    Application application(argc, argv);
    _zelinstance::get_instance();
    const std::unique_ptr<QTranslator> translator = install_translation(application);
    return run_editor(application);
}

}  // namespace

int main(int argc, char** argv) {
    set_application_identity();
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    const QByteArray version = QCoreApplication::applicationVersion().toUtf8();
    ipcTrace("%s %s %s", name.constData(), version.constData(), "Started");

    int exit_code = -1;
    try {
        if (is_preset_merge_command(raw_arguments(argc, argv)))
            exit_code = run_preset_merge(argc, argv);
        else
            exit_code = run_window(argc, argv);
    } catch (const std::exception& error) {
        ipcTrace("Start-up failed: %s", error.what());
    }

    ipcTrace("Finished (exit code %d)", exit_code);
    _zelinstance::destroy_instance();
    return exit_code;
}
