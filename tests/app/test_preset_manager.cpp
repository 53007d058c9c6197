// The presets store: reading hostile and foreign files, saving safely,
// adding, replacing, removing and merging presets.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app_test_support.h"
#include "core/preset_manager.h"

namespace {

// Makes a new, unique folder under the test root on each call. mkdtemp fills in the six X's in
// place, which is why the string's own buffer is passed. A failure throws, so the test stops
// instead of sharing one path.
std::string presets_scratch_dir() {
    std::string templ = app_test_root() + "/presets-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return templ;
}

// Writes the bytes unchanged in binary mode. The temporary stream closes at the end of the
// statement, so the file is complete before any later read.
void presets_put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Returns the whole file as raw bytes. A missing file yields an empty string, not an error.
std::string presets_get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

QString presets_qstring(const std::string& s) { return QString::fromStdString(s); }

// zlib's CRC-32 of the text, in lower-case hexadecimal.
std::string zcrc(const std::string& text) {
    std::ostringstream out;
    // The CRC starts from 0 and is printed without padding, so leading zero digits are dropped.
    // The "upper-case data" row shows that the reader also accepts capital hex digits.
    out << std::hex << ::crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    return out.str();
}

// One "operation" element; `values` are the parameter values in key order.
std::string op(const std::string& element, const std::string& description, const std::string& kind,
               const std::string& name, const std::string& version, const std::string& data,
               const std::string& params) {
    // Attribute values are pasted in unescaped, so arguments must not contain quotes, "<" or "&".
    // The element name is a parameter so that rows can use names other than "operation", such as
    // "x".
    return "<" + element + " description=\"" + description + "\" kind=\"" + kind + "\" name=\"" + name +
           "\" version=\"" + version + "\" data=\"" + data + "\">" + params + "</" + element + ">\n";
}

std::string param(const std::string& key, const std::string& value) {
    return "<param name=\"" + key + "\" value=\"" + value + "\"/>";
}

// Parameter keys are taken as Latin-1, while descriptions and values are UTF-8, so non-ASCII text
// such as "Ünïcode name" survives.
_preset_item presets_make(int id, const char* description, int kind, std::initializer_list<std::pair<const char*, const char*>> params) {
    _preset_item p(id);
    p.set_description(QString::fromUtf8(description));
    p.set_kind(kind);
    for (const auto& kv : params) p.set_parameter(QString::fromLatin1(kv.first), QString::fromUtf8(kv.second));
    return p;
}

// Each test gets its own scratch folder, and SetUp points the static presets path at a store
// inside it. Tests therefore never read or overwrite each other's stores.
class Presets : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = presets_scratch_dir();
        QPresetManager::setPresetsPath(presets_qstring(dir_ + "/store/presets.xml"));
    }
    // The same path that SetUp registered, used to inspect the saved bytes directly.
    std::string store() const { return dir_ + "/store/presets.xml"; }
    std::string dir_;
};

}  // namespace

