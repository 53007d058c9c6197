// The editor's start-up without a window: the file-open events of the
// desktop gathered into one hand-over per burst, the translator of the
// stored language, and the program's "-preset_merge", which runs where no
// window server is.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTranslator>

#include <gtest/gtest.h>

#include "app/ui/gui_test_support.h"
#include "core/preset_manager.h"
#include "core/translation_path.h"
#include "ui/startup/file_open_burst.h"
#include "ui/startup/translation.h"

namespace {

// What Application does with its events, on an object of its own (a test
// has the one QApplication of the test program).
class burstReceiver : public QObject {
public:
    QList<QStringList> handedOver;

protected:
    bool event(QEvent* event) override {
        if (m_burst.collect(event, this)) return true;
        QStringList files;
        if (m_burst.release(event, files)) {
            handedOver << files;
            return true;
        }
        return QObject::event(event);
    }

private:
    fileOpenBurst m_burst;
};

}  // namespace

TEST(FileOpenBurst, ABurstIsHandedOverOnceInArrivalOrderAndALaterFileAlone) {
    burstReceiver receiver;
    for (const char* file : {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"})
        QCoreApplication::postEvent(&receiver, new QFileOpenEvent(QString::fromLatin1(file)));
    // Nothing is handed over before the event loop reaches the marker.
    EXPECT_TRUE(receiver.handedOver.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !receiver.handedOver.isEmpty(); }, 5000));
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.handedOver.size(), 1);
    EXPECT_EQ(receiver.handedOver.first(), (QStringList{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}));

    QCoreApplication::postEvent(&receiver, new QFileOpenEvent(QStringLiteral("/p/d.jpg")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.handedOver.size() == 2; }, 5000));
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.handedOver.size(), 2);
    EXPECT_EQ(receiver.handedOver.last(), QStringList{"/p/d.jpg"});
}

TEST(Translation, TheTranslatorIsInstalledAlsoWithoutAFile) {
    for (const int language : {1033, 1049}) {
        SCOPED_TRACE(language);
        QSettings().setValue(QStringLiteral("Settings/Current language"), language);
        const std::unique_ptr<QTranslator> translator = install_translation(*QCoreApplication::instance());
        ASSERT_TRUE(translator);
        EXPECT_EQ(translator->filePath(), interface_translation_file_path());
        if (language != 1049) {
            EXPECT_TRUE(translator->isEmpty());
        } else {
            EXPECT_FALSE(translator->isEmpty());
        }
        QCoreApplication::removeTranslator(translator.get());
    }
    QSettings().remove(QStringLiteral("Settings/Current language"));
}

#ifdef GLINMERE_EDITOR
TEST(EditorProgram, PresetMergeRunsWithoutAWindowServer) {
    const QString dir = app_test_scratch(QStringLiteral("editor-preset-merge"), QString());
    const QString store = dir + "/store/presets.xml";
    const QString store_setting = QSettings().value(QStringLiteral("Settings/Presets")).toString();

    // A colleague's presets file.
    QPresetManager::setPresetsPath(dir + "/colleague.xml");
    QPresetManager theirs;
    _preset_item preset(6);
    preset.set_description(QStringLiteral("Theirs"));
    preset.set_kind(_preset_item::KIND_USER);
    preset.set_parameter(QStringLiteral("v"), QStringLiteral("1"));
    theirs.addPreset(preset);
    ASSERT_TRUE(theirs.save(false));
    QPresetManager::setPresetsPath(store);

    QString errors;
    auto run = [&errors](const QStringList& args) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(GLINMERE_EDITOR), args);
        if (!process.waitForFinished(60000)) return -100;
        errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -200;
    };
    EXPECT_EQ(run({"-preset_merge", dir + "/absent.xml"}), 255);
    EXPECT_FALSE(QFile::exists(store));
    // The program hands the merge to the command-line program by a plain
    // test of the letters; a spelling only Unicode case folding makes equal
    // (a long s) reaches the editor, which merges all the same.
    EXPECT_EQ(run({QString::fromUtf8("-pre\u017Fet_merge"), dir + "/absent.xml"}), 255);
    EXPECT_FALSE(QFile::exists(store));
    EXPECT_EQ(run({"-Preset_Merge", dir + "/colleague.xml"}), 0);
    QPresetManager merged;
    ASSERT_TRUE(merged.load());
    ASSERT_EQ(merged.presets().size(), 1);
    EXPECT_EQ(merged.presets().first().description(), "Theirs");

    // A store that cannot be read stays as it was, and the program says why.
    const QByteArray damaged = "<operations>\n<operation description=\"Mine\" kind=\"user\"";
    {
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }
    EXPECT_EQ(run({"-preset_merge", dir + "/colleague.xml"}), 255);
    EXPECT_EQ(errors, QStringLiteral("Can't read the presets file \"%1\": not well-formed XML (line 2)").arg(store));
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    QPresetManager::setPresetsPath(store_setting);
}
#endif
