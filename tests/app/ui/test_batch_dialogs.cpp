// test-display: xvfb
// The batch-processing dialogs and the start-up dialog driven with clicks
// and keys: the Execute rule and the jobs of the source tree, Add Images and
// Add Folder (file questions answered through their seams), the output
// options and their settings, the error list, the start-up buttons; and the
// user's road: a recipe made on the test host batched over ten files to
// 16-bit TIFF, the outputs read back by tools we did not write.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_driver.h>
#include <zel/transformation/transform_driver.h>

#include "app/task_test_support.h"
#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/support/operation_host.h"
#include "core/recipe_file.h"
#include "core/recipe_operation.h"
#include "core/rotate_operations.h"
#include "core/zelinstance.h"
#include "ui/batch/batch_choosers.h"
#include "ui/batch/batch_processing_dlg.h"
#include "ui/batch/batch_processing_error.h"
#include "ui/batch/batch_processing_options.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/dialogs/save_options/jpeg_setting_dlg.h"
#include "ui/dialogs/save_options/tiff_setting_dlg.h"
#include "ui/dialogs/start_up_dlg.h"
#include "ui/operations/brightness_contrast_dlg.h"
#include "ui/widgets/tree_widget_batch_processing.h"

using namespace chrome_test;

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Runs `answer` on the first modal widget other than `current` (the dialog
// whose button is about to open it).
void when_modal_after(QWidget* current, std::function<void(QWidget*)> answer) {
    // The QPointer becomes null if `current` is destroyed, so the check below never compares
    // against a dangling pointer; any visible modal then qualifies.
    QPointer<QWidget> guard(current);
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, guard, answer]() {
        QWidget* modal = QApplication::activeModalWidget();
        // Keeps polling every 10 ms while there is no modal, while the modal is still `current`,
        // or while the new one is not visible yet.
        if (!modal || modal == guard.data() || !modal->isVisible()) return;
        // Stops and deletes the timer before answering, because the answer may open its own modal
        // loop, in which this timer would otherwise fire again.
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

// The dialog of type T that a modal widget is or holds (a framed dialog is
// the content of its frame).
template <class T>
T* dialog_in(QWidget* modal) {
    // Takes the modal itself when it is a T; otherwise it searches the modal's children, and a
    // null modal gives nullptr.
    if (auto* d = qobject_cast<T*>(modal)) return d;
    return modal ? modal->findChild<T*>() : nullptr;
}

// The asserts make a hidden or disabled button fail the test instead of the click silently doing
// nothing.
void batch_click_button(QAbstractButton* button) {
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(button->isEnabled());
    // Check boxes and radio buttons are clicked 8 pixels from the left, on the indicator, because
    // the centre of a wide one can fall outside the area that reacts to a click.
    const bool indicator = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    click(button, indicator ? QPoint(8, button->height() / 2) : button->rect().center());
}

// Clicks the check box of a tree row.
void batch_click_check(QTreeWidget* tree, QTreeWidgetItem* item) {
    // Builds an option the way an item view does for a checkable row, so the style reports where
    // it draws that row's check indicator.
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    click(tree->viewport(), box.center());
}

// Selects a row with a click on its text.
void batch_click_row(QTreeWidget* tree, QTreeWidgetItem* item) {
    const QRect rect = tree->visualItemRect(item);
    // Clicks 60 pixels in from the row's left edge, past the check box, so the click selects the
    // row without toggling it.
    click(tree->viewport(), QPoint(rect.left() + 60, rect.center().y()));
}

// Toggles a row's check box from the keyboard: Space on the current row.
void space_on(QTreeWidget* tree, QTreeWidgetItem* item) {
    // Space acts on the current item of the view that has the focus, so both are set before the
    // key is sent.
    tree->setCurrentItem(item);
    tree->setFocus();
    QTest::keyClick(tree->viewport(), Qt::Key_Space);
}

QStringList paths_of(const QTreeWidgetItem* recipe) {
    QStringList paths;
    // Reads each image row's path from Qt::UserRole, in child order, so duplicates and their order
    // show up in comparisons.
    for (int i = 0; i < recipe->childCount(); ++i) paths << recipe->child(i)->data(0, Qt::UserRole).toString();
    return paths;
}

class BatchDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        dialogSystemView = true;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets a host named after the test and its own empty folder under the test root,
        // so files from earlier runs cannot be mistaken for new ones.
        host = std::make_unique<operationHost>(QString::fromLatin1(info->name()),
                                               QString::fromStdString(app_test_root()));
        // Stored choices from an earlier test would change what the dialogs show first, so
        // settings start and end empty.
        QSettings().clear();
        dir = QString::fromStdString(app_test_root()) + "/batch_dialogs/" + info->name();
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        _progress_reporter::get_instance()->reset();
    }
    void TearDown() override {
        QSettings().clear();
        host.reset();
        dialogSystemView = true;
    }

    // Shows the dialog as its caller does (framed, modal run) and drives it
    // from the modal loop; `drive` must end the run.
    static int run(CustomDialog* dialog, const std::function<void()>& drive) {
        // Becomes true only if exec() reached its modal loop; otherwise run() returns -1 instead
        // of exec()'s result.
        bool reached = false;
        when_modal([&](QWidget* modal) {
            reached = true;
            // A modal that never gets exposed is closed so exec() still returns; drive() is then
            // skipped.
            if (!QTest::qWaitForWindowExposed(modal)) {
                modal->close();
                return;
            }
            drive();
            // Rejects when drive() left the dialog open, so exec() always ends.
            if (dialog->isVisible()) dialog->reject();
        });
        const int result = dialog->exec();
        return reached ? result : -1;
    }

    // Presses Add Images; the file question answers `files`.
    static void add_images(batchProcessingDlg* dialog, const QStringList& files, QString* selected = nullptr) {
        batch_choosers answers;
        // Stands in for the file question: it checks that the preselected filter is one of the
        // offered filters, reports the choice through `selected` when given, and returns `files`
        // as chosen.
        answers.image_files = [&](const QString&, const QString&, const QString& filter, const QString& chosen) {
            EXPECT_TRUE(filter.contains(chosen));
            if (selected) *selected = chosen;
            return files;
        };
        // The answers are in place only while `seam` lives, which covers the click below.
        scoped_batch_choosers seam(std::move(answers));
        batch_click_button(dialog->pushButtonAddImages);
    }

    std::unique_ptr<operationHost> host;
    QString dir;
};