TEST_F(Presets, DefaultLocationIsUnderDocuments) {
    // Removing the stored setting, which setPresetsPath writes under this key, makes presetsPath
    // fall back to the default under the documents folder. That folder must also exist afterwards.
    QSettings().remove(QStringLiteral("Settings/Presets"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(QPresetManager::presetsPath(), documents + QStringLiteral("/Glinmere/presets/presets.xml"));
    EXPECT_TRUE(QDir(documents + QStringLiteral("/Glinmere/presets")).exists());
    // Setting the path back checks the getter against it; the store folder was already created
    // when SetUp set this path.
    QPresetManager::setPresetsPath(presets_qstring(store()));
    EXPECT_EQ(QPresetManager::presetsPath(), presets_qstring(store()));
    EXPECT_TRUE(QDir(presets_qstring(dir_ + "/store")).exists());
}

TEST_F(Presets, ReadingTable) {
    const std::string v = "1.0.0.0";
    // The data attribute is the CRC of the version followed by the parameter values in key order,
    // with no separators. Here that is the CRC of "1.0.0.00.52".
    const std::string good = op("operation", "Mine", "user", "Brightness/Contrast", v, zcrc(v + "0.5" + "2"),
                                param("brightness", "0.5") + param("contrast", "2"));
    struct Row {
        const char* what;
        std::string text;
        bool read;
        std::vector<std::string> descriptions;  // of the presets kept
    };
    // A true read replaces the whole list, so "kept" disappears. A false read leaves "kept" alone.
    // These presets are dropped: one whose value no longer matches its CRC ("7" hashed, "8"
    // stored), an unknown operation name, and an empty kind. With no version and no params, the
    // CRC covers the empty string, and the preset loads with an empty description.
    const Row rows[] = {
        {"plain", "<?xml version=\"1.0\"?>\n<operations>\n" + good + "</operations>\n", true, {"Mine"}},
        {"any child element names, nested params",
         "<operations>" + op("x", "N", "const", "Crop", v, zcrc(v + "1" + "2"),
                             "<group>" + param("a", "1") + "<deeper>" + param("b", "2") + "</deeper></group>") +
             "</operations>",
         true, {"N"}},
        {"upper-case data", "<operations>" + op("operation", "U", "user", "Tint", v,
                                                QString::fromStdString(zcrc(v + "7")).toUpper().toStdString(),
                                                param("e", "7")) + "</operations>",
         true, {"U"}},
        {"altered value", "<operations>" + op("operation", "A", "user", "Tint", v, zcrc(v + "7"), param("e", "8")) +
                              good + "</operations>",
         true, {"Mine"}},
        {"unknown operation", "<operations>" + op("operation", "X", "user", "Teleport", v, zcrc(v), "") + good +
                                  "</operations>",
         true, {"Mine"}},
        {"empty kind", "<operations>" + op("operation", "K", "", "Tint", v, zcrc(v), "") + "</operations>", true, {}},
        {"unknown kind still loads", "<operations>" + op("operation", "K", "odd", "Tint", v, zcrc(v), "") + "</operations>",
         true, {"K"}},
        {"lower-case name", "<operations>" + op("operation", "L", "user", "brightness/contrast", v, zcrc(v), "") +
                                "</operations>",
         true, {"L"}},
        {"later equal key replaces", "<operations>" + op("operation", "R", "user", "Tint", v, zcrc(v + "2"),
                                                         param("e", "1") + param("e", "2")) + "</operations>",
         true, {"R"}},
        {"missing attributes", "<operations><operation kind=\"user\" name=\"Crop\" data=\"" + zcrc("") +
                                   "\"/></operations>",
         true, {""}},
        {"empty document element", "<operations/>", true, {}},
        {"well-formed XML of another kind", "<?xml version=\"1.0\"?><settings/>", false, {"kept"}},
        {"presets under another root", "<presets>" + good + "</presets>", false, {"kept"}},
        {"not XML", "this is no xml", false, {"kept"}},
        {"unclosed", "<operations>" + good, false, {"kept"}},
        {"empty file", "", false, {"kept"}},
    };
    for (const Row& row : rows) {
        const std::string path = dir_ + "/read.xml";
        presets_put(path, row.text);
        QPresetManager manager;
        // A preset loaded beforehand shows whether readFile replaced the list or left it
        // untouched.
        manager.addPreset(presets_make(1, "kept", _preset_item::KIND_USER, {}));
        EXPECT_EQ(manager.readFile(presets_qstring(path)), row.read) << row.what;
        std::vector<std::string> descriptions;
        // Descriptions are collected in list order, which the rows expect to be the file's order.
        for (const _preset_item& p : manager.presets()) descriptions.push_back(p.description().toStdString());
        EXPECT_EQ(descriptions, row.descriptions) << row.what;
    }

    // Field values of what was read.
    presets_put(dir_ + "/one.xml", "<operations>" + op("operation", "L", "recent", "brightness/contrast", v,
                                               zcrc(v + "0.5"), param("brightness", "0.5")) +
                               op("operation", "S", "user", "SHARPNESS", v, zcrc(v), "") + "</operations>");
    QPresetManager manager;
    // The name is matched case-insensitively and stored in its canonical spelling. The kind text
    // "recent" maps to KIND_RECENT.
    ASSERT_TRUE(manager.readFile(presets_qstring(dir_ + "/one.xml")));
    ASSERT_EQ(manager.presets().size(), 2);
    const _preset_item first = manager.presets().at(0);
    EXPECT_EQ(first.operation_id(), 6);
    EXPECT_EQ(first.name(), QStringLiteral("Brightness/Contrast"));
    EXPECT_EQ(first.kind(), _preset_item::KIND_RECENT);
    EXPECT_EQ(first.version(), presets_qstring(v));
    EXPECT_EQ(first.parameters().get("brightness"), L"0.5");
    EXPECT_EQ(manager.presets().at(1).operation_id(), 13);  // "Sharpness" is 13, not 14
    // A missing file fails and, like the failing rows, leaves the two presets already read in
    // place.
    EXPECT_FALSE(manager.readFile(presets_qstring(dir_ + "/absent.xml")));
    EXPECT_EQ(manager.presets().size(), 2);
}

// Reading may succeed or fail. What is checked is that no entity's contents reach a description,
// and that an accepted file yields at most its one preset.
TEST_F(Presets, HostileFiles) {
    struct Row {
        const char* what;
        std::string text;
    };
    std::string deep;
    // 100000 nested elements, closed by only one end tag; the reader has to return rather than
    // recurse without limit.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE operations [<!ENTITY l0 \"lol\">";
    // l0 is "lol", and each of l1 to l11 holds ten references to the level below. Fully expanded,
    // &l11; would be 10^11 copies of "lol", about 300 GB.
    for (int i = 1; i < 12; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string s;
            for (int k = 0; k < 10; ++k) s += "&l" + std::to_string(i - 1) + ";";
            return s;
        }() + "\">";
    laughs += "]><operations><operation description=\"&l11;\" kind=\"user\" name=\"Tint\"/></operations>";
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE operations [<!ENTITY ext SYSTEM \"file://" + dir_ +
        "/secret.txt\">]><operations><operation description=\"&ext;\" kind=\"user\" name=\"Tint\" data=\"0\"/></operations>";
    // The file exists before any read, so a reader that resolved the external entity would put
    // "secret" into the description.
    presets_put(dir_ + "/secret.txt", "secret");
    const Row rows[] = {{"deep", deep + "</a>"}, {"entity expansion", laughs}, {"external entity", external}};
    for (const Row& row : rows) {
        presets_put(dir_ + "/hostile.xml", row.text);
        QPresetManager manager;
        const bool read = manager.readFile(presets_qstring(dir_ + "/hostile.xml"));
        for (const _preset_item& p : manager.presets())
            EXPECT_FALSE(p.description().contains(QStringLiteral("secret"))) << row.what;
        if (read) {
            EXPECT_LE(manager.presets().size(), 1) << row.what;
        }
    }
}

TEST_F(Presets, SaveAndLoadRoundTrip) {
    QPresetManager manager;
    // The ampersand, quotes and angle brackets must be escaped on save and restored exactly on
    // load.
    ASSERT_TRUE(manager.addPreset(presets_make(6, "Bright & \"loud\" <x>", _preset_item::KIND_USER,
                                       {{"brightness", "0.5"}, {"Contrast", "2"}, {"a.b", "x"}})));
    // A recent preset with no description is accepted, unlike a named kind (see the next test).
    ASSERT_TRUE(manager.addPreset(presets_make(6, "", _preset_item::KIND_RECENT, {{"brightness", "1"}})));
    ASSERT_TRUE(manager.addPreset(presets_make(24, "Fixed", _preset_item::KIND_CONST, {})));
    ASSERT_TRUE(manager.addPreset(presets_make(7, "Ünïcode name", _preset_item::KIND_USER, {{"e", "0.1"}})));
    // save(false) writes presets of every kind. save(true) further down keeps only KIND_USER ones.
    ASSERT_TRUE(manager.save(false));

    QPresetManager back;
    ASSERT_TRUE(back.load());
    ASSERT_EQ(back.presets().size(), 4);
    // Presets must come back in the order they were added, with all fields equal.
    for (int i = 0; i < 4; ++i) {
        const _preset_item& a = manager.presets().at(i);
        const _preset_item& b = back.presets().at(i);
        EXPECT_EQ(a.operation_id(), b.operation_id());
        EXPECT_EQ(a.description(), b.description());
        EXPECT_EQ(a.kind(), b.kind());
        EXPECT_EQ(a.version(), b.version());
        EXPECT_EQ(a.parameters(), b.parameters());
    }
    const std::string text = presets_get(store());
    // rfind with position 0 checks that the text starts with the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    // Attributes and parameters in their fixed order.
    EXPECT_NE(text.find("<operation description=\"Fixed\" kind=\"const\" name=\"Shadow/Highlight\" version=\""),
              std::string::npos);
    // Parameters are expected in byte order of their keys: "Contrast" before "a.b" before
    // "brightness", because 'C' (0x43) < 'a' (0x61) < 'b' (0x62).
    const auto contrast = text.find("name=\"Contrast\""), ab = text.find("name=\"a.b\""),
               bright = text.find("name=\"brightness\"");
    EXPECT_TRUE(contrast < ab && ab < bright);
    // Runs xmllint as an outside well-formedness check. It needs xmllint on PATH, and exit status
    // 0 means the file parsed.
    EXPECT_EQ(std::system(("xmllint --noout '" + store() + "'").c_str()), 0);

    // Only user presets.
    ASSERT_TRUE(manager.save(true));
    ASSERT_TRUE(back.load());
    // Only the two KIND_USER presets remain, still in their original relative order.
    ASSERT_EQ(back.presets().size(), 2);
    EXPECT_EQ(back.presets().at(1).description(), QStringLiteral("Ünïcode name"));
}

TEST_F(Presets, AddRemoveReplaceAndQueries) {
    QPresetManager m;
    // A preset is refused when one with the same operation id and description exists, whatever its
    // kind. Kind 1 presets with empty or blank descriptions are refused. Kind 2 takes one empty
    // description per operation, and a second is refused.
    EXPECT_TRUE(m.addPreset(presets_make(6, "A", 1, {{"x", "1"}})));
    EXPECT_FALSE(m.addPreset(presets_make(6, "A", 3, {})));     // same operation, same name
    EXPECT_TRUE(m.addPreset(presets_make(7, "A", 1, {})));      // another operation
    EXPECT_FALSE(m.addPreset(presets_make(6, "", 1, {})));      // no name
    EXPECT_FALSE(m.addPreset(presets_make(6, "  \t", 1, {})));  // blank name
    EXPECT_TRUE(m.addPreset(presets_make(6, "", 2, {})));       // the recent preset has none
    EXPECT_FALSE(m.addPreset(presets_make(6, "", 2, {})));
    EXPECT_TRUE(m.addPreset(presets_make(6, "C", 3, {})));
    EXPECT_TRUE(m.addPreset(presets_make(6, "B", 1, {})));

    auto descriptions = [](const QList<_preset_item>& list) {
        QStringList out;
        for (const auto& p : list) out << p.description();
        return out;
    };
    // presetsOf filters on both operation id and kind, keeping insertion order.
    EXPECT_EQ(descriptions(m.presetsOf(6, 1)), (QStringList{"A", "B"}));
    EXPECT_EQ(descriptions(m.presetsOf(6, 3)), (QStringList{"C"}));
    EXPECT_EQ(m.presetsOf(6, 2).size(), 1);

    // Replacement finds the preset by operation id and description. With no operation 9 present,
    // the later call fails.
    EXPECT_TRUE(m.replacePreset(presets_make(6, "A", 1, {{"x", "9"}})));
    EXPECT_EQ(m.presetsOf(6, 1).at(0).parameters().get("x"), L"9");
    EXPECT_FALSE(m.replacePreset(presets_make(9, "A", 1, {})));
    // Kind 0 still removes the kind 1 "A" of operation 6, but not the "A" of operation 7. Removing
    // it a second time fails.
    EXPECT_TRUE(m.removePreset(presets_make(6, "A", 0, {})));
    EXPECT_FALSE(m.removePreset(presets_make(6, "A", 0, {})));
    EXPECT_EQ(descriptions(m.presetsOf(6, 1)), (QStringList{"B"}));
    m.clear();
    EXPECT_TRUE(m.presets().isEmpty());

    QPresetManager store;
    store.addPreset(presets_make(6, "A", 1, {}));
    // Only presets whose operation id and description are new get appended, in the given order.
    // A(6) and the kind 3 N(6) are skipped, giving A, N, A.
    store.mergePresets({presets_make(6, "A", 1, {{"x", "2"}}), presets_make(6, "N", 1, {}), presets_make(7, "A", 1, {}), presets_make(6, "N", 3, {})});
    EXPECT_EQ(descriptions(store.presets()), (QStringList{"A", "N", "A"}));
}

TEST_F(Presets, FailedSavesKeepTheOldFile) {
    QPresetManager m;
    m.addPreset(presets_make(6, "old", 1, {{"x", "1"}}));
    ASSERT_TRUE(m.save(false));
    const std::string old_text = presets_get(store());

    // A folder that cannot be made: a plain file stands in its way.
    presets_put(dir_ + "/blocker", "x");
    QPresetManager::setPresetsPath(presets_qstring(dir_ + "/blocker/sub/presets.xml"));
    EXPECT_FALSE(m.save(false));

    // A read-only folder (root writes there anyway).
    if (::geteuid() != 0) {
        QPresetManager::setPresetsPath(presets_qstring(store()));
        ::chmod((dir_ + "/store").c_str(), 0500);
        m.addPreset(presets_make(6, "new", 1, {}));
        EXPECT_FALSE(m.save(false));
        ::chmod((dir_ + "/store").c_str(), 0700);
        EXPECT_EQ(presets_get(store()), old_text);
    }
}

// A process killed while it saves leaves either the old file or the whole
// new one, never a part.
TEST_F(Presets, KilledWhileSavingKeepsTheOldFile) {
    QPresetManager m;
    m.addPreset(presets_make(6, "old", 1, {{"x", "1"}}));
    ASSERT_TRUE(m.save(false));
    const std::string old_text = presets_get(store());

    // Some megabytes to write: 400 presets of 100 long parameters.
    QPresetManager big;
    const QString long_value(100, QLatin1Char('v'));
    for (int i = 0; i < 400; ++i) {
        _preset_item p = presets_make(6, ("preset " + std::to_string(i)).c_str(), 1, {});
        for (int k = 0; k < 100; ++k) p.set_parameter(QStringLiteral("key%1").arg(k), long_value);
        big.addPreset(p);
    }

    // The child saves again and again until it is killed, so the kill
    // lands inside a save (or between two).
    int ready[2];
    // The pipe lets the parent wait until the child is actually running before killing it.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // The child exits with _exit so it never returns into the test framework. Status 3 marks a
        // failed write.
        if (::write(ready[1], "r", 1) != 1) ::_exit(3);
        ::close(ready[1]);
        // The forked copy of big is saved repeatedly; only SIGKILL ends the loop.
        for (;;) big.save(false);
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Confirms the kill ended the child, not the _exit(3) path.
    EXPECT_TRUE(WIFSIGNALED(status));
    // The kill may land just after the new file took the old one's place.
    if (presets_get(store()) != old_text) {
        QPresetManager back;
        ASSERT_TRUE(back.load());
        EXPECT_EQ(back.presets().size(), 400);
    }
}
