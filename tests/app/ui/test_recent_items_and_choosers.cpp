// The recent-items menus (image files and display profiles, with the
// built-in "sRGB" entry where there is no monitor profile), the ICC profile
// chooser and the open command's file choosers: the real Qt dialogs driven by
// a timer, and the choosers' contract through the seam that tests answer;
// the "All files" entry of the profile, recipe and presets choosers.
#include <gtest/gtest.h>
#include <zel/color/colorspace.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "app/app_test_support.h"
#include "app/ui/gui_test_support.h"
#include "core/zelinstance.h"
#include "helpers/image/display_profile.h"
#include "helpers/image/image_converter.h"
#include "ui/dialogs/icc_profile_file_dialog.h"
#include "ui/dialogs/open_choosers.h"
#include "ui/dialogs/open_dialog_helper.h"
#include "ui/presets/preset_file_chooser.h"
#include "ui/recipes/recent_recipe.h"
#include "ui/widgets/recent_files_icc.h"
#include "ui/widgets/recent_files_images.h"

namespace {

// Folder where the free ICC profile package installs its profiles; the tests that need them skip
// when a profile there cannot be read.
const QString recent_icc_dir = QStringLiteral("/usr/share/color/icc/");

QString recent_scratch(const QString& name) { return app_test_scratch("recent_items", name); }

// Writes `bytes` (one "x" by default, which is not a usable profile) to a scratch file and returns
// its path even when the file could not be opened.
QString touch(const QString& name, const QByteArray& bytes = QByteArray("x")) {
    const QString path = recent_scratch(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

// An unreadable or missing file gives an empty array, which callers take as "not installed" and
// skip on.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The owner of the menus: receives the actions' triggers as the main window
// and the status bar do.
class MenuOwner : public QObject {
    Q_OBJECT
public:
    // Left null, color_profile_slot does nothing; tests that want a chosen profile fed back into
    // the menu set it.
    _recent_files_icc* icc = nullptr;
    // The paths of the triggered entries, in the order they were triggered.
    QStringList opened;
public slots:
    // Only an action as sender counts; its data carries the full path, not the possibly shortened
    // menu text.
    void _open_recent_file_slot() {
        if (auto* action = qobject_cast<QAction*>(sender())) opened << action->data().toString();
    }
    // What the status bar does with a chosen profile.
    void color_profile_slot() {
        // Re-adding the chosen path puts it at the front and makes it current, which is how the
        // tests below see a menu choice take effect.
        if (auto* action = qobject_cast<QAction*>(sender()); action && icc)
            icc->add_item(action->data().toString());
    }
};

// Three parallel views of the visible actions, in menu order; `checked` holds menu texts, not
// paths.
struct shown {
    QStringList texts;
    QStringList data;
    QStringList checked;
};
// Hidden actions are the unused slots of the fixed-size menu, so skipping them leaves just the
// entries a user would see.
shown visible_actions(const _recent_files& menu) {
    shown s;
    for (QAction* a : menu.actions())
        if (a->isVisible()) {
            s.texts << a->text();
            s.data << a->data().toString();
            if (a->isChecked()) s.checked << a->text();
        }
    return s;
}

// Colours the display converter gives for two saturated working colours.
QList<QColor> probe(_image_converter& converter) {
    // Comparing the lists from two converters shows whether they map these colours alike, which
    // tells which display profile is in force.
    return {converter.ef_to_color(0.2f, -0.1f), converter.ef_to_color(-0.15f, 0.12f)};
}

class RecentItems : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_library_for_tests(); }
    void SetUp() override {
        // Stored lists from an earlier test would otherwise seed the menus, and an empty provider
        // means the tests start with no monitor profile.
        QSettings().clear();
        install_monitor_profile_provider({});
    }
    void TearDown() override {
        QSettings().clear();
        install_monitor_profile_provider({});
        // Rebuilt so that a display profile chosen during a test does not carry over into the next
        // one.
        _zelinstance::get_instance()->get_image_converter()->rebuild();
    }
};

TEST_F(RecentItems, ImageFilesKeepTheNewestFirstWithoutDuplicatesAndShortenLongPaths) {
    MenuOwner owner;
    // Ten slots, stored under this settings key; all ten actions exist from the start and are
    // shown or hidden as entries come and go.
    _recent_files_images recent(&owner, 10, QStringLiteral("Recent Files/recentFileList"));
    QMenu menu;
    recent.add_to_menu(&menu);
    ASSERT_EQ(recent.actions().size(), 10);
    // No entry: every action and the separator hidden.
    EXPECT_TRUE(visible_actions(recent).texts.isEmpty());
    EXPECT_FALSE(recent.separator()->isVisible());

    const QString a = QStringLiteral("/photos/a.jpg"), b = QStringLiteral("/photos/b.jpg");
    recent.add_item(a);
    recent.add_item(b);
    // Adding `a` again moves it to the front instead of listing it twice, so the stored list is
    // {a, b}.
    recent.add_item(a);
    EXPECT_EQ(QSettings().value("Recent Files/recentFileList").toStringList(), QStringList({a, b}));
    // Each text has an accelerator prefix "&n " numbered by position.
    EXPECT_EQ(visible_actions(recent).texts, QStringList({"&1 " + a, "&2 " + b}));

    // Four entries: actions 5 to 10 hidden, the separator shown.
    recent.add_item("/photos/c.jpg");
    recent.add_item("/photos/d.jpg");
    shown s = visible_actions(recent);
    EXPECT_EQ(s.texts.size(), 4);
    EXPECT_TRUE(recent.separator()->isVisible());
    for (int i = 4; i < 10; ++i) EXPECT_FALSE(recent.actions()[i]->isVisible()) << i;

    // The eleventh distinct file pushes the oldest out.
    for (int i = 0; i < 7; ++i) recent.add_item(QStringLiteral("/photos/%1.tif").arg(i));
    QStringList stored = QSettings().value("Recent Files/recentFileList").toStringList();
    EXPECT_EQ(stored.size(), 10);
    EXPECT_EQ(stored.first(), QStringLiteral("/photos/6.tif"));
    EXPECT_FALSE(stored.contains(b));  // the oldest of the eleven
    EXPECT_TRUE(stored.contains(a));

    // 61 characters: the first 60 and "...".
    const QString long_path = "/" + QString(60, QLatin1Char('p'));
    ASSERT_EQ(long_path.size(), 61);
    recent.add_item(long_path);
    // Only the shown text is cut; the action's data keeps the whole path for opening.
    EXPECT_EQ(recent.actions()[0]->text(), "&1 " + long_path.left(60) + "...");
    EXPECT_EQ(recent.actions()[0]->data().toString(), long_path);
    EXPECT_EQ(recent.actions()[1]->text(), QStringLiteral("&2 /photos/6.tif"));

    menu.adjustSize();
    save_screenshot(&menu, QStringLiteral("recent_files_menu"));

    // A triggered entry reaches the owner with its path.
    recent.actions()[1]->trigger();
    EXPECT_EQ(owner.opened, QStringList({"/photos/6.tif"}));

    recent.set_enabled(false);
    for (QAction* action : recent.actions()) EXPECT_FALSE(action->isEnabled());
}

TEST_F(RecentItems, TheMonitorsProfileStaysLastAndComesBackAfterClearList) {
    const QByteArray adobe = read_file(recent_icc_dir + "compatibleWithAdobeRGB1998.icc");
    if (adobe.isEmpty()) GTEST_SKIP() << "icc-profiles-free is not installed";
    // The provider writes the Adobe-compatible profile to whatever path it is given and reports
    // success only when every byte was written.
    install_monitor_profile_provider([&](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(adobe) == adobe.size();
    });
    // With a provider installed, a monitor profile path must now exist.
    const QString monitor = monitor_profile_path();
    ASSERT_FALSE(monitor.isEmpty());

    MenuOwner owner;
    _recent_files_icc icc(&owner, 10);
    owner.icc = &icc;
    QSignalSpy changed(&icc, &_recent_files_icc::colorspaceChanged);
    QMenu menu;
    icc.add_to_menu(&menu);
    // Seeds an empty list with the monitor's profile, shown by its base name.
    icc.ensure_icc_profiles();
    EXPECT_EQ(stored_icc_profiles(), QStringList({monitor}));
    EXPECT_EQ(visible_actions(icc).texts, QStringList({"monitor"}));

    QStringList profiles;
    // Eleven distinct files, one more than the menu holds.
    for (int i = 0; i < 11; ++i) profiles << touch(QStringLiteral("profile%1.icc").arg(i));
    for (const QString& p : profiles) icc.add_item(p);
    QStringList stored = stored_icc_profiles();
    // The monitor's profile keeps the last slot, leaving nine for the others: profiles 10 down to
    // 2 stay, while 0 and 1 fall out.
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored.first(), profiles[10]);
    EXPECT_EQ(stored.last(), monitor);
    EXPECT_EQ(stored.mid(0, 9),
              QStringList({profiles[10], profiles[9], profiles[8], profiles[7], profiles[6],
                           profiles[5], profiles[4], profiles[3], profiles[2]}));
    // The newest addition also becomes the current profile setting.
    EXPECT_EQ(QSettings().value("Settings/ICC Profile").toString(), profiles[10]);
    EXPECT_EQ(visible_actions(icc).checked, QStringList({"profile10"}));