// ------------------------------------------------------ the source tree

TEST_F(BatchDialogs, ExecuteRuleAndJobs) {
    // The tree shows each recipe's file name up to its first dot: "warm.v2.recipe" shows "warm"
    // and "/r/plain" shows "plain", while Qt::UserRole keeps the full path.
    batchProcessingDlg dialog(host.get(), {"/r/warm.v2.recipe", "/r/cool.recipe", "/r/plain"});
    run(&dialog, [&] {
        QTreeWidget* tree = dialog.treeWidget;
        ASSERT_EQ(tree->topLevelItemCount(), 3);
        QTreeWidgetItem* warm = tree->topLevelItem(0);
        QTreeWidgetItem* cool = tree->topLevelItem(1);
        QTreeWidgetItem* plain = tree->topLevelItem(2);
        EXPECT_EQ(warm->text(0), "warm");
        EXPECT_EQ(warm->data(0, Qt::UserRole).toString(), "/r/warm.v2.recipe");
        EXPECT_EQ(plain->text(0), "plain");
        EXPECT_EQ(warm->checkState(0), Qt::Unchecked);
        EXPECT_TRUE(warm->isSelected());
        EXPECT_TRUE(warm->flags().testFlag(Qt::ItemIsDropEnabled));
        EXPECT_FALSE(dialog.pushButtonExecute->isEnabled());
        EXPECT_TRUE(dialog.pushButtonExecute->isDefault());

        // Images on the first recipe, the same path twice.
        add_images(&dialog, {"/in/a.jpg", "/in/b.tif", "/in/a.jpg"});
        EXPECT_EQ(warm->checkState(0), Qt::Checked);
        EXPECT_EQ(paths_of(warm), (QStringList{"/in/a.jpg", "/in/b.tif", "/in/a.jpg"}));
        EXPECT_EQ(warm->child(1)->text(0), "/in/b.tif");
        EXPECT_EQ(warm->child(1)->checkState(0), Qt::Checked);
        EXPECT_TRUE(warm->child(1)->flags().testFlag(Qt::ItemIsDragEnabled));
        EXPECT_TRUE(dialog.pushButtonExecute->isEnabled());

        // A click clearing the recipe clears its images: no checked recipe
        // with a child, Execute off; a click checking it turns it on again.
        batch_click_check(tree, warm);
        EXPECT_EQ(warm->checkState(0), Qt::Unchecked);
        EXPECT_EQ(warm->child(0)->checkState(0), Qt::Unchecked);
        EXPECT_FALSE(dialog.pushButtonExecute->isEnabled());
        batch_click_check(tree, warm);
        EXPECT_TRUE(dialog.pushButtonExecute->isEnabled());

        // Space on a row works as a click on its check box: the first
        // recipe's images all cleared from the keyboard clear the recipe,
        // and Execute goes off; Space on the recipe ticks it with its images.
        for (int i = 0; i < warm->childCount(); ++i) space_on(tree, warm->child(i));
        EXPECT_EQ(warm->child(2)->checkState(0), Qt::Unchecked);
        EXPECT_EQ(warm->checkState(0), Qt::Unchecked);
        EXPECT_FALSE(dialog.pushButtonExecute->isEnabled());
        space_on(tree, warm);
        EXPECT_EQ(warm->checkState(0), Qt::Checked);
        EXPECT_EQ(warm->child(2)->checkState(0), Qt::Checked);
        EXPECT_TRUE(dialog.pushButtonExecute->isEnabled());

        // Marks that no click or key leaves, set directly: the first recipe
        // checked with all its images cleared; a click elsewhere, which
        // applies the rule again, keeps Execute on.
        for (int i = 0; i < warm->childCount(); ++i) warm->child(i)->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(warm->checkState(0), Qt::Checked);
        batch_click_row(tree, plain);
        EXPECT_TRUE(dialog.pushButtonExecute->isEnabled());

        // The third, checked without images, still gives a job.
        space_on(tree, plain);
        EXPECT_EQ(plain->checkState(0), Qt::Checked);

        // The second recipe: an image, then the recipe cleared while its
        // image stays checked.
        batch_click_row(tree, cool);
        add_images(&dialog, {"/in/c.jpg"});
        // Set directly, so the image keeps its check; an unchecked recipe still gives no job.
        cool->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(cool->child(0)->checkState(0), Qt::Checked);
        save_screenshot(dialog.window(), "batch_processing_tree");
        batch_click_button(dialog.pushButtonExecute);
    });
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Two jobs: warm, with no images because all its rows were cleared, and plain, which has none;
    // cool is left out because its recipe is unchecked.
    const QList<_batch_job> jobs = dialog.jobs();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0].recipe, "/r/warm.v2.recipe");
    EXPECT_TRUE(jobs[0].images.isEmpty());
    EXPECT_EQ(jobs[1].recipe, "/r/plain");
    EXPECT_TRUE(jobs[1].images.isEmpty());
    // Nothing stored: QOR with its dialog's defaults into the default folder.
    EXPECT_EQ(jobs[0].output_folder, batchProcessingOptions::defaultOutputFolder());
    EXPECT_FALSE(jobs[0].append_number);
    EXPECT_EQ(QString::fromStdWString(dialog.outputOptions().get("format")), "qor");
}

