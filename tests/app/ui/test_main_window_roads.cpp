// test-display: xvfb
// Roads a user takes through the real main window and its dialogs, driven
// with the mouse and the keyboard: a camera RAW file dropped on the window,
// drags over the window while an adjustment dialog is open, the start-up
// dialog's Merge and Batch buttons, a second Add Images of another file type
// in the Merge-to-HDR dialog, the merge options' Settings that the batch merge
// then writes with, and a batch run with a file that fails.
#include <QAbstractButton>
#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include <zel/config_params.h>
#include <zel/image/generic_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>

#include "app/ui/gui_test_support.h"
#include "core/historic_image.h"
#include "core/recipe_file.h"
#include "core/undo_redo_manager.h"
#include "support/brackets.h"
#include "support/dng_writer.h"
#include "app/ui/support/tinted_dng.h"
#include "task/progress_reporter.h"
#include "ui/batch/batch_choosers.h"
#include "ui/batch/batch_processing_dlg.h"
#include "ui/batch/batch_processing_error.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/chrome/main_window_frame.h"
#include "ui/dialogs/open_choosers.h"
#include "ui/dialogs/save_options/exr_setting_dlg.h"
#include "ui/dialogs/save_options/qor_setting.h"
#include "ui/dialogs/select_wb_type.h"
#include "ui/dialogs/start_up_dlg.h"
#include "ui/main_window/main_window.h"
#include "ui/merge/folder_picker_dlg.h"
#include "ui/merge/merge_hdr_dlg.h"
#include "ui/merge/merge_settings_dlg.h"
#include "ui/operations/operation_base_dlg.h"
#include "ui/recipes/recent_recipe.h"
#include "ui/view/gl_scene.h"
#include "ui/widgets/tree_widget_batch_processing.h"
#include "ui/widgets/tree_widget_recipe.h"

namespace {

void roads_click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

// Answers the next message box with its first button, noting its text.
void roads_answer_box(QString* text) {
    when_modal_holds<QMessageBox>([text](QMessageBox* box) {
        if (text) *text = box->text();
        if (!box->buttons().isEmpty())
            box->buttons().first()->click();
        else
            box->close();
    });
}

// A camera RAW file (DNG) with a tinted as-shot white.
QString roads_dng() { return tinted_dng(app_test_scratch(QStringLiteral("roads"), QStringLiteral("dropped.dng"))); }

QString roads_jpeg(const QString& name, int w = 40, int h = 30) {
    const QString path = app_test_scratch(QStringLiteral("roads"), name);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixelColor(x, y, QColor((x * 6) % 256, (y * 8) % 256, 120));
    EXPECT_TRUE(image.save(path, "JPEG", 95));
    return path;
}

bool roads_same_planes(const zel::image::_internal_image& a, const zel::image::_internal_image& b) {
    if (a.get_width() != b.get_width() || a.get_height() != b.get_height()) return false;
    const std::size_t bytes = std::size_t(a.get_width()) * a.get_height() * sizeof(float);
    return std::memcmp(a.get_channel_B().data(), b.get_channel_B().data(), bytes) == 0 &&
           std::memcmp(a.get_channel_e().data(), b.get_channel_e().data(), bytes) == 0 &&
           std::memcmp(a.get_channel_f().data(), b.get_channel_f().data(), bytes) == 0;
}

class MainWindowRoads : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        QSettings().clear();
        _progress_reporter::get_instance()->reset();
        makeWindow();
    }
    void TearDown() override {
        dropWindow();
        QSettings().clear();
        qApp->setStyleSheet(QString());
        mainWindowSystemView = true;
        dialogSystemView = true;
        _progress_reporter::get_instance()->reset();
        _historic_image::set_desktop_size(0, 0);
    }

    // A new main window in the stored style (the system frame unless a
    // test stores another), shown.
    void makeWindow() {
        dropWindow();
        window = std::make_unique<MainWindow>();
        top()->resize(900, 640);
        top()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top()));
    }
    void dropWindow() {
        if (!window) return;
        if (operationBaseDlg* dialog = window->operationDialog()) delete dialog;
        window->setModified(false, false);
        window.reset();
    }

    QWidget* top() const { return window->frame() ? static_cast<QWidget*>(window->frame()) : window.get(); }

    // A drag of the files entering the image view, as the desktop delivers
    // it: the view passes it on to the window that takes drops. True when
    // it was accepted.
    bool dragOverView(QMimeData& data) {
        QWidget* view = window->scene();
        const QPoint at = view->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        return enter.isAccepted();
    }
    // The whole drag and drop of one file onto the view.
    bool dropOnView(const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        if (!dragOverView(data)) return false;
        QDropEvent drop(QPointF(window->scene()->rect().center()), Qt::CopyAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        return drop.isAccepted();
    }

    std::unique_ptr<MainWindow> window;
};

}  // namespace

