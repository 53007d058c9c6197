// The Recipe menu's core: the recipe folder and the built-in recipe files, the
// recent list and the current recipe in the settings (a current file that has
// gone, a documents folder where nothing can be written), and what the recipe
// creation dialog is made from (history records, applied recipes as steps).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

#include <sys/stat.h>

#include <zel/image/history.h>
#include <zel/image/meta_tag_history.h>

#include "app/app_test_support.h"
#include "core/recent_recipe_list.h"
#include "core/recipe_file.h"
#include "core/recipe_library.h"
#include "helpers/image/recipe_history_sources.h"

namespace {

// Settings key for the recent list, passed to every list call; SetUp removes the whole "Recipe"
// group, so each test starts with no stored list.
const QString k_key = QStringLiteral("Recipe/recentRecipeList");
// Name of the one built-in recipe. The tests expect it to be the name of mode 3, the base name of
// its file and that file's only operation line.
const QString k_builtin = QStringLiteral("Dynamic Range Mapping Highlights Priority");

// A fresh home (and so documents folder) and empty recipe settings per test.
class RecentRecipes : public ::testing::Test {
protected:
    // HOME is saved before it is replaced so TearDown can put it back. Each test gets a new home
    // under a unique id, so the Documents folder, and the Glinmere/recipe folder the library
    // places under it, start out absent. The two settings groups are removed because QSettings
    // values outlast a single test.
    void SetUp() override {
        saved_home_ = qgetenv("HOME");
        home_ = app_test_scratch(QStringLiteral("recent_recipes"), QUuid::createUuid().toString(QUuid::Id128));
        QDir().mkpath(home_ + "/Documents");
        qputenv("HOME", QFile::encodeName(home_));
        QSettings().remove(QStringLiteral("Recipe"));
        QSettings().remove(QStringLiteral("Settings/Recipe"));
    }
    // Gives Documents back its write bit after block_documents set 0555; when the test never
    // blocked it, this changes nothing.
    void TearDown() override {
        ::chmod(QFile::encodeName(home_ + "/Documents").constData(), 0755);
        qputenv("HOME", saved_home_);
    }
    QString documents() const { return home_ + "/Documents"; }
    // A documents folder in which the recipe folder cannot be made: read-only,
    // and (for a run as root, which ignores the mode) a file in the place of
    // "Glinmere".
    void block_documents() {
        // An empty file named Glinmere, so making Glinmere/recipe fails even for root, where the
        // 0555 mode alone would not stop it.
        QFile blocker(documents() + "/Glinmere");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ::chmod(QFile::encodeName(documents()).constData(), 0555);
    }
    // Writes a small recipe file straight into Documents, outside the recipe folder, and returns
    // its path; a failed open only marks the test failed, and the path is still returned.
    QString touch(const QString& name) {
        const QString path = documents() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("version: 2.15.0\noperations: \nBrightness(1EV)\n");
        return path;
    }

    QByteArray saved_home_;
    QString home_;
};

}  // namespace

// Modes 0 to 3 have names and mode 3 is the built-in recipe; indexes past either end give an empty
// string. builtin_recipe returns false for indexes out of range and leaves the entry alone, which
// is why the name is overwritten before those calls.
TEST_F(RecentRecipes, ModeTableAndBuiltInRecipes) {
    EXPECT_EQ(dynamic_range_mapping_mode_name(0), QStringLiteral("Dynamic Range Mapping Fast"));
    EXPECT_EQ(dynamic_range_mapping_mode_name(3), k_builtin);
    EXPECT_TRUE(dynamic_range_mapping_mode_name(4).isEmpty());
    EXPECT_TRUE(dynamic_range_mapping_mode_name(-1).isEmpty());

    ASSERT_EQ(builtin_recipe_count(), 1);
    builtin_recipe_entry entry;
    ASSERT_TRUE(builtin_recipe(0, entry));
    EXPECT_EQ(entry.name, k_builtin);
    EXPECT_TRUE(entry.builtin);
    entry.name = QStringLiteral("untouched");
    EXPECT_FALSE(builtin_recipe(1, entry));
    EXPECT_FALSE(builtin_recipe(-1, entry));
    EXPECT_EQ(entry.name, QStringLiteral("untouched"));
}

