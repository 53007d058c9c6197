// test-display: xvfb
// The Recipe menu (recent recipes, Clear List, the current recipe when its
// file has gone or the documents folder cannot be written) driven through its
// actions in a shown menu; the recipe creation dialog over the histories the
// host answers, and the suffix its Save As adds; a recipe applied through the
// host as one undo step; and the whole story: an edit saved as Qor, a recipe
// made from its file history, loaded from the menu and applied to the
// original; a resize made in percent replayed from a recipe and in a batch.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QSlider>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <memory>

#include <zel/config_params.h>
#include <zel/image/history.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_history.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include "app/task_test_support.h"
#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/support/operation_host.h"
#include "app/ui/save_dialog_user.h"
#include "core/batch_processor.h"
#include "core/historic_image.h"
#include "core/image_processor.h"
#include "core/recipe_file.h"
#include "core/recipe_library.h"
#include "core/recipe_operation.h"
#include "core/zelinstance.h"
#include "task/progress_reporter.h"
#include "core/trace.h"
#include "helpers/image/operations_history.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/operations/brightness_contrast_dlg.h"
#include "ui/operations/resize_dlg.h"
#include "ui/operations/shadow_highlight_dlg.h"
#include "ui/recipes/recent_recipe.h"
#include "ui/recipes/recipe_create_dlg.h"
#include "ui/recipes/recipe_file_choosers.h"

using chrome_test::click;

namespace {

// Drives the recipe features through real widgets and a test operation host. The fixture opens a
// small image on a fresh host and removes the stored recent list and current recipe. Each test
// then builds the Recipe menu or opens the creation dialog as it needs. Helpers read menus and
// trees back as text, click menu actions and check indicators at the places they are drawn, and
// compare images plane by plane. Chooser seams decide per scope which path an open or save prompt
// returns, while when_modal answers real modal windows. The later tests chain edits made in
// dialogs, a saved file, a recipe made from it, loading from the menu, and replay on the original
// and in a batch.
const QString k_key = QStringLiteral("Recipe/recentRecipeList");
// Text shown for the built-in recipe's entry. k_key is the same key given to _recent_recipe, so
// tests can check the stored recent list through QSettings against what the menu shows.
const QString k_builtin = QStringLiteral("Dynamic Range Mapping Highlights Priority");

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// expected content and does not abort the test.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The recipe's name is QFileInfo::baseName, the part before the first dot: "warm.v2.recipe" gives
// "warm". The path is returned so a call can be nested where a path is expected.
QString write_recipe(const QString& path, const QString& version, const QVector<QString>& lines) {
    _recipe_file recipe(QFileInfo(path).baseName(), lines);
    recipe.set_version(version);
    recipe.write(path);
    return path;
}

// Texts of the visible actions of the menu, "*" marking the checked one and
// "-" a disabled one.
QStringList shown_menu_texts(const QMenu& menu) {
    QStringList texts;
    for (QAction* a : menu.actions()) {
        // Hidden actions are left out, so the list holds only what the user can see and choose.
        if (!a->isVisible()) continue;
        // Separators become "|" so expected lists show where the menu's groups break.
        QString text = a->isSeparator() ? QStringLiteral("|") : a->text();
        if (a->isChecked()) text.prepend('*');
        // The prepends run in this order, so an action that is both checked and disabled reads
        // "-*name".
        if (!a->isEnabled()) text.prepend('-');
        texts << text;
    }
    return texts;
}

// Clicks the action in the shown menu, as the user chooses it.
void recipes_choose(QMenu& menu, QAction* action) {
    // The menu is popped up at a fixed point so actionGeometry returns real coordinates. An empty
    // rectangle means the action is not laid out in the shown menu.
    menu.popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QRect box = menu.actionGeometry(action);
    // A failed ASSERT in a void helper only returns from the helper, and the caller carries on
    // after it.
    ASSERT_FALSE(box.isEmpty()) << action->text().toStdString();
    QTest::mouseClick(&menu, Qt::LeftButton, {}, box.center());
    // A click on an enabled action closes the menu. A click on a disabled one, or one beside the
    // action, leaves it open, so this wait, bounded at five seconds, shows the choice took effect.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, 5000));
}

// Clicks the check box of an item's first column.
void recipes_click_check(QTreeWidget* tree, QTreeWidgetItem* item) {
    // Builds the same style option the view would use for this item, so the style reports where it
    // draws the check indicator. The click then goes through the view's own mouse handling, as a
    // user's would.
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    option.checkState = item->checkState(0);
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
}

// The tree as text: one entry per item, indented by depth, "[x]" checked.
QStringList tree_text(QTreeWidget* tree) {
    QStringList out;
    // std::function is needed because the lambda calls itself. Two spaces per level, so a checked
    // grandchild "A" reads "    [x] A". A partly checked item shows "[ ]" because only Qt::Checked
    // gives "[x]".
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        out << QString(depth * 2, ' ') + (item->checkState(0) == Qt::Checked ? "[x] " : "[ ] ") + item->text(0);
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
    return out;
}

// Mean of the B plane over every pixel, divided in double by width times height. Used only to show
// that an edit changed the image.
double mean_B(const zel::image::_internal_image& image) {
    double sum = 0.0;
    for (int y = 0; y < image.get_height(); ++y)
        for (int x = 0; x < image.get_width(); ++x) sum += image.get_channel_B()[y][x];
    return sum / double(image.get_width() * image.get_height());
}

// The largest difference of the three planes relative to max(1, |sample|);
// -1 when the sizes differ.
double relative_difference(const zel::image::_internal_image& a, const zel::image::_internal_image& b) {
    // Returns -1 when the sizes differ, so callers compare sizes separately where that matters.
    if (a.get_width() != b.get_width() || a.get_height() != b.get_height()) return -1.0;
    double worst = 0.0;
    for (int y = 0; y < a.get_height(); ++y)
        for (int x = 0; x < a.get_width(); ++x)
            for (const auto& [p, q] : {std::pair{a.get_channel_B()[y][x], b.get_channel_B()[y][x]},
                                       std::pair{a.get_channel_e()[y][x], b.get_channel_e()[y][x]},
                                       std::pair{a.get_channel_f()[y][x], b.get_channel_f()[y][x]}})
                worst = std::max(worst, std::abs(double(p) - double(q)) / std::max(1.0, std::abs(double(q))));
    return worst;
}

// Deep copy of the three planes into a new image of the same size and get_B0() value. It stays
// valid after the host replaces, undoes or redoes its current image.
std::unique_ptr<zel::image::_internal_image> recipes_copy_of(const zel::image::_internal_image& source) {
    auto image = std::make_unique<zel::image::_internal_image>(std::make_unique<zel::image::_internal_image_meta>(
        source.get_width(), source.get_height(), source.get_B0()));
    for (int y = 0; y < source.get_height(); ++y)
        for (int x = 0; x < source.get_width(); ++x) {
            image->get_channel_B()[y][x] = source.get_channel_B()[y][x];
            image->get_channel_e()[y][x] = source.get_channel_e()[y][x];
            image->get_channel_f()[y][x] = source.get_channel_f()[y][x];
        }
    return image;
}

QTreeWidgetItem* find_item(QTreeWidget* tree, const QString& text) {
    // Exact match on column 0 through all depths. The first hit in tree order is returned, or
    // nullptr when none, so a duplicate text resolves to the earliest item.
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// One edit-history tag per entry, keyed by its stamp and carrying its operation lines. An entry
// with no lines still adds a tag, which lets a test check that such a record is not shown.
zel::image::_meta_collection history_of(const std::vector<std::pair<std::string, std::vector<std::wstring>>>& entries) {
    zel::image::_meta_collection history;
    for (const auto& [stamp, lines] : entries)
        history.set_tag(stamp, zel::image::history_to_meta_tag(zel::image::_history_operations(
                                   L"Glinmere", L"2.15.0", std::wstring(stamp.begin(), stamp.end()), lines)));
    return history;
}

class RecipesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loads the library before any image, transform or recipe call in the tests.
        start_library_for_tests();
        // Fusion gives the same metrics everywhere, so geometry-based clicks and screenshots do
        // not depend on the platform's style.
        QApplication::setStyle(QStringLiteral("Fusion"));
        // dialogSystemView is global, not a fixture member. A test may switch to the frameless
        // view, so TearDown sets it back.
        dialogSystemView = true;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The host is named after the running test and rooted in the test folder, which keeps each
        // test's data apart.
        host = std::make_unique<operationHost>(QString::fromLatin1(info->name()),
                                               QString::fromStdString(app_test_root()));
        // Both groups are removed so the recent list and current recipe start empty. Every test
        // therefore begins with the built-in recipe current.
        QSettings().remove(QStringLiteral("Recipe"));
        QSettings().remove(QStringLiteral("Settings/Recipe"));
        documents = QDir::homePath() + "/Documents";
        // A 60 x 40 document is open before any test, so history queries and recipe runs have an
        // image to work on.
        host->openImage(make_test_state(60, 40));
    }
    void TearDown() override {
        ::chmod(QFile::encodeName(documents).constData(), 0755);
        created.reset();  // before the host, its parent
        menuBar.reset();
        // The recent-recipe object and the dialog also have the host as Qt parent. Deleting them
        // before the host keeps the host's child cleanup from deleting them again.
        recipes.reset();
        host.reset();
        dialogSystemView = true;
    }