    // The monitor's profile again: to the end, not to the front.
    icc.add_item(monitor);
    stored = stored_icc_profiles();
    EXPECT_EQ(stored.first(), profiles[10]);
    EXPECT_EQ(stored.last(), monitor);
    EXPECT_EQ(visible_actions(icc).checked, QStringList({"monitor"}));

    // A stored path that differs from the display profile only in letter
    // case is shown checked.
    store_icc_settings(profiles[10], QStringList({profiles[10].toUpper(), monitor}));
    icc.update_actions();
    EXPECT_EQ(visible_actions(icc).checked.size(), 1);
    EXPECT_TRUE(icc.actions()[0]->isChecked());

    icc._clear_list_slot();
    EXPECT_EQ(stored_icc_profiles(), QStringList({monitor}));
    EXPECT_EQ(visible_actions(icc).texts, QStringList({"monitor"}));
    // Eleven additions, the monitor's re-addition and the clear give at least thirteen changes; an
    // exact count is not required.
    EXPECT_GE(changed.count(), 13);

    // A menu object and its actions go with their owner, and leave the menu.
    auto* owner2 = new MenuOwner;
    auto* icc2 = new _recent_files_icc(owner2, 10);
    QMenu menu2;
    icc2->add_to_menu(&menu2);
    // Ten actions plus the separator.
    EXPECT_EQ(menu2.actions().size(), 11);
    delete owner2;
    // The actions leave with their owner, but the separator stays in the menu.
    EXPECT_EQ(menu2.actions().size(), 1);  // the separator
}

