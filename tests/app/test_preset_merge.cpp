// The command-line preset merge, with the argument lists the start-up hands
// over, through the function and through glinmere-cli.
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "app/app_test_support.h"
#include "core/preset_manager.h"

namespace {

std::string preset_merge_scratch_dir() {
    std::string templ = app_test_root() + "/merge-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return templ;
}

QString preset_merge_qstring(const std::string& s) { return QString::fromStdString(s); }

_preset_item preset_merge_make(int id, const char* description, int kind) {
    _preset_item p(id);
    p.set_description(QString::fromLatin1(description));
    p.set_kind(kind);
    p.set_parameter(QStringLiteral("v"), QString::fromLatin1(description));
    return p;
}

// A colleague's presets file with two presets.
std::string colleague_file(const std::string& dir) {
    const std::string store_setting = QSettings().value(QStringLiteral("Settings/Presets")).toString().toStdString();
    QPresetManager::setPresetsPath(preset_merge_qstring(dir + "/colleague.xml"));
    QPresetManager theirs;
    theirs.addPreset(preset_merge_make(6, "Theirs", _preset_item::KIND_USER));
    theirs.addPreset(preset_merge_make(24, "Shared", _preset_item::KIND_CONST));
    if (!theirs.save(false)) throw std::runtime_error("save");
    QPresetManager::setPresetsPath(preset_merge_qstring(store_setting));
    return dir + "/colleague.xml";
}

QStringList descriptions(const QList<_preset_item>& list) {
    QStringList out;
    for (const auto& p : list) out << p.description();
    return out;
}

}  // namespace

TEST(PresetMerge, MergesOnceAndMovesTheStore) {
    const std::string dir = preset_merge_scratch_dir();
    QPresetManager::setPresetsPath(preset_merge_qstring(dir + "/mine/presets.xml"));
    QPresetManager mine;
    mine.addPreset(preset_merge_make(6, "Mine", _preset_item::KIND_USER));
    mine.addPreset(preset_merge_make(24, "Shared", _preset_item::KIND_CONST));
    ASSERT_TRUE(mine.save(false));
    const std::string file = colleague_file(dir);

    EXPECT_FALSE(is_preset_merge_command({"glinmere", "-PRESET_MERGE"}));
    EXPECT_FALSE(is_preset_merge_command({"glinmere", "-merge", preset_merge_qstring(file)}));
    EXPECT_TRUE(is_preset_merge_command({"glinmere", "-Preset_Merge", preset_merge_qstring(file)}));

    EXPECT_EQ(preset_merge_command({"glinmere", "-PRESET_MERGE", preset_merge_qstring(file)}), 0);
    QPresetManager after;
    ASSERT_TRUE(after.load());
    EXPECT_EQ(descriptions(after.presets()), (QStringList{"Mine", "Shared", "Theirs"}));

    EXPECT_EQ(preset_merge_command({"glinmere", "-preset_merge", preset_merge_qstring(file)}), 0);
    ASSERT_TRUE(after.load());
    EXPECT_EQ(after.presets().size(), 3);  // nothing new the second time

    EXPECT_EQ(preset_merge_command({"glinmere", "-preset_merge", preset_merge_qstring(dir + "/absent.xml")}), -1);
    EXPECT_EQ(preset_merge_command({"glinmere", "-preset_merge"}), -1);

    // A fourth argument moves the store for good: the setting in the
    // configuration file names the new place.
    const std::string elsewhere = dir + "/elsewhere";
    EXPECT_EQ(preset_merge_command({"glinmere", "-preset_merge", preset_merge_qstring(file), preset_merge_qstring(elsewhere)}), 0);
    const QString moved = preset_merge_qstring(elsewhere + "/Glinmere/presets/presets.xml");
    EXPECT_EQ(QPresetManager::presetsPath(), moved);
    QSettings config(QSettings().fileName(), QSettings::IniFormat);
    EXPECT_EQ(config.value(QStringLiteral("Settings/Presets")).toString(), moved);
    QPresetManager fresh;
    ASSERT_TRUE(fresh.load());
    EXPECT_EQ(descriptions(fresh.presets()), (QStringList{"Theirs", "Shared"}));
}

TEST(PresetMerge, CommandLineProgram) {
    const std::string dir = preset_merge_scratch_dir();
    QPresetManager::setPresetsPath(preset_merge_qstring(dir + "/store/presets.xml"));
    const std::string file = colleague_file(dir);
    auto run = [](const QStringList& args) {
        QProcess process;
        process.start(QStringLiteral(GLINMERE_CLI), args);
        if (!process.waitForFinished(-1)) return -100;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -200;
    };
    EXPECT_EQ(run({"-preset_merge", preset_merge_qstring(dir + "/absent.xml")}), 255);
    EXPECT_EQ(run({"-preset_merge"}), 2);  // two arguments: no merge
    EXPECT_FALSE(QFile::exists(preset_merge_qstring(dir + "/store/presets.xml")));
    EXPECT_EQ(run({"-PRESET_MERGE", preset_merge_qstring(file)}), 0);
    QPresetManager store;
    ASSERT_TRUE(store.load());
    EXPECT_EQ(descriptions(store.presets()), (QStringList{"Theirs", "Shared"}));
}