TEST_F(BatchDialogs, AddImagesOnAnImageRowAndWithoutSelection) {
    batchProcessingDlg dialog(host.get(), {"/r/one.recipe", "/r/two.recipe"});
    run(&dialog, [&] {
        QTreeWidget* tree = dialog.treeWidget;
        QTreeWidgetItem* two = tree->topLevelItem(1);
        batch_click_row(tree, two);
        QString selected;
        // The image question is asked for the selected recipe row; `selected` receives the filter
        // that was preselected.
        add_images(&dialog, {dir + "/x.tif"}, &selected);
        // The QOR entry preselected; the folder of the first image stored.
        EXPECT_TRUE(selected.startsWith("QOR")) << selected.toStdString();
        EXPECT_EQ(QSettings().value("Settings/BatchProcessingImagesFolder").toString(), dir);
        batch_click_check(tree, two);
        EXPECT_EQ(two->checkState(0), Qt::Unchecked);

        // On an image row: added to its recipe, which becomes checked.
        batch_click_row(tree, two->child(0));
        add_images(&dialog, {"/in/y.jpg", "/in/z.jpg"});
        EXPECT_EQ(paths_of(two), (QStringList{dir + "/x.tif", "/in/y.jpg", "/in/z.jpg"}));
        EXPECT_EQ(two->checkState(0), Qt::Checked);
        EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);

        // Without a selection: the warning and nothing asked or added, by
        // either button.
        tree->clearSelection();
        for (QPushButton* button : {dialog.pushButtonAddImages, dialog.pushButtonAddFolder}) {
            SCOPED_TRACE(button->text().toStdString());
            bool asked = false;
            batch_choosers answers;
            answers.image_files = [&](const QString&, const QString&, const QString&, const QString&) {
                asked = true;
                return QStringList{"/in/never.jpg"};
            };
            answers.folder = [&](const QString&, const QString&) {
                asked = true;
                return dir;
            };
            scoped_batch_choosers seam(std::move(answers));
            QString title, text;
            // Skips the batch dialog's own frame, which is the active modal until the warning
            // opens over it.
            when_modal_after(dialog.frame(), [&](QWidget* modal) {
                auto* box = dialog_in<QMessageBox>(modal);
                ASSERT_NE(box, nullptr);
                title = box->windowTitle();
                text = box->text();
                box->button(QMessageBox::Ok)->click();
            });
            batch_click_button(button);
            EXPECT_EQ(title, "Warning");
            EXPECT_EQ(text, "Please select at first recipe");
            EXPECT_FALSE(asked);
            EXPECT_EQ(two->childCount(), 3);
            EXPECT_TRUE(button->isEnabled());
        }
        dialog.reject();
    });
}