TEST_F(RecentItems, WithoutAMonitorProfileTheBuiltInSrgbEntryTakesItsPlace) {
    const QString adobe_path = recent_icc_dir + "compatibleWithAdobeRGB1998.icc";
    if (!QFile::exists(adobe_path)) GTEST_SKIP() << "icc-profiles-free is not installed";
    ASSERT_TRUE(monitor_profile_path().isEmpty());
    _image_converter* display = _zelinstance::get_instance()->get_image_converter();
    _image_converter srgb_reference;
    auto srgb = zel::color::make_colorspace_sRGB(true);
    srgb_reference.set_display_colorspace(*srgb);
    _image_converter adobe_reference;
    ASSERT_TRUE(adobe_reference.set_display_profile(adobe_path));
    // Unless the two references differ, matching one of them below would prove nothing.
    ASSERT_NE(probe(srgb_reference), probe(adobe_reference));

    MenuOwner owner;
    _recent_files_icc icc(&owner, 10);
    owner.icc = &icc;
    // Rebuilding on each change is what makes the shared display converter follow the menu in this
    // test.
    QObject::connect(&icc, &_recent_files_icc::colorspaceChanged, [&] { display->rebuild(); });
    QSignalSpy changed(&icc, &_recent_files_icc::colorspaceChanged);
    QMenu menu;
    icc.add_to_menu(&menu);
    icc.ensure_icc_profiles();
    shown s = visible_actions(icc);
    EXPECT_EQ(s.texts, QStringList({"sRGB"}));
    EXPECT_EQ(s.checked, QStringList({"sRGB"}));
    // The built-in entry is a real action placed in the menu, not just stored text.
    EXPECT_TRUE(menu.actions().contains(icc.actions()[0]));

    // Another profile: checked, and the display follows it.
    icc.add_item(adobe_path);
    s = visible_actions(icc);
    EXPECT_EQ(s.texts, QStringList({"compatibleWithAdobeRGB1998", "sRGB"}));
    EXPECT_EQ(s.checked, QStringList({"compatibleWithAdobeRGB1998"}));
    EXPECT_EQ(probe(*display), probe(adobe_reference));

    // Ten more profiles never push the built-in entry out.
    const QByteArray usable = read_file(recent_icc_dir + "sRGB.icc");
    ASSERT_FALSE(usable.isEmpty());
    for (int i = 0; i < 10; ++i) icc.add_item(touch(QStringLiteral("other%1.icc").arg(i), usable));
    s = visible_actions(icc);
    // Nine of the new profiles plus the built-in entry fill the ten slots; the Adobe profile and
    // the oldest new one have been pushed out.
    EXPECT_EQ(s.texts.size(), 10);
    EXPECT_EQ(s.texts.last(), QStringLiteral("sRGB"));
    // Re-added so a non-sRGB profile is current and first before "sRGB" is chosen.
    icc.add_item(adobe_path);

    // Choosing "sRGB" (the menu's action) stores no profile file and returns
    // the display to sRGB.
    const int before = changed.count();
    QAction* srgb_action = nullptr;
    for (QAction* a : icc.actions())
        if (a->isVisible() && a->text() == QStringLiteral("sRGB")) srgb_action = a;
    ASSERT_NE(srgb_action, nullptr);
    srgb_action->trigger();
    EXPECT_EQ(changed.count(), before + 1);
    // Choosing sRGB stores the key with an empty value rather than removing it.
    EXPECT_TRUE(QSettings().contains("Settings/ICC Profile"));
    EXPECT_TRUE(QSettings().value("Settings/ICC Profile").toString().isEmpty());
    EXPECT_EQ(visible_actions(icc).checked, QStringList({"sRGB"}));
    // The previous profile stays in the list; only the check mark moves.
    EXPECT_EQ(visible_actions(icc).texts.first(), QStringLiteral("compatibleWithAdobeRGB1998"));
    EXPECT_EQ(probe(*display), probe(srgb_reference));

    menu.adjustSize();
    save_screenshot(&menu, QStringLiteral("recent_icc_menu_srgb"));

    // Clear List: the built-in entry only.
    icc._clear_list_slot();
    EXPECT_EQ(visible_actions(icc).texts, QStringList({"sRGB"}));
}

