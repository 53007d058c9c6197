// test-display: xvfb
// The Merge-to-HDR dialog, its output options and its folder picker, driven
// as the user drives them: tabs, buttons, check marks, drops, the file
// chooser's answers and the picker's count box. The record the dialog emits
// on Merge is checked field by field; the merges themselves run in
// test_merge_stories.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QSizeGrip>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

#include "app/app_test_support.h"
#include "app/ui/gui_test_support.h"
#include "core/merge_scenes.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/dialogs/open_choosers.h"
#include "ui/merge/folder_picker_dlg.h"
#include "ui/merge/merge_hdr_dlg.h"
#include "ui/merge/merge_settings_dlg.h"
#include "ui/widgets/tree_widget_recipe.h"

namespace {

// Empty files are enough here: the dialog looks at names only.
QString make_files(const QString& folder, const QStringList& names) {
    const QString dir = app_test_scratch("merge_dialog", folder);
    // The folder is removed before it is recreated, so each run starts from exactly `names`. Files
    // left from an earlier run would change the scene counts and names asserted below.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    for (const QString& name : names) {
        QFile file(dir + "/" + name);
        // Opening for writing creates the file with zero length. The QFile closes it when it goes
        // out of scope at the end of each pass.
        file.open(QIODevice::WriteOnly);
    }
    return dir;
}

// Joins each name to `dir` with a forward slash, the form the dialog's paths are compared in. For
// example, in("/t", {"a.jpg", "b.jpg"}) gives {"/t/a.jpg", "/t/b.jpg"}.
QStringList in(const QString& dir, const QStringList& names) {
    QStringList out;
    for (const QString& name : names) out << dir + "/" + name;
    return out;
}

// A null point, the default, means the widget's centre. Tabs and check boxes pass their own point
// because what they must hit is not at the widget's centre.
void merge_click(QWidget* widget, QPoint at = QPoint()) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// Clicks the tab's rectangle on the bar instead of calling setCurrentIndex, so the switch runs
// through the same path as a user's click.
void click_tab(MergeHDRDlg& dialog, int index) {
    QTabBar* bar = dialog.tabWidget->tabBar();
    merge_click(bar, bar->tabRect(index).center());
}

// The centre of an item's check box.
QPoint check_point(QTreeWidget* tree, QTreeWidgetItem* item) {
    // Builds the style option the view would paint the item with, a check indicator plus display
    // text, so the style reports where it draws the box. The rectangle is in viewport coordinates,
    // which is what a click on the viewport expects.
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    return tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree).center();
}

// Answers the next message box with its first button; its text lands in
// `shown`.
void answer_merge_box(QString& shown) {
    // The callback gets whichever modal widget appears. If no message box is found as that widget
    // or as its child, the widget is closed so its modal loop ends, and `shown` stays as it was.
    when_modal([&shown](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) box = modal->findChild<QMessageBox*>();
        if (!box) {
            modal->close();
            return;
        }
        shown = box->text();
        // A box with no buttons is closed instead, which still ends it.
        if (!box->buttons().isEmpty())
            box->buttons().first()->click();
        else
            box->close();
    });
}

// Answers the folder picker: the count typed (when given), then the folder
// chosen, or Cancel when `folder` is empty.
void answer_picker(const QString& folder, const QString& shots, bool* seen = nullptr) {
    // Captures by value because the callback runs later, after this function has returned. `seen`
    // is a pointer the caller must keep alive until then.
    when_modal([=](QWidget* modal) {
        auto* picker = qobject_cast<folderPickerDlg*>(modal);
        if (seen) *seen = picker != nullptr;
        if (!picker) {
            modal->close();
            return;
        }
        // A null `shots` leaves the count the picker opened with. An empty but non-null string
        // would clear the box and type nothing.
        if (!shots.isNull()) {
            // Select-all plus Backspace clears the box through key events, then the keys are typed
            // one by one, so the picker's per-key checking and storing run as they do for a user.
            picker->shotsEdit()->selectAll();
            QTest::keyClick(picker->shotsEdit(), Qt::Key_Backspace);
            QTest::keyClicks(picker->shotsEdit(), shots);
        }
        // Rejecting makes the caller's browse return no folder.
        if (folder.isEmpty()) {
            picker->reject();
            return;
        }
        // The folder is set first. Choose is clicked only when the picker has that button.
        picker->setDirectory(folder);
        if (picker->chooseButton()) merge_click(picker->chooseButton());
    });
}

// Sends a drag-enter and then a drop straight to the dialog, with the paths as local file URLs.
void drop(MergeHDRDlg& dialog, const QStringList& paths, bool* enterAccepted = nullptr) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at = dialog.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    if (enterAccepted) *enterAccepted = enter.isAccepted();
    // A refused enter gets no drop, as with a real drag, so a refusal can be checked on its own.
    if (!enter.isAccepted()) return;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &dropped);
}

