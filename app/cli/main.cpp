// glinmere-cli: the command-line side of the editor's start-up without its
// windows. "glinmere-cli -preset_merge <presets file> [folder]" merges a
// presets file into the user's presets, exactly as the editor does; the
// program glinmere runs this program for that command, so the merge starts
// without the window libraries.
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "core/app_identity.h"
#include "core/preset_manager.h"
#include "core/trace.h"

int main(int argc, char** argv) {
    set_application_identity();
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    const QByteArray version = QCoreApplication::applicationVersion().toUtf8();
    ipcTrace("%s %s %s", name.constData(), version.constData(), "Started");

    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    int exit_code = -1;
    if (is_preset_merge_command(arguments)) {
        QString error;
        exit_code = preset_merge_command(arguments, &error);
        if (!error.isEmpty()) std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    } else {
        std::fprintf(stderr, "usage: glinmere-cli -preset_merge <presets file> [folder]\n");
        exit_code = 2;
    }
    ipcTrace("Finished (exit code %d)", exit_code);
    return exit_code;
}
