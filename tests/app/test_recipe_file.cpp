// Recipe files: reading, writing, unwrapping of applied recipes, failures.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app_test_support.h"
#include "core/recipe_file.h"
#include "core/recipe_translation.h"

namespace {

// mkdtemp fills in the XXXXXX of the buffer in place, hence data(). Each call gives a new folder,
// so files of different tests never collide; failure throws.
std::string recipe_file_scratch_dir() {
    std::string templ = app_test_root() + "/recipe-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return templ;
}

// Binary mode keeps "\r\n" rows as written. The temporary stream closes at the end of the
// statement, so the bytes are on disk before the reader opens the file.
void recipe_file_put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string recipe_file_get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

QString recipe_file_qstring(const std::string& s) { return QString::fromStdString(s); }

// Returns the message of translate_recipe's runtime_error, or an empty string on success, so the
// table's single error column covers both outcomes.
std::string translation_error(const _recipe_file& recipe) {
    try {
        translate_recipe(recipe);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// In these rows the name is the file's base name up to its first "." ("my.look.recipe" gives
// "my"), and a missing version line leaves the version empty. A whitespace-only line becomes one
// empty operation, but zero-length lines are dropped. A "Recipe (...)" line is unwrapped to its
// inner text, and "\r\n" endings are stripped. Spaces next to "/" and version 1.9.0 fail only at
// translation, not at reading.
TEST(RecipeFile, ReadingTable) {
    const std::string dir = recipe_file_scratch_dir();
    struct Row {
        const char* file;
        std::string text;
        const char* name;
        const char* version;
        std::vector<QString> lines;
        const char* error;  // of translating what was read
    };
    const Row rows[] = {
        {"plain.recipe", "version: 2.15.0\noperations: \nResize(50, 50, %)\nVeiling Glare(0.5EV, 30%)\n", "plain",
         "2.15.0", {"Resize(50, 50, %)", "Veiling Glare(0.5EV, 30%)"}, ""},
        {"noversion.recipe", "operations: \nBrightness(1EV)\n", "noversion", "", {"Brightness(1EV)"}, ""},
        {"indented.recipe", "  version: 2.11.0\noperations: \nResize(1, 2)\n", "indented", "2.11.0",
         {"Resize(1, 2)"}, ""},
        {"blanks.recipe", "version: 2.15.0\noperations: \n   \n", "blanks", "2.15.0", {""},
         "Unknown operation name"},
        {"empty-lines.recipe", "version: 2.15.0\n\noperations: \n\nBrightness\n\n", "empty-lines", "2.15.0",
         {"Brightness"}, ""},
        {"nested.recipe", "version: 2.15.0\noperations: \nRecipe (Resize(50, 50, %)/Crop(1, 2, 3, 4, 5, 6))\n",
         "nested", "2.15.0", {"Resize(50, 50, %)/Crop(1, 2, 3, 4, 5, 6)"}, ""},
        {"my.look.recipe", "version: 2.15.0\noperations: \nBrightness\n", "my", "2.15.0", {"Brightness"}, ""},
        {"blank-after.recipe", "version: 2.15.0\noperations: \nBrightness(1)/ Contrast(2)\n", "blank-after",
         "2.15.0", {"Brightness(1)/ Contrast(2)"}, "Unknown operation name"},
        {"blank-before.recipe", "version: 2.15.0\noperations: \nRotate CW /Brightness(1)\n", "blank-before",
         "2.15.0", {"Rotate CW /Brightness(1)"}, "Unknown operation name"},
        {"crlf.recipe", "version: 2.15.0\r\noperations: \r\nResize(50, 50, %)\r\nBrightness(1EV)\r\n", "crlf",
         "2.15.0", {"Resize(50, 50, %)", "Brightness(1EV)"}, ""},
        {"old.recipe", "version: 1.9.0\noperations: \nBrightness\n", "old", "1.9.0", {"Brightness"},
         "Unsupported recipe version"},
        {"no-final-lf.recipe", "version: 2.0.0\noperations: \nHue(5)", "no-final-lf", "2.0.0", {"Hue(5)"}, ""},
    };
    for (const Row& row : rows) {
        const std::string path = dir + "/" + row.file;
        recipe_file_put(path, row.text);
        const _recipe_file recipe = _recipe_file::read(recipe_file_qstring(path));
        EXPECT_EQ(recipe.name(), QString::fromLatin1(row.name)) << row.file;
        EXPECT_EQ(recipe.version(), QString::fromLatin1(row.version)) << row.file;
        EXPECT_EQ(recipe.operations(), QVector<QString>(row.lines.begin(), row.lines.end())) << row.file;
        EXPECT_EQ(translation_error(recipe), row.error) << row.file;
        // For every row the checked read agrees with the plain read, so none of these contents
        // makes read_checked throw.
        const _recipe_file checked = _recipe_file::read_checked(recipe_file_qstring(path));
        EXPECT_EQ(checked.operations(), recipe.operations()) << row.file;
    }
}

// With no version, translation uses the newest vocabulary, and the built-in recipe name becomes
// the single command "wand-highlights".
TEST(RecipeFile, NoVersionTranslatesWithNewestVocabulary) {
    _recipe_file recipe(QStringLiteral("r"), {QStringLiteral("Dynamic Range Mapping Highlights Priority")});
    recipe.set_version(QString());
    const auto entries = translate_recipe(recipe);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].command, QStringLiteral("wand-highlights"));
}

// The old file is longer than the new text, so the exact comparison below also shows that writing
// drops its tail of 'z'. The constructor takes the application version and unwraps "Recipe (...)"
// at once, as operations()[2] shows.
TEST(RecipeFile, WriteAndReadBack) {
    const std::string dir = recipe_file_scratch_dir();
    const std::string path = dir + "/round.trip.recipe";
    recipe_file_put(path, std::string(5000, 'z') + "\nversion: 9.9.9\n");  // a longer old file

    const QVector<QString> lines{QStringLiteral("Resize(50, 50, %)"), QStringLiteral("Local Contrast(1.2, 4, 2)"),
                                 QStringLiteral("Recipe (Brightness(1EV)/Hue(3))")};
    _recipe_file recipe(QStringLiteral("mine"), lines);
    EXPECT_EQ(recipe.version(), QCoreApplication::applicationVersion());
    EXPECT_EQ(recipe.operations()[2], QStringLiteral("Brightness(1EV)/Hue(3)"));
    recipe.set_version(QStringLiteral("2.15.0"));
    recipe.write(recipe_file_qstring(path));

    EXPECT_EQ(recipe_file_get(path),
              "version: 2.15.0\noperations: \nResize(50, 50, %)\nLocal Contrast(1.2, 4, 2)\nBrightness(1EV)/Hue(3)\n");
    const _recipe_file back = _recipe_file::read(recipe_file_qstring(path));
    EXPECT_EQ(back.name(), QStringLiteral("round"));
    EXPECT_EQ(back.version(), recipe.version());
    EXPECT_EQ(back.operations(), recipe.operations());

    const _recipe_file unnamed(QVector<QString>{QStringLiteral("Brightness")});
    EXPECT_EQ(unnamed.name(), QCoreApplication::applicationName());
    const _recipe_file empty;
    EXPECT_TRUE(empty.name().isEmpty() && empty.version().isEmpty() && empty.operations().isEmpty());
}

// Plain read of a missing file returns the name from the path and nothing else, and does not
// throw; read_checked throws, quoting the path.
TEST(RecipeFile, MissingFile) {
    const std::string path = recipe_file_scratch_dir() + "/absent.look.recipe";
    const _recipe_file recipe = _recipe_file::read(recipe_file_qstring(path));
    EXPECT_EQ(recipe.name(), QStringLiteral("absent"));
    EXPECT_TRUE(recipe.version().isEmpty());
    EXPECT_TRUE(recipe.operations().isEmpty());
    try {
        _recipe_file::read_checked(recipe_file_qstring(path));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Can't open recipe file \"" + path + "\"");
    }
}

// truncate sets the size without writing data, one byte over the limit. The plain read then gives
// no operations, while the checked read throws. At exactly the limit the file is read, and a
// folder is refused the same two ways.
TEST(RecipeFile, OversizedFileAndFolderAreRefused) {
    const std::string dir = recipe_file_scratch_dir();
    const std::string big = dir + "/big.recipe";
    recipe_file_put(big, "version: 2.15.0\noperations: \nBrightness\n");
    ASSERT_EQ(::truncate(big.c_str(), _recipe_file::k_max_file_size + 1), 0);  // sparse
    EXPECT_TRUE(_recipe_file::read(recipe_file_qstring(big)).operations().isEmpty());
    try {
        _recipe_file::read_checked(recipe_file_qstring(big));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Recipe file is too large");
    }
    ASSERT_EQ(::truncate(big.c_str(), _recipe_file::k_max_file_size), 0);  // at the limit: read
    EXPECT_EQ(_recipe_file::read_checked(recipe_file_qstring(big)).operations().size(), 2);  // the zeros make a line
    EXPECT_THROW(_recipe_file::read_checked(recipe_file_qstring(dir)), std::runtime_error);
    EXPECT_TRUE(_recipe_file::read(recipe_file_qstring(dir)).operations().isEmpty());
}

// The missing parent folders are not created; the write throws a fixed message that leaves out the
// path.
TEST(RecipeFile, WriteIntoMissingFolderFails) {
    const std::string path = recipe_file_scratch_dir() + "/no/such/folder/x.recipe";
    const _recipe_file recipe(QStringLiteral("x"), {QStringLiteral("Brightness")});
    try {
        recipe.write(recipe_file_qstring(path));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error writing recipe");
    }
}

// A full disk, played by a file-size limit in a child process: the write
// fails and the old recipe stays byte for byte.
TEST(RecipeFile, WriteOverTheSizeLimitKeepsTheOldFile) {
    // The test runs in a child process, so the file-size limit and the ignored signal never reach
    // the test runner.
    const std::string dir = recipe_file_scratch_dir();
    const std::string path = dir + "/keep.recipe";
    const std::string old_text = "version: 2.15.0\noperations: \nBrightness(1EV)\n";
    recipe_file_put(path, old_text);

    QVector<QString> lines;
    // 2000 lines of 25 characters plus a newline come to about 52000 bytes, far over the 4096-byte
    // limit set in the child.
    for (int i = 0; i < 2000; ++i) lines.append(QStringLiteral("Local Contrast(1.2, 4, 2)"));
    const _recipe_file big(QStringLiteral("keep"), lines);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ turns a write past RLIMIT_FSIZE into an error return instead of killing
        // the child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 3;
        try {
            big.write(recipe_file_qstring(path));
            code = 1;  // reported as written
        } catch (const std::runtime_error& e) {
            code = std::string(e.what()) == "Error writing recipe" ? 0 : 2;
        }
        ::_exit(code);
    }
    // Exit code 0 means the write threw the expected message; 1 means it claimed success, and 2
    // means some other runtime_error.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The old text must survive byte for byte, and the listing below shows that no other entry,
    // such as a partial file, remains.
    EXPECT_EQ(recipe_file_get(path), old_text);
    // Nothing but the recipe is left in the folder.
    EXPECT_EQ(QDir(recipe_file_qstring(dir)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{QStringLiteral("keep.recipe")});
}