    // The Recipe menu as the main window builds it, with the host as parent.
    void buildMenu() {
        // At most ten recent entries, stored under k_key. The test that loads eleven files relies
        // on this limit.
        recipes = std::make_unique<_recent_recipe>(host.get(), 10, k_key);
        menuBar = std::make_unique<QMenu>();
        menuBar->setTitle(QStringLiteral("&Recipe"));
        recipes->add_to_menu(menuBar.get());
        // A new spy is made with each build, so it counts only recipeChanged signals of this menu.
        // The first argument of each emission is the new current path.
        changed = std::make_unique<QSignalSpy>(recipes.get(), &_recent_recipe::recipeChanged);
    }

    // A recipe file in the documents folder.
    QString recipeFile(const QString& name, const QVector<QString>& lines = {QStringLiteral("Brightness(1EV)")}) {
        // Writes version 2.15.0 with one step by default, replacing any earlier file of that name.
        return write_recipe(documents + "/" + name, QStringLiteral("2.15.0"), lines);
    }

    // "&Load Recipe..." chosen in the menu, the file dialog answering `path`.
    void loadFromMenu(const QString& path) {
        // The open chooser answers path and checks the caption, start folder and filter it is
        // called with. The save chooser slot is left empty.
        scoped_recipe_file_choosers answer({[path](QWidget*, const QString& caption, const QString& folder,
                                                   const QString& filter) {
                                                EXPECT_EQ(caption, QStringLiteral("Open File"));
                                                EXPECT_EQ(folder, recipe_folder());
                                                EXPECT_EQ(filter, QStringLiteral("Recipe files (*.recipe);;All files (*)"));
                                                return path;
                                            },
                                            {}});
        // answer lives to the end of this function, so its seam covers the click and everything
        // the click runs.
        recipes_choose(*menuBar, recipes->loadAction());
    }

    // Opens the creation dialog as the host's, shown but not run modally.
    recipeCreateDlg* openCreate() {
        // The menu is built on demand because the dialog takes the recent-recipe object, which
        // records what the dialog saves.
        if (!recipes) buildMenu();
        auto* dialog = new recipeCreateDlg(host.get(), recipes.get());
        // With delete-on-close off, accepting or closing keeps the object. created owns it and
        // deletes it on reset or in TearDown.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        // Resetting deletes any dialog opened before, so a loop can open one dialog per row.
        created.reset(dialog);
        return dialog;
    }

    std::unique_ptr<operationHost> host;
    std::unique_ptr<_recent_recipe> recipes;
    std::unique_ptr<QMenu> menuBar;
    std::unique_ptr<QSignalSpy> changed;
    std::unique_ptr<recipeCreateDlg> created;
    // Home's Documents folder, where test recipes and images are written and whose mode one test
    // changes.
    QString documents;
};

}  // namespace

// ---- the menu -------------------------------------------------------------