// One camera RAW file dropped on the view: the white-balance question comes
// first, before anything is loaded; its answer is the mode the file is
// developed in, and Cancel opens nothing.
TEST_F(MainWindowRoads, ADroppedCameraRawFileAsksForTheWhiteBalanceFirst) {
    _historic_image::set_desktop_size(0, 0);
    const QString path = roads_dng();
    struct answer_case {
        const char* label;
        int downs;       // key presses on the mode list
        bool accept;     // OK, else Cancel
    };
    const answer_case cases[] = {{"Cancel", 2, false}, {"As shot", 1, true}, {"Manual", 2, true}};
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(window->closeImage());
        bool asked = false;
        bool loaded_when_asked = true;
        when_modal_holds<SelectWbType>([&](SelectWbType* question) {
            asked = true;
            loaded_when_asked = window->imageLoaded();
            question->comboBox->setFocus();
            for (int i = 0; i < c.downs; ++i) QTest::keyClick(question->comboBox, Qt::Key_Down);
            QAbstractButton* button =
                question->buttonBox->button(c.accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
            roads_click(button);
        });
        ASSERT_TRUE(dropOnView(path));
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked && !window->dropTimer()->isActive(); }, 5000));
        EXPECT_FALSE(loaded_when_asked);
        if (!c.accept) {
            EXPECT_FALSE(window->imageLoaded());
            EXPECT_EQ(window->undoStore()->current_image(), nullptr);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->imageLoaded(); }, 5000));
        EXPECT_EQ(window->documentPath(), path);
        const _historic_image* state = window->undoStore()->current_image();
        ASSERT_NE(state, nullptr);
        if (c.downs == 1) {
            // As shot: developed with the camera's white, no RAW source kept.
            EXPECT_FALSE(state->has_raw_image());
            EXPECT_EQ(window->operationDialog(), nullptr);
            const auto direct = _historic_image::load_from_file(path, 1);
            EXPECT_TRUE(roads_same_planes(*state->get_image(), *direct->get_image()));
        } else {
            // Manual: the RAW source kept and the manual dialog open.
            EXPECT_TRUE(state->has_raw_image());
            ASSERT_NE(window->operationDialog(), nullptr);
            EXPECT_EQ(window->operationDialog()->operationType(), 28);
        }
    }
}

// While an adjustment dialog is open a drag over the window is refused, so
// nothing can be dropped; once it is closed the same drag is taken. In the
// system frame and in the program's own chrome.
TEST_F(MainWindowRoads, DragsAreRefusedWhileAnAdjustmentDialogIsOpen) {
    const QString first = roads_jpeg(QStringLiteral("first.jpg"));
    const QString other = roads_jpeg(QStringLiteral("other.jpg"));
    for (const int style : {2, 0}) {
        SCOPED_TRACE(style == 2 ? "system frame" : "own chrome");
        QSettings().setValue(QStringLiteral("Settings/Style"), style);
        makeWindow();
        ASSERT_EQ(mainWindowSystemView, style == 2);
        window->loadImage(first, 0);
        ASSERT_TRUE(window->imageLoaded());
        QAction* command = window->command(QStringLiteral("action_brightness_contrast_slot"));
        ASSERT_NE(command, nullptr);
        ASSERT_TRUE(command->isEnabled());
        command->trigger();
        operationBaseDlg* dialog = window->operationDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(other)});
        EXPECT_FALSE(dragOverView(data));
        EXPECT_FALSE(window->dropTimer()->isActive());
        EXPECT_EQ(window->documentPath(), first);

        roads_click(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->operationDialog() == nullptr; }, 3000));
        EXPECT_TRUE(dragOverView(data));
    }
}