// Row texts of a list. In the custom tab these are bare file names.
QStringList rows(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Column-0 text of each top-level item, which is each scene's output name in the batch tree.
QStringList scene_names(const QTreeWidget* tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) out << tree->topLevelItem(i)->text(0);
    return out;
}

// Image count of each scene, in tree order.
QList<int> scene_sizes(const QTreeWidget* tree) {
    QList<int> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) out << tree->topLevelItem(i)->childCount();
    return out;
}

// Strips folders, so records can be compared by file name alone.
QStringList names_of(const QList<QFileInfo>& files) {
    QStringList out;
    for (const QFileInfo& f : files) out << f.fileName();
    return out;
}

// SetUp and TearDown reset the same two things. Some tests change stored settings or flip
// dialogSystemView in loops, and neither may carry over into another test.
class MergeDialog : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        // Stored counts, folders, white balance and mapping would otherwise leak from one test
        // into the next.
        QSettings().clear();
        dialogSystemView = true;
    }
    void TearDown() override {
        QSettings().clear();
        dialogSystemView = true;
    }

    // A dialog shown as the main window shows it; Merge's record is kept.
    std::unique_ptr<MergeHDRDlg> open(const QStringList& options = {}) {
        // applyOptions runs before show. CommandLineOptionsSurviveShowing checks that showing does
        // not undo it.
        auto dialog = std::make_unique<MergeHDRDlg>(nullptr);
        if (!options.isEmpty()) dialog->applyOptions(options);
        // Each emitted record replaces `emitted` and adds one to `merges`, so a test sees the last
        // record and how many were sent.
        QObject::connect(dialog.get(), &MergeHDRDlg::mergeImage, [this](const mergeHDROperation& op) {
            emitted = op;
            ++merges;
        });
        dialog->show();
        // Waiting for exposure makes the clicks that follow land on a mapped window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        return dialog;
    }

    // Add Folder on the batch tab with the picker's answers.
    void add_folder(MergeHDRDlg& dialog, const QString& folder, const QString& shots) {
        // `seen` is set only by the picker callback. The check below confirms that Add Folder
        // opened the folder picker and not some other modal.
        bool seen = false;
        answer_picker(folder, shots, &seen);
        merge_click(dialog.addImagesButton);
        EXPECT_TRUE(seen);
    }

    // Empty until a Merge emits. Tests reset it when they reuse the fixture in a loop.
    std::optional<mergeHDROperation> emitted;
    int merges = 0;
};

}  // namespace

// ------------------------------------------------------------------ batch tab

TEST_F(MergeDialog, SevenFilesThreePerSceneMakeScenesNamedByTheirNumbers) {
    // Six numbered raw files at three per scene give two scenes. The leftover JPEG makes a third
    // scene, and notes.txt gets no row, as the sizes 3, 3, 1 below show.
    const QString dir = make_files("seven", {"IMG_0042.CR2", "IMG_0043.CR2", "IMG_0044.CR2", "IMG_0045.CR2",
                                             "IMG_0046.CR2", "IMG_0047.CR2", "sunset.jpg", "notes.txt"});
    auto dialog = open();
    click_tab(*dialog, 1);
    ASSERT_EQ(dialog->tabWidget->currentIndex(), 1);
    // On the batch tab the add button works by folder.
    EXPECT_EQ(dialog->addImagesButton->text(), "Add Folder");
    EXPECT_TRUE(dialog->settingsButton->isEnabled());
    // Merge stays disabled until at least one scene exists.
    EXPECT_FALSE(dialog->mergeButton->isEnabled());

    add_folder(*dialog, dir, "3");
    // The picker stores the typed count and the chosen folder.
    EXPECT_EQ(QSettings().value("Settings/MergeShotsPerScene").toInt(), 3);
    EXPECT_EQ(QSettings().value("Settings/MergeLastFolder").toString(), dir);
    QTreeWidget* tree = dialog->batchMergeTree;
    // Worked example: 7 usable files at 3 per scene gives 3 + 3 + 1.
    EXPECT_EQ(scene_sizes(tree), (QList<int>{3, 3, 1}));
    // Scenes made of numbered files are named from their first and last numbers. The unnumbered
    // scene gets Scene plus its position.
    EXPECT_EQ(scene_names(tree), (QStringList{"hdr-0042-0044", "hdr-0045-0047", "Scene3"}));
    EXPECT_EQ(dialog->sceneOutputNames(), scene_names(tree));
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    // An image item carries its full path in its text, tooltip and UserRole data. It starts
    // checked and can be neither edited nor dragged.
    QTreeWidgetItem* image = tree->topLevelItem(2)->child(0);
    EXPECT_EQ(image->text(0), dir + "/sunset.jpg");
    EXPECT_EQ(image->toolTip(0), dir + "/sunset.jpg");
    EXPECT_EQ(image->data(0, Qt::UserRole).toString(), dir + "/sunset.jpg");
    EXPECT_EQ(image->checkState(0), Qt::Checked);
    EXPECT_FALSE(image->flags() & (Qt::ItemIsEditable | Qt::ItemIsDragEnabled));
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(dialog->mergeButton->isEnabled());
    save_screenshot(dialog->window(), "merge_hdr_batch_tab");

    // A second folder goes on counting; Remove All starts at Scene1 again.
    const QString plain = make_files("plain", {"a.jpg", "b.jpg"});
    // A null count keeps the stored 3. The two JPEGs make one scene, numbered 4 because three
    // scenes already exist.
    add_folder(*dialog, plain, QString());
    EXPECT_EQ(scene_names(tree).last(), "Scene4");
    merge_click(dialog->removeAllButton);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(dialog->sceneOutputNames().isEmpty());
    EXPECT_FALSE(dialog->mergeButton->isEnabled());
    // Once the tree is empty, numbering starts again at 1.
    add_folder(*dialog, plain, QString());
    EXPECT_EQ(scene_names(tree), QStringList{"Scene1"});
}