TEST_F(RecipesTest, MenuBuildsWithTheBuiltInRecipeCurrent) {
    buildMenu();
    // A fresh menu: the built-in entry checked, a separator, Create and Load, then Clear List
    // disabled because nothing is in the recent list, and a closing separator.
    EXPECT_EQ(shown_menu_texts(*menuBar), (QStringList{"*" + k_builtin, "|", "Create &Recipe...", "&Load Recipe...",
                                            "-&Clear List", "|"}));
    // Building the menu writes the built-in recipe to disk. It is the only entry of recipe_list
    // while the recent list is empty.
    EXPECT_TRUE(QFileInfo(default_recipe_path()).isFile());
    EXPECT_EQ(recipes->current_recipe(), default_recipe_path());
    EXPECT_EQ(recipes->recipe_list(), QStringList{default_recipe_path()});
    EXPECT_TRUE(recipes->is_dynamic_range_mapping_recipe(recipes->current_recipe(), 3));
    EXPECT_EQ(recipes->actions().first()->statusTip(), k_builtin);

    // The main window's enabling: Load and Clear are left alone.
    recipes->set_actions_enabled(true, false);
    EXPECT_TRUE(recipes->actions().first()->isEnabled());
    EXPECT_FALSE(recipes->createAction()->isEnabled());
    recipes->set_actions_enabled(false, true);
    EXPECT_FALSE(recipes->actions().first()->isEnabled());
    EXPECT_FALSE(recipes->createAction()->isEnabled());
    EXPECT_TRUE(recipes->loadAction()->isEnabled());
    recipes->set_actions_enabled(true, true);
    EXPECT_TRUE(recipes->createAction()->isEnabled());

    menuBar->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menuBar.get()));
    // save_screenshot returns the written file's path; the test checks that the file exists.
    const QString shot = save_screenshot(menuBar.get(), "recipes_menu_builtin");
    EXPECT_TRUE(QFileInfo::exists(shot));
    menuBar->close();
}

TEST_F(RecipesTest, LoadingTwiceKeepsOneEntryAndAnEleventhDropsTheOldest) {
    buildMenu();
    // The file name has two dots, and the menu shows "warm.v2", so the entry text drops only the
    // last suffix.
    const QString warm = recipeFile(QStringLiteral("warm.v2.recipe"));
    loadFromMenu(warm);
    // Loading the same path a second time leaves one entry, not two.
    loadFromMenu(warm);
    EXPECT_EQ(QSettings().value(k_key).toStringList(), QStringList{warm});
    EXPECT_EQ(shown_menu_texts(*menuBar), (QStringList{k_builtin, "*warm.v2", "|", "Create &Recipe...", "&Load Recipe...",
                                            "&Clear List", "|"}));
    // The last recipeChanged carries the loaded path, which has become current.
    ASSERT_FALSE(changed->isEmpty());
    EXPECT_EQ(changed->last().first().toString(), warm);

    // A file that does not exist is ignored.
    loadFromMenu(documents + "/missing.recipe");
    EXPECT_EQ(QSettings().value(k_key).toStringList(), QStringList{warm});

    // paths is kept newest first, like the stored list: each new file is prepended as it is
    // loaded.
    QStringList paths{warm};
    for (int i = 1; i <= 10; ++i) {
        paths.prepend(recipeFile(QStringLiteral("r%1.recipe").arg(i)));
        loadFromMenu(paths.first());
    }
    paths.removeLast();  // warm, the oldest, has left
    EXPECT_EQ(QSettings().value(k_key).toStringList(), paths);
    // recipe_list puts the built-in recipe ahead of the recent files, in the stored order.
    EXPECT_EQ(recipes->recipe_list(), QStringList{default_recipe_path()} + paths);
    const QStringList texts = shown_menu_texts(*menuBar);
    EXPECT_EQ(texts.mid(0, 3), (QStringList{k_builtin, "*r10", "r9"}));
    // 1 built-in entry, 10 recent entries, 2 separators, Create, Load and Clear: 16 visible
    // actions.
    EXPECT_EQ(texts.size(), 1 + 10 + 5);
    EXPECT_FALSE(texts.contains("warm.v2"));

    // Choosing an entry of the menu makes it current.
    changed->clear();
    // Looks for the entry by its shown text, the file name without its suffix.
    QAction* r5 = nullptr;
    for (QAction* a : recipes->actions())
        if (a->text() == "r5") r5 = a;
    ASSERT_NE(r5, nullptr);
    recipes_choose(*menuBar, r5);
    // Choosing an entry stores its path under Settings/Recipe, and current_recipe then returns
    // that path.
    EXPECT_EQ(QSettings().value("Settings/Recipe").toString(), documents + "/r5.recipe");
    // One choice gives exactly one recipeChanged signal.
    ASSERT_EQ(changed->size(), 1);
    EXPECT_EQ(changed->first().first().toString(), documents + "/r5.recipe");
    EXPECT_EQ(recipes->current_recipe(), documents + "/r5.recipe");
    EXPECT_TRUE(r5->isChecked());
}

TEST_F(RecipesTest, ClearListMakesTheBuiltInRecipeCurrent) {
    buildMenu();
    loadFromMenu(recipeFile(QStringLiteral("a.recipe")));
    loadFromMenu(recipeFile(QStringLiteral("b.recipe")));
    // Clear List is enabled once the recent list holds entries.
    EXPECT_TRUE(recipes->clearAction()->isEnabled());
    changed->clear();
    recipes_choose(*menuBar, recipes->clearAction());
    // After clearing, the menu is back in its fresh form, with Clear disabled again.
    EXPECT_EQ(shown_menu_texts(*menuBar), (QStringList{"*" + k_builtin, "|", "Create &Recipe...", "&Load Recipe...",
                                            "-&Clear List", "|"}));
    EXPECT_TRUE(QSettings().value(k_key).toStringList().isEmpty());
    EXPECT_EQ(recipes->current_recipe(), default_recipe_path());
    ASSERT_FALSE(changed->isEmpty());
    EXPECT_EQ(changed->last().first().toString(), default_recipe_path());
}

TEST_F(RecipesTest, CurrentFileDeletedGivesWayToTheBuiltInRecipe) {
    buildMenu();
    const QString warm = recipeFile(QStringLiteral("warm.recipe"));
    loadFromMenu(warm);
    // Both the chosen file and the built-in file are deleted. Asking for the current recipe then
    // falls back to the built-in one and writes its file again.
    ASSERT_TRUE(QFile::remove(warm));
    ASSERT_TRUE(QFile::remove(default_recipe_path()));
    // The spy is cleared before the query because the fallback itself emits recipeChanged with the
    // built-in path.
    changed->clear();
    EXPECT_EQ(recipes->current_recipe(), default_recipe_path());
    EXPECT_TRUE(QFileInfo(default_recipe_path()).isFile());  // written again
    EXPECT_EQ(shown_menu_texts(*menuBar).first(), "*" + k_builtin);
    EXPECT_FALSE(shown_menu_texts(*menuBar).contains("*warm"));
    ASSERT_FALSE(changed->isEmpty());
    EXPECT_EQ(changed->last().first().toString(), default_recipe_path());

    // The current recipe in another letter case than its entry: still checked.
    const QString mixed = recipeFile(QStringLiteral("Mixed.recipe"));
    const QString upper = recipeFile(QStringLiteral("MIXED.recipe"));  // the same name where case counts
    loadFromMenu(mixed);
    // The setting is changed behind the menu's back, and update_actions re-evaluates the checks.
    // "Mixed" stays checked although the stored path names "MIXED.recipe", so the match ignores
    // letter case.
    QSettings().setValue("Settings/Recipe", upper);
    recipes->update_actions();
    EXPECT_TRUE(shown_menu_texts(*menuBar).contains("*Mixed")) << shown_menu_texts(*menuBar).join(", ").toStdString();
}

