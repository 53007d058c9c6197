// test-display: xvfb
// test-link: TIFF::TIFF
// The main window as host of the adjustment dialogs, opened through their
// launchers and driven with QTest: previews and OK with the runs they cost,
// failed runs that keep dialog and document, the noise preview on its area,
// the manual white balance's OK and Cancel, the display brightness restored
// on Cancel and its failures shown, pipette clicks at the image's edge, undo
// and redo by position, the dialog's placement; the merge hand-over, and
// Copy then Paste.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QSemaphore>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include <zel/image/internal_image.h>

#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/save_dialog_user.h"
#include "core/historic_image.h"
#include "core/recipe_file.h"
#include "core/merge_hdr_operation.h"
#include "core/undo_redo_manager.h"
#include "core/zelinstance.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/display_profile.h"
#include "helpers/image/image_converter.h"
#include "support/brackets.h"
#include "support/dng_writer.h"
#include "app/ui/support/tinted_dng.h"
#include "task/image_tasks.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"
#include "ui/batch/batch_choosers.h"
#include "ui/batch/batch_processing_dlg.h"
#include "ui/chrome/custom_dialog.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/operations/dialog_placement.h"
#include "ui/operations/operation_base_dlg.h"
#include "ui/recipes/recent_recipe.h"
#include "ui/statusbar/push_button_status_bar.h"
#include "ui/statusbar/ustatus_bar.h"
#include "ui/view/gl_functions.h"
#include "ui/view/gl_scene.h"
#include "ui/view/texture.h"
#include "ui/widgets/undo_redo_menu.h"

using chrome_test::click;

namespace {

// A 24-bit BMP of width x height with a smooth colour pattern.
QString write_bmp(const QString& name, int width, int height) {
    const QString path = app_test_scratch(QStringLiteral("hosting"), name);
    if (QFile::exists(path)) return path;
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor((x * 5 + 20) % 256, (y * 7 + 40) % 256, (x + y) * 3 % 200 + 30));
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
}

// A camera RAW file (DNG) without clipped highlights.
QString write_dng() { return tinted_dng(app_test_scratch(QStringLiteral("hosting"), QStringLiteral("manual.dng"))); }

std::vector<std::uint8_t> pixels_of(const _historic_image* state) {
    const _bitmap_image_rgb32* bitmap = state ? state->get_bitmap() : nullptr;
    if (!bitmap) return {};
    const auto* bytes = _bitmap_image_rgb32::get_data(bitmap);
    return std::vector<std::uint8_t>(bytes, bytes + std::size_t(bitmap->get_width()) * bitmap->get_height() * 4);
}

void hosting_type_into(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Answers the next modal box or dialog (not a progress dialog) with the
// button of the given text, recording the box's title and text.
struct modalAnswer {
    QString title, text;
    bool seen = false;
    void answer(const QString& button) {
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, qApp, [this, timer, button] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || qobject_cast<QProgressDialog*>(modal) || modal->findChild<QProgressDialog*>()) return;
            timer->stop();
            timer->deleteLater();
            seen = true;
            // A framed box is the frame's child.
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) box = modal->findChild<QMessageBox*>();
            title = box ? box->windowTitle() : modal->windowTitle();
            if (box) text = box->text();
            for (auto* b : modal->findChildren<QAbstractButton*>())
                if (b->text().remove('&') == button) {
                    b->click();
                    return;
                }
            modal->close();
        });
        timer->start();
    }
};

// A fresh folder of that name for a batch run: it holds the recipe
// "r.recipe" (one step), and the batch output goes there as JPEG.
QString batch_folder(const QString& name) {
    const QString dir = app_test_scratch(QStringLiteral("hosting"), name);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    _recipe_file(QStringLiteral("r"), QVector<QString>{"Brightness(0.500EV)"}).write(dir + "/r.recipe");
    QSettings().setValue("Settings/Batch Output/Batch Output Folder", dir);
    QSettings().setValue("Settings/Batch Output/Batch Output Format", 2);
    return dir;
}

// Batch processing as a user runs it: the batch dialog over the recipe gets
// the image `source` (Add Images) and runs it (Execute); the text of the
// message at the end goes to `message`. What runBatchProcessing returned.
bool run_batch_of(MainWindow* window, const QString& recipe, const QString& source, QString* message) {
    modalAnswer done;
    when_modal([&](QWidget* modal) {
        auto* dialog = qobject_cast<batchProcessingDlg*>(modal);
        if (!dialog) dialog = modal->findChild<batchProcessingDlg*>();
        ASSERT_NE(dialog, nullptr);
        batch_choosers answers;
        answers.image_files = [&](const QString&, const QString&, const QString&, const QString&) {
            return QStringList{source};
        };
        {
            scoped_batch_choosers seam(std::move(answers));
            dialog->pushButtonAddImages->click();
        }
        dialog->pushButtonExecute->click();
        done.answer(QStringLiteral("OK"));
    });
    const bool ran = window->runBatchProcessing({recipe});
    EXPECT_TRUE(done.seen);
    *message = done.text;
    return ran;
}

