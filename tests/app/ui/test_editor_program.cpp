// test-display: xvfb-wm
// The editor program itself, started as a user starts it on a desktop with a
// window manager, each run with its own home and settings: an image named on
// the command line is shown and the program ends from its File menu; three
// brackets go to Merge to HDR; the interface language follows the desktop's
// locale unless a language is stored. The program is driven from outside
// with real input (xdotool) and watched through the screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTranslator>
#include <memory>
#include <optional>

#include "app/ui/gui_test_support.h"
#include "app/ui/xdotool_support.h"

#ifdef GLINMERE_EDITOR

namespace {

// One run of the editor program in a home of its own.
class editorRun {
public:
    // `name` names the run's folder; `lang` becomes LANG (the other locale
    // variables are removed); `language` is stored as "Settings/Current
    // language" when given.
    editorRun(const QString& name, const QString& lang,
              std::optional<int> language = std::nullopt) {
        m_root = app_test_scratch(QStringLiteral("editor-program/") + name, QString());
        QDir(m_root).removeRecursively();
        for (const char* sub :
             {"home", "config", "data", "cache", "state", "runtime", "tmp", "pictures"})
            QDir().mkpath(m_root + "/" + sub);
        QFile::setPermissions(m_root + "/runtime", QFileDevice::ReadOwner |
                                                       QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_root + "/home");
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + "/config");
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_root + "/config");
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_root + "/data");
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root + "/cache");
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_root + "/state");
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root + "/runtime");
        env.insert(QStringLiteral("XDG_PICTURES_DIR"), m_root + "/pictures");
        env.insert(QStringLiteral("TMPDIR"), m_root + "/tmp");
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            env.remove(QLatin1String(variable));
        env.insert(QStringLiteral("LANG"), lang);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        if (language) {
            // Where the program's QSettings() keep the settings on Linux.
            QSettings stored(
                m_root + "/config/NVS/" + QCoreApplication::applicationName() + ".conf",
                QSettings::IniFormat);
            stored.setValue(QStringLiteral("Settings/Current language"), *language);
        }
    }

    ~editorRun() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QString folder(const QString& sub) const { return m_root + "/" + sub; }

    bool start(const QStringList& arguments) {
        m_process.start(QStringLiteral(GLINMERE_EDITOR), arguments);
        return m_process.waitForStarted(30000);
    }

    bool finished(int timeout_ms) { return m_process.waitForFinished(timeout_ms); }
    QProcess& process() { return m_process; }

    // Ends a run that is not to be ended from its windows.
    void stop() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // The program's trace log (empty when there is none).
    QString trace() const {
        QDirIterator it(m_root + "/data", QStringList{QStringLiteral("trace.log")}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (!it.hasNext()) return QString();
        QFile file(it.next());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString m_root;
    QProcess m_process;
};

// A JPEG of `size`: red on the left half, blue on the right, scaled by
// `gain` (a bracket's exposure).
bool write_jpeg(const QString& path, QSize size, double gain = 1.0) {
    QImage image(size, QImage::Format_RGB32);
    const auto level = [gain](int v) { return qBound(0, int(v * gain + 0.5), 255); };
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(),
                     QColor(level(210), level(30), level(30)));
    painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(),
                     QColor(level(30), level(30), level(210)));
    painter.end();
    return image.save(path, "JPG", 95);
}

// The screen's pixels under a window of another program.
QImage grab(qulonglong window) {
    const QRect g = xdo::window_geometry(window);
    if (g.isEmpty()) return QImage();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, g.x(), g.y(), g.width(), g.height())
        .toImage();
}

// How many pixels of `image` are plainly red and plainly blue.
std::pair<int, int> red_and_blue(const QImage& image) {
    int red = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++red;
            if (c.blue() > 150 && c.red() < 90 && c.green() < 90) ++blue;
        }
    return {red, blue};
}

class EditorProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xdo::available()) << "xdotool is missing (scripts/setup-deps.sh installs it)";
    }
};

TEST_F(EditorProgram, AnImageOnTheCommandLineIsShownAndFileExitEndsTheProgram) {
    editorRun run(QStringLiteral("open-and-exit"), QStringLiteral("C.UTF-8"));
    const QString image = run.folder(QStringLiteral("pictures/red-blue.jpg"));
    ASSERT_TRUE(write_jpeg(image, QSize(240, 160)));
    ASSERT_TRUE(run.start({image}));

    // The window takes the image's name once the image is loaded.
    const qulonglong window =
        xdo::wait_for_window(QRegularExpression(QStringLiteral(".*red-blue\\.jpg.*")), 120000);
    ASSERT_NE(window, 0u) << "no window names the image; the windows: "
                          << xdo::visible_window_names().toStdString();
    EXPECT_TRUE(xdo::window_name(window).startsWith(QStringLiteral("[") + image))
        << xdo::window_name(window).toStdString();

    // The view shows the image, not its empty grey: both halves appear.
    QImage shown;
    const bool both = QTest::qWaitFor(
        [&] {
            shown = grab(window);
            const auto [red, blue] = red_and_blue(shown);
            // Each half is 120 x 160 pixels.
            return red > 15000 && blue > 15000;
        },
        60000);
    shown.save(QStringLiteral(GLINMERE_TEST_OUTPUT_DIR) +
               QStringLiteral("/editor_program_image_shown.png"));
    const auto [red, blue] = red_and_blue(shown);
    ASSERT_TRUE(both) << "red " << red << ", blue " << blue << " pixels in the window";

    // File > Exit, from the keyboard as a user would: the menu's "&File" and
    // its "E&xit".
    ASSERT_TRUE(xdo::activate(window));
    ASSERT_TRUE(xdo::key(QStringLiteral("alt+f")));
    ASSERT_TRUE(xdo::key(QStringLiteral("x")));
    ASSERT_TRUE(run.finished(60000)) << "the program did not end";
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0);
    const QString trace = run.trace();
    EXPECT_TRUE(trace.contains(QStringLiteral(" Started"))) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("Finished (exit code 0)"))) << trace.toStdString();
}