TEST_F(MergeDialog, RemoveTakesAnImageOrAWholeSceneWithItsName) {
    const QString dir = make_files("remove", {"a.jpg", "b.jpg", "c.jpg", "IMG_0001.jpg", "IMG_0002.jpg",
                                              "x.jpg", "y.jpg"});
    auto dialog = open();
    click_tab(*dialog, 1);
    // Seven files at two per scene give 2, 2, 2, 1.
    add_folder(*dialog, dir, "2");
    QTreeWidget* tree = dialog->batchMergeTree;
    // Name order: IMG_0001, IMG_0002 | a, b | c, x | y
    ASSERT_EQ(scene_names(tree), (QStringList{"hdr-0001-0002", "Scene2", "Scene3", "Scene4"}));

    // A scene goes with its images and its output name.
    tree->setCurrentItem(tree->topLevelItem(1));
    // The scene goes with both its images and its output name. Later scenes are not renumbered:
    // Scene3 stays Scene3.
    merge_click(dialog->removeButton);
    EXPECT_EQ(scene_names(tree), (QStringList{"hdr-0001-0002", "Scene3", "Scene4"}));
    EXPECT_EQ(dialog->sceneOutputNames(), scene_names(tree));
    // One image of two: the scene stays; its last image: the scene goes.
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    // Scene3 held c and x, so removing c leaves it one image and the sizes 2, 1, 1.
    merge_click(dialog->removeButton);
    EXPECT_EQ(scene_sizes(tree), (QList<int>{2, 1, 1}));
    tree->setCurrentItem(tree->topLevelItem(2)->child(0));
    // Scene4 held only y, so removing that image removes the scene as well.
    merge_click(dialog->removeButton);
    EXPECT_EQ(scene_names(tree), (QStringList{"hdr-0001-0002", "Scene3"}));
    EXPECT_EQ(dialog->sceneOutputNames(), scene_names(tree));
    // Nothing current: nothing happens.
    tree->setCurrentItem(nullptr);
    merge_click(dialog->removeButton);
    EXPECT_EQ(tree->topLevelItemCount(), 2);
}