// The start-up dialog's Merge button opens the Merge-to-HDR dialog through
// the main window. There a second Add Images with files of another type is
// refused with "Please use the images of the same type", and the bracket
// keeps the first images only.
TEST_F(MainWindowRoads, StartUpMergeOpensTheMergeDialogWhereAnotherTypeIsRefused) {
    const QString a = roads_jpeg(QStringLiteral("a.jpg")), b = roads_jpeg(QStringLiteral("b.jpg"));
    const QString tif = app_test_scratch(QStringLiteral("roads"), QStringLiteral("c.tif"));
    QFile::remove(tif);
    ASSERT_TRUE(run_tool("convert", {"-size", "40x30", "xc:rgb(90,100,110)", "-depth", "8", tif}));
    QStringList chosen[] = {{a, b}, {tif}};
    int asked = 0;
    open_choosers answers;
    answers.merge_files = [&](const QString&, const QString&, const QString&, const QString&) {
        return chosen[std::min(asked++, 1)];
    };
    scoped_open_choosers seam(std::move(answers));

    bool merge_dialog_seen = false;
    QString warning;
    QStringList rows_after;
    when_modal_holds<StartUpDlg>([&](StartUpDlg* startUp) {
        when_modal_holds<MergeHDRDlg>([&](MergeHDRDlg* merge) {
            merge_dialog_seen = true;
            EXPECT_FALSE(window->startUpDialog()->isVisible());
            roads_click(merge->addImagesButton);
            roads_answer_box(&warning);
            roads_click(merge->addImagesButton);
            for (int i = 0; i < merge->customMergeList->count(); ++i) rows_after << merge->customMergeList->item(i)->text();
            roads_click(merge->cancelButton);
        });
        roads_click(startUp->mergeButton);
    });
    EXPECT_TRUE(window->startUp({QStringLiteral("glinmere")}));
    EXPECT_TRUE(merge_dialog_seen);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(warning, "Please use the images of the same type");
    EXPECT_EQ(rows_after, (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_FALSE(window->imageLoaded());
}

// The start-up dialog's Batch button opens the batch dialog through the main
// window; a run over a good and a broken file writes the good one and lists
// the broken one with its error.
TEST_F(MainWindowRoads, StartUpBatchRunsAndListsTheFailedFiles) {
    const QString dir = app_test_scratch(QStringLiteral("roads"), QStringLiteral("batch"));
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + "/out");
    const QString recipe = dir + "/bright.recipe";
    _recipe_file(QStringLiteral("bright"), QVector<QString>{"Brightness(0.500EV)"}).write(recipe);
    window->recentRecipes()->add_item(recipe);
    const QString good = roads_jpeg(QStringLiteral("good.jpg"));
    const QString broken = dir + "/broken.jpg";
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
    }
    QSettings settings;
    settings.setValue("Settings/Batch Output/Batch Output Folder", dir + "/out");
    settings.setValue("Settings/Batch Output/Batch Output Format", 2);  // JPEG

    QStringList listed_files, listed_messages;
    bool listed = false;
    when_modal_holds<StartUpDlg>([&](StartUpDlg* startUp) {
        when_modal_holds<batchProcessingDlg>([&](batchProcessingDlg* batch) {
            EXPECT_FALSE(window->startUpDialog()->isVisible());
            QTreeWidget* tree = batch->treeWidget;
            QTreeWidgetItem* mine = nullptr;
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == recipe) mine = tree->topLevelItem(i);
            ASSERT_NE(mine, nullptr);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(mine).center());
            batch_choosers answers;
            answers.image_files = [&](const QString&, const QString&, const QString&, const QString&) {
                return QStringList{good, broken};
            };
            {
                scoped_batch_choosers seam(std::move(answers));
                roads_click(batch->pushButtonAddImages);
            }
            when_modal_holds<batchProcessingError>([&](batchProcessingError* report) {
                listed = true;
                QTreeWidget* list = report->treeWidget;
                for (int i = 0; i < list->topLevelItemCount(); ++i) {
                    listed_files << list->topLevelItem(i)->text(0);
                    listed_messages << list->topLevelItem(i)->text(1);
                }
                // A path longer than its column is cut in the middle on one
                // line, so its file name stays in view; hovering shows it whole.
                EXPECT_FALSE(list->wordWrap());
                EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
                if (list->topLevelItemCount() > 0) {
                    const QRect cell = list->visualRect(list->indexFromItem(list->topLevelItem(0), 0));
                    EXPECT_GT(list->fontMetrics().horizontalAdvance(broken), cell.width());
                    QHelpEvent hover(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
                    QApplication::sendEvent(list->viewport(), &hover);
                    EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible(); }, 3000));
                    EXPECT_EQ(QToolTip::text(), broken);
                    QToolTip::hideText();
                }
                save_screenshot(report, QStringLiteral("main_window_batch_failed_files"));
                roads_click(report->pushButtonOk);
            });
            roads_click(batch->pushButtonExecute);
        });
        roads_click(startUp->batchButton);
    });
    EXPECT_TRUE(window->startUp({QStringLiteral("glinmere")}));
    EXPECT_TRUE(listed);
    EXPECT_EQ(listed_files, QStringList{broken});
    ASSERT_EQ(listed_messages.size(), 1);
    EXPECT_FALSE(listed_messages[0].isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir + "/out/good - bright.jpeg"));
    EXPECT_FALSE(window->imageLoaded());
}