class MainWindowHosting : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        _progress_reporter::get_instance()->reset();
        window = std::make_unique<MainWindow>();
        if (window->frame())
            window->frame()->show();
        else
            window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        // Every run of the worker thread, by its label, read on the worker
        // thread at the end of the run (the GUI thread waits meanwhile).
        QObject::connect(
            window->progressRunner(), &_progress_reporter_dialog::threadFinished, window.get(),
            [this] {
                auto* view = dynamic_cast<progressDialogView*>(window->progressRunner()->view());
                if (view && view->dialog()) runs << view->dialog()->labelText();
            },
            Qt::DirectConnection);
    }
    void TearDown() override {
        if (operationBaseDlg* dialog = window->operationDialog()) delete dialog;
        window->setModified(false, false);
        window.reset();
        _progress_reporter::get_instance()->reset();
    }

    void open(const QString& path, int rawMode = 0) {
        window->loadImage(path, rawMode);
        ASSERT_NE(window->undoStore()->current_image(), nullptr);
    }

    operationBaseDlg* dialog() const { return window->operationDialog(); }
    int runsOf(const QString& label) const { return int(runs.count(label)); }

    // The dialog checks its buttons on a timer: OK is clicked once enabled.
    void clickOk() {
        auto* ok = named_child<QPushButton>(dialog(), "okButton");
        EXPECT_TRUE(QTest::qWaitFor([ok] { return ok->isEnabled(); }, 3000));
        click(ok, QPoint(5, 5));
    }
    void clickPreview() {
        auto* box = named_child<QCheckBox>(dialog(), "previewButton");
        click(box, QPoint(6, box->height() / 2));
    }

    std::unique_ptr<MainWindow> window;
    QStringList runs;
};

}  // namespace

// ---- placement --------------------------------------------------------------

TEST(OperationDialogPlacement, ButtonCentrePulledInAtTheEdges) {
    const QRect screen(0, 0, 1600, 1200);
    struct row {
        const char* label;
        QRect button;
        QSize frame;
        QPoint expected;
    };
    const row rows[] = {
        {"room on both sides", QRect(10, 100, 32, 32), QSize(300, 400), QPoint(26, 116)},
        // Bottom: the frame's far edge at 1200 + 200 - ... pulled up by the
        // overhang below the available area.
        {"near the bottom", QRect(10, 1000, 32, 32), QSize(300, 400),
         QPoint(26, 1000 + 1199 - (1031 + 16 + 400) + 16)},
        {"near the right edge", QRect(1500, 100, 40, 20), QSize(300, 200),
         QPoint(1500 + 1599 - (1539 + 20 + 300) + 20, 110)},
        {"from no toolbar button", QRect(0, 0, 0, 0), QSize(300, 200), QPoint(0, 0)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        const QPoint p = operation_dialog_position(r.button, screen, r.frame);
        EXPECT_EQ(p, r.expected);
        EXPECT_LE(p.y() + r.frame.height() - 1, screen.bottom());
        EXPECT_LE(p.x() + r.frame.width() - 1, screen.right());
    }
    // An available area that does not start at the origin (a panel on top).
    EXPECT_EQ(operation_dialog_position(QRect(100, 1150, 20, 20), QRect(0, 30, 1600, 1170), QSize(200, 100)),
              QPoint(110, 1150 + 1199 - (1169 + 10 + 100) + 10));
}

// ---- previews and OK ----------------------------------------------------------

TEST_F(MainWindowHosting, PreviewThenOkRunsOnceAndAChangeRunsAgain) {
    open(write_bmp("tone.bmp", 64, 48));
    const QString label = _operation_ui(6).translated_type_name();

    // Preview, then OK without a change: the preview's state is stored.
    window->_brightness_contrast_slot();
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog()->window()));
    hosting_type_into(named_child<QLineEdit>(dialog(), "editBrightness"), QStringLiteral("1"));
    clickPreview();
    EXPECT_EQ(dialog()->previewStatus(), operationBaseDlg::previewShown);
    EXPECT_EQ(runsOf(label), 1);
    const _historic_image* preview = window->operationTask()->resultImage();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(window->shownState(), preview);
    EXPECT_EQ(window->getCurrentImage(), preview);
    clickOk();
    EXPECT_EQ(runsOf(label), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 3000));
    EXPECT_EQ(window->undoStore()->current_image(), preview);
    EXPECT_EQ(window->undoStore()->undo_count(), 2);
    EXPECT_TRUE(window->isModified());
    EXPECT_TRUE(window->windowTitle().contains(" *"));
    ASSERT_EQ(window->undoRedoMenu()->undo_actions().size(), 1);
    EXPECT_EQ(window->currentTool(), 0);

    // Preview, a change (stale), OK: a fresh run.
    runs.clear();
    window->_brightness_contrast_slot();
    ASSERT_NE(dialog(), nullptr);
    hosting_type_into(named_child<QLineEdit>(dialog(), "editBrightness"), QStringLiteral("0.5"));
    clickPreview();
    EXPECT_EQ(runsOf(label), 1);
    hosting_type_into(named_child<QLineEdit>(dialog(), "editBrightness"), QStringLiteral("-0.5"));
    EXPECT_EQ(dialog()->previewStatus(), operationBaseDlg::previewCompute);
    clickOk();
    EXPECT_EQ(runsOf(label), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 3000));
    EXPECT_EQ(window->undoStore()->undo_count(), 3);
    EXPECT_EQ(window->undoRedoMenu()->undo_actions().size(), 2);
    EXPECT_EQ(window->getCurrentHistory().size(), 2);
}