TEST_F(MergeDialog, TheEmittedBatchRecordHoldsTheCheckedScenesWithTheirOwnNames) {
    // Six numbered TIFF files at two per scene give three scenes.
    const QString dir = make_files("checked", {"IMG_0001.tif", "IMG_0002.tif", "IMG_0003.tif", "IMG_0004.tif",
                                               "IMG_0005.tif", "IMG_0006.tif"});
    QSettings().setValue("Settings/MergeOutputFormat", 2);  // TIFF
    QSettings().setValue("Settings/MergeOutput/tiff/bits", 16);
    // The stored output folder is read when the dialog opens and is carried into both the record
    // and the operation's parameters.
    QSettings().setValue("Settings/MergeOutputFolder", dir + "/out");
    auto dialog = open();
    click_tab(*dialog, 1);
    add_folder(*dialog, dir, "2");
    QTreeWidget* tree = dialog->batchMergeTree;
    ASSERT_EQ(scene_names(tree), (QStringList{"hdr-0001-0002", "hdr-0003-0004", "hdr-0005-0006"}));
    dialog->alignCheck->setChecked(false);

    // Unchecking the middle scene unchecks its images.
    QTreeWidgetItem* middle = tree->topLevelItem(1);
    // Clicks the scene's own check box at the point the style reports.
    merge_click(tree->viewport(), check_point(tree, middle));
    ASSERT_EQ(middle->checkState(0), Qt::Unchecked);
    EXPECT_EQ(middle->child(0)->checkState(0), Qt::Unchecked);
    // Merge stays enabled while any scene is checked.
    EXPECT_TRUE(dialog->mergeButton->isEnabled());
    merge_click(dialog->mergeButton);
    ASSERT_EQ(merges, 1);
    const mergeHDROperation& op = *emitted;
    EXPECT_TRUE(op.isBatchMerge());
    EXPECT_FALSE(op.alignSourceImages());
    // Switching to the batch tab set white balance to 1 (see TabSwitchesSelectAsShot…).
    EXPECT_EQ(op.whiteBalanceType(), 1);
    ASSERT_EQ(op.scenes().size(), 2);
    EXPECT_EQ(names_of(op.scenes()[0]), (QStringList{"IMG_0001.tif", "IMG_0002.tif"}));
    EXPECT_EQ(names_of(op.scenes()[1]), (QStringList{"IMG_0005.tif", "IMG_0006.tif"}));
    // The unchecked middle scene is left out, together with its output name. The names of the
    // other two scenes stay as they were.
    EXPECT_EQ(op.sceneOutputNames(), (QStringList{"hdr-0001-0002", "hdr-0005-0006"}));
    EXPECT_EQ(op.outputFolder(), dir + "/out");
    // TIFF results are float, from the TIFF group whatever it says.
    EXPECT_EQ(op.saveConfiguration().get("format"), L"tiff");
    EXPECT_EQ(op.saveConfiguration().get("tiff.type"), L"float");
    // The record holds one operation, whose parameters repeat the folder as a wide string.
    ASSERT_EQ(op.get_operations().size(), 1);
    EXPECT_EQ(op.get_operations().first().get_params().get("output_folder"), (dir + "/out").toStdWString());
    // After emitting, Merge closes the dialog.
    EXPECT_FALSE(dialog->isVisible());

    // Unchecking every scene disables Merge.
    auto again = open();
    click_tab(*again, 1);
    add_folder(*again, dir, "3");
    for (int i = 0; i < again->batchMergeTree->topLevelItemCount(); ++i)
        merge_click(again->batchMergeTree->viewport(),
              check_point(again->batchMergeTree, again->batchMergeTree->topLevelItem(i)));
    EXPECT_FALSE(again->mergeButton->isEnabled());
}