TEST_F(EditorProgram, ThreeBracketsOnTheCommandLineOpenMergeToHdr) {
    editorRun run(QStringLiteral("merge"), QStringLiteral("C.UTF-8"));
    QStringList brackets;
    const double gains[] = {0.5, 1.0, 1.2};
    for (int i = 0; i < 3; ++i) {
        brackets << run.folder(
            QStringLiteral("pictures/IMG_%1.jpg").arg(41 + i, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(write_jpeg(brackets.last(), QSize(96, 64), gains[i]));
    }
    ASSERT_TRUE(run.start(brackets));
    const qulonglong dialog =
        xdo::wait_for_window(QRegularExpression(QStringLiteral("Merge to HDR")), 120000);
    ASSERT_NE(dialog, 0u) << "no Merge to HDR dialog; the windows: "
                          << xdo::visible_window_names().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !grab(dialog).isNull(); }, 5000));
    grab(dialog).save(QStringLiteral(GLINMERE_TEST_OUTPUT_DIR) +
                      QStringLiteral("/editor_program_merge.png"));
    run.stop();
}

// The screen's pixels of the top of the main window (its title and menu
// bar), once two looks a moment apart agree.
QImage menu_strip(qulonglong window) {
    QImage previous;
    QImage strip;
    const bool settled = QTest::qWaitFor(
        [&] {
            const QRect g = xdo::window_geometry(window);
            if (g.isEmpty()) return false;
            strip = QGuiApplication::primaryScreen()
                        ->grabWindow(0, g.x(), g.y(), g.width(), 60)
                        .toImage();
            const bool same = !previous.isNull() && strip == previous;
            previous = strip;
            if (!same) QTest::qWait(100);
            return same;
        },
        20000);
    return settled ? strip : QImage();
}

TEST_F(EditorProgram, TheInterfaceLanguageIsTheStoredOneElseTheDesktops) {
    QTranslator russian;
    ASSERT_TRUE(russian.load(QStringLiteral(":/translations/translations/ru_RU.qm")));
    const QString english_title = QStringLiteral("Welcome to Glinmere");
    const QString russian_title = russian.translate("StartUpDlg", "Welcome to Glinmere");
    ASSERT_FALSE(russian_title.isEmpty());
    ASSERT_NE(russian_title, english_title);

    struct Case {
        const char* name;
        const char* lang;
        std::optional<int> stored;
        bool russian;
    };
    const Case cases[] = {
        {"russian-desktop", "ru_RU.UTF-8", std::nullopt, true},
        {"russian-desktop-english-stored", "ru_RU.UTF-8", 1033, false},
        {"other-desktop-russian-stored", "C.UTF-8", 1049, true},
    };
    QImage strips[3];
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        editorRun run(QString::fromLatin1(c.name), QString::fromLatin1(c.lang), c.stored);
        ASSERT_TRUE(run.start({}));
        // Without an image the start-up dialog greets the user, in the
        // interface language.
        const qulonglong dialog = xdo::wait_for_window(
            QRegularExpression(QRegularExpression::escape(english_title) + "|" +
                               QRegularExpression::escape(russian_title)),
            120000);
        ASSERT_NE(dialog, 0u) << "no start-up dialog; the windows: "
                              << xdo::visible_window_names().toStdString();
        EXPECT_EQ(xdo::window_name(dialog).toStdString(),
                  (c.russian ? russian_title : english_title).toStdString());
        const qulonglong window = xdo::wait_for_window(
            QRegularExpression(QRegularExpression::escape(QCoreApplication::applicationName())),
            30000);
        ASSERT_NE(window, 0u) << "no main window; the windows: "
                              << xdo::visible_window_names().toStdString();
        strips[i] = menu_strip(window);
        ASSERT_FALSE(strips[i].isNull());
        strips[i].save(QStringLiteral(GLINMERE_TEST_OUTPUT_DIR) + "/editor_program_menus_" +
                       c.name + ".png");
        run.stop();
    }
    // The menus: the same texts wherever the language is the same, others
    // where it differs.
    EXPECT_EQ(strips[0], strips[2]) << "Russian menus differ";
    EXPECT_NE(strips[0], strips[1]) << "English menus look Russian";
}

}  // namespace

#endif