// The real dialogs, answered by a timer on the modal file dialog.
class FileChoosers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_library_for_tests(); }
    void SetUp() override {
        QSettings().clear();
        install_monitor_profile_provider({});
    }
    void TearDown() override { QSettings().clear(); }
};

// Types `name` into the modal file dialog and presses Return (an empty name:
// Cancel); the dialog's caption, folder and filters go to the out values.
struct seen_dialog {
    QString caption;
    QString folder;
    QStringList filters;
    QString selected_filter;
};
void answer_file_dialog(const QString& name, seen_dialog* seen) {
    // Runs once the next modal widget appears; anything that is not a file dialog is closed so the
    // call under test returns.
    when_modal([name, seen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        seen->caption = dialog->windowTitle();
        seen->folder = dialog->directory().absolutePath();
        seen->filters = dialog->nameFilters();
        seen->selected_filter = dialog->selectedNameFilter();
        // An empty name means Cancel: the dialog's own button when it has one, otherwise a plain
        // reject.
        if (name.isEmpty()) {
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            QPushButton* cancel = buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
            if (cancel)
                QTest::mouseClick(cancel, Qt::LeftButton);
            else
                dialog->reject();
            return;
        }
        // The file name edit of Qt's own dialog; without it the dialog is rejected so the test
        // fails instead of waiting.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            dialog->reject();
            return;
        }
        edit->setFocus();
        // A bare name is resolved against the folder the dialog shows, so the returned path lands
        // in the scratch folder.
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

TEST_F(FileChoosers, TheIccProfileDialogStartsInTheDisplayProfilesFolder) {
    const QString chosen = touch("display.icc");
    const QString other = touch("other.icm");
    store_icc_settings(chosen, QStringList{chosen});

    seen_dialog seen;
    answer_file_dialog(QStringLiteral("other.icm"), &seen);
    QString path = QStringLiteral("untouched");
    // Starts from a non-empty value to show that the choice overwrites it.
    ask_icc_profile_file(path, nullptr);
    EXPECT_EQ(path, other);
    EXPECT_EQ(seen.caption, QStringLiteral("Open ICC profile"));
    // The dialog opens in the folder of the profile stored as current.
    EXPECT_EQ(seen.folder, QFileInfo(chosen).absolutePath());
    EXPECT_EQ(seen.filters, QStringList({"ICC profiles (*.icc *.icm)", "All Files (*)"}));

    answer_file_dialog(QString(), &seen);
    ask_icc_profile_file(path, nullptr);
    // Unlike the open dialog, cancelling here empties the path rather than keeping its old value.
    EXPECT_TRUE(path.isEmpty());
}

// The "All files" entry of the ICC profile, recipe and presets choosers
// lets the dialog list every file of the folder, names without a dot
// included: chosen in the dialog, it sets its folder model's name filters,
// which keep what they match and hide the rest.
TEST_F(FileChoosers, AllFilesListsNamesWithoutADot) {
    // Each case opens one chooser in a way that shows its modal file dialog.
    const struct {
        const char* chooser;
        std::function<void()> ask;
    } cases[] = {
        {"ICC profile",
         [] {
             QString path;
             ask_icc_profile_file(path, nullptr);
         }},
        {"recipe",
         [] {
             QWidget parent;
             _recent_recipe recipes(&parent, 10, QStringLiteral("Recipe/recentRecipeList"));
             recipes.loadRecipe();
         }},
        {"presets", [] { QPresetManagerUi::askFile(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chooser);
        QString chosenFilter;
        QStringList kept;
        QStringList filters;
        when_modal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // Qt's own dialog names its file type box "fileTypeCombo"; without it or the folder
            // model the dialog is closed and the case fails.
            auto* types = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
            auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
            if (!types || !model) {
                modal->close();
                return;
            }
            // "All files", the last entry, chosen as the user does.
            types->setFocus();
            // End selects the last entry of the combo box, which is "All files" in each chooser.
            QTest::keyClick(types, Qt::Key_End);
            chosenFilter = dialog->selectedNameFilter();
            filters = model->nameFilters();
            // A pattern such as "*.*" would leave out "no dot here", so this name is what shows
            // the filter really lists every file.
            for (const QString& name : {QStringLiteral("no dot here"), QStringLiteral("profile.icc"),
                                        QStringLiteral("warm.recipe"), QStringLiteral("presets.xml")})
                if (QDir::match(filters, name)) kept << name;
            dialog->reject();
        });
        c.ask();
        // "All " covers both spellings, "All Files" and "All files", used by the different
        // choosers.
        EXPECT_TRUE(chosenFilter.startsWith(QStringLiteral("All "))) << chosenFilter.toStdString();
        EXPECT_EQ(kept, QStringList({"no dot here", "profile.icc", "warm.recipe", "presets.xml"}))
            << filters.join(' ').toStdString();
    }
}

TEST_F(FileChoosers, TheOpenDialogReturnsTheFileTypedAndNothingOnCancel) {
    const QString jpeg = touch("typed.jpg");
    _open_dialog_helper helper;
    // The dialog is expected to open in this folder, as the check on `seen.folder` below confirms.
    helper.set_start_folder(QFileInfo(jpeg).absolutePath());

    seen_dialog seen;
    answer_file_dialog(QStringLiteral("typed.jpg"), &seen);
    QString path;
    EXPECT_TRUE(helper.show_open_dialog(path));
    EXPECT_EQ(path, jpeg);
    // A JPEG asks no white balance question, so the mode stays 0.
    EXPECT_EQ(helper.chosen_mode(), 0);
    EXPECT_EQ(seen.caption, QStringLiteral("Open File"));
    EXPECT_EQ(seen.folder, QFileInfo(jpeg).absolutePath());
    ASSERT_FALSE(seen.filters.isEmpty());
    EXPECT_TRUE(seen.filters.first().startsWith(QStringLiteral("All supported images (")));
    EXPECT_EQ(seen.filters.last(), QStringLiteral("All files (*)"));
    // An empty entry in the filter list would show as a blank line in the type box.
    EXPECT_FALSE(seen.filters.contains(QString()));

    answer_file_dialog(QString(), &seen);
    QString untouched = QStringLiteral("/before.jpg");
    // Cancel reports false and leaves the caller's path as it was.
    EXPECT_FALSE(helper.show_open_dialog(untouched));
    EXPECT_EQ(untouched, QStringLiteral("/before.jpg"));
}

TEST_F(FileChoosers, TheChoosersKeepTheirContractThroughTheSeam) {
    _open_dialog_helper helper;
    helper.set_start_folder(QStringLiteral("/pictures"));
    QString offered = QStringLiteral("/pictures/a.jpg");
    int questions = 0;
    // Non-negative values are returned as the chosen mode.
    int answer = 0;  // < 0: the question is cancelled
    QString folder_seen;
    open_choosers answers;
    // The seam's file chooser is given a folder and two other strings; returning an empty string
    // stands for no file chosen.
    answers.open_file = [&](const QString&, const QString& folder, const QString&) {
        folder_seen = folder;
        return offered;
    };
    answers.white_balance_mode = [&](int& mode) {
        ++questions;
        if (answer < 0) return false;
        mode = answer;
        return true;
    };
    // The answers stay in effect while `seam` lives, replacing the real dialogs in this test.
    scoped_open_choosers seam(std::move(answers));

    // A JPEG: no question, mode 0.
    QString path;
    EXPECT_TRUE(helper.show_open_dialog(path));
    EXPECT_EQ(path, offered);
    EXPECT_EQ(helper.chosen_mode(), 0);
    EXPECT_EQ(questions, 0);
    // The start folder set on the helper reaches the chooser unchanged.
    EXPECT_EQ(folder_seen, QStringLiteral("/pictures"));

    // A camera RAW file: the question, whose answer is the mode.
    offered = QStringLiteral("/pictures/b.DNG");
    // A camera RAW file asks the question every time; each answer becomes the chosen mode.
    for (const int mode : {2, 1, 0}) {
        SCOPED_TRACE(mode);
        answer = mode;
        path.clear();
        EXPECT_TRUE(helper.show_open_dialog(path));
        EXPECT_EQ(path, offered);
        EXPECT_EQ(helper.chosen_mode(), mode);
    }
    EXPECT_EQ(questions, 3);

    // Cancel in the question: nothing chosen, nothing changed.
    answer = 2;
    // Mode 2 is set first so the cancelled attempt can be seen to leave it unchanged.
    ASSERT_TRUE(helper.show_open_dialog(path));
    answer = -1;
    path = QStringLiteral("/earlier.jpg");
    EXPECT_FALSE(helper.show_open_dialog(path));
    EXPECT_EQ(path, QStringLiteral("/earlier.jpg"));
    EXPECT_EQ(helper.chosen_mode(), 2);

    // No file chosen.
    offered.clear();
    // An empty answer from the file chooser means failure, without asking the question.
    EXPECT_FALSE(helper.show_open_dialog(path));
}

TEST_F(FileChoosers, TheMergeChooserPreselectsTheCommonSuffixAndReportsNothingChosen) {
    _open_dialog_helper helper;
    QStringList returned;
    QString filter_seen, selected_seen;
    open_choosers answers;
    answers.merge_files = [&](const QString&, const QString&, const QString& filter,
                              const QString& selected) {
        filter_seen = filter;
        selected_seen = selected;
        return returned;
    };
    scoped_open_choosers seam(std::move(answers));

    QStringList files;
    EXPECT_FALSE(helper.show_merge_dialog(files, QStringLiteral("jpg")));
    EXPECT_TRUE(files.isEmpty());
    // The filter arrives as one string with entries joined by ";;", Qt's separator for file dialog
    // filters.
    const QStringList entries = filter_seen.split(QStringLiteral(";;"));
    EXPECT_FALSE(entries.contains(QString()));
    EXPECT_TRUE(entries.contains(selected_seen));
    // The suffix "jpg" preselects the JPEG entry, which must be one of the listed entries.
    EXPECT_TRUE(selected_seen.startsWith(QStringLiteral("JPEG")));

    // Without a suffix nothing is preselected; the files chosen are appended.
    files = QStringList({"/a.jpg"});
    returned = QStringList({"/b.jpg", "/c.jpg"});
    // An empty suffix preselects nothing, and the chosen files are appended after those already in
    // the list.
    EXPECT_TRUE(helper.show_merge_dialog(files, QString()));
    EXPECT_TRUE(selected_seen.isEmpty());
    EXPECT_EQ(files, QStringList({"/a.jpg", "/b.jpg", "/c.jpg"}));
}

}  // namespace

#include "test_recent_items_and_choosers.moc"