TEST_F(MainWindowHosting, AFailedOkKeepsTheDialogAndTheDocument) {
    // Three times this width is more than any image side may be.
    open(write_bmp("wide.bmp", 360000, 1));
    const _historic_image* before = window->undoStore()->current_image();
    window->_resize_slot();
    ASSERT_NE(dialog(), nullptr);
    hosting_type_into(named_child<QLineEdit>(dialog(), "editWidth"), QStringLiteral("1050000"));
    modalAnswer error;
    error.answer(QStringLiteral("OK"));
    clickOk();
    EXPECT_TRUE(QTest::qWaitFor([&] { return error.seen; }, 5000));
    EXPECT_EQ(error.title, "Error");
    EXPECT_TRUE(error.text.contains("too large")) << error.text.toStdString();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_TRUE(dialog()->isEnabled());
    EXPECT_EQ(window->undoStore()->current_image(), before);
    EXPECT_EQ(window->undoStore()->undo_count(), 1);
    EXPECT_TRUE(window->undoRedoMenu()->undo_actions().isEmpty());
    EXPECT_FALSE(window->isModified());
    // Cancel closes it with the document as it was.
    click(named_child<QPushButton>(dialog(), "cancelButton"), QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 3000));
    EXPECT_EQ(window->shownState(), before);
}

TEST_F(MainWindowHosting, NoiseBelowActualPixelsPreviewsTheToolArea) {
    open(write_bmp("noise.bmp", 240, 180));
    window->scene()->setScale(0.5f, false);
    window->_noise_elimination_slot();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FLOAT_EQ(window->scene()->scale(), 1.0f);
    EXPECT_EQ(window->currentTool(), int(toolNoiseArea));
    EXPECT_EQ(window->scene()->toolMode(), int(toolNoiseArea));
    toolNoise* tool = window->scene()->noiseTool();
    const cQuad area = tool->area();
    ASSERT_EQ(area.width(), 100);
    // A press and release on the area asks for a preview.
    tool->press(QPoint(area.x() + area.width() / 2, area.y() + area.height() / 2));
    tool->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog()->previewStatus() == operationBaseDlg::previewShown; }, 5000));
    const _historic_image* preview = window->operationTask()->resultImage();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(int(preview->get_image()->get_width()), area.width());
    EXPECT_EQ(int(preview->get_image()->get_height()), area.height());
    EXPECT_TRUE(tool->previewVisible());
    // The view keeps the whole image; the area's preview is drawn from the
    // cropped result, pixel for pixel what the whole image would show there
    // (colour noise removal on a smooth pattern changes little).
    EXPECT_NE(window->shownState(), preview);
    {
        const _bitmap_image_rgb32* whole = window->undoStore()->current_image()->get_bitmap();
        const _bitmap_image_rgb32* part = preview->get_bitmap();
        ASSERT_NE(part, nullptr);
        const std::uint8_t* w = _bitmap_image_rgb32::get_data(whole);
        const std::uint8_t* q = _bitmap_image_rgb32::get_data(part);
        const int cx = area.width() / 2, cy = area.height() / 2;
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(q[(cy * area.width() + cx) * 4 + c]) -
                                             int(w[((cy + area.y()) * 240 + cx + area.x()) * 4 + c])));
        EXPECT_LE(worst, 12);
    }
    save_screenshot(window.get(), QStringLiteral("main_window_noise_preview"));
    // Cancel: tools off, the probe back.
    click(named_child<QPushButton>(dialog(), "cancelButton"), QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 3000));
    EXPECT_EQ(window->currentTool(), 0);
    EXPECT_EQ(window->scene()->toolMode(), 0);
    EXPECT_EQ(window->operationTask()->resultImage(), nullptr);
}

// ---- manual white balance -------------------------------------------------------

TEST_F(MainWindowHosting, ManualWhiteBalanceOkClearsTheHistoryAndCancelAsks) {
    _historic_image::set_desktop_size(48, 32);
    open(write_dng(), 2);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->operationType(), 28);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog()->window()));

    // Cancel asks; No keeps dialog and image.
    modalAnswer no;
    no.answer(QStringLiteral("No"));
    click(named_child<QPushButton>(dialog(), "cancelButton"), QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return no.seen; }, 5000));
    EXPECT_EQ(no.text, "Would you like to cancel and close the image?");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_TRUE(window->imageLoaded());

    // OK: the re-developed image without a step back.
    QSignalSpy undo(window.get(), &MainWindow::isUndoEnabled);
    clickOk();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 5000));
    ASSERT_FALSE(undo.isEmpty());
    EXPECT_FALSE(undo.last().first().toBool());
    EXPECT_FALSE(window->undoStore()->can_undo());
    EXPECT_EQ(window->undoStore()->undo_count(), 1);
    EXPECT_TRUE(window->undoRedoMenu()->undo_actions().isEmpty());
    EXPECT_TRUE(window->undoRedoMenu()->redo_actions().isEmpty());
    EXPECT_TRUE(window->getCurrentHistory().isEmpty());
    EXPECT_EQ(window->undoStore()->current_image()->get_image()->get_width(), 96);

    // Again in the manual mode: Yes closes the image.
    window->setModified(false, false);
    open(write_dng(), 2);
    ASSERT_NE(dialog(), nullptr);
    modalAnswer yes;
    yes.answer(QStringLiteral("Yes"));
    click(named_child<QPushButton>(dialog(), "cancelButton"), QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return yes.seen && dialog() == nullptr; }, 5000));
    EXPECT_FALSE(window->imageLoaded());
    EXPECT_EQ(window->undoStore()->current_image(), nullptr);
    _historic_image::set_desktop_size(0, 0);
}