// The merge options' Settings button stores the options of the chosen type;
// a batch merge started afterwards writes its file with them: the Qor
// precision and the OpenEXR compression chosen there.
TEST_F(MainWindowRoads, MergeSettingsStoreTheOptionsTheBatchMergeWrites) {
    const QString sources = app_test_scratch(QStringLiteral("roads"), QStringLiteral("brackets"));
    QDir(sources).removeRecursively();
    QDir().mkpath(sources);
    {
        zel_test::bracket_options o;
        o.scene = {48, 32, 9, 1.0};
        o.ev_steps = {-2.0, 0.0, 2.0};
        zel_test::make_bracket(o, sources.toStdString(), "IMG_001");
    }
    struct type_case {
        const char* label;
        int type_id;
        std::function<void()> arm;  // answers the type's option dialog when it comes
        const char* suffix;
    };
    const type_case cases[] = {
        {"Qor at 0.2 VE", 7,
         [] {
             when_modal_holds<qorSetting>([](qorSetting* qor) {
                 qor->sliderQuality->setFocus();
                 QTest::keyClick(qor->sliderQuality, Qt::Key_Home);
                 for (int i = 0; i < 4; ++i) QTest::keyClick(qor->sliderQuality, Qt::Key_Right);
                 roads_click(qor->pushButtonOK);
             });
         },
         "qor"},
        {"OpenEXR with ZIP", 8,
         [] {
             when_modal_holds<exrSettingDlg>([](exrSettingDlg* exr) {
                 QTest::mouseClick(exr->radioButtonLosslessCompression, Qt::LeftButton, {},
                                   QPoint(8, exr->radioButtonLosslessCompression->height() / 2));
                 exr->comboBoxLosslessCompression->setFocus();
                 QTest::keyClick(exr->comboBoxLosslessCompression, Qt::Key_Home);
                 QTest::keyClick(exr->comboBoxLosslessCompression, Qt::Key_Down);  // ZIP
                 roads_click(exr->buttonOk);
             });
         },
         "exr"},
    };
    for (const type_case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString out = app_test_scratch(QStringLiteral("roads"), QStringLiteral("merged-%1").arg(c.type_id));
        QDir(out).removeRecursively();
        QSettings().setValue("Settings/MergeOutputFolder", out);
        QString done;
        bool settings_seen = false;
        when_modal_holds<MergeHDRDlg>([&](MergeHDRDlg* merge) {
            QTabBar* bar = merge->tabWidget->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
            // Settings: the type, then its own options.
            when_modal_holds<MergeSettingsDlg>([&](MergeSettingsDlg* options) {
                settings_seen = true;
                QComboBox* types = options->comboFileType;
                types->setFocus();
                QTest::keyClick(types, Qt::Key_Home);
                for (int i = 0; i < types->findData(c.type_id); ++i) QTest::keyClick(types, Qt::Key_Down);
                ASSERT_EQ(types->currentData().toInt(), c.type_id);
                ASSERT_TRUE(options->buttonSettings->isEnabled());
                c.arm();
                roads_click(options->buttonSettings);
                roads_click(options->buttonOk);
            });
            roads_click(merge->settingsButton);
            // Add Folder: the three exposures as one scene.
            when_modal_holds<folderPickerDlg>([&](folderPickerDlg* picker) {
                picker->shotsEdit()->selectAll();
                QTest::keyClicks(picker->shotsEdit(), QStringLiteral("3"));
                picker->setDirectory(sources);
                roads_click(picker->chooseButton());
            });
            roads_click(merge->addImagesButton);
            ASSERT_EQ(merge->batchMergeTree->topLevelItemCount(), 1);
            roads_answer_box(&done);
            roads_click(merge->mergeButton);
        });
        window->command(QStringLiteral("actionMerge"))->trigger();
        EXPECT_TRUE(settings_seen);
        EXPECT_EQ(done, "Merge to HDR complete!");
        const QStringList written = QDir(out).entryList(QDir::Files);
        ASSERT_EQ(written.size(), 1) << written.join(", ").toStdString();
        const QString file = out + "/" + written.first();
        EXPECT_EQ(QFileInfo(file).suffix(), c.suffix);
        if (c.type_id == 7) {
            std::ifstream in(file.toStdString(), std::ios::binary);
            auto input = zel::io::input_factories().open("qor", in);
            const auto meta = input->create_meta();
            EXPECT_NEAR(zel::image::meta_tag_to_float(meta->get_external("iQor").get_tag("iQorPrecision")), 0.2f,
                        1e-6);
        } else {
            QByteArray header;
            ASSERT_TRUE(run_tool("exrheader", {file}, &header));
            EXPECT_TRUE(header.contains("compression (type compression): zip")) << header.toStdString();
        }
    }
}
