// Shared main of the application tests: a QCoreApplication (a QApplication
// for the GUI tests, built with GLINMERE_TEST_GUI) whose home, XDG and
// temporary folders point at a private folder made for this run, so settings,
// presets and logs never touch the user's files.
#ifdef GLINMERE_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app_test_support.h"
#include "core/app_identity.h"
#ifdef GLINMERE_TEST_GUI
#include "ui/view/gl_startup.h"
#endif

namespace {
std::string g_root;
}

const std::string& app_test_root() { return g_root; }

QString app_test_scratch(const QString& folder, const QString& name) {
    const QString dir = QString::fromStdString(g_root) + "/" + folder;
    QDir().mkpath(dir);
    return dir + "/" + name;
}

bool run_tool(const QString& program, const QStringList& args, QByteArray* out) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    if (out) *out = p.readAllStandardOutput();
    return true;
}

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/glinmere-app-test-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) return 2;
    g_root = templ;
    for (const char* sub : {"home", "config", "data", "cache", "state", "runtime", "documents", "tmp"})
        QDir().mkpath(QString::fromStdString(g_root + "/" + sub));
    ::setenv("HOME", (g_root + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (g_root + "/cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (g_root + "/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (g_root + "/runtime").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (g_root + "/documents").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (g_root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (g_root + "/data").c_str(), 1);
    ::setenv("TMPDIR", (g_root + "/tmp").c_str(), 1);
    ::chmod((g_root + "/runtime").c_str(), 0700);

    set_application_identity();
#ifdef GLINMERE_TEST_GUI
    // Without a window server the GUI tests run offscreen (the Xvfb tier's
    // wrapper names its platform itself).
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setup_opengl_defaults();
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir(QString::fromStdString(g_root)).removeRecursively();
    return result;
}
