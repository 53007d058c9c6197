// The command-line preset merge, with the argument lists the start-up hands
// over, through the function and through glinmere-cli; a store that cannot be
// read is left as it was.
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app_test_support.h"
#include "core/preset_manager.h"

namespace {

// Same as the helper in the preset store tests, but with its own folder prefix.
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
    // The parameter repeats the description, so each preset's data differs.
    p.set_parameter(QStringLiteral("v"), QString::fromLatin1(description));
    return p;
}

// A colleague's presets file with two presets.
std::string colleague_file(const std::string& dir) {
    // save writes to presetsPath, so the path is pointed at the colleague file for the save. The
    // previous setting is then restored, and the test's own store stays current.
    const std::string store_setting = QSettings().value(QStringLiteral("Settings/Presets")).toString().toStdString();
    QPresetManager::setPresetsPath(preset_merge_qstring(dir + "/colleague.xml"));
    QPresetManager theirs;
    theirs.addPreset(preset_merge_make(6, "Theirs", _preset_item::KIND_USER));
    theirs.addPreset(preset_merge_make(24, "Shared", _preset_item::KIND_CONST));
    // Throws so a test stops early if the colleague file could not be written.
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

    // The option must be followed by a file argument and is matched case-insensitively; "-merge"
    // is not recognised.
    EXPECT_FALSE(is_preset_merge_command({"glinmere", "-PRESET_MERGE"}));
    EXPECT_FALSE(is_preset_merge_command({"glinmere", "-merge", preset_merge_qstring(file)}));
    EXPECT_TRUE(is_preset_merge_command({"glinmere", "-Preset_Merge", preset_merge_qstring(file)}));

    // Only "Theirs" is new. "Shared" already exists with the same operation and description, so it
    // is kept once, and new presets follow the existing ones.
    EXPECT_EQ(preset_merge_command({"glinmere", "-PRESET_MERGE", preset_merge_qstring(file)}), 0);
    QPresetManager after;
    ASSERT_TRUE(after.load());
    EXPECT_EQ(descriptions(after.presets()), (QStringList{"Mine", "Shared", "Theirs"}));

    // Merging the same file again adds nothing, because every preset is now a duplicate.
    EXPECT_EQ(preset_merge_command({"glinmere", "-preset_merge", preset_merge_qstring(file)}), 0);
    ASSERT_TRUE(after.load());
    EXPECT_EQ(after.presets().size(), 3);  // nothing new the second time

    // A missing file and a missing file argument both make the function return -1.
    EXPECT_EQ(preset_merge_command({"glinmere", "-preset_merge", preset_merge_qstring(dir + "/absent.xml")}), -1);
    EXPECT_EQ(preset_merge_command({"glinmere", "-preset_merge"}), -1);

    // A fourth argument moves the store for good: the setting in the
    // configuration file names the new place.
    const std::string elsewhere = dir + "/elsewhere";
    // The new store starts from the merged file alone. The expected result below holds "Theirs"
    // and "Shared" but not "Mine".
    EXPECT_EQ(preset_merge_command({"glinmere", "-preset_merge", preset_merge_qstring(file), preset_merge_qstring(elsewhere)}), 0);
    const QString moved = preset_merge_qstring(elsewhere + "/Glinmere/presets/presets.xml");
    EXPECT_EQ(QPresetManager::presetsPath(), moved);
    // A separate QSettings object on the same file checks that the new location is stored there,
    // not just in the running instance.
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
    // Returns -100 if the program never finishes and -200 if it did not exit normally; otherwise
    // it returns the exit code.
    auto run = [](const QStringList& args) {
        QProcess process;
        process.start(QStringLiteral(GLINMERE_CLI), args);
        if (!process.waitForFinished(-1)) return -100;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -200;
    };
    // 255 matches the function's -1 taken as an 8-bit exit status.
    EXPECT_EQ(run({"-preset_merge", preset_merge_qstring(dir + "/absent.xml")}), 255);
    EXPECT_EQ(run({"-preset_merge"}), 2);  // two arguments: no merge
    // Neither failed run created the store.
    EXPECT_FALSE(QFile::exists(preset_merge_qstring(dir + "/store/presets.xml")));
    // The store did not exist before, so the merge creates it with the colleague's presets in file
    // order.
    EXPECT_EQ(run({"-PRESET_MERGE", preset_merge_qstring(file)}), 0);
    QPresetManager store;
    ASSERT_TRUE(store.load());
    EXPECT_EQ(descriptions(store.presets()), (QStringList{"Theirs", "Shared"}));
}