TEST_F(BatchDialogs, AddFolderFindsTheImagesBelowIt) {
    // Makes empty files: a lowercase and an uppercase image extension, a text file and an image
    // one folder down.
    QDir().mkpath(dir + "/src/sub");
    for (const char* name : {"b.JPG", "a.tif", "notes.txt", "sub/c.exr"}) {
        QFile f(dir + "/src/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(dir + "/empty");
    batchProcessingDlg dialog(host.get(), {"/r/one.recipe"});
    run(&dialog, [&] {
        QTreeWidgetItem* one = dialog.treeWidget->topLevelItem(0);
        // The empty folder goes first; after each click the stored folder is the one just chosen.
        for (const QString& folder : {dir + "/empty", dir + "/src"}) {
            QString caption;
            batch_choosers answers;
            answers.folder = [&](const QString& title, const QString&) {
                caption = title;
                return folder;
            };
            scoped_batch_choosers seam(std::move(answers));
            batch_click_button(dialog.pushButtonAddFolder);
            EXPECT_EQ(caption, "Open Directory");
            EXPECT_EQ(QSettings().value("Settings/BatchProcessingFolder").toString(), folder);
            EXPECT_TRUE(dialog.pushButtonAddFolder->isEnabled());
        }
        // The empty folder added nothing; the other its three images.
        EXPECT_EQ(paths_of(one), (QStringList{dir + "/src/a.tif", dir + "/src/b.JPG", dir + "/src/sub/c.exr"}));
        EXPECT_EQ(one->checkState(0), Qt::Checked);
        EXPECT_TRUE(dialog.pushButtonExecute->isEnabled());
        dialog.reject();
    });
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// ------------------------------------------------------ output options

TEST_F(BatchDialogs, OptionsTypesAndStoredChoices) {
    QDir().mkpath(dir + "/out");
    struct stored_case {
        const char* label;
        QVariant folder, append;
        QString shown_folder;
        bool checked;
    };
    const QString fallback = batchProcessingOptions::defaultOutputFolder();
    // A stored folder that no longer exists falls back to the default folder; a stored append
    // number of 2 shows as checked and 0 as unchecked.
    const stored_case cases[] = {
        {"nothing stored", QVariant(), QVariant(), fallback, false},
        {"append 2, folder present", dir + "/out", 2, dir + "/out", true},
        {"append 0, folder gone", dir + "/gone", 0, fallback, false},
    };
    for (const stored_case& c : cases) {
        SCOPED_TRACE(c.label);
        QSettings settings;
        settings.clear();
        if (c.folder.isValid()) settings.setValue("Settings/Batch Output/Batch Output Folder", c.folder);
        if (c.append.isValid()) settings.setValue("Settings/Batch Output/Batch Append Number", c.append);
        batchProcessingOptions options;
        EXPECT_EQ(options.lineEditOutputFolder->text(), c.shown_folder);
        EXPECT_TRUE(options.lineEditOutputFolder->isReadOnly());
        EXPECT_EQ(options.checkBoxAutoNumber->isChecked(), c.checked);
    }
    batchProcessingOptions options;
    QStringList texts;
    QList<int> ids;
    for (int i = 0; i < options.comboBoxOutputfileType->count(); ++i) {
        texts << options.comboBoxOutputfileType->itemText(i);
        ids << options.comboBoxOutputfileType->itemData(i).toInt();
    }
    // Never BMP, although it can be saved.
    EXPECT_EQ(ids, (QList<int>{7, 8, 2, 3}));
    EXPECT_EQ(texts, (QStringList{"QOR", "OpenEXR", "JPEG", "TIFF 8/16/32 bpc"}));
    EXPECT_EQ(options.comboBoxOutputfileType->currentIndex(), 0);

    // A position the list does not have falls back to QOR.
    QSettings().setValue("Settings/Batch Output/Batch Output Format", 9);
    batchProcessingOptions stale;
    EXPECT_EQ(stale.comboBoxOutputfileType->currentIndex(), 0);
    EXPECT_EQ(QString::fromStdWString(stale.saveConfiguration(false).get("format")), "qor");
}

TEST_F(BatchDialogs, OptionsOkWritesTheThreeKeysCancelNone) {
    QDir().mkpath(dir + "/chosen");
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QSettings().clear();
        batchProcessingOptions options;
        run(&options, [&] {
            batch_choosers answers;
            QString caption;
            answers.folder = [&](const QString& title, const QString&) {
                caption = title;
                return dir + "/chosen";
            };
            scoped_batch_choosers seam(std::move(answers));
            batch_click_button(options.pushButtonBrowse);
            EXPECT_EQ(caption, "Select output folder");
            EXPECT_EQ(options.lineEditOutputFolder->text(), dir + "/chosen");
            batch_click_button(options.checkBoxAutoNumber);
            options.comboBoxOutputfileType->setFocus();
            // End moves to the last entry, TIFF, whose id 3 is checked below.
            QTest::keyClick(options.comboBoxOutputfileType, Qt::Key_End);  // TIFF
            batch_click_button(ok ? options.pushButtonOk : options.pushButtonCancel);
        });
        QSettings settings;
        // Browse's folder is kept either way.
        EXPECT_EQ(settings.value("Settings/BatchProcessingFolder").toString(), dir + "/chosen");
        EXPECT_EQ(settings.contains("Settings/Batch Output/Batch Output Format"), ok);
        EXPECT_EQ(settings.contains("Settings/Batch Output/Batch Output Folder"), ok);
        EXPECT_EQ(settings.contains("Settings/Batch Output/Batch Append Number"), ok);
        if (ok) {
            EXPECT_EQ(settings.value("Settings/Batch Output/Batch Output Format").toInt(), 3);
            EXPECT_EQ(settings.value("Settings/Batch Output/Batch Output Folder").toString(), dir + "/chosen");
            // A checked Auto Number is stored as 2, the value that the stored-choices cases read
            // back as checked.
            EXPECT_EQ(settings.value("Settings/Batch Output/Batch Append Number").toInt(), 2);
        }
    }
}

// Settings opens the chosen type's option dialog on its batch group; what it
// stores is what Execute later reads without showing anything.
TEST_F(BatchDialogs, SettingsStoreTheGroupThatExecuteReads) {
    // Id 2 preselects JPEG, so Settings opens the JPEG dialog.
    QSettings().setValue("Settings/Batch Output/Batch Output Format", 2);  // JPEG
    {
        batchProcessingOptions options;
        run(&options, [&] {
            QString group;
            when_modal_after(options.frame(), [&](QWidget* modal) {
                auto* jpeg = dialog_in<jpegSettingDlg>(modal);
                ASSERT_NE(jpeg, nullptr);
                group = jpeg->settingsGroup();
                EXPECT_FALSE(jpeg->checkBoxOriginalQuality->isEnabled());
                jpeg->checkBoxProgressive->setChecked(true);
                batch_click_button(jpeg->buttonOk);
            });
            batch_click_button(options.pushButtonSettings);
            // The batch options use their own group, so batch JPEG settings stay apart from other
            // JPEG settings.
            EXPECT_EQ(group, "Settings/Batch Output/jpg");
            batch_click_button(options.pushButtonCancel);
        });
    }
    // Cancelling the options dialog did not undo this: the JPEG dialog's OK had already stored it.
    EXPECT_TRUE(QSettings().value("Settings/Batch Output/jpg/progressive").toBool());

    batchProcessingDlg dialog(host.get(), {"/r/one.recipe"});
    run(&dialog, [&] {
        add_images(&dialog, {"/in/a.jpg"});
        batch_click_button(dialog.pushButtonExecute);
    });
    // Execute builds the writer options from the stored format and group without opening any
    // options dialog.
    const zel::_config_params options = dialog.outputOptions();
    EXPECT_EQ(QString::fromStdWString(options.get("format")), "jpeg");
    EXPECT_EQ(QString::fromStdWString(options.get("jpeg.progressive")), "true");
    ASSERT_EQ(dialog.jobs().size(), 1);
    EXPECT_EQ(dialog.jobs()[0].images, QStringList{"/in/a.jpg"});
}

// ------------------------------------------------------ error list

TEST_F(BatchDialogs, ErrorListRowsInOrder) {
    const QList<_batch_error> errors = {
        {"/photos/2026/very/long/folder/name/that/the/column/cuts/IMG_0001.jpg", "Empty input file"},
        {"/photos/b.tif", "Input file '/photos/b.tif' can't be opened"},
        {"/photos/c.exr", "Unsupported recipe version"},
    };
    batchProcessingError report(host.get(), errors);
    EXPECT_EQ(report.windowTitle(), "Batch Processing");
    EXPECT_EQ(report.size(), QSize(484, 313));
    EXPECT_EQ(report.treeWidget->headerItem()->text(0), "Source filename");
    EXPECT_EQ(report.treeWidget->headerItem()->text(1), "Error message");
    ASSERT_EQ(report.treeWidget->topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(report.treeWidget->topLevelItem(i)->text(0), errors[i].file);
        EXPECT_EQ(report.treeWidget->topLevelItem(i)->text(1), errors[i].message);
    }
    when_modal([&](QWidget* modal) {
        // The report is not framed: the modal widget is the report itself.
        EXPECT_EQ(modal, &report);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(modal));
        save_screenshot(&report, "batch_processing_error");
        batch_click_button(report.pushButtonOk);
    });
    EXPECT_EQ(report.exec(), QDialog::Accepted);
}

// ------------------------------------------------------ screens

TEST_F(BatchDialogs, ScreenshotsInBothStyles) {
    // A stored append number of 2 makes the screenshots show the Auto Number box checked.
    QSettings().setValue("Settings/Batch Output/Batch Append Number", 2);
    for (const bool system : {true, false}) {
        dialogSystemView = system;
        const QString style = system ? QStringLiteral("_system") : QStringLiteral("_custom");
        batchProcessingDlg dialog(host.get(), {"/r/warm.recipe", "/r/cool.recipe"});
        run(&dialog, [&] {
            add_images(&dialog, {"/photos/IMG_0001.jpg", "/photos/IMG_0002.tif"});
            EXPECT_EQ(dialog.size(), QSize(620, 580));
            save_screenshot(dialog.window(), "batch_processing" + style);
            dialog.reject();
        });
        batchProcessingOptions options(host.get());
        run(&options, [&] {
            save_screenshot(options.window(), "batch_processing_options" + style);
            options.reject();
        });
        StartUpDlg start(host.get());
        run(&start, [&] {
            EXPECT_EQ(start.size(), QSize(463, 255));
            save_screenshot(start.window(), "start_up" + style);
            start.reject();
        });
    }
}

// ------------------------------------------------------ start-up

TEST_F(BatchDialogs, StartUpButtonsCloseFirstThenEmitOnce) {
    StartUpDlg dialog(host.get());
    EXPECT_EQ(dialog.windowTitle(), "Welcome to Glinmere");
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QSignalSpy open(&dialog, &StartUpDlg::openImage);
    QSignalSpy merge(&dialog, &StartUpDlg::mergeImage);
    QSignalSpy batch(&dialog, &StartUpDlg::batchProcessing);
    QSignalSpy state(&dialog, &StartUpDlg::startUpDlgStateChanged);
    // Whether the dialog was visible when each signal came.
    QList<bool> visible_at_signal;
    // Records whether either the dialog or its frame was still showing when a button's signal
    // arrived.
    const auto note = [&] { visible_at_signal << (dialog.isVisible() || dialog.frame()->isVisible()); };
    QObject::connect(&dialog, &StartUpDlg::openImage, note);
    QObject::connect(&dialog, &StartUpDlg::mergeImage, note);
    QObject::connect(&dialog, &StartUpDlg::batchProcessing, note);

    struct press_case {
        QPushButton* button;
        QSignalSpy* spy;
    };
    // Each pass shows the dialog again, because every button closes it.
    const press_case presses[] = {{dialog.mergeButton, &merge}, {dialog.openButton, &open}, {dialog.batchButton, &batch}};
    for (const press_case& p : presses) {
        SCOPED_TRACE(p.button->objectName().toStdString());
        const int before = open.count() + merge.count() + batch.count();
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.window()));
        // Each button must be between 120 and 125 pixels wide, in both the open and the fixed
        // layouts.
        EXPECT_GE(p.button->width(), 120);
        EXPECT_LE(p.button->width(), 125);
        batch_click_button(p.button);
        EXPECT_EQ(p.spy->count(), 1);
        EXPECT_EQ(open.count() + merge.count() + batch.count(), before + 1);
        EXPECT_FALSE(dialog.frame()->isVisible());
    }
    // All false: each button closed the dialog before its signal went out.
    EXPECT_EQ(visible_at_signal, (QList<bool>{false, false, false}));
    EXPECT_EQ(state.count(), 0);

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.window()));
    // Two clicks: the first sends false and the second true; the three buttons sent nothing on
    // this signal.
    batch_click_button(dialog.dontShowDialogCheck);
    batch_click_button(dialog.dontShowDialogCheck);
    ASSERT_EQ(state.count(), 2);
    EXPECT_EQ(state[0][0].toBool(), false);
    EXPECT_EQ(state[1][0].toBool(), true);
    dialog.close();
}