TEST_F(RecipesTest, ReadOnlyDocumentsFolderStillBuildsTheMenu) {
    // No recipe folder can be made: read-only, and a file in the way for a
    // run as root, which ignores the mode.
    QFile blocker(documents + "/Glinmere");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ::chmod(QFile::encodeName(documents).constData(), 0555);
    // The stored current recipe names a file that does not exist. This forces the fallback to the
    // built-in recipe while nothing can be written.
    QSettings().setValue("Settings/Recipe", documents + "/gone.recipe");

    buildMenu();  // returns: nothing recurses, nothing is raised
    // The built-in file could not be written, yet its entry is still shown, checked and current.
    EXPECT_FALSE(QFileInfo::exists(default_recipe_path()));
    EXPECT_EQ(shown_menu_texts(*menuBar).first(), "*" + k_builtin);
    EXPECT_EQ(recipes->current_recipe(), default_recipe_path());
    recipes->update_actions();
    // update_actions stores the built-in path as the current recipe even though its file is
    // absent.
    EXPECT_EQ(QSettings().value("Settings/Recipe").toString(), default_recipe_path());
    const QByteArray trace = read_all(QString::fromStdString(ipcTraceLogPath()));
    // The failed write leaves its message in the trace log. The last 400 bytes are printed when it
    // is missing.
    EXPECT_TRUE(trace.contains("Error writing recipe")) << trace.right(400).toStdString();

    // Saving a recipe there reports the writer's error and stores nothing.
    scoped_recipe_file_choosers answer({{}, [&](QWidget*, const QString&, const QString&, const QString&) {
                                            return documents + "/Glinmere/recipe/new.recipe";
                                        }});
    // save_recipe throws std::runtime_error and adds nothing to the recent list.
    EXPECT_THROW(recipes->save_recipe({QStringLiteral("Brightness(1EV)")}), std::runtime_error);
    EXPECT_TRUE(QSettings().value(k_key).toStringList().isEmpty());
}

// ---- the creation dialog --------------------------------------------------

TEST_F(RecipesTest, CreationDialogShowsBothHistoriesAndSavesTheSteps) {
    // The current history as the host answers it: one plain step, and one recipe step whose inner
    // steps are split at "/".
    host->currentHistoryAnswer = QStringList{QStringLiteral("Brightness(0.500EV)"), QStringLiteral("Recipe(A/B)")};
    zel::image::_meta_collection history =
        history_of({{"2026-05-01 10:00:00", {L"Crop(1, 2, 30, 20, 60, 40)"}}, {"2026-05-02 11:00:00", {}}});
    history.set_tag("2026-04-30 09:00:00", zel::image::_meta_tag());  // not an edit-history record
    host->operationsHistoryAnswer = history;
    recipeCreateDlg* dialog = openCreate();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create recipe"));
    EXPECT_EQ(dialog->size(), QSize(600, 560));
    // "Recipe(A/B)" becomes a "Recipe" group item with A and B as children, and every item starts
    // checked.
    EXPECT_EQ(tree_text(dialog->treeWidget),
              (QStringList{"[x] Current History", "  [x] Brightness(0.500EV)", "  [x] Recipe", "    [x] A", "    [x] B",
                           "[x] File History", "  [x] 2026-05-01 10:00:00", "    [x] Crop(1, 2, 30, 20, 60, 40)"}));
    // The group item holds no UserRole data, while a step item holds its own text there.
    EXPECT_TRUE(find_item(dialog->treeWidget, "Recipe")->data(0, Qt::UserRole).isNull());
    EXPECT_EQ(find_item(dialog->treeWidget, "A")->data(0, Qt::UserRole).toString(), "A");
    save_screenshot(dialog->frame() ? static_cast<QWidget*>(dialog->frame()) : dialog, "recipes_create_system");

    // Deselect All disables Save As; a click on one operation checks its
    // parents again.
    click(dialog->pushButtonDeselectAll, QPoint(10, 10));
    EXPECT_FALSE(dialog->pushButtonSaveAs->isEnabled());
    // Checking B alone checks Recipe and Current History again, while A and Brightness stay
    // unchecked. Save As is enabled again once a step is checked.
    recipes_click_check(dialog->treeWidget, find_item(dialog->treeWidget, "B"));
    EXPECT_TRUE(dialog->pushButtonSaveAs->isEnabled());
    EXPECT_EQ(tree_text(dialog->treeWidget).mid(0, 5),
              (QStringList{"[x] Current History", "  [ ] Brightness(0.500EV)", "  [x] Recipe", "    [ ] A", "    [x] B"}));
    click(dialog->pushButtonSelectAll, QPoint(10, 10));

    const QString path = documents + "/steps.recipe";
    int asked = 0;
    // The save chooser is called once, with the save caption, the recipe folder and a filter that
    // has no "All files" entry.
    scoped_recipe_file_choosers answer({{}, [&](QWidget*, const QString& caption, const QString& folder,
                                                const QString& filter) {
                                            ++asked;
                                            EXPECT_EQ(caption, QStringLiteral("Save File"));
                                            EXPECT_EQ(folder, recipe_folder());
                                            EXPECT_EQ(filter, QStringLiteral("Recipe files (*.recipe)"));
                                            return path;
                                        }});
    click(dialog->pushButtonSaveAs, QPoint(10, 10));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The lines are the checked steps in tree order: the recipe's children one by one, then the
    // file-history steps after the current ones.
    EXPECT_EQ(dialog->recipeLines(), (QVector<QString>{"Brightness(0.500EV)", "A", "B", "Crop(1, 2, 30, 20, 60, 40)"}));
    // Two header lines, then one step per line, each ending in a newline.
    EXPECT_EQ(read_all(path), QByteArray("version: 2.15.0.0\noperations: \nBrightness(0.500EV)\nA\nB\n"
                                         "Crop(1, 2, 30, 20, 60, 40)\n"));
    // Saving makes the new file current and the only recent entry.
    EXPECT_EQ(recipes->current_recipe(), path);
    EXPECT_EQ(QSettings().value(k_key).toStringList(), QStringList{path});
}