TEST_F(MergeDialog, MixedSuffixesInACheckedSceneKeepTheDialogOpen) {
    // The two suffixes differ only in letter case, yet they count as different types.
    const QString dir = make_files("mixed", {"a.JPG", "b.jpg"});
    auto dialog = open();
    click_tab(*dialog, 1);
    add_folder(*dialog, dir, "2");
    QString shown;
    // The answer is set up before the click because the box is modal and blocks inside the click.
    answer_merge_box(shown);
    merge_click(dialog->mergeButton);
    EXPECT_EQ(shown, "Please use the images of the same type");
    EXPECT_EQ(merges, 0);
    // Nothing is emitted, and the dialog stays open so the user can change the scene.
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(MergeDialog, DragsOverTheBatchTabAreRefused) {
    const QString dir = make_files("drag", {"a.jpg"});
    auto dialog = open();
    click_tab(*dialog, 1);
    bool accepted = true;
    // Starts true so the check below proves the enter was refused and not merely left unset.
    drop(*dialog, in(dir, {"a.jpg"}), &accepted);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(dialog->sourceFiles().isEmpty());
}

// ----------------------------------------------------------------- custom tab

TEST_F(MergeDialog, DropsAndTheChooserFillOneBracketOfMergeSources) {
    const QString dir = make_files("bracket", {"IMG_0042.CR2", "IMG_0043.CR2", "IMG_0044.CR2", "x.exr", "y.jpg"});
    // The dialog opens on tab 0, the custom tab, where files come one at a time.
    auto dialog = open();
    EXPECT_FALSE(dialog->mergeButton->isEnabled());

    bool accepted = false;
    drop(*dialog, in(dir, {"IMG_0042.CR2", "IMG_0043.CR2"}), &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(rows(dialog->customMergeList), (QStringList{"IMG_0042.CR2", "IMG_0043.CR2"}));
    EXPECT_TRUE(dialog->mergeButton->isEnabled());

    // A file already there gives no second row.
    drop(*dialog, in(dir, {"IMG_0043.CR2", "IMG_0043.CR2"}));
    dialog->addImages(in(dir, {"IMG_0042.CR2"}));
    EXPECT_EQ(dialog->customMergeList->count(), 2);

    // An OpenEXR file is no merge source: nothing of the drop is added.
    QString shown;
    answer_merge_box(shown);
    // One unsupported file rejects the whole drop, so the CR2 that comes with it is not added
    // either.
    drop(*dialog, in(dir, {"IMG_0044.CR2", "x.exr"}));
    // Waits up to five seconds because the box from a drop is not checked as shown by the time
    // sendEvent returns. The addImages case below is checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 5000));
    EXPECT_EQ(shown, "Unsupported file types");
    EXPECT_EQ(dialog->customMergeList->count(), 2);
    shown.clear();
    answer_merge_box(shown);
    dialog->addImages(in(dir, {"x.exr"}));
    EXPECT_EQ(shown, "Unsupported file types");
    EXPECT_EQ(dialog->customMergeList->count(), 2);

    // Another kind than the bracket's: the plain warning, nothing added.
    shown.clear();
    answer_merge_box(shown);
    // Mixing a kind that is accepted with the bracket's own kind gives a different warning than an
    // unsupported type.
    dialog->addImages(in(dir, {"IMG_0044.CR2", "y.jpg"}));
    EXPECT_EQ(shown, "Please use files of the same extension");
    EXPECT_EQ(dialog->customMergeList->count(), 2);

    // The chooser: its start folder and answer.
    QString asked_folder;
    open_choosers answers;
    // The seam replaces the merge file chooser for as long as `seam` lives. The lambda records the
    // start folder it is given.
    answers.merge_files = [&](const QString&, const QString& folder, const QString&, const QString&) {
        asked_folder = folder;
        return in(dir, {"IMG_0044.CR2", "IMG_0042.CR2"});
    };
    {
        scoped_open_choosers seam(std::move(answers));
        merge_click(dialog->addImagesButton);
    }
    // With nothing stored, the chooser starts in the Pictures folder, with native separators.
    EXPECT_EQ(asked_folder, QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
    // The folder of the chosen files is stored with a trailing slash.
    EXPECT_EQ(QSettings().value("Settings/BatchMergePath").toString(), dir + "/");
    // The chooser returned 44 and 42. 42 is already listed, so only 44 is appended, after the
    // existing rows.
    EXPECT_EQ(rows(dialog->customMergeList), (QStringList{"IMG_0042.CR2", "IMG_0043.CR2", "IMG_0044.CR2"}));
    EXPECT_TRUE(dialog->addImagesButton->isEnabled());
    save_screenshot(dialog->window(), "merge_hdr_custom_tab");

    // Remove the current row, then Remove All.
    dialog->customMergeList->setCurrentRow(1);
    merge_click(dialog->removeButton);
    EXPECT_EQ(names_of(dialog->sourceFiles()), (QStringList{"IMG_0042.CR2", "IMG_0044.CR2"}));
    merge_click(dialog->removeAllButton);
    EXPECT_TRUE(dialog->sourceFiles().isEmpty());
    EXPECT_FALSE(dialog->mergeButton->isEnabled());
    // Remove with nothing listed must do nothing; the test only checks that it does not fail.
    merge_click(dialog->removeButton);  // no rows: nothing happens
}

TEST_F(MergeDialog, TheEmittedBracketRecordHoldsWhatWasSet) {
    // For each case: the files added, the white-balance and mapping positions chosen, whether to
    // align, and the expected result name.
    const struct {
        QStringList files;
        int wb;
        int mapping;
        bool align;
        QString name;
        int mode;  // what the record carries
    } cases[] = {
        {{"IMG_0042.CR2", "IMG_0043.CR2", "IMG_0044.CR2"}, 1, 2, true, "hdr-0042-0044", 2},
        {{"sunset.jpg"}, 0, 3, false, "Undefined", 3},
        // No mapping runs after a manual white balance.
        {{"IMG_0042.CR2"}, 2, 2, true, "hdr-0042-0042", 0},
    };
    const QString dir = make_files("record", {"IMG_0042.CR2", "IMG_0043.CR2", "IMG_0044.CR2", "sunset.jpg"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Reset on every pass, so the ASSERT below detects a pass that emitted nothing.
        emitted.reset();
        auto dialog = open();
        dialog->addImages(in(dir, c.files));
        dialog->comboWBType->setCurrentIndex(c.wb);
        // Under Manual the mapping combo is disabled, so it is left as it is.
        if (c.wb != 2) dialog->comboDynamicRangeMapping->setCurrentIndex(c.mapping);
        // Toggled with Space only when needed, so the change goes through the check box as a
        // user's key press would. The stored MergeAlign must follow it.
        if (dialog->alignCheck->isChecked() != c.align) {
            dialog->alignCheck->setFocus();
            QTest::keyClick(dialog->alignCheck, Qt::Key_Space);
        }
        merge_click(dialog->mergeButton);
        ASSERT_TRUE(emitted.has_value());
        const mergeHDROperation& op = *emitted;
        EXPECT_FALSE(op.isBatchMerge());
        EXPECT_EQ(op.alignSourceImages(), c.align);
        EXPECT_EQ(op.whiteBalanceType(), c.wb);
        EXPECT_EQ(op.dynamicRangeMappingMode(), c.mode);
        EXPECT_EQ(names_of(op.sourceFiles()), c.files);
        EXPECT_EQ(op.resultName(), c.name);
        ASSERT_EQ(op.get_operations().size(), 1);
        // The single operation's parameters must mirror the record's align, white-balance and
        // mapping fields.
        const zel::_config_params p = op.get_operations().first().get_params();
        EXPECT_EQ(p.get_bool("align_source_images"), c.align);
        EXPECT_EQ(p.get_int("wb_type"), c.wb);
        EXPECT_EQ(p.get_int("dynamic_range_mapping"), c.mode);
        // The default of true only applies when MergeAlign is absent. Each pass must have stored
        // its own choice.
        EXPECT_EQ(QSettings().value("Settings/MergeAlign", true).toBool(), c.align);
    }
}

// ------------------------------------------------- white balance and mapping

TEST_F(MergeDialog, TabSwitchesSelectAsShotWithoutPassingThroughMinusOne) {
    // Stored Manual on the custom tab opens with Manual selected and mapping disabled.
    QSettings().setValue("Settings/CustomMergeWBType", 2);
    auto dialog = open();
    EXPECT_EQ(dialog->comboWBType->currentIndex(), 2);
    EXPECT_EQ(dialog->whiteBalanceType(), 2);
    EXPECT_FALSE(dialog->comboDynamicRangeMapping->isEnabled());
    QList<int> seen;
    // Logs every index the combo passes through during the tab switches.
    QObject::connect(dialog->comboWBType, &QComboBox::currentIndexChanged, [&](int i) { seen << i; });
    // The batch tab offers two white-balance entries and the custom tab three. Every switch, in
    // either direction, selects and stores index 1, and index 1 stays selected when the custom tab
    // offers three again.
    for (const int tab : {1, 0, 1}) {
        click_tab(*dialog, tab);
        EXPECT_EQ(dialog->comboWBType->currentIndex(), 1);
        EXPECT_EQ(dialog->whiteBalanceType(), 1);
        EXPECT_EQ(QSettings().value("Settings/CustomMergeWBType").toInt(), 1);
        EXPECT_EQ(dialog->comboWBType->count(), tab == 1 ? 2 : 3);
    }
    EXPECT_FALSE(seen.contains(-1));
    // Leaving Manual enables mapping again.
    EXPECT_TRUE(dialog->comboDynamicRangeMapping->isEnabled());
}

TEST_F(MergeDialog, CommandLineOptionsSurviveShowing) {
    QSettings().setValue("Settings/CustomMergeWBType", 0);
    QSettings().setValue("Settings/MergeAlign", true);
    // The options override the stored values: manual white balance and no alignment. The other two
    // options in the list do not change these results.
    auto dialog = open({"/wb_manual", "/align_source_off", "/autorun_merge", "/WB_DEFAULT"});
    EXPECT_EQ(dialog->comboWBType->currentIndex(), 2);
    EXPECT_EQ(dialog->whiteBalanceType(), 2);
    EXPECT_FALSE(dialog->alignCheck->isChecked());
    EXPECT_FALSE(dialog->alignSourceImages());
    // Without options the stored choices are shown.
    auto plain = open({"/unknown"});
    EXPECT_EQ(plain->comboWBType->currentIndex(), 2);  // the first dialog stored Manual
    EXPECT_FALSE(plain->alignCheck->isChecked());
}

TEST_F(MergeDialog, TheMappingControlIsStoredRestoredAndDisabledUnderManual) {
    {
        auto dialog = open();
        EXPECT_EQ(dialog->comboDynamicRangeMapping->currentText(), "None");
        EXPECT_EQ(dialog->dynamicRangeMappingMode(), 0);
        dialog->comboDynamicRangeMapping->setFocus();
        // Two Down keys move from None, at index 0, to Optimal, at index 2. The choice is stored
        // at once.
        QTest::keyClick(dialog->comboDynamicRangeMapping, Qt::Key_Down);
        QTest::keyClick(dialog->comboDynamicRangeMapping, Qt::Key_Down);
        EXPECT_EQ(dialog->comboDynamicRangeMapping->currentText(), "Optimal");
        EXPECT_EQ(dialog->dynamicRangeMappingMode(), 2);
        EXPECT_EQ(QSettings().value("Settings/MergeDynamicRangeMapping").toInt(), 2);
        // Manual disables mapping; going back to index 0 enables it again.
        dialog->comboWBType->setCurrentIndex(2);
        EXPECT_FALSE(dialog->comboDynamicRangeMapping->isEnabled());
        dialog->comboWBType->setCurrentIndex(0);
        EXPECT_TRUE(dialog->comboDynamicRangeMapping->isEnabled());
    }
    // A new dialog restores the stored position.
    auto dialog = open();
    EXPECT_EQ(dialog->comboDynamicRangeMapping->currentIndex(), 2);
    EXPECT_EQ(dialog->dynamicRangeMappingMode(), 2);
    QSettings().setValue("Settings/MergeDynamicRangeMapping", 9);  // edited by hand
    auto edited = open();
    // A stored position outside the list falls back to index 0.
    EXPECT_EQ(edited->comboDynamicRangeMapping->currentIndex(), 0);
}

// ---------------------------------------------------------------- the picker

TEST_F(MergeDialog, PickerEnablesChooseForTwoToNinetyEightAndStoresEachValidValue) {
    const QString dir = make_files("picker", {});
    // A fresh picker with nothing stored shows a count of 3, with Choose enabled.
    folderPickerDlg picker(dir, nullptr);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(picker.windowTitle(), "Browsing");
    ASSERT_NE(picker.chooseButton(), nullptr);
    EXPECT_EQ(picker.shotsEdit()->text(), "3");
    EXPECT_TRUE(picker.chooseButton()->isEnabled());
    save_screenshot(&picker, "merge_folder_picker");
    const struct {
        const char* typed;
        bool enabled;
        int stored;
    } cases[] = {// Each key counts: "99" passes through a valid 9.
                 {"1", false, 3}, {"99", false, 9}, {"", false, 9}, {"2", true, 2},
                 {"98", true, 98}, {"0", false, 98}, {"7", true, 7}};
    for (const auto& c : cases) {
        picker.shotsEdit()->selectAll();
        QTest::keyClick(picker.shotsEdit(), Qt::Key_Backspace);
        QTest::keyClicks(picker.shotsEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(picker.chooseButton()->isEnabled(), c.enabled) << c.typed;
        EXPECT_EQ(QSettings().value("Settings/MergeShotsPerScene", 3).toInt(), c.stored) << c.typed;
    }
    // Letters do not get in.
    QTest::keyClicks(picker.shotsEdit(), "x");
    EXPECT_EQ(picker.shotsEdit()->text(), "7");
    // While invalid, Return does not confirm either.
    picker.shotsEdit()->clear();
    // With the box empty, accept() is refused and the picker stays visible.
    picker.accept();
    EXPECT_TRUE(picker.isVisible());
    picker.reject();

    // Typed, then cancelled: the next addition uses it.
    answer_picker(QString(), "5");
    // Cancelling returns an empty path, but the 5 typed first stays stored.
    EXPECT_TRUE(browseForFolder(dir, nullptr).isEmpty());
    EXPECT_EQ(QSettings().value("Settings/MergeShotsPerScene").toInt(), 5);
    answer_picker(dir, QString());
    // Compared as QDir, so a differing separator or trailing slash in the returned path does not
    // fail the check.
    EXPECT_EQ(QDir(browseForFolder(dir, nullptr)), QDir(dir));
}

// ---------------------------------------------------------- output options

TEST_F(MergeDialog, OutputOptionsListTheOutputTypesAndTiffHasNoSettings) {
    // The constructor's first argument comes back as tabIndex().
    MergeSettingsDlg dialog(1, nullptr);
    EXPECT_EQ(dialog.tabIndex(), 1);
    // Positions 0, 1 and 2 are QOR, EXR and TIFF, as the configurations below show. The item data
    // values are checked as they stand.
    ASSERT_EQ(dialog.comboFileType->count(), 3);
    EXPECT_EQ(dialog.comboFileType->itemData(0).toInt(), 7);
    EXPECT_EQ(dialog.comboFileType->itemData(1).toInt(), 8);
    EXPECT_EQ(dialog.comboFileType->itemData(2).toInt(), 3);
    EXPECT_EQ(dialog.comboFileType->currentIndex(), 0);
    EXPECT_TRUE(dialog.buttonSettings->isEnabled());
    dialog.comboFileType->setCurrentIndex(2);
    // TIFF, at position 2, has no settings to open.
    EXPECT_FALSE(dialog.buttonSettings->isEnabled());
    // An empty stored folder shows the default.
    EXPECT_EQ(dialog.editOutputFolder->text(),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Glinmere/");
    // An empty stored string also gives the default folder.
    QSettings().setValue("Settings/MergeOutputFolder", QString());
    MergeSettingsDlg empty(1, nullptr);
    EXPECT_EQ(empty.editOutputFolder->text(), default_merge_output_folder());

    // Without asking: the options stored under each type's group.
    QSettings().setValue("Settings/MergeOutput/tiff/bits", 8);
    QSettings().setValue("Settings/MergeOutput/exr/format", 1);
    QSettings().setValue("Settings/MergeOutput/exr/compression", 1);
    EXPECT_EQ(dialog.saveConfiguration(false).get("tiff.type"), L"float");
    dialog.comboFileType->setCurrentIndex(1);
    // The stored compression value 1 reads back as zip.
    const zel::_config_params exr = dialog.saveConfiguration(false);
    EXPECT_EQ(exr.get("format"), L"exr");
    EXPECT_EQ(exr.get("exr.compression"), L"zip");
    dialog.comboFileType->setCurrentIndex(0);
    EXPECT_EQ(dialog.saveConfiguration(false).get("format"), L"qor");
    // A stored position out of the list is QOR.
    QSettings().setValue("Settings/MergeOutputFormat", 7);
    MergeSettingsDlg edited(1, nullptr);
    EXPECT_EQ(edited.comboFileType->currentIndex(), 0);
    EXPECT_EQ(edited.saveConfiguration(false).get("format"), L"qor");
    QSettings().remove("Settings/MergeOutputFormat");
    // Cancelled: the type stays as stored.
    dialog.show();
    // Cancel writes nothing, even though the combo was moved to position 0.
    merge_click(dialog.puttonCancel);
    EXPECT_FALSE(QSettings().contains("Settings/MergeOutputFormat"));
}

TEST_F(MergeDialog, OutputOptionsStoreATypedFolderOnlyWhenItCanBeWritten) {
    const QString dir = make_files("output", {"plain.txt"});
    // Both passes run the same checks: one with the system dialog style and one with the custom
    // frame.
    for (const bool system : {true, false}) {
        dialogSystemView = system;
        MergeSettingsDlg dialog(1, nullptr);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.window()));
        EXPECT_EQ(dialog.windowTitle(), "Merge to HDR Options");
        save_screenshot(dialog.window(), system ? "merge_options_system" : "merge_options_custom");
        dialog.editOutputFolder->clear();
        // A path to an existing file cannot be written as a folder.
        QTest::keyClicks(dialog.editOutputFolder, dir + "/plain.txt");
        QString shown;
        answer_merge_box(shown);
        merge_click(dialog.buttonOk);
        EXPECT_EQ(shown, "Please choose a folder that can be written");
        // The warning keeps the dialog open and stores no folder.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(QSettings().contains("Settings/MergeOutputFolder"));

        dialog.editOutputFolder->clear();
        // A path that does not exist yet under the scratch folder is accepted.
        QTest::keyClicks(dialog.editOutputFolder, dir + "/results");
        dialog.comboFileType->setCurrentIndex(1);
        merge_click(dialog.buttonOk);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(QSettings().value("Settings/MergeOutputFolder").toString(), dir + "/results");
        // The format is stored as position 1, EXR.
        EXPECT_EQ(QSettings().value("Settings/MergeOutputFormat").toInt(), 1);
        MergeSettingsDlg next(1, nullptr);
        EXPECT_EQ(next.editOutputFolder->text(), dir + "/results");
        // Cleared so the second pass starts with no folder stored.
        QSettings().clear();
    }
}

TEST_F(MergeDialog, ScreenshotsInBothStyles) {
    const QString dir = make_files("shots", {"IMG_0042.CR2", "IMG_0043.CR2", "IMG_0044.CR2"});
    for (const bool system : {true, false}) {
        dialogSystemView = system;
        auto dialog = open();
        dialog->addImages(in(dir, {"IMG_0042.CR2", "IMG_0043.CR2", "IMG_0044.CR2"}));
        // Both styles open at the same fixed size. The size grip exists but is sized 0 by 0.
        EXPECT_EQ(dialog->size(), QSize(558, 484));
        auto* grip = dialog->findChild<QSizeGrip*>();
        ASSERT_NE(grip, nullptr);
        EXPECT_EQ(grip->size(), QSize(0, 0));
        EXPECT_EQ(dialog->windowTitle(), "Merge to HDR");
        save_screenshot(dialog->window(), system ? "merge_hdr_system" : "merge_hdr_custom");
        // Closed before the next pass opens a dialog in the other style.
        dialog->close();
    }
}

// Settings on the batch tab runs the options; a folder chosen with Browse is
// stored at once and survives Cancel.
TEST_F(MergeDialog, SettingsOpensTheOptionsWhoseBrowseStoresAtOnce) {
    const QString dir = make_files("browse", {});
    auto dialog = open();
    click_tab(*dialog, 1);
    bool seen = false;
    int tab = -1;
    // The options dialog is modal, so it is handled inside its own callback. Its tab index and its
    // Browse behaviour are checked there.
    when_modal([&](QWidget* modal) {
        auto* options = qobject_cast<MergeSettingsDlg*>(modal);
        if (!options) options = modal->findChild<MergeSettingsDlg*>();
        seen = options != nullptr;
        if (!options) {
            modal->close();
            return;
        }
        tab = options->tabIndex();
        // Registered before Browse is clicked, because the file dialog opens modally inside that
        // click.
        when_modal([dir](QWidget* chooser) {
            auto* files = qobject_cast<QFileDialog*>(chooser);
            if (!files) {
                chooser->close();
                return;
            }
            files->setDirectory(dir);
            // Accepting through invokeMethod takes the folder just set as the answer.
            QMetaObject::invokeMethod(files, "accept");
        });
        merge_click(options->buttonBrowse);
        EXPECT_EQ(options->editOutputFolder->text(), dir);
        // Cancel follows Browse: the folder must already be stored, as the last check shows.
        merge_click(options->puttonCancel);
    });
    merge_click(dialog->settingsButton);
    EXPECT_TRUE(seen);
    // Settings on the batch tab opens the options with tab index 1.
    EXPECT_EQ(tab, 1);
    EXPECT_EQ(QSettings().value("Settings/MergeOutputFolder").toString(), dir);
}