// A 96 x 64 DNG opened in the manual mode: on a screen larger than the RAW
// the previews keep its own size (never enlarged to fit the screen); on a
// smaller screen they are made at screen size. Either way the status bar
// shows the document's size, before and after OK.
TEST_F(MainWindowHosting, ManualWhiteBalancePreviewsNoLargerThanTheRawAndTheStatusBarShowsItsSize) {
    struct screen_case {
        const char* label;
        int desktop_width, desktop_height;
        int preview_width, preview_height;
    };
    const screen_case cases[] = {{"screen larger than the RAW", 192, 120, 96, 64},
                                 {"screen smaller than the RAW", 48, 32, 48, 32}};
    const QString size_text = QStringLiteral("96 x 64 (0.0 Mpx)");
    for (const screen_case& c : cases) {
        SCOPED_TRACE(c.label);
        _historic_image::set_desktop_size(c.desktop_width, c.desktop_height);
        window->setModified(false, false);
        open(write_dng(), 2);
        ASSERT_NE(dialog(), nullptr);
        ASSERT_EQ(dialog()->operationType(), 28);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog()->window()));
        QLabel* size = window->statusBarWidget()->imageSizeLabel();
        EXPECT_EQ(size->text(), size_text);
        const _bitmap_image_rgb32* shown = window->shownState()->get_bitmap();
        EXPECT_EQ(int(shown->get_width()), c.preview_width);
        EXPECT_EQ(int(shown->get_height()), c.preview_height);

        // The dialog previews as it opens; a preview not on screen is asked for.
        if (dialog()->previewStatus() != operationBaseDlg::previewShown) clickPreview();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog()->previewStatus() == operationBaseDlg::previewShown; }, 5000));
        const _historic_image* preview = window->operationTask()->resultImage();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(int(preview->get_image()->get_width()), c.preview_width);
        EXPECT_EQ(int(preview->get_image()->get_height()), c.preview_height);
        EXPECT_EQ(size->text(), size_text);
        save_screenshot(window->frame() ? static_cast<QWidget*>(window->frame()) : window.get(),
                        QStringLiteral("main_window_manual_white_balance_%1x%2")
                            .arg(c.desktop_width)
                            .arg(c.desktop_height));

        clickOk();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 5000));
        EXPECT_EQ(window->undoStore()->current_image()->get_image()->get_width(), 96);
        EXPECT_EQ(size->text(), size_text);
    }
    _historic_image::set_desktop_size(0, 0);
}

// ---- display brightness, pipettes ----------------------------------------------

TEST_F(MainWindowHosting, CancelRestoresTheDisplayBrightness) {
    open(write_bmp("tone.bmp", 64, 48));
    _image_converter* converter = _zelinstance::get_instance()->get_image_converter();
    ASSERT_FLOAT_EQ(converter->display_brightness(), 0.0f);
    window->_shadow_highlight_slot();
    ASSERT_NE(dialog(), nullptr);
    hosting_type_into(named_child<QLineEdit>(dialog(), "editShadow"), QStringLiteral("1"));
    clickPreview();
    ASSERT_EQ(dialog()->previewStatus(), operationBaseDlg::previewShown);
    QSignalSpy redraw(window.get(), &MainWindow::updateImages);
    // Two stops up on the status bar.
    for (int i = 0; i < 2; ++i) click(window->statusBarWidget()->brightnessUpButton(), QPoint(4, 4));
    const float raised = window->statusBarWidget()->displayBrightness();
    EXPECT_GT(raised, 0.0f);
    EXPECT_FLOAT_EQ(converter->display_brightness(), raised);
    EXPECT_EQ(redraw.count(), 2);
    // The preview is rebuilt with the new brightness and stays current.
    EXPECT_EQ(dialog()->previewStatus(), operationBaseDlg::previewShown);
    EXPECT_EQ(window->shownState(), window->operationTask()->resultImage());
    click(named_child<QPushButton>(dialog(), "cancelButton"), QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 3000));
    EXPECT_FLOAT_EQ(converter->display_brightness(), 0.0f);
    EXPECT_FLOAT_EQ(window->statusBarWidget()->displayBrightness(), 0.0f);
    EXPECT_EQ(window->shownState(), window->undoStore()->current_image());
    EXPECT_EQ(window->undoStore()->undo_count(), 1);
}

TEST_F(MainWindowHosting, PipetteClickAtTheLastColumnCounts) {
    open(write_bmp("tone.bmp", 64, 48));
    window->_brightness_contrast_slot();
    ASSERT_NE(dialog(), nullptr);
    auto* pipette = named_child<QToolButton>(dialog(), "brightPipetteButton");
    click(pipette, QPoint(5, 5));
    ASSERT_EQ(window->currentTool(), int(toolBrightPipette));
    EXPECT_EQ(window->scene()->toolMode(), int(toolBrightPipette));
    auto* ev = named_child<QLineEdit>(dialog(), "editBrightness");
    const QString before = ev->text();
    window->clickLeftMouse(QPoint(64, 10));
    window->clickLeftMouse(QPoint(10, 48));
    window->clickLeftMouse(QPoint(-1, 10));
    EXPECT_EQ(ev->text(), before);
    window->clickLeftMouse(QPoint(63, 47));
    EXPECT_NE(ev->text(), before);
    click(named_child<QPushButton>(dialog(), "cancelButton"), QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 3000));

    // The status bar's probe: the brightest pixel around the pick becomes
    // the display's white.
    window->setCurrentPipetteTool(toolPointProbe, true);
    window->clickLeftMouse(QPoint(63, 47));
    EXPECT_EQ(runsOf("Display brightness"), 1);
    window->clickLeftMouse(QPoint(64, 47));
    EXPECT_EQ(runsOf("Display brightness"), 1);
    EXPECT_NE(window->statusBarWidget()->displayBrightness(), 0.0f);
}