TEST_F(RecipesTest, UncheckedRecipeItemDropsItsStepsAndCancelKeepsTheDialog) {
    // "Recipe (A/B)", with a space, still becomes a group of A and B.
    host->currentHistoryAnswer = QStringList{QStringLiteral("Recipe (A/B)"), QStringLiteral("Crop(1, 2, 3, 4, 5, 6)")};
    recipeCreateDlg* dialog = openCreate();
    // The recipe item unchecked while its steps stay checked.
    find_item(dialog->treeWidget, "Recipe")->setCheckState(0, Qt::Unchecked);
    const QStringList before = tree_text(dialog->treeWidget);

    bool cancelled = false;
    {
        // An empty return stands for a cancelled prompt. The inner scope ends the seam before the
        // checks, so it answers no later prompt.
        scoped_recipe_file_choosers cancel({{}, [&](QWidget*, const QString&, const QString&, const QString&) {
                                                cancelled = true;
                                                return QString();
                                            }});
        click(dialog->pushButtonSaveAs, QPoint(10, 10));
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(dialog->isVisible());
    // A result of 0 means the dialog was neither accepted nor rejected. It stays open with its
    // tree as it was.
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(tree_text(dialog->treeWidget), before);
    // The unchecked Recipe item drops A and B although they are still checked, leaving only Crop.
    EXPECT_EQ(dialog->recipeLines(), QVector<QString>{"Crop(1, 2, 3, 4, 5, 6)"});
    EXPECT_TRUE(QSettings().value(k_key).toStringList().isEmpty());
}

TEST_F(RecipesTest, EmptyTreeSavesAnEmptyRecipe) {
    recipeCreateDlg* dialog = openCreate();  // a document without history
    EXPECT_EQ(dialog->treeWidget->topLevelItemCount(), 0);
    // With no steps at all, Save As is still enabled, unlike after Deselect All on a full tree.
    EXPECT_TRUE(dialog->pushButtonSaveAs->isEnabled());
    const QString path = documents + "/empty.recipe";
    scoped_recipe_file_choosers answer({{}, [&](QWidget*, const QString&, const QString&, const QString&) { return path; }});
    click(dialog->pushButtonSaveAs, QPoint(10, 10));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Only the two header lines are written.
    EXPECT_EQ(read_all(path), QByteArray("version: 2.15.0.0\noperations: \n"));
}

TEST_F(RecipesTest, FailedWriteIsShownAndTheDialogStaysOpen) {
    host->currentHistoryAnswer = QStringList{QStringLiteral("Brightness(0.500EV)")};
    dialogSystemView = false;  // the frameless style
    recipeCreateDlg* dialog = openCreate();
    save_screenshot(dialog->frame() ? static_cast<QWidget*>(dialog->frame()) : dialog, "recipes_create_frameless");
    // The folder does not exist, so the write fails.
    const QString path = documents + "/no such folder/x.recipe";
    scoped_recipe_file_choosers answer({{}, [&](QWidget*, const QString&, const QString&, const QString&) { return path; }});
    QString title, text;
    // The error box is found either as a child of the modal or as the modal itself. Its title and
    // text are kept, then Escape and done(Ok) are both sent so it closes whichever of them reaches
    // it.
    when_modal([&](QWidget* modal) {
        auto* box = modal->findChild<QMessageBox*>();
        if (!box) box = qobject_cast<QMessageBox*>(modal);
        if (box) {
            title = box->windowTitle();
            text = box->text();
            save_screenshot(modal, "recipes_create_write_error");
        }
        QTest::keyClick(modal, Qt::Key_Escape);
        if (box) box->done(QMessageBox::Ok);
    });
    click(dialog->pushButtonSaveAs, QPoint(10, 10));
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(text, QStringLiteral("Error writing recipe"));
    // After the error the dialog stays open with its tree unchanged. No file is written and
    // nothing is listed.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(tree_text(dialog->treeWidget), (QStringList{"[x] Current History", "  [x] Brightness(0.500EV)"}));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QSettings().value(k_key).toStringList().isEmpty());
}

// Save As adds ".recipe" to a name typed without a suffix, as the image's
// Save As adds its type's; a name with a suffix is kept.
TEST_F(RecipesTest, SaveAsAddsTheRecipeSuffixToANameTypedWithoutOne) {
    host->currentHistoryAnswer = QStringList{QStringLiteral("Brightness(0.500EV)")};
    // Typed name and file written. No suffix, or a bare trailing dot, gets ".recipe", so "cool."
    // becomes "cool.recipe", not "cool..recipe". Any other suffix, ".recipe" included, is kept as
    // typed.
    const struct {
        const char* typed;
        const char* written;
    } rows[] = {{"warm", "warm.recipe"}, {"cool.", "cool.recipe"}, {"soft.look", "soft.look"},
                {"hard.recipe", "hard.recipe"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        recipeCreateDlg* dialog = openCreate();
        // Typed into Qt's own save dialog, which starts in the recipe folder.
        QString folder;
        // With no chooser seam, Qt's own file dialog opens. The handler finds the name edit by
        // object name, records the folder the dialog starts in, types the name, and queues accept
        // so it runs after this handler returns.
        when_modal([&](QWidget* modal) {
            auto* files = qobject_cast<QFileDialog*>(modal);
            if (!files) files = modal->findChild<QFileDialog*>();
            auto* name = files ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            // Any other modal is closed, so the test cannot wait forever on it.
            if (!name) {
                modal->close();
                return;
            }
            folder = files->directory().absolutePath() + "/";
            name->setText(QString::fromLatin1(row.typed));
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        });
        click(dialog->pushButtonSaveAs, QPoint(10, 10));
        EXPECT_EQ(folder, recipe_folder());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        const QString written = recipe_folder() + QString::fromLatin1(row.written);
        EXPECT_EQ(read_all(written), QByteArray("version: 2.15.0.0\noperations: \nBrightness(0.500EV)\n"));
        // When a suffix was added, no file is left under the bare typed name.
        if (QString::fromLatin1(row.typed) != QString::fromLatin1(row.written)) {
            EXPECT_FALSE(QFileInfo::exists(recipe_folder() + QString::fromLatin1(row.typed)));
        }
        EXPECT_EQ(recipes->current_recipe(), written);
        // Deletes this row's dialog before the next row opens another.
        created.reset();
    }
}

// Save As of a recipe replaces a file only when the user said yes to the
// name it writes: "warm" typed into Qt's dialog with "warm.recipe" in the
// recipe folder, or handed back as "warm" by a chooser that leaves the
// suffix to the program. No keeps the file byte for byte and the creation
// dialog open; Yes replaces the file.
TEST_F(RecipesTest, SaveAsAsksBeforeReplacingTheRecipeOfTheNameItWrites) {
    host->currentHistoryAnswer = QStringList{QStringLiteral("Brightness(0.500EV)")};
    const QString written = recipe_path(QStringLiteral("warm.recipe"));  // the folder made
    // Two ways of naming the file, each with both answers to the replace question: four passes.
    for (const bool chooser : {false, true}) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(chooser ? "a chooser without the suffix" : "typed into the dialog") +
                         (replace ? ", Yes" : ", No"));
            // The existing file's content, kept so a No answer can be checked byte for byte.
            const QByteArray before("version: 2.15.0.0\noperations: \nSaturation(+10)\n");
            {
                QFile file(written);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(before);
            }
            std::unique_ptr<scoped_recipe_file_choosers> seam;
            // With the seam, the chooser returns the folder plus "warm" with no suffix. Without
            // it, Qt's dialog is used and save_dialog_user types into it.
            if (chooser)
                seam = std::make_unique<scoped_recipe_file_choosers>(recipe_file_choosers{
                    {}, [](QWidget*, const QString&, const QString& folder, const QString&) {
                        return folder + "warm";
                    }});
            recipeCreateDlg* dialog = openCreate();
            {
                // save_dialog_user types "warm" and answers the replace question with replace. It
                // records each question and any other message for the checks below.
                save_dialog_user user(QString(), QStringLiteral("warm"), replace);
                click(dialog->pushButtonSaveAs, QPoint(10, 10));
                // Both ways ask exactly once, and the question names the suffixed file.
                EXPECT_EQ(user.questions, QStringList{"warm.recipe already exists.\nDo you want to replace it?"});
                EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join('|').toStdString();
            }
            if (replace) {
                EXPECT_EQ(dialog->result(), QDialog::Accepted);
                EXPECT_EQ(read_all(written), QByteArray("version: 2.15.0.0\noperations: \nBrightness(0.500EV)\n"));
                EXPECT_EQ(recipes->current_recipe(), written);
            } else {
                EXPECT_NE(dialog->result(), QDialog::Accepted);
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_EQ(read_all(written), before);
                EXPECT_TRUE(QSettings().value(k_key).toStringList().isEmpty());
            }
            // Neither way leaves a file without the suffix.
            EXPECT_FALSE(QFileInfo::exists(recipe_folder() + QStringLiteral("warm")));
            // The dialog, the recent list and the current recipe are cleared, so the next pass
            // starts as the first did.
            created.reset();
            QSettings().remove(k_key);
            QSettings().remove(QStringLiteral("Settings/Recipe"));
        }
    }
}