// A store that exists but cannot be read is never written over: the merge
// fails with the reader's error and leaves the store as it was, through the
// function and through glinmere-cli.
TEST(PresetMerge, AStoreThatCannotBeReadIsLeftAsItWas) {
    const std::string dir = preset_merge_scratch_dir();
    const std::string file = colleague_file(dir);
    struct Row {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* reason;
    };
    const Row rows[] = {
        {"malformed", [](const std::string& path) { std::ofstream(path) << "<operations><operation kind=\"user\""; },
         "not well-formed XML (line 1)"},
        {"another kind", [](const std::string& path) { std::ofstream(path) << "<?xml version=\"1.0\"?><settings/>"; },
         "not a presets file (its root element is \"settings\", not \"operations\")"},
        {"too large",  // sparse: larger than the reader takes
         [](const std::string& path) {
             std::ofstream(path) << "<operations/>";
             // truncate extends the file with a hole. Its size then exceeds k_max_file_size by one
             // byte without that much being written, so the size check must fail before any
             // parsing.
             ASSERT_EQ(::truncate(path.c_str(), QPresetManager::k_max_file_size + 1), 0);
         },
         "the file is too large"},
        {"a folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); },
         "the file can't be opened"},
    };
    // A fingerprint of mode, inode, size and nanosecond mtime, plus the contents of small regular
    // files. Any rewrite, or any replacement under a new inode, changes it; a path that cannot be
    // stat'ed gives "missing".
    const auto state = [](const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::string("missing");
        std::string out = std::to_string(st.st_mode) + ":" + std::to_string(st.st_ino) + ":" +
                          std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode) && st.st_size < 4096) {
            std::ifstream in(path, std::ios::binary);
            out += ":" + std::string(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets its own folder named after the row, spaces included.
        const std::string folder = dir + "/" + row.what;
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string store = folder + "/presets.xml";
        QPresetManager::setPresetsPath(preset_merge_qstring(store));
        row.make(store);
        const std::string before = state(store);
        // The exact message both the function and the program must give, with the store path and
        // the row's reason.
        const QString expected = QStringLiteral("Can't read the presets file \"%1\": %2")
                                     .arg(preset_merge_qstring(store), QString::fromLatin1(row.reason));

        QString error;
        EXPECT_EQ(preset_merge_command({"glinmere", "-preset_merge", preset_merge_qstring(file)}, &error), -1);
        EXPECT_EQ(error, expected);
        EXPECT_EQ(state(store), before);

        QProcess process;
        process.start(QStringLiteral(GLINMERE_CLI), {"-preset_merge", preset_merge_qstring(file)});
        ASSERT_TRUE(process.waitForFinished(-1));
        EXPECT_EQ(process.exitCode(), 255);
        // The program's stderr, without its trailing newline, must equal the function's message.
        EXPECT_EQ(QString::fromLocal8Bit(process.readAllStandardError()).trimmed(), expected);
        EXPECT_EQ(state(store), before);
    }

    // The merged file itself unreadable: its reader's error, nothing written.
    const std::string store = dir + "/fresh/presets.xml";
    QPresetManager::setPresetsPath(preset_merge_qstring(store));
    // The malformed file and the file of another kind, left in place by the loop above, now serve
    // as the file to merge.
    for (const Row& row : {rows[0], rows[1]}) {
        SCOPED_TRACE(row.what);
        const QString merged = preset_merge_qstring(dir + "/" + row.what + "/presets.xml");
        QString error;
        EXPECT_EQ(preset_merge_command({"glinmere", "-preset_merge", merged}, &error), -1);
        EXPECT_EQ(error, QStringLiteral("Can't read the presets file \"%1\": %2")
                             .arg(merged, QString::fromLatin1(row.reason)));
        // Because the merged file could not be read, the store is not created.
        EXPECT_FALSE(QFile::exists(preset_merge_qstring(store)));
    }
}