// ------------------------------------------------------ the user's road

// Samples of a TIFF as 16-bit RGB, read by ImageMagick.
QByteArray samples16(const QString& path) {
    QByteArray out;
    // ImageMagick writes the pixels as raw 16-bit RGB to standard output, so both files can be
    // compared sample by sample.
    EXPECT_TRUE(run_tool("convert", {path, "-depth", "16", "rgb:-"}, &out)) << path.toStdString();
    return out;
}

int max_code_difference(const QByteArray& a, const QByteArray& b) {
    // Arrays of different sizes, or empty ones, give 65536, more than any difference between two
    // 16-bit codes, so the comparison fails.
    if (a.size() != b.size() || a.isEmpty()) return 1 << 16;
    int worst = 0;
    const auto* x = reinterpret_cast<const unsigned char*>(a.constData());
    const auto* y = reinterpret_cast<const unsigned char*>(b.constData());
    for (qsizetype i = 0; i + 1 < a.size(); i += 2) {
        // Joins each byte pair high byte first: bytes 0x01 0x00 give 256 and 0x00 0xFF give 255, a
        // difference of 1; a last odd byte is left out.
        const int u = (x[i] << 8) | x[i + 1];
        const int v = (y[i] << 8) | y[i + 1];
        worst = std::max(worst, std::abs(u - v));
    }
    return worst;
}