TEST_F(RecipesTest, CreateRecipeFromTheMenuRunsTheDialogModally) {
    host->currentHistoryAnswer = QStringList{QStringLiteral("Brightness(0.500EV)")};
    buildMenu();
    bool seen = false;
    // The dialog opened from the menu's Create action is found and must show one top-level group,
    // the current history. Its Cancel button is then clicked.
    when_modal([&](QWidget* modal) {
        auto* dialog = modal->findChild<recipeCreateDlg*>();
        if (!dialog) dialog = qobject_cast<recipeCreateDlg*>(modal);
        seen = dialog && dialog->treeWidget->topLevelItemCount() == 1;
        QTest::mouseClick(dialog ? static_cast<QWidget*>(dialog->pushButtonCancel) : modal, Qt::LeftButton);
    });
    recipes_choose(*menuBar, recipes->createAction());
    EXPECT_TRUE(seen);
    // After Cancel no modal widget remains open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// ---- applying a recipe ----------------------------------------------------

TEST_F(RecipesTest, RecipeAppliesAsOneUndoStep) {
    // A second test image replaces the one opened in SetUp.
    host->openImage(make_test_state(60, 40, 0.25f));
    const float before = host->store()->current_image()->get_image()->get_channel_B()[5][5];
    const double mean = mean_B(*host->store()->current_image()->get_image());
    // A copy of the source is taken before the run, to replay the steps on it one by one.
    const auto source = recipes_copy_of(*host->store()->current_image()->get_image());
    // The first line holds two steps joined by "/", so the recipe runs three steps. The 50 %
    // resize takes 60 x 40 to 30 x 20.
    const QString path = recipeFile(QStringLiteral("two steps.recipe"),
                                    {QStringLiteral("Brightness(1EV)/Resize(50, 50, %)"), QStringLiteral("Brightness(-0.5EV)")});
    ASSERT_TRUE(host->loadRecipe(path)) << host->errors.join("; ").toStdString();
    // One undo entry named after the recipe's base name, and one history line listing all the
    // steps.
    EXPECT_EQ(host->undoEntries, QStringList{"Recipe - two steps"});
    EXPECT_EQ(host->getCurrentHistory(),
              QStringList{"Recipe (Brightness(1EV)/Resize(50, 50, %)/Brightness(-0.5EV))"});
    const zel::image::_internal_image* done = host->store()->current_image()->get_image();
    EXPECT_EQ(done->get_width(), 30);
    EXPECT_EQ(done->get_height(), 20);
    // The three steps in order, as the library runs them.
    recipeOperation loaded;
    // recipeOperation parses the same file on its own, so its steps can be run through the
    // transform driver on the copy.
    loaded.loadRecipe(nullptr, 60, 40, path, 0.2f);
    // Three operations confirm that the "/" inside a line was split into separate steps.
    ASSERT_EQ(loaded.get_operations().size(), 3);
    auto expected = recipes_copy_of(*source);
    zel::_task_controller_dummy none;
    for (const _operation_lib& step : loaded.get_operations())
        _zelinstance::get_instance()->get_transform_driver()->run(step.get_name(), expected.get(), step.get_params(),
                                                                  &none);
    // The host's result matches the step-by-step run within a relative 1e-6.
    EXPECT_LE(relative_difference(*done, *expected), 1e-6);
    EXPECT_NE(mean_B(*done), mean);

    // Undo restores the size and a sample exactly and empties the history. Redo brings back the
    // resized image with the same single undo entry.
    host->undo();
    EXPECT_EQ(host->store()->current_image()->get_image()->get_width(), 60);
    EXPECT_FLOAT_EQ(host->store()->current_image()->get_image()->get_channel_B()[5][5], before);
    EXPECT_TRUE(host->getCurrentHistory().isEmpty());
    host->redo();
    EXPECT_EQ(host->store()->current_image()->get_image()->get_width(), 30);
    EXPECT_EQ(host->undoEntries, QStringList{"Recipe - two steps"});
}

TEST_F(RecipesTest, RecipeThatFailsToLoadChangesNothing) {
    const QString path = write_recipe(documents + "/wand.recipe", QStringLiteral("2.0.0"),
                                      {QStringLiteral("Brightness(1EV)"), QStringLiteral("Magic Wand(1)")});
    const _historic_image* state = host->store()->current_image();
    const int undo = host->store()->undo_count();
    // The Magic Wand of 2.0.0 has no transformation any more: the recipe is
    // refused while it loads, before anything runs.
    EXPECT_FALSE(host->loadRecipe(path));
    ASSERT_EQ(host->errors.size(), 1);
    EXPECT_TRUE(host->errors.first().contains("Magic Wand")) << host->errors.first().toStdString();
    // runs stays 0 and the current image and undo count are untouched: the refusal happened before
    // anything ran.
    EXPECT_EQ(host->runs, 0);
    EXPECT_EQ(host->store()->current_image(), state);
    EXPECT_EQ(host->store()->undo_count(), undo);
    EXPECT_TRUE(host->undoEntries.isEmpty());
    EXPECT_FALSE(host->modified);

    host->errors.clear();
    // A missing file gives one error starting "Can't open recipe file" and leaves the image as it
    // was.
    EXPECT_FALSE(host->loadRecipe(documents + "/missing.recipe"));
    ASSERT_EQ(host->errors.size(), 1);
    EXPECT_TRUE(host->errors.first().startsWith("Can't open recipe file")) << host->errors.first().toStdString();
    EXPECT_EQ(host->store()->current_image(), state);
}

// ---- the whole story ------------------------------------------------------

namespace {

// 160 x 100: a brightness ramp with a fine texture and a bright corner.
std::unique_ptr<_historic_image> recipes_make_scene() {
    // 160 x 100, with 0.2 as the meta's third argument.
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(160, 100, 0.2f));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) {
            // Ramp from 0.05 to about 0.65 across x, plus a 0.05-step texture repeating every 12
            // px in x and 20 px in y. At x = 80, y = 0: 0.05 + 0.3 + 0.05 × (26 % 4 = 2) = 0.45.
            float B = 0.05f + 0.6f * float(x) / 160.0f + 0.05f * float((x / 3 + y / 5) % 4);
            // The bottom-right 30 x 30 block (x from 130, y from 70) is set to 20.
            if (x >= 130 && y >= 70) B = 20.0f;
            image->get_channel_B()[y][x] = B;
            // In C++, (x - y) % 20 is negative when y > x, so e ranges from -0.038 to 0.038.
            image->get_channel_e()[y][x] = 0.002f * float((x - y) % 20);
            // x + 2y is never negative, so f ranges from -0.038 to 0.
            image->get_channel_f()[y][x] = -0.001f * float((x + 2 * y) % 20);
        }
    zel::_task_controller_dummy none;
    return _historic_image::from_working_image(*image, none);
}