// A display that cannot show the image (the monitor turns out to have a
// one-channel profile) is reported as the other tasks' errors are: after a
// change of the display brightness, from the status bar's slider and from
// the probe alike, and after a change of the rendering intent, which takes
// the display profile again and updates the image.
TEST_F(MainWindowHosting, DisplayBrightnessAndProfileFailuresAreShown) {
    const QString grey = QStringLiteral("/usr/share/color/icc/Gray.icc");
    if (!QFile::exists(grey)) GTEST_SKIP() << "no grey ICC profile installed";
    open(write_bmp("tone.bmp", 64, 48));
    _image_converter* converter = _zelinstance::get_instance()->get_image_converter();
    struct restore {
        _image_converter* converter;
        ~restore() {
            install_monitor_profile_provider({});
            converter->set_rendering_intent(0);
            converter->rebuild();
            converter->set_display_brightness(0.0f);
        }
    } restored{converter};
    QSettings().remove(QStringLiteral("Settings/ICC Profile"));
    install_monitor_profile_provider([grey](const QString& path) {
        QFile::remove(path);
        return QFile::copy(grey, path);
    });

    const struct {
        const char* road;
        const char* run;  // the label of the task that fails
        std::function<void()> act;
    } roads[] = {
        {"status bar", "Display brightness",
         [&] { click(window->statusBarWidget()->brightnessUpButton(), QPoint(4, 4)); }},
        {"probe", "Display brightness",
         [&] {
             window->setCurrentPipetteTool(toolPointProbe, true);
             window->clickLeftMouse(QPoint(20, 20));
         }},
        {"rendering intent", "Updating image",
         [&] {
             QMenu* intents = window->statusBarWidget()->renderingIntentMenu();
             ASSERT_NE(intents, nullptr);
             ASSERT_EQ(intents->actions().at(1)->text(), QStringLiteral("Saturation"));
             intents->actions().at(1)->trigger();
         }},
    };
    modalAnswer boxes[std::size(roads)];
    for (std::size_t i = 0; i < std::size(roads); ++i) {
        const auto& road = roads[i];
        modalAnswer& box = boxes[i];
        SCOPED_TRACE(road.road);
        const QString run = QString::fromLatin1(road.run);
        const int before = runsOf(run);
        box.answer(QStringLiteral("OK"));
        road.act();
        EXPECT_EQ(runsOf(run), before + 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.seen; }, 5000));
        EXPECT_EQ(box.title, QStringLiteral("Error"));
        EXPECT_EQ(box.text, QStringLiteral("Can't use this ICC profile"));
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
    }
}

// ---- undo and redo -------------------------------------------------------------

TEST_F(MainWindowHosting, UndoAndRedoByPosition) {
    open(write_bmp("tone.bmp", 64, 48));
    const std::vector<std::uint8_t> original = pixels_of(window->undoStore()->current_image());
    window->_rotate_cw_slot();
    const std::vector<std::uint8_t> turned = pixels_of(window->undoStore()->current_image());
    EXPECT_EQ(window->undoStore()->current_image()->get_image()->get_width(), 48);
    window->_rotate_ccw_slot();
    ASSERT_EQ(window->undoStore()->undo_count(), 3);
    ASSERT_EQ(window->undoRedoMenu()->undo_actions().size(), 2);
    EXPECT_TRUE(window->isModified());

    runs.clear();
    for (const int n : {0, -1, 3, 4}) window->undo_to_position(n);
    window->redo_to_position(1);
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_EQ(window->undoStore()->undo_count(), 3);

    window->undo_to_position(2);
    EXPECT_EQ(runsOf("Undo"), 1);
    EXPECT_EQ(window->undoStore()->undo_count(), 1);
    EXPECT_EQ(pixels_of(window->undoStore()->current_image()), original);
    EXPECT_EQ(window->shownState(), window->undoStore()->current_image());
    EXPECT_TRUE(window->undoRedoMenu()->undo_actions().isEmpty());
    EXPECT_EQ(window->undoRedoMenu()->redo_actions().size(), 2);
    window->redo_to_position(3);  // more than there are
    EXPECT_EQ(window->undoStore()->undo_count(), 1);
    window->redo_to_position(1);
    EXPECT_EQ(runsOf("Redo"), 1);
    EXPECT_EQ(pixels_of(window->undoStore()->current_image()), turned);
    EXPECT_EQ(window->undoRedoMenu()->undo_actions().size(), 1);
    EXPECT_EQ(window->undoRedoMenu()->redo_actions().size(), 1);
    window->undo_to_position();
    EXPECT_EQ(pixels_of(window->undoStore()->current_image()), original);
}

TEST_F(MainWindowHosting, RecipeAppliedAsOneStepOrReported) {
    open(write_bmp("tone.bmp", 64, 48));
    const QString dir = app_test_scratch(QStringLiteral("hosting"), QStringLiteral("recipes"));
    QDir().mkpath(dir);
    const QString recipe = dir + "/warm.recipe";
    _recipe_file(QStringLiteral("warm"), QVector<QString>{"Brightness(0.500EV)"}).write(recipe);
    window->applyRecipe(recipe);
    ASSERT_EQ(window->undoStore()->undo_count(), 2);
    ASSERT_EQ(window->undoRedoMenu()->undo_actions().size(), 1);
    EXPECT_EQ(window->undoRedoMenu()->undo_actions().first()->text(), "Recipe - warm");
    EXPECT_TRUE(window->isModified());

    modalAnswer error;
    error.answer(QStringLiteral("OK"));
    window->applyRecipe(dir + "/missing.recipe");
    EXPECT_TRUE(error.seen);
    EXPECT_EQ(error.title, "Error");
    EXPECT_EQ(window->undoStore()->undo_count(), 2);

    // The Recipe command applies the menu's current recipe...
    window->recentRecipes()->add_item(recipe);
    window->_recipe_slot();
    EXPECT_EQ(window->undoStore()->undo_count(), 3);
    // ...and for the built-in Highlights Priority recipe opens its dialog.
    const QStringList recipes = window->recentRecipes()->recipe_list();
    ASSERT_FALSE(recipes.isEmpty());
    ASSERT_TRUE(window->recentRecipes()->is_dynamic_range_mapping_recipe(recipes.first(), 3));
    QSettings().setValue(QStringLiteral("Settings/Recipe"), recipes.first());
    ASSERT_EQ(window->recentRecipes()->current_recipe(), recipes.first());
    window->_recipe_slot();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->operationType(), 36);
    EXPECT_EQ(window->undoStore()->undo_count(), 3);
    click(named_child<QPushButton>(dialog(), "cancelButton"), QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 3000));
}