// The recipe applied to the source by the library itself, saved with the
// same writer options.
void reference_output(const QString& source, const QString& recipe, const zel::_config_params& save,
                      const QString& path) {
    _progress_reporter* reporter = _progress_reporter::get_instance();
    reporter->reset();
    zel::_config_params load;
    load.set("file", source.toStdWString());
    // Loads the source through the library's input driver, with no dialog, as the base against
    // which the batch output is checked.
    auto image = zel::io::input_driver_load_file(*reporter, 1, load);
    recipeOperation steps;
    steps.loadRecipe(nullptr, int(image->get_width()), int(image->get_height()), recipe, image->get_B0());
    const auto* driver = _zelinstance::get_instance()->get_transform_driver();
    // Applies the recipe's operations in order through the transform driver, then saves with
    // `save` plus the target file.
    for (const _operation_lib& step : steps.get_operations())
        driver->run(step.get_name(), image.get(), step.get_params(), reporter);
    zel::_config_params params = save;
    params.set("file", path.toStdWString());
    zel::io::output_driver_save(1, *image, params, *reporter);
}

TEST_F(BatchDialogs, StoryARecipeOverTenFilesTo16BitTiff) {
    // The recipe: Brightness/Contrast through its dialog, then a quarter
    // turn, taken from the host's history.
    host->openImage(make_test_state(48, 32));
    auto* bc = new brightnessContrastDlg(host.get());
    host->showOperationDialog(bc);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bc->window()));
    auto* ev = bc->findChild<QLineEdit*>("editBrightness");
    auto* contrast = bc->findChild<QLineEdit*>("editContrast");
    ASSERT_TRUE(ev && contrast);
    // Types brightness 0.7 and contrast 1.3 into the dialog's fields, replacing their text, as a
    // user would.
    for (auto [edit, text] : {std::pair{ev, "0.7"}, std::pair{contrast, "1.3"}}) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    auto* ok = bc->findChild<QPushButton*>("okButton");
    // Waits until OK is enabled, because the dialog may still be working on the typed values.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, 5000));
    QPointer<brightnessContrastDlg> guard(bc);
    click(ok, QPoint(10, 10));
    // The dialog deletes itself after OK; the QPointer turning null shows that it did.
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    host->applyOperation(rotateCwOperation().makeOperation());
    const QStringList history = host->getCurrentHistory();
    // Two history entries, brightness/contrast and the turn, which become the recipe's steps.
    ASSERT_EQ(history.size(), 2) << host->errors.join("; ").toStdString();
    const QString recipe = dir + "/story.recipe";
    _recipe_file(QStringLiteral("story"), QVector<QString>(history.begin(), history.end())).write(recipe);

    // Ten sources: JPEG and 16-bit TIFF, two with one base name, one that
    // is no image at all.
    const QString in = dir + "/in";
    QDir().mkpath(in);
    QStringList sources;
    const char* colours[] = {"red-blue", "green-yellow", "white-black", "orange-purple", "cyan-magenta",
                             "brown-lime", "navy-gold", "pink-teal", "olive-salmon"};
    const char* names[] = {"a.b.tif", "a.c.tif", "c.jpg", "d.tif", "e.jpg", "f.tif", "g.jpg", "h.tif", "i.jpg"};
    for (int i = 0; i < 9; ++i) {
        const QString path = in + "/" + names[i];
        QStringList args{"-size", "40x24", QString("gradient:") + colours[i]};
        // TIFF sources are made 16-bit TrueColor, so 16-bit input goes through the batch as well
        // as 8-bit JPEG.
        if (path.endsWith(".tif")) args << "-type" << "TrueColor" << "-depth" << "16";
        ASSERT_TRUE(run_tool("convert", args + QStringList{path})) << names[i];
        sources << path;
    }
    const QString bad = in + "/broken.jpg";
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a picture");
    }
    // Puts the broken file fifth of the ten, so the run has to go on past a failure.
    sources.insert(4, bad);
    const QString out = dir + "/out";
    QDir().mkpath(out);

    // The user's clicks: the images, the output options (TIFF, 16 bits, the
    // folder, no numbering), Execute; then the error list.
    QStringList listed_files, listed_messages;
    bool report_shown = false;
    // Each nested answer is registered before the click that opens its modal, because that click
    // blocks in the modal's exec() until the answer ends it.
    const auto drive = [&](QWidget* modal) {
        auto* dialog = dialog_in<batchProcessingDlg>(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(modal));
        add_images(dialog, sources);
        when_modal_after(modal, [&](QWidget* optionsModal) {
            auto* options = dialog_in<batchProcessingOptions>(optionsModal);
            ASSERT_NE(options, nullptr);
            batch_choosers answers;
            answers.folder = [&](const QString&, const QString&) { return out; };
            scoped_batch_choosers seam(std::move(answers));
            batch_click_button(options->pushButtonBrowse);
            // Chooses TIFF by its id, 3, not by its position.
            options->comboBoxOutputfileType->setCurrentIndex(options->comboBoxOutputfileType->findData(3));
            when_modal_after(optionsModal, [&](QWidget* tiffModal) {
                auto* tiff = dialog_in<tiffSettingDlg>(tiffModal);
                ASSERT_NE(tiff, nullptr);
                batch_click_button(tiff->radio16bpp);
                batch_click_button(tiff->buttonOk);
            });
            batch_click_button(options->pushButtonSettings);
            EXPECT_FALSE(options->checkBoxAutoNumber->isChecked());
            batch_click_button(options->pushButtonOk);
        });
        batch_click_button(dialog->pushButtonSaveOptions);
        // The error list comes after the run.
        when_modal_after(modal, [&](QWidget* reportModal) {
            auto* report = dialog_in<batchProcessingError>(reportModal);
            ASSERT_NE(report, nullptr);
            report_shown = true;
            for (int i = 0; i < report->treeWidget->topLevelItemCount(); ++i) {
                listed_files << report->treeWidget->topLevelItem(i)->text(0);
                listed_messages << report->treeWidget->topLevelItem(i)->text(1);
            }
            EXPECT_TRUE(QTest::qWaitForWindowExposed(report));
            save_screenshot(report, "batch_processing_story_errors");
            batch_click_button(report->pushButtonOk);
        });
        batch_click_button(dialog->pushButtonExecute);
    };
    when_modal(drive);
    // Opens the batch dialog modally; `drive` answers it from the modal loop.
    ASSERT_TRUE(host->batchProcessing({recipe}));

    EXPECT_TRUE(report_shown);
    EXPECT_EQ(listed_files, QStringList{bad}) << listed_messages.join(" | ").toStdString();
    ASSERT_EQ(listed_messages.size(), 1);
    EXPECT_FALSE(listed_messages[0].isEmpty());
    ASSERT_EQ(host->batchErrors.size(), 1);
    EXPECT_EQ(listed_messages[0], host->batchErrors[0].message);
    EXPECT_TRUE(host->messages.isEmpty());

    const QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
    // a.b.tif and a.c.tif share the base "a": the first took "a - story.tiff", the second "a -
    // story - 0.tiff", which sorts first since a space comes before a dot.
    EXPECT_EQ(written, (QStringList{"a - story - 0.tiff", "a - story.tiff", "c - story.tiff", "d - story.tiff",
                                    "e - story.tiff", "f - story.tiff", "g - story.tiff", "h - story.tiff",
                                    "i - story.tiff"}));
    zel::_config_params save;
    save.set("format", L"tiff");
    save.set("tiff.type", L"16bit");
    const QString reference_dir = dir + "/reference";
    QDir().mkpath(reference_dir);
    QStringList outputs, references;
    for (const QString& source : sources) {
        if (source == bad) continue;
        const QString base = QFileInfo(source).fileName();
        // a.b.tif came first and took the plain name.
        outputs << out + (base == "a.c.tif" ? "/a - story - 0.tiff" : "/" + base.section('.', 0, 0) + " - story.tiff");
        references << reference_dir + "/" + base + ".tiff";
        reference_output(source, recipe, save, references.last());
    }
    // Turned a quarter: 24 x 40, 16 bits a sample, as both tools read them.
    QByteArray info, geometry;
    ASSERT_TRUE(run_tool("tiffinfo", outputs, &info));
    // The 40 x 24 sources were turned a quarter, so each of the nine outputs is 24 wide and 40
    // long.
    EXPECT_EQ(QString::fromLatin1(info.simplified()).count("Image Width: 24 Image Length: 40"), 9) << info.toStdString();
    EXPECT_EQ(QString::fromLatin1(info.simplified()).count("Bits/Sample: 16"), 9) << info.toStdString();
    ASSERT_TRUE(run_tool("identify", QStringList{"-format", "%w %h %z;"} + outputs, &geometry));
    EXPECT_EQ(geometry, QByteArray("24 40 16;").repeated(9));
    for (int i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(outputs[i].toStdString());
        // Allows at most one 16-bit code of difference between the batch output and the library's
        // own result.
        EXPECT_LE(max_code_difference(samples16(outputs[i]), samples16(references[i])), 1);
    }
}