void type(QLineEdit* edit, const QString& text) {
    // Focus and select-all make the keystrokes replace the edit's text, as when a user types over
    // it.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Types the values into the dialog's edits and presses OK.
template <class Dialog>
void edit_with(operationHost& host, const std::vector<std::pair<const char*, QString>>& values) {
    // The host shows the dialog. The dialog deletes itself after OK, which the QPointer below
    // watches.
    auto* dialog = new Dialog(&host);
    host.showOperationDialog(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
    for (const auto& [name, text] : values) {
        // The template keyword is needed because the dialog's type depends on the Dialog
        // parameter.
        auto* edit = dialog->template findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_NE(edit, nullptr) << name;
        type(edit, text);
    }
    auto* ok = dialog->template findChild<QPushButton*>(QStringLiteral("okButton"));
    ASSERT_NE(ok, nullptr);
    // Waits up to five seconds for OK to become enabled before clicking it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, 5000));
    QPointer<Dialog> guard(dialog);
    click(ok, QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
}

}  // namespace

TEST_F(RecipesTest, RecipeFromTheFileHistoryReproducesTheEdit) {
    host->openImage(recipes_make_scene());
    edit_with<brightnessContrastDlg>(*host, {{"editBrightness", "0.5"}, {"editContrast", "1.2"}});
    edit_with<shadowHighlightDlg>(*host, {{"editHighlight", "0.25"}, {"editShadow", "1"}, {"editMidtone", "-1"}});
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    const QStringList edits = host->getCurrentHistory();
    ASSERT_EQ(edits.size(), 2);
    zel::_task_controller_dummy none;
    // A copy of the edited state, the reference the replayed recipe is compared with.
    const auto edited = _historic_image::from_working_image(*host->getOriginalImage()->get_image(), none);

    // Saved as Qor with its history, as the main window saves, and reopened.
    const QString qor = documents + "/edited.qor";
    QString key;
    // Puts the edits into the image's metadata before it is saved. key receives the function's
    // output and is not read afterwards.
    append_operations_history(*host->getOriginalImage()->get_image(), edits, key);
    zel::_config_params out;
    out.set("file", qor.toStdWString());
    out.set("format", L"qor");
    _image_processor().save(host->getOriginalImage(), out);
    // Reopened from disk, the image has an empty current history, so its edits appear only in the
    // file history.
    host->openImage(_historic_image::load_from_file(qor, 0));
    ASSERT_TRUE(host->getCurrentHistory().isEmpty());

    // The recipe made from the file history through the menu.
    buildMenu();
    const QString path = recipe_folder() + "edit.recipe";
    // Both chooser slots answer path, for the dialog's save and for any open while this seam is in
    // scope.
    scoped_recipe_file_choosers answers(
        {[&](QWidget*, const QString&, const QString&, const QString&) { return path; },
         [&](QWidget*, const QString&, const QString&, const QString&) { return path; }});
    QStringList tree;
    // Inside the modal, the tree is recorded and Save As is clicked, which saves to path and
    // closes the dialog.
    when_modal([&](QWidget* modal) {
        auto* dialog = modal->findChild<recipeCreateDlg*>();
        if (!dialog) dialog = qobject_cast<recipeCreateDlg*>(modal);
        if (!dialog) return;
        tree = tree_text(dialog->treeWidget);
        save_screenshot(modal, "recipes_create_file_history");
        QTest::mouseClick(dialog->pushButtonSaveAs, Qt::LeftButton);
    });
    recipes_choose(*menuBar, recipes->createAction());
    // Four rows: File History, the record's stamp, and the two edits.
    ASSERT_EQ(tree.size(), 4) << tree.join(" | ").toStdString();
    EXPECT_EQ(tree[0], "[x] File History");
    EXPECT_EQ(tree[2], "    [x] " + edits[0]);
    EXPECT_EQ(tree[3], "    [x] " + edits[1]);
    ASSERT_TRUE(QFileInfo(path).isFile());

    // Loaded from the menu and applied to the original.
    loadFromMenu(path);
    ASSERT_EQ(recipes->current_recipe(), path);
    // A recipe made from these edits is not reported as the dynamic range mapping kind.
    EXPECT_FALSE(recipes->is_dynamic_range_mapping_recipe(path, 3));
    // A fresh scene is opened, because the current document now carries the edits.
    host->openImage(recipes_make_scene());
    ASSERT_TRUE(host->loadRecipe(recipes->current_recipe())) << host->errors.join("; ").toStdString();
    EXPECT_EQ(host->undoEntries, QStringList{"Recipe - edit"});
    EXPECT_EQ(host->getCurrentHistory(), QStringList{"Recipe (" + edits.join('/') + ")"});
    // The captions print three decimals of values given with at most two.
    EXPECT_LE(relative_difference(*host->getOriginalImage()->get_image(), *edited->get_image()), 1e-4);
}

// A resize made in percent in the dialog, recorded as a recipe from the
// document's history, gives the original file the size the dialog gave and
// the same pixels: applied from the Recipe menu and in a batch.
TEST_F(RecipesTest, PercentResizeReplaysAsTheSizeTheDialogGave) {
    const QString original = documents + "/original.qor";
    {
        zel::_config_params out;
        out.set("file", original.toStdWString());
        out.set("format", L"qor");
        // The scene is saved as Qor first, so the resize is made on an image loaded from a file,
        // as the batch will load it.
        _image_processor().save(recipes_make_scene().get(), out);
    }
    host->openImage(_historic_image::load_from_file(original, 0));
    ASSERT_EQ(host->getOriginalImage()->get_image()->get_width(), 160);

    // 33 % of 160 x 100, chosen and typed in the dialog.
    auto* dialog = new resizeDlg(host.get());
    host->showOperationDialog(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
    auto* unit = dialog->findChild<QComboBox*>(QStringLiteral("comboUnit"));
    ASSERT_NE(unit, nullptr);
    unit->setFocus();
    // The down arrow moves the unit combo to index 1, the unit in which typing 33 gives 52 x 33
    // px.
    QTest::keyClick(unit, Qt::Key_Down);
    ASSERT_EQ(unit->currentIndex(), 1);
    type(dialog->findChild<QLineEdit*>(QStringLiteral("editWidth")), QStringLiteral("33"));
    // The height follows the width, so both read 33.
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("editHeight"))->text(), QStringLiteral("33"));
    // 33 % of 160 is 52.8 and of 100 is 33. The label shows 52, so the fraction is dropped.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("labelSize"))->text(), QStringLiteral("52 x 33 px"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("okButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, 5000));
    QPointer<resizeDlg> guard(dialog);
    click(ok, QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    const zel::image::_internal_image* made = host->getOriginalImage()->get_image();
    ASSERT_EQ(made->get_width(), 52);
    ASSERT_EQ(made->get_height(), 33);
    // A deep copy of the dialog's result, kept through the later openImage calls.
    const auto resized = recipes_copy_of(*made);
    zel::_task_controller_dummy none;
    const auto resizedState = _historic_image::from_working_image(*made, none);
    // The resize is the one line of the current history that the recipe is made from.
    ASSERT_EQ(host->getCurrentHistory().size(), 1);

    // The recipe made from the Current History through the menu.
    buildMenu();
    const QString path = recipe_folder() + "third.recipe";
    scoped_recipe_file_choosers answers(
        {{}, [&](QWidget*, const QString&, const QString&, const QString&) { return path; }});
    // The creation dialog is found in the modal and Save As is clicked at once.
    when_modal([&](QWidget* modal) {
        auto* create = modal->findChild<recipeCreateDlg*>();
        if (!create) create = qobject_cast<recipeCreateDlg*>(modal);
        if (create) QTest::mouseClick(create->pushButtonSaveAs, Qt::LeftButton);
    });
    recipes_choose(*menuBar, recipes->createAction());
    ASSERT_TRUE(QFileInfo(path).isFile());

    // Loaded from the menu and applied to the original file.
    loadFromMenu(path);
    ASSERT_EQ(recipes->current_recipe(), path);
    // The original file is reopened, so the recipe runs on the 160 x 100 image.
    host->openImage(_historic_image::load_from_file(original, 0));
    ASSERT_TRUE(host->loadRecipe(recipes->current_recipe())) << host->errors.join("; ").toStdString();
    const zel::image::_internal_image* replayed = host->getOriginalImage()->get_image();
    EXPECT_EQ(replayed->get_width(), 52);
    EXPECT_EQ(replayed->get_height(), 33);
    // Exactly equal: the replay gives the same size and the same pixels as the dialog did.
    EXPECT_EQ(relative_difference(*replayed, *resized), 0.0);

    // In a batch: the output equals the dialog's result saved alike.
    const QString outputs = documents + "/batch";
    zel::_config_params exr;
    exr.set("format", L"exr");
    QList<_batch_error> errors;
    // The progress reporter is a shared instance, reset so the batch starts from a clean state.
    _progress_reporter::get_instance()->reset();
    _batch_processor batch;
    ASSERT_TRUE(batch.process({original}, path, outputs, false, exr, errors));
    ASSERT_TRUE(errors.isEmpty()) << errors.first().message.toStdString();
    // The dialog's result is saved with the same EXR parameters, so both sides go through the same
    // writer.
    const QString reference = documents + "/reference.exr";
    zel::_config_params save = exr;
    save.set("file", reference.toStdWString());
    _image_processor().save(resizedState.get(), save);
    // The batch writes the output into the output folder as the input's base name, " - ", the
    // recipe's base name and ".exr".
    const auto batched = _historic_image::load_from_file(outputs + "/original - third.exr", 0);
    const auto expected = _historic_image::load_from_file(reference, 0);
    ASSERT_TRUE(batched && batched->get_image() && expected && expected->get_image());
    EXPECT_EQ(batched->get_image()->get_width(), 52);
    EXPECT_EQ(batched->get_image()->get_height(), 33);
    EXPECT_EQ(relative_difference(*batched->get_image(), *expected->get_image()), 0.0);
}