// ---- merge ------------------------------------------------------------------------

namespace {

struct mergeFixture {
    zel_test::temp_folder dir;
    std::vector<std::string> scene, broken;
};

mergeFixture& merge_files() {
    static mergeFixture* fix = [] {
        auto* f = new mergeFixture;
        zel_test::bracket_options o;
        o.scene = {96, 64, 5, 1.0};
        o.ev_steps = {-2.0, 0.0, 2.0};
        f->scene = zel_test::make_bracket(o, f->dir.path(), "scene").paths;
        f->broken = f->scene;
        const QString cut = QString::fromStdString(f->dir.file("cut.jpg"));
        QFile whole(QString::fromStdString(f->scene[1]));
        whole.open(QIODevice::ReadOnly);
        const QByteArray bytes = whole.readAll();
        QFile part(cut);
        part.open(QIODevice::WriteOnly);
        part.write(bytes.left(bytes.size() / 3));
        f->broken[1] = cut.toStdString();
        return f;
    }();
    return *fix;
}

QList<QFileInfo> infos(const std::vector<std::string>& paths) {
    QList<QFileInfo> out;
    for (const auto& p : paths) out << QFileInfo(QString::fromStdString(p));
    return out;
}

}  // namespace

TEST_F(MainWindowHosting, MergeWithTwoResultsLeavesOneUndoToTheMergedImage) {
    mergeHDROperation op;
    op.setSourceFiles(infos(merge_files().scene));
    op.setDynamicRangeMappingMode(2);
    op.setResultName(QStringLiteral("hdr-merged"));
    op.buildOperation();
    window->mergeImage(op);
    EXPECT_TRUE(window->imageLoaded());
    ASSERT_EQ(window->undoStore()->undo_count(), 2);
    EXPECT_EQ(window->undoStore()->undo_operation_count(), 1);
    ASSERT_EQ(window->undoRedoMenu()->undo_actions().size(), 1);
    EXPECT_EQ(window->undoRedoMenu()->undo_actions().first()->text(), "Dynamic Range Mapping Optimal");
    EXPECT_TRUE(window->isModified());
    EXPECT_EQ(window->documentPath(), "hdr-merged");
    EXPECT_TRUE(window->savePath().isEmpty());
    EXPECT_TRUE(window->historyEntryKey().isEmpty());
    const _historic_image* mapped = window->undoStore()->current_image();
    EXPECT_EQ(window->shownState(), mapped);
    window->undo_to_position(1);
    EXPECT_FALSE(window->undoStore()->can_undo());
    ASSERT_NE(window->undoStore()->current_image()->get_bitmap(), nullptr);
    EXPECT_EQ(window->undoStore()->current_image()->get_image()->get_width(), 96);
    EXPECT_NE(pixels_of(window->undoStore()->current_image()), pixels_of(mapped));
}

TEST_F(MainWindowHosting, BatchMergeReportsFailedScenesOrCompletes) {
    struct row {
        const char* label;
        bool broken;
        const char* title;
        const char* text;
    };
    const row rows[] = {{"a clean batch", false, "Information", "Merge to HDR complete!"},
                        {"a failing scene", true, "Merge to HDR report", nullptr}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        const QString out = app_test_scratch(QStringLiteral("hosting"), QStringLiteral("batch-") + (r.broken ? "b" : "c"));
        QDir(out).removeRecursively();
        mergeHDROperation op;
        op.setBatchMerge(true);
        op.setScenes({infos(merge_files().scene), infos(r.broken ? merge_files().broken : merge_files().scene)});
        op.setSceneOutputNames({QStringLiteral("one"), QStringLiteral("two")});
        op.setOutputFolder(out);
        zel::_config_params save;
        save.set("format", L"qor");
        op.setSaveConfiguration(save);
        op.buildOperation();
        modalAnswer report;
        report.answer(QStringLiteral("OK"));
        window->mergeImage(op);
        EXPECT_TRUE(QTest::qWaitFor([&] { return report.seen; }, 5000));
        EXPECT_EQ(report.title, r.title);
        if (r.text) {
            EXPECT_EQ(report.text, r.text);
        }
        // The document is not touched.
        EXPECT_FALSE(window->imageLoaded());
        EXPECT_EQ(window->undoStore()->current_image(), nullptr);
    }
}

TEST_F(MainWindowHosting, BatchProcessingCompletesAndLeavesTheDocument) {
    open(write_bmp("tone.bmp", 64, 48));
    const _historic_image* before = window->undoStore()->current_image();
    const QString dir = batch_folder(QStringLiteral("batch-processing"));
    const QString recipe = dir + "/r.recipe";
    const QString source = write_bmp("batch-source.bmp", 16, 8);
    QString message;
    ASSERT_TRUE(run_batch_of(window.get(), recipe, source, &message));
    EXPECT_EQ(message, "Batch operation complete!");
    EXPECT_TRUE(QFileInfo::exists(dir + "/batch-source - r.jpeg"));
    EXPECT_EQ(window->undoStore()->current_image(), before);
    EXPECT_EQ(window->undoStore()->undo_count(), 1);
    EXPECT_FALSE(window->isModified());
}