// Every file readable: the completion message and no error list.
TEST_F(BatchDialogs, StoryAllGoodEndsWithTheCompletionMessage) {
    const QString recipe = dir + "/r.recipe";
    _recipe_file(QStringLiteral("r"), QVector<QString>{"Brightness(0.500EV)"}).write(recipe);
    const QString source = dir + "/one.jpg";
    ASSERT_TRUE(run_tool("convert", {"-size", "16x8", "gradient:red-blue", source}));
    QSettings settings;
    // The output folder and JPEG format (id 2) are stored first, so Execute needs no options
    // dialog.
    settings.setValue("Settings/Batch Output/Batch Output Folder", dir);
    settings.setValue("Settings/Batch Output/Batch Output Format", 2);
    when_modal([&](QWidget* modal) {
        auto* dialog = dialog_in<batchProcessingDlg>(modal);
        ASSERT_NE(dialog, nullptr);
        add_images(dialog, {source});
        batch_click_button(dialog->pushButtonExecute);
    });
    ASSERT_TRUE(host->batchProcessing({recipe}));
    EXPECT_TRUE(host->batchErrors.isEmpty());
    EXPECT_EQ(host->messages, QStringList{"Batch operation complete!"});
    // The output name is the source's base, " - ", the recipe name, then .jpeg.
    EXPECT_TRUE(QFileInfo::exists(dir + "/one - r.jpeg"));
}

}  // namespace