// recipe_folder only reports the path and does not create the folder, while recipe_path creates
// it. The exists check must therefore come before recipe_path, or it would see the folder.
TEST_F(RecentRecipes, RecipeFolderIsMadeInTheDocumentsFolder) {
    const QString folder = documents() + "/Glinmere/recipe/";
    EXPECT_EQ(recipe_folder(), folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(recipe_path(QStringLiteral("a.recipe")), folder + "a.recipe");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(default_recipe_path(), folder + k_builtin + ".recipe");
    EXPECT_EQ(builtin_recipe_path(0), default_recipe_path());
    EXPECT_TRUE(builtin_recipe_path(1).isEmpty());
}

TEST_F(RecentRecipes, BuiltInFileIsWrittenOnceAndReadsAsItsOwnStep) {
    const QString path = default_recipe_path();
    ASSERT_TRUE(write_builtin_recipe(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("version: 2.15.0.0\noperations: \n") + k_builtin.toUtf8() + "\n");
    file.close();
    const _recipe_file read = _recipe_file::read_checked(path);
    EXPECT_EQ(read.name(), k_builtin);
    EXPECT_EQ(read.operations(), QVector<QString>{k_builtin});

    // An existing file is left as it is.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();
    EXPECT_TRUE(write_builtin_recipe(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("mine"));
}

// Expected true only for mode 3 together with a file whose base name matches k_builtin ignoring
// case. The row with the exact built-in name in Documents differs from the upper-case row in that
// nothing was written at that path.
TEST_F(RecentRecipes, HighlightsPriorityRecipeIsRecognisedByItsFileName) {
    const QString builtin = default_recipe_path();
    ASSERT_TRUE(write_builtin_recipe(builtin));
    const QString upper = touch(k_builtin.toUpper() + ".my.recipe");  // base name up to the first "."
    struct row {
        QString path;
        int mode;
        bool expected;
    };
    for (const row& r : {row{builtin, 3, true}, row{upper, 3, true}, row{builtin, 2, false},
                         row{builtin, 4, false}, row{documents() + "/" + k_builtin + ".recipe", 3, false},
                         row{touch(QStringLiteral("warm.recipe")), 3, false}})
        EXPECT_EQ(is_dynamic_range_mapping_recipe(r.path, r.mode), r.expected) << r.path.toStdString() << " " << r.mode;
}

// Worked case: after r0, r1, r0 the list is [r0, r1], since a repeated path moves to the front and
// is not added twice. Each add also makes that path the current recipe. Adding r1 through r10 then
// fills the list to ten items, and r10 pushes r0 out.
TEST_F(RecentRecipes, RecentListKeepsNewestFirstWithoutRepeatsAndAtMostTheMaximum) {
    QStringList paths;
    for (int i = 0; i < 11; ++i) paths << touch(QStringLiteral("r%1.recipe").arg(i));

    add_recent_recipe(k_key, 10, paths[0]);
    add_recent_recipe(k_key, 10, paths[1]);
    add_recent_recipe(k_key, 10, paths[0]);
    EXPECT_EQ(stored_recent_recipes(k_key), (QStringList{paths[0], paths[1]}));
    EXPECT_EQ(current_recipe_path(), paths[0]);

    for (int i = 1; i < 11; ++i) add_recent_recipe(k_key, 10, paths[i]);
    QStringList expected;
    for (int i = 10; i >= 1; --i) expected << paths[i];
    EXPECT_EQ(stored_recent_recipes(k_key), expected);  // the oldest, r0, has left
    // recipe_files puts the default recipe path ahead of the stored list.
    EXPECT_EQ(recipe_files(k_key), QStringList{default_recipe_path()} + expected);

    // Clearing empties the list and also sets the current recipe setting back to the default path.
    clear_recent_recipes(k_key);
    EXPECT_TRUE(stored_recent_recipes(k_key).isEmpty());
    EXPECT_EQ(QSettings().value(current_recipe_key()).toString(), default_recipe_path());
}

// reset starts true, so the false after the first call shows the call itself wrote it. Once the
// file is gone, the call falls back to the default path, writes the built-in file, stores that
// path and reports true.
TEST_F(RecentRecipes, CurrentFileThatHasGoneGivesWayToTheBuiltInRecipe) {
    const QString mine = touch(QStringLiteral("mine.recipe"));
    set_current_recipe(mine);
    bool reset = true;
    EXPECT_EQ(current_recipe_path(&reset), mine);
    EXPECT_FALSE(reset);

    ASSERT_TRUE(QFile::remove(mine));
    EXPECT_EQ(current_recipe_path(&reset), default_recipe_path());
    EXPECT_TRUE(reset);
    EXPECT_TRUE(QFileInfo::exists(default_recipe_path()));
    EXPECT_EQ(QSettings().value(current_recipe_key()).toString(), default_recipe_path());

    // The built-in file deleted as well: written again, nothing else changes.
    ASSERT_TRUE(QFile::remove(default_recipe_path()));
    // The setting already names the default path, so the file is only written again and reset
    // stays false.
    EXPECT_EQ(current_recipe_path(&reset), default_recipe_path());
    EXPECT_FALSE(reset);
    EXPECT_TRUE(QFileInfo::exists(default_recipe_path()));
}

// When the recipe folder can't be made, the built-in write returns false and creates nothing.
// current_recipe_path still hands out the default path, and reports a reset only on the call that
// changes the setting.
TEST_F(RecentRecipes, DocumentsFolderWithoutRoomForRecipesGivesTheDefaultPathOnce) {
    block_documents();
    const QString path = default_recipe_path();
    EXPECT_FALSE(write_builtin_recipe(path));  // no exception, only false
    EXPECT_FALSE(QFileInfo::exists(path));

    set_current_recipe(documents() + "/gone.recipe");
    // Starts false, so the true below can only come from the call.
    bool reset = false;
    EXPECT_EQ(current_recipe_path(&reset), path);
    EXPECT_TRUE(reset);
    // The file is still missing, but the setting already names it: a caller
    // that refreshes on a reset is not asked again.
    EXPECT_EQ(current_recipe_path(&reset), path);
    EXPECT_FALSE(reset);
}

// One tag holds real history and one is a default-constructed tag. Only the first gives a record:
// date_time comes from its key, and its lines stay in order, with the applied recipe line kept
// whole rather than split.
TEST_F(RecentRecipes, HistoryRecordsSkipWhatIsNoEditHistory) {
    zel::image::_meta_collection history;
    const zel::image::_history_operations first(L"Glinmere", L"2.15.0", L"2026-01-02 10:00:00",
                                                {L"Brightness(1EV)", L"Recipe (Crop(1, 2, 3, 4, 5, 6)/Resize(50, 50, %))"});
    history.set_tag("2026-01-02 10:00:00", zel::image::history_to_meta_tag(first));
    zel::image::_meta_tag junk;
    history.set_tag("2026-01-01 09:00:00", junk);

    const QVector<recipe_history_record> records = recipe_history_records(history);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].date_time, QStringLiteral("2026-01-02 10:00:00"));
    EXPECT_EQ(records[0].lines, (QStringList{QStringLiteral("Brightness(1EV)"),
                                             QStringLiteral("Recipe (Crop(1, 2, 3, 4, 5, 6)/Resize(50, 50, %))")}));
}

// Only lines starting with exactly "Recipe" qualify, with optional spaces before "(". The inner
// text is split on "/" and spaces at either end are dropped; empty pieces stay, so "A//B" gives
// three steps and "()" gives one empty step.
TEST_F(RecentRecipes, AppliedRecipeLinesComeApartIntoTheirSteps) {
    struct row {
        QString line;
        bool recipe;
        QStringList steps;
    };
    const QStringList none;
    for (const row& r : {
             row{QStringLiteral("Recipe(A/B)"), true, {QStringLiteral("A"), QStringLiteral("B")}},
             row{QStringLiteral("Recipe ( Crop(1, 2)/Brightness(1EV) )"), true,
                 {QStringLiteral("Crop(1, 2)"), QStringLiteral("Brightness(1EV)")}},
             row{QStringLiteral("Recipe (A//B)"), true, {QStringLiteral("A"), QString(), QStringLiteral("B")}},
             row{QStringLiteral("Recipe ()"), true, {QString()}},
             row{QStringLiteral("recipe(A/B)"), false, none},         // the name is case-sensitive
             row{QStringLiteral("Brightness(1EV)/Recipe"), false, none},  // only at the start
         }) {
        // Seeded with a stale entry: on true, the expected lists prove it is replaced, not
        // appended to. On false the contents are not checked.
        QStringList steps{QStringLiteral("untouched")};
        EXPECT_EQ(recipe_history_steps(r.line, steps), r.recipe) << r.line.toStdString();
        if (r.recipe) {
            EXPECT_EQ(steps, r.steps) << r.line.toStdString();
        }
    }
}