// ---- clipboard -------------------------------------------------------------------

TEST_F(MainWindowHosting, CopyThenPasteMakesAnUnnamedModifiedDocument) {
    open(write_bmp("tone.bmp", 64, 48));
    const std::vector<std::uint8_t> original = pixels_of(window->undoStore()->current_image());
    window->_copy_slot();
    EXPECT_EQ(runsOf("Copying image"), 1);
    ASSERT_TRUE(window->clipboard().hasImage());
    window->_paste_slot();
    EXPECT_EQ(runsOf("Pasting image"), 1);
    const _historic_image* pasted = window->undoStore()->current_image();
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->get_image()->get_width(), 64);
    EXPECT_EQ(pasted->get_image()->get_height(), 48);
    const std::vector<std::uint8_t> after = pixels_of(pasted);
    ASSERT_EQ(after.size(), original.size());
    int worst = 0;
    for (std::size_t i = 0; i < after.size(); ++i) worst = std::max(worst, std::abs(int(after[i]) - int(original[i])));
    EXPECT_LE(worst, 1);
    EXPECT_FALSE(window->undoStore()->can_undo());
    EXPECT_TRUE(window->isModified());
    EXPECT_EQ(window->documentPath(), "Undefined");
    EXPECT_TRUE(window->windowTitle().startsWith("[Undefined *]")) << window->windowTitle().toStdString();
    EXPECT_TRUE(window->savePath().isEmpty());
    EXPECT_TRUE(window->imageLoaded());
    EXPECT_FLOAT_EQ(window->scene()->scale(), 1.0f);

    // Save asks for a name.
    bool asked = false;
    when_modal([&asked](QWidget* modal) {
        asked = qobject_cast<QFileDialog*>(modal) != nullptr;
        modal->close();
    });
    EXPECT_FALSE(window->save());
    EXPECT_TRUE(asked);
}

// ---- the view while a task runs -------------------------------------------------

namespace {

// The full-size tiles of the view's image that have a texture.
int tiles_made(const glScene* scene) {
    int made = 0;
    for (const cTexture* t : scene->image().tiles(0)) made += t->name() != 0 ? 1 : 0;
    return made;
}

// Scrolls the view to the far corner and draws a frame there.
void scroll_to_far_corner(glScene* scene) {
    scene->horizontalScrollBar()->setValue(scene->horizontalScrollBar()->maximum());
    scene->verticalScrollBar()->setValue(scene->verticalScrollBar()->maximum());
    scene->grabFramebuffer();
}

// The view at the near corner with only the textures of the frame drawn
// there: the far corner's tiles are not made yet.
void start_at_near_corner(glScene* scene) {
    scene->horizontalScrollBar()->setValue(0);
    scene->verticalScrollBar()->setValue(0);
    scene->makeCurrent();
    scene->image().releaseTextures(current_gl());
    scene->doneCurrent();
    scene->grabFramebuffer();
}

// Runs `run`, which runs a task on the worker thread; the worker waits at
// its first progress report until the GUI thread, in the progress dialog's
// event loop, has scrolled the view to the far corner and drawn a frame
// there. Returns the number of textures that frame made (-1: no frame was
// drawn during a task).
int textures_made_during_a_task(glScene* scene, const std::function<void()>& run) {
    std::atomic<bool> waiting{false};
    QSemaphore drawn;
    int made_during = -1;
    const auto hook = QObject::connect(
        _progress_reporter::get_instance(), &_progress_reporter::report_progress, scene,
        [&] {
            if (waiting.exchange(true)) return;
            drawn.tryAcquire(1, 20000);
        },
        Qt::DirectConnection);
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!waiting || made_during >= 0) return;
        const int before = tiles_made(scene);
        scroll_to_far_corner(scene);
        made_during = tiles_made(scene) - before;
        drawn.release();
    });
    poll.start();
    run();
    poll.stop();
    QObject::disconnect(hook);
    return made_during;
}

}  // namespace

// Frames are drawn while a task runs (the GUI thread waits in the progress
// dialog's event loop), and the view makes the textures a frame needs from
// the shown bitmap, which the task may free: a preview computed anew
// replaces the preview shown. The view reads nothing of it until the outcome
// is shown, and a state that outlived a task is drawn whole again.
TEST_F(MainWindowHosting, FramesDrawnDuringATaskReadNoBitmapThatMayBeGone) {
    open(write_bmp("tiles.bmp", 2048, 1536));
    glScene* scene = window->scene();
    scene->setScale(1.0f);
    scene->horizontalScrollBar()->setValue(0);
    scene->verticalScrollBar()->setValue(0);
    scene->grabFramebuffer();
    const int at_corner = tiles_made(scene);
    ASSERT_GT(at_corner, 0);
    ASSERT_LT(at_corner, scene->image().tiles(0).size());

    window->_brightness_contrast_slot();
    ASSERT_NE(dialog(), nullptr);
    hosting_type_into(named_child<QLineEdit>(dialog(), "editBrightness"), QStringLiteral("1"));
    clickPreview();
    ASSERT_EQ(dialog()->previewStatus(), operationBaseDlg::previewShown);
    const _historic_image* first = window->operationTask()->resultImage();
    ASSERT_EQ(window->shownState(), first);
    scene->horizontalScrollBar()->setValue(0);
    scene->verticalScrollBar()->setValue(0);
    scene->grabFramebuffer();

    // A second preview frees the first one before its run.
    const int made_during = textures_made_during_a_task(scene, [&] {
        hosting_type_into(named_child<QLineEdit>(dialog(), "editBrightness"), QStringLiteral("2"));
        clickPreview();
    });
    ASSERT_EQ(made_during, 0) << "textures made from a bitmap the task may have freed";
    ASSERT_EQ(dialog()->previewStatus(), operationBaseDlg::previewShown);
    EXPECT_EQ(window->shownState(), window->operationTask()->resultImage());
    // The new preview is drawn whole where the view stands: the far corner.
    scene->grabFramebuffer();
    EXPECT_NE(scene->image().tiles(0).last()->name(), 0u);
    click(named_child<QPushButton>(dialog(), "cancelButton"), QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 3000));

    // A task whose caller shows nothing afterwards (Copy) leaves the state
    // drawn whole: a place scrolled to after it gets its tiles.
    start_at_near_corner(scene);
    ASSERT_EQ(scene->image().tiles(0).last()->name(), 0u);
    window->_copy_slot();
    EXPECT_EQ(runsOf("Copying image"), 1);
    scroll_to_far_corner(scene);
    EXPECT_NE(scene->image().tiles(0).last()->name(), 0u);
}

// The save, the batch processing, the batch merge and the merge run as
// the operations do: a frame drawn while they run makes no texture from the
// shown bitmap, and a document that outlived the run is drawn whole again.
TEST_F(MainWindowHosting, FramesDrawnDuringSavesBatchesAndMergesReadNoBitmap) {
    open(write_bmp("tiles.bmp", 2048, 1536));
    glScene* scene = window->scene();
    scene->setScale(1.0f);
    const QString dir = batch_folder(QStringLiteral("held-runs"));
    const QString recipe = dir + "/r.recipe";
    const QString source = write_bmp("batch-source.bmp", 16, 8);
    QSettings().setValue("Settings/fileDialogSaveDir", dir);
    mergeHDROperation batch;
    batch.setBatchMerge(true);
    batch.setScenes({infos(merge_files().scene)});
    batch.setSceneOutputNames({QStringLiteral("held")});
    batch.setOutputFolder(dir);
    zel::_config_params qor;
    qor.set("format", L"qor");
    batch.setSaveConfiguration(qor);
    batch.buildOperation();
    mergeHDROperation merge;
    merge.setSourceFiles(infos(merge_files().scene));
    merge.setDynamicRangeMappingMode(2);
    merge.setResultName(QStringLiteral("held-merge"));
    merge.buildOperation();

    const struct {
        const char* label;
        bool document_stays;
        std::function<void()> run;
    } rows[] = {
        {"save", true,
         [&] {
             save_dialog_user user(QString(), QStringLiteral("held.bmp"), true);
             EXPECT_TRUE(window->saveAs());
         }},
        {"batch processing", true,
         [&] {
             QString message;
             EXPECT_TRUE(run_batch_of(window.get(), recipe, source, &message));
             EXPECT_EQ(message, "Batch operation complete!");
         }},
        {"batch merge", true,
         [&] {
             modalAnswer done;
             done.answer(QStringLiteral("OK"));
             window->mergeImage(batch);
             EXPECT_TRUE(QTest::qWaitFor([&] { return done.seen; }, 5000));
             EXPECT_EQ(done.text, "Merge to HDR complete!");
         }},
        {"merge", false, [&] { window->mergeImage(merge); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        start_at_near_corner(scene);
        ASSERT_GT(tiles_made(scene), 0);
        ASSERT_EQ(scene->image().tiles(0).last()->name(), 0u);
        EXPECT_EQ(textures_made_during_a_task(scene, row.run), 0)
            << "textures made from a bitmap the task may have freed";
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
        if (!row.document_stays) continue;
        scroll_to_far_corner(scene);
        EXPECT_NE(scene->image().tiles(0).last()->name(), 0u);
    }
}

// ---- screenshot ------------------------------------------------------------------

TEST_F(MainWindowHosting, ScreenshotOfADialogBesideItsPreview) {
    open(write_bmp("shot.bmp", 320, 240));
    // The window's own Saturation command, its button in view.
    if (window->frame()) window->frame()->resize(1100, 900);
    QAction* launcher = window->command(QStringLiteral("action_saturation_slot"));
    ASSERT_NE(launcher, nullptr);
    // The toolbar lays its button out first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget* b = window->operationsToolBar()->widgetForAction(launcher);
            return b && b->isVisible() && b->geometry() == window->operationsToolBar()->actionGeometry(launcher);
        },
        3000));
    launcher->trigger();
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog()->window()));
    // The frame's corner on the launching button's centre.
    const QRect button = window->operationsToolBar()->actionGeometry(launcher);
    const QPoint centre = window->operationsToolBar()->mapToGlobal(button.topLeft()) +
                          QPoint(button.width() / 2, button.height() / 2);
    EXPECT_EQ(dialog()->geometry().topLeft(), centre);
    hosting_type_into(named_child<QLineEdit>(dialog(), "editSaturation"), QStringLiteral("2"));
    clickPreview();
    EXPECT_EQ(dialog()->previewStatus(), operationBaseDlg::previewShown);
    QCoreApplication::processEvents();
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString dir = QStringLiteral(GLINMERE_TEST_OUTPUT_DIR);
    EXPECT_TRUE(screen.save(dir + "/main_window_dialog_beside_preview.png"));
}


