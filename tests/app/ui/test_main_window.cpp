// test-display: xvfb
// The editor's main window under a private X server: its first start and
// the settings it keeps, the themes behind the view, the command line's
// hand-over, opening, saving in every format (read back by our reader and by
// programs we did not write), the operations history of Qor saves and the
// metadata panel that shows it, the close question, the drop and file-open
// hand-over and the queries the dialogs ask by name. Boxes and file dialogs
// are answered by timers, the way a user would.
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <QTreeView>

#include <functional>

#include <gtest/gtest.h>

#include <zel/image/internal_image.h>

#include "app/ui/gui_test_support.h"
#include "app/ui/save_dialog_user.h"
#include "core/file_types.h"
#include "core/historic_image.h"
#include "core/rotate_operations.h"
#include "core/undo_redo_manager.h"
#include "helpers/image/operations_history.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/chrome/main_window_frame.h"
#include "ui/chrome/theme_menu.h"
#include "ui/dialogs/save_options/base_setting.h"
#include "ui/dialogs/start_up_dlg.h"
#include "ui/main_window/main_window.h"
#include "ui/recipes/recent_recipe.h"
#include "ui/merge/merge_hdr_dlg.h"
#include "ui/panels/meta_data.h"
#include "ui/startup/file_open_burst.h"
#include "ui/statusbar/ustatus_bar.h"
#include "ui/widgets/recent_files_images.h"
#include "ui/widgets/slider_dblclk.h"
#include "ui/widgets/slider_zoom.h"
#include "ui/view/gl_scene.h"
#include "ui/view/scene_widget.h"

namespace {

// Answers the next message box with `button`, noting its text.
void answer_main_window_box(QMessageBox::StandardButton button, QStringList* texts) {
    // The handler runs once a message box is modal inside the call under test; a box without the
    // requested button is rejected instead, so the test still gets past it, and a null `texts`
    // skips recording the box's text.
    when_modal_holds<QMessageBox>([button, texts](QMessageBox* box) {
        if (texts) *texts << box->text();
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->reject();
    });
}

// What a file dialog showed before the handler changed anything; `suggested` is the name the
// window proposed and `selected_filter` the filter it preselected.
struct seen_file_dialog {
    QString caption;
    QString folder;
    QString selected_filter;
    QString suggested;
};

// Answers the next file dialog: the filter `filter` is chosen (when not
// empty) and `name` typed and confirmed (an empty name cancels).
void answer_save_dialog(const QString& name, const QString& filter, seen_file_dialog* seen) {
    // The handler reads the dialog's own widgets, so it only works with Qt's widget-based file
    // dialog, whose name field carries the object name used below.
    when_modal_holds<QFileDialog>([name, filter, seen](QFileDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Recorded before the filter or the name is touched, so the test sees the preselection,
        // not its own choice.
        if (seen) {
            seen->caption = dialog->windowTitle();
            seen->folder = dialog->directory().absolutePath();
            seen->selected_filter = dialog->selectedNameFilter();
            seen->suggested = edit ? edit->text() : QString();
        }
        // A missing name field is treated like an empty name: the dialog is cancelled and the save
        // under test returns without writing.
        if (name.isEmpty() || !edit) {
            dialog->reject();
            return;
        }
        // An empty filter leaves the preselected one in place; the save path then decides the type
        // from the typed suffix or that preselection.
        if (!filter.isEmpty()) dialog->selectNameFilter(filter);
        // Set, not typed: the name completer's pop-up would take the Return.
        edit->setText(name);
        // Queued, so the accept runs after this handler returns, from the dialog's own event loop,
        // as a click would.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
}

// Accepts the save-option dialog that follows the file dialog.
void accept_options_dialog() {
    // The options dialog opens only after the file dialog has closed; a queued accept takes its
    // current settings unchanged.
    when_modal_holds<baseSetting>([](baseSetting* options) {
        QMetaObject::invokeMethod(options, "accept", Qt::QueuedConnection);
    });
}

// Quality 95 keeps the colour near the requested one, which the pixel checks below allow for with
// a tolerance of 12; a failed write is reported but the path is still returned.
QString write_jpeg(const QString& path, int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path, "JPEG", 95));
    return path;
}

// Reads what the scene actually rendered; with an image smaller than the view, the centre pixel
// lies on the image and a corner pixel on the background.
QRgb centre_pixel(glScene* scene) {
    const QImage frame = scene->grabFramebuffer();
    return frame.pixel(frame.width() / 2, frame.height() / 2);
}

// Each channel is compared on its own and alpha is ignored; tolerance 0 demands an exact match,
// while for example (25,155,66) against (20,160,60) passes at 12 since no channel is more than 6
// off.
bool close_to(QRgb a, QColor b, int tolerance) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Each test gets cleared settings, its own empty scratch folder and one window that TearDown
// deletes if the test did not.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        QSettings().clear();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the running test, so two tests never share files.
        folder = app_test_scratch(QStringLiteral("main-window-%1").arg(QString::fromLatin1(info->name())), QString());
        // Tests compare stored folders such as the last open directory with `folder`, which only
        // match without the slash.
        folder.chop(1);  // no trailing slash
        // Removing and recreating gives an empty folder even when an earlier run left files
        // behind.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }

    void TearDown() override {
        // `window` is a QPointer, so a test that deleted its window leaves it null and this block
        // is skipped.
        if (window) {
            // A document left modified would ask its question on the way out.
            window->setModified(false, false);
            delete window.data();
        }
        QSettings().clear();
        // The theme tests change the global style sheet and view flags; resetting them lets the
        // next test start from the system view.
        qApp->setStyleSheet(QString());
        mainWindowSystemView = true;
        dialogSystemView = true;
    }

    // Stored in the guarded pointer so deletion anywhere in the test is noticed by TearDown.
    MainWindow* make() {
        window = new MainWindow();
        return window;
    }

    // With the application's own chrome the window sits inside a frame, and that frame is what
    // gets shown, resized, activated and closed; with the system frame it is the window itself.
    QWidget* top() const { return window->frame() ? static_cast<QWidget*>(window->frame()) : window.data(); }

    void showWindow() {
        top()->resize(900, 640);
        top()->show();
        // Waiting for exposure makes sure the GL scene has a framebuffer before any pixel is
        // grabbed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top()));
        QCoreApplication::processEvents();
    }

    // The window shows an image of w x h in the colour.
    QString openJpeg(const QString& name, int w = 64, int h = 48, QColor colour = QColor(200, 40, 40)) {
        // Loading goes through the window's own path, so title, recent list and settings update as
        // for a user's open.
        const QString path = write_jpeg(folder + "/" + name, w, h, colour);
        window->loadImage(path, 0);
        return path;
    }

    // Adds a rotation to the document as the adjustment hosting would.
    void rotateOnce() {
        // Needs a loaded image, since the current image is copied; the pushed image has the same
        // pixels and only the recorded operation names the rotation, with the modified flag set by
        // hand to give the title its " *".
        _undo_redo_manager* store = window->undoStore();
        auto turned = std::make_unique<_historic_image>(*store->current_image());
        rotateCwOperation rotate;
        const _operation_ui operation = rotate.makeOperation();
        store->push_image(std::move(turned));
        store->push_operation(operation);
        window->setModified(true, false);
    }

    QString folder;
    QPointer<MainWindow> window;
};

}  // namespace

TEST_F(MainWindowTest, FirstStartShowsTheDefaults) {
    // The stored style decides the chrome: 2 gives the system frame and 0 the application's own,
    // which the global view flags then report.
    for (const bool system : {true, false}) {
        SCOPED_TRACE(system ? "system frame" : "own chrome");
        QSettings().clear();
        QSettings().setValue(QStringLiteral("Settings/Style"), system ? 2 : 0);
        make();
        showWindow();
        EXPECT_EQ(mainWindowSystemView, system);
        EXPECT_EQ(window->windowTitle(), QCoreApplication::applicationName());
        EXPECT_EQ(QCoreApplication::applicationName(), "Glinmere 2");
        EXPECT_TRUE(window->statusBarWidget()->isVisible());
        EXPECT_TRUE(window->statusBarWidget()->brightnessSlider()->isVisible());
        EXPECT_TRUE(window->statusBarWidget()->zoomSlider()->isVisible());
        QToolBar* toolbar = window->operationsToolBar();
        EXPECT_TRUE(toolbar->isVisible());
        EXPECT_EQ(toolbar->objectName(), "Operations");
        EXPECT_EQ(window->toolBarArea(toolbar), Qt::LeftToolBarArea);
        EXPECT_EQ(toolbar->iconSize(), QSize(32, 32));
        EXPECT_EQ(window->dockWidgetArea(window->metadataDock()), Qt::RightDockWidgetArea);
        EXPECT_FALSE(window->metadataDock()->isVisible());
        EXPECT_EQ(window->metadataDock()->objectName(), "Metadata");
        QStringList menus;
        for (QAction* action : window->menuBar()->actions()) menus << action->text();
        // The menu texts keep their ampersands, so this also checks the mnemonics.
        EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Recipe", "&View", "&Help"}));
        EXPECT_FALSE(window->menuBar()->isNativeMenuBar());
        // The Recipe menu holds the recipes and their commands.
        EXPECT_TRUE(window->recipeMenu()->actions().contains(window->recentRecipes()->loadAction()));
        // Own chrome: the dock carries our title bar; the system frame: its own.
        EXPECT_EQ(window->metadataDock()->titleBarWidget() != nullptr, !system);
        // The dialogs follow the same choice of frame as the main window.
        EXPECT_EQ(dialogSystemView, system);

        openJpeg(QStringLiteral("first.jpg"), 120, 80);
        window->metadataDock()->show();
        QCoreApplication::processEvents();
        save_screenshot(top(), system ? "main_window_system" : "main_window_own_chrome");
        // Cleared before deleting so the close question about the opened image is not asked; the
        // deleted window leaves `window` null for TearDown.
        window->setModified(false, false);
        delete window.data();
    }
}

// The zoom percentage at the status bar's right end stays whole in a window
// of ordinary width, in English without an image and in Russian, whose texts
// are longer, with one.
TEST_F(MainWindowTest, TheZoomPercentageStaysInsideTheWindow) {
    struct Case {
        const char* name;
        bool russian;
        bool image;
        int width;
    };
    // Widths close to the narrowest that still fit; the Russian case is the longer texts with an
    // image loaded.
    const Case cases[] = {{"english-no-image", false, false, 1200}, {"russian-image", true, true, 1140}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One translator per pass, removed at the end of the pass before it goes out of scope.
        QTranslator russian;
        if (c.russian) {
            ASSERT_TRUE(russian.load(QStringLiteral(":/translations/translations/ru_RU.qm")));
            QCoreApplication::installTranslator(&russian);
        }
        make();
        showWindow();
        if (c.image) openJpeg(QStringLiteral("wide.jpg"), 3000, 2000);
        top()->resize(c.width, 700);
        QLabel* zoom = window->statusBarWidget()->zoomLabel();
        // The resize reaches the window through the event loop, so the width is polled until it
        // arrives.
        QTRY_COMPARE(top()->width(), c.width);
        QCoreApplication::processEvents();
        save_screenshot(top(), QStringLiteral("main_window_status_bar_%1").arg(QString::fromLatin1(c.name)));
        // The label's rectangle in the top window's coordinates, so a label pushed past the right
        // edge shows as not contained.
        const QRect shown(zoom->mapTo(top(), QPoint(0, 0)), zoom->size());
        EXPECT_TRUE(top()->rect().contains(shown)) << shown.x() << " " << shown.right() << " of " << top()->width();
        // Containment alone is not enough: a label squeezed narrower than its text would still lie
        // inside the window while eliding it.
        EXPECT_LE(zoom->fontMetrics().horizontalAdvance(zoom->text()), zoom->contentsRect().width())
            << zoom->text().toStdString();
        // The image size shows whole too.
        QLabel* size = window->statusBarWidget()->imageSizeLabel();
        EXPECT_LE(size->fontMetrics().horizontalAdvance(size->text()), size->contentsRect().width());
        window->setModified(false, false);
        delete window.data();
        if (c.russian) QCoreApplication::removeTranslator(&russian);
    }
}

TEST_F(MainWindowTest, StoredDockAreaPlacesTheDock) {
    struct Case {
        QVariant stored;
        Qt::DockWidgetArea area;
    };
    // Only a stored 1 puts the dock on the left; 0, 2, a missing value and an out-of-range 77 all
    // leave it on the right.
    const Case cases[] = {{1, Qt::LeftDockWidgetArea}, {0, Qt::RightDockWidgetArea}, {QVariant(), Qt::RightDockWidgetArea},
                          {2, Qt::RightDockWidgetArea}, {77, Qt::RightDockWidgetArea}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        QSettings().clear();
        if (c.stored.isValid()) QSettings().setValue(QStringLiteral("Settings/MetaDLG/visible/Area"), c.stored);
        // The dock is stored as visible so it is shown at start and its area is the one placed
        // from the setting.
        QSettings().setValue(QStringLiteral("Settings/MetaDLG/visible"), true);
        make();
        showWindow();
        EXPECT_EQ(window->dockWidgetArea(window->metadataDock()), c.area);
        EXPECT_TRUE(window->metadataDock()->isVisible());
        delete window.data();
    }
}

TEST_F(MainWindowTest, ThemesColourTheViewAndASwitchKeepsTheImage) {
    // Style 1 starts with one of the application's themes rather than the system view, and its
    // background is checked with tolerance 0.
    QSettings().setValue(QStringLiteral("Settings/Style"), 1);
    make();
    showWindow();
    EXPECT_TRUE(close_to(centre_pixel(window->scene()), QColor(210, 211, 212), 0));

    openJpeg(QStringLiteral("theme.jpg"), 64, 48, QColor(20, 160, 60));
    // The image is small: the centre of the view is the image.
    EXPECT_TRUE(close_to(centre_pixel(window->scene()), QColor(20, 160, 60), 12));
    // Triggering the menu action is the user's path: the setting, the view flags and the scene's
    // background all change together.
    window->themes()->action(themeMenu::Dark)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(themeMenu::currentTheme(), int(themeMenu::Dark));
    EXPECT_FALSE(mainWindowSystemView);
    EXPECT_TRUE(close_to(centre_pixel(window->scene()), QColor(20, 160, 60), 12));
    const QImage frame = window->scene()->grabFramebuffer();
    // The corner pixel lies outside the small image, so it shows the theme's background.
    EXPECT_TRUE(close_to(frame.pixel(2, 2), QColor(62, 60, 59), 0));
    // Back to the system view, the dock drops the application's title bar and the background
    // changes again, while the image stays on screen.
    window->themes()->action(themeMenu::System)->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(mainWindowSystemView);
    EXPECT_EQ(window->metadataDock()->titleBarWidget(), nullptr);
    EXPECT_TRUE(close_to(window->scene()->grabFramebuffer().pixel(2, 2), QColor(128, 128, 128), 0));
    EXPECT_TRUE(close_to(centre_pixel(window->scene()), QColor(20, 160, 60), 12));
}

TEST_F(MainWindowTest, CommandLineOpensOneFileAndAMissingOneIsTold) {
    const QString path = write_jpeg(folder + "/a.jpg", 90, 60, QColor(30, 60, 200));
    make();
    // startUp returns true when a file from the arguments was opened, and the title takes the form
    // "[path] - application name".
    EXPECT_TRUE(window->startUp({"glinmere", path}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top()));
    EXPECT_EQ(window->windowTitle(), "[" + path + "] - Glinmere 2");
    EXPECT_TRUE(window->imageLoaded());
    EXPECT_TRUE(close_to(centre_pixel(window->scene()), QColor(30, 60, 200), 12));
    // Opening stores the file's folder, without a trailing slash, as the last open directory.
    EXPECT_EQ(QSettings().value("Settings/lastOpenImgDir").toString(), folder);
    EXPECT_EQ(window->recentImages()->actions().first()->data().toString(), path);

    QStringList texts;
    // The answer is set up before the call because the box is modal and blocks inside it.
    answer_main_window_box(QMessageBox::Ok, &texts);
    // An argument that is not an existing file is reported by name in a box; the call still
    // returns true.
    EXPECT_TRUE(window->startWithArguments({"glinmere", "/wb_manual"}, 1));
    EXPECT_EQ(texts, QStringList{"File does not exist: \"/wb_manual\""});
    // Nothing else changed.
    EXPECT_EQ(window->documentPath(), path);
}

TEST_F(MainWindowTest, WithoutArgumentsTheStartUpDialogOpensAFile) {
    const QString path = write_jpeg(folder + "/welcome.jpg", 60, 40, QColor(220, 200, 40));
    make();
    // A bare program name gives no file to open, so the call returns false.
    EXPECT_FALSE(window->startWithArguments({"glinmere"}, 1));
    bool shown = false;
    // Both handlers are set up before startUp, which blocks first in the start-up dialog and then
    // in the file dialog its Open button brings up.
    when_modal_holds<StartUpDlg>([&](StartUpDlg* dialog) {
        shown = true;
        save_screenshot(dialog->frame() ? static_cast<QWidget*>(dialog->frame()) : dialog, "main_window_start_up");
        dialog->openButton->click();
    });
    when_modal_holds<QFileDialog>([path](QFileDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        edit->setText(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    EXPECT_TRUE(window->startUp({"glinmere"}));
    EXPECT_TRUE(shown);
    // The first start writes the setting it read.
    EXPECT_TRUE(QSettings().value("Settings/showStartUpDialog").toBool());
    EXPECT_EQ(window->documentPath(), path);
    EXPECT_TRUE(window->imageLoaded());

    // The dialog's check box switches it off, and then it stays away.
    window->startUpDialog()->dontShowDialogCheck->setChecked(true);
    EXPECT_FALSE(QSettings().value("Settings/showStartUpDialog").toBool());
    EXPECT_TRUE(window->startUp({"glinmere"}));
}

// Every case saves the same 48 x 32 image and reads it back, first with the application's reader
// and then, where a tool is named, with an outside program.
TEST_F(MainWindowTest, SaveOnAFreshDocumentAsksForANameAndEveryFormatReadsBack) {
    make();
    showWindow();
    openJpeg(QStringLiteral("photo.jpg"), 48, 32, QColor(180, 120, 60));
    struct Case {
        const char* name;     // typed without a suffix where the filter gives it
        int type;             // the filter chosen
        const char* file;     // what is written
        const char* oracle;   // a program of others that reads it
        bool options;         // the format has an options dialog
    };
    // The last case keeps the first case's filter but types a .bmp suffix, and the written file
    // shows that the typed suffix decides the format.
    const Case cases[] = {
        {"as_qor", 7, "as_qor.qor", nullptr, true},
        {"as_jpeg", 2, "as_jpeg.jpg", "identify", true},
        {"as_tiff", 3, "as_tiff.tif", "tiffinfo", true},
        {"as_exr", 8, "as_exr.exr", "exrheader", true},
        {"as_bmp.bmp", 7, "as_bmp.bmp", "identify", false},
    };
    // The list of savable types whose `type_filter` texts are the filters handed to the dialog
    // here.
    _file_type_list types(_zel_file_type::CAN_SAVE);
    types.filter(true);
    // Only the first pass uses Save; since the document came from a JPEG, Save asks for a name
    // just like Save As.
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        seen_file_dialog seen;
        answer_save_dialog(folder + "/" + c.name, types.type_filter(c.type), &seen);
        if (c.options) accept_options_dialog();
        // Save asks for a name: nothing was saved since the file opened.
        const bool saved = first ? window->save() : window->saveAs();
        EXPECT_TRUE(saved);
        // Only the first dialog is checked: its caption, the filter preselected for a fresh
        // document, and a suggested name that is the image's base name without a suffix.
        if (first) {
            EXPECT_EQ(seen.caption, "Save File As");
            EXPECT_EQ(seen.selected_filter, types.type_filter(7));
            EXPECT_EQ(seen.suggested, QStringLiteral("photo"));
        }
        first = false;
        const QString written = folder + "/" + c.file;
        ASSERT_TRUE(QFileInfo::exists(written));
        // After each save the window takes the written file as its save path and shows it in the
        // title without " *".
        EXPECT_EQ(window->savePath(), written);
        EXPECT_EQ(window->windowTitle(), "[" + written + "] - Glinmere 2");
        std::unique_ptr<_historic_image> back = _historic_image::load_from_file(written, 0);
        ASSERT_TRUE(back && back->get_image());
        EXPECT_EQ(back->get_image()->get_width(), 48);
        EXPECT_EQ(back->get_image()->get_height(), 32);
        if (c.oracle) EXPECT_TRUE(run_tool(c.oracle, {written}));
    }
    // The save folder is stored as QFileInfo gives it, absolute and without a trailing slash.
    EXPECT_EQ(QSettings().value("Settings/fileDialogSaveDir").toString(), QFileInfo(folder + "/x").absolutePath());

    // A suffix that names no savable type saves nothing.
    QStringList texts;
    // No filter is chosen, so only the .hdr suffix names the type; the save is refused with a box
    // and no file appears.
    answer_save_dialog(folder + "/as_hdr.hdr", QString(), nullptr);
    answer_main_window_box(QMessageBox::Ok, &texts);
    EXPECT_FALSE(window->saveAs());
    EXPECT_FALSE(QFileInfo::exists(folder + "/as_hdr.hdr"));
    EXPECT_TRUE(texts.contains("Unsupported file type"));
}

// Save As replaces a file only when the user said yes to the name it
// writes: a name typed without a suffix, which the chosen type completes; the
// suggested name (the document's base name) taken with Return, completed by
// the preselected Qor type; a name typed with a final point, completed after
// the dialog closed. No keeps the file byte for byte and the document
// unsaved; Yes replaces the file.
TEST_F(MainWindowTest, SaveAsAsksBeforeReplacingTheFileOfTheNameItWrites) {
    make();
    showWindow();
    openJpeg(QStringLiteral("photo.jpg"), 48, 32);
    // The dialog opens in the scratch folder, where each case's existing file is written.
    QSettings().setValue(QStringLiteral("Settings/fileDialogSaveDir"), folder);
    _file_type_list types(_zel_file_type::CAN_SAVE);
    const struct {
        const char* label;
        const char* typed;  // null: the suggested name
        int type;           // the filter chosen; 0: the one preselected
        const char* existing;
    } cases[] = {
        {"typed without a suffix", "photo", 3, "photo.tif"},
        {"the suggested name", nullptr, 0, "photo.qor"},
        {"typed with a final point", "photo.", 3, "photo.tif"},
    };
    for (const auto& c : cases) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (replace ? ", Yes" : ", No"));
            const QString existing = folder + "/" + c.existing;
            // The file's content names its case, so a No can be checked byte for byte.
            const QByteArray before = QByteArray("a file of the user's: ") + c.label;
            {
                QFile file(existing);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(before);
            }
            // Each pass adds one more rotation, so every save starts from a modified document.
            window->_rotate_cw_slot();
            ASSERT_TRUE(window->isModified());
            const QString title = window->windowTitle();
            bool saved = false;
            {
                // The helper answers the file dialog with the filter and name given and the
                // replace question with `replace`, recording the suggestion, the questions and any
                // other boxes it meets.
                save_dialog_user user(c.type ? types.type_filter(c.type) : QString(),
                                      c.typed ? QString::fromLatin1(c.typed) : QString(), replace);
                // Screenshots are taken only on the No pass, numbered by the case's place in the
                // table: 0, 1 and 2.
                if (!replace) user.screenshots = QStringLiteral("save_as_") + QString::number(&c - cases);
                saved = window->saveAs();
                EXPECT_EQ(user.suggested, QStringLiteral("photo"));
                // The question names the completed file name, not the full path, so it proves the
                // window checked the name it is about to write.
                const QString question =
                    QString::fromLatin1(c.existing) + " already exists.\nDo you want to replace it?";
                EXPECT_EQ(user.questions, QStringList{question});
                EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join('|').toStdString();
            }
            QFile file(existing);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // No must leave everything as it was: the user's file, the modified flag and the title
            // with its " *".
            if (!replace) {
                EXPECT_FALSE(saved);
                EXPECT_EQ(file.readAll(), before);
                EXPECT_TRUE(window->isModified());
                EXPECT_EQ(window->windowTitle(), title);
                EXPECT_TRUE(title.contains(" *]")) << title.toStdString();
                continue;
            }
            EXPECT_TRUE(saved);
            // Yes replaces the user's bytes with a file the application's own reader can load.
            EXPECT_NE(file.readAll(), before);
            EXPECT_FALSE(window->isModified());
            EXPECT_EQ(window->savePath(), existing);
            EXPECT_EQ(window->windowTitle(), "[" + existing + "] - Glinmere 2");
            std::unique_ptr<_historic_image> back = _historic_image::load_from_file(existing, 0);
            ASSERT_TRUE(back && back->get_image());
        }
    }
}

// Undo or Redo after a save shows a state that is not the file saved: the
// title takes its " *" again and closing the window asks whether to save.
TEST_F(MainWindowTest, UndoOrRedoAfterASaveMarksTheDocumentModified) {
    make();
    showWindow();
    openJpeg(QStringLiteral("steps.jpg"), 48, 32);
    // One rotation, so the first pass has a step to undo and the second pass a step to redo.
    window->_rotate_cw_slot();
    QSettings().setValue(QStringLiteral("Settings/fileDialogSaveDir"), folder);
    const QString saved = folder + "/steps-saved.bmp";
    const struct {
        const char* label;
        const char* keys;
    } steps[] = {{"Undo", "Ctrl+Z"}, {"Redo", "Ctrl+Y"}};
    // The Undo pass saves the rotated state and then undoes it; the Redo pass saves the unrotated
    // state and then redoes the rotation.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        {
            // The second save writes over the first, with the user's yes.
            save_dialog_user user(QString(), QFileInfo(saved).fileName(), true);
            ASSERT_TRUE(window->saveAs());
        }
        ASSERT_FALSE(window->isModified());
        ASSERT_EQ(window->windowTitle(), "[" + saved + "] - Glinmere 2");
        // The shortcuts only reach the scene when the window is active.
        top()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top()));
        const QKeySequence keys(QString::fromLatin1(step.keys));
        QTest::keySequence(window->sceneWidget(), keys);
        EXPECT_TRUE(window->isModified());
        EXPECT_EQ(window->windowTitle(), "[" + saved + " *] - Glinmere 2");
        QStringList texts;
        // Cancel at the close question keeps the window; the recorded text shows the question was
        // asked at all.
        answer_main_window_box(QMessageBox::Cancel, &texts);
        EXPECT_FALSE(top()->close());
        EXPECT_EQ(texts, QStringList{"Would you like to save changes before closing?"});
        EXPECT_TRUE(top()->isVisible());
    }
}

TEST_F(MainWindowTest, TwoQorSavesKeepOneHistoryEntry) {
    make();
    showWindow();
    openJpeg(QStringLiteral("history.jpg"), 40, 30);
    // A freshly opened JPEG carries no history entries.
    EXPECT_TRUE(window->getOperationsHistory().get_tag_map().empty());
    rotateOnce();
    // A name without a suffix and no filter chosen: the preselected type completes it to .qor, as
    // the path below expects.
    answer_save_dialog(folder + "/history", QString(), nullptr);
    accept_options_dialog();
    ASSERT_TRUE(window->save());
    const QString qor = folder + "/history.qor";
    // A Qor save creates the document's history entry and remembers its key.
    const QString firstKey = window->historyEntryKey();
    EXPECT_FALSE(firstKey.isEmpty());
    EXPECT_EQ(window->getOperationsHistory().get_tag_map().size(), 1u);

    // Later saves go to the same file without a question.
    rotateOnce();
    ASSERT_TRUE(window->save());
    EXPECT_FALSE(window->isModified());
    std::unique_ptr<_historic_image> back = _historic_image::load_from_file(qor, 0);
    ASSERT_TRUE(back);
    // The second save updates the one entry, both in the file and in the window, rather than
    // adding another.
    EXPECT_EQ(read_operations_history(back->get_image()).get_tag_map().size(), 1u);
    EXPECT_EQ(window->getOperationsHistory().get_tag_map().size(), 1u);

    // Closing forgets the document's history entry.
    EXPECT_TRUE(window->closeImage());
    EXPECT_TRUE(window->historyEntryKey().isEmpty());
    EXPECT_TRUE(window->getOperationsHistory().get_tag_map().empty());
}

// The metadata panel follows every save: the history entry a Qor save
// writes shows at once, and a second save's entry replaces it.
TEST_F(MainWindowTest, TheMetadataPanelShowsTheHistoryASaveWrote) {
    make();
    showWindow();
    openJpeg(QStringLiteral("panel.jpg"), 40, 30);
    window->metadataDock()->show();
    // The operations history block as "entry" and "  line" rows.
    const auto history = [this] {
        QStringList rows;
        QStandardItemModel* model = window->metadataPanel()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex block = model->index(r, 0);
            if (block.data().toString() != QString::fromLatin1(operations_history_block_name())) continue;
            for (int e = 0; e < model->rowCount(block); ++e) {
                const QModelIndex entry = model->index(e, 0, block);
                rows << entry.data().toString();
                for (int l = 0; l < model->rowCount(entry); ++l)
                    rows << "  " + model->index(l, 0, entry).data().toString();
            }
        }
        return rows;
    };
    EXPECT_TRUE(history().isEmpty());

    window->_rotate_cw_slot();
    answer_save_dialog(folder + "/panel", QString(), nullptr);
    accept_options_dialog();
    ASSERT_TRUE(window->save());
    ASSERT_FALSE(window->historyEntryKey().isEmpty());
    // The entry's text is its key, and its one line is the rotation done before the save.
    EXPECT_EQ(history(), (QStringList{window->historyEntryKey(), "  Rotate CW"}));
    save_screenshot(top(), "main_window_metadata_after_save");
    // Every row of the history shows its whole text in the dock's width: the
    // entry's date and time, and its operations.
    QTreeView* tree = window->metadataPanel()->treeView();
    QStandardItemModel* model = window->metadataPanel()->model();
    // The focus frame margin plus one pixel, on both sides, is the room the view takes from each
    // row.
    const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    // Held in a std::function so the lambda can call itself for each child row.
    std::function<void(const QModelIndex&)> whole = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            const QString text = index.data().toString();
            EXPECT_LE(tree->fontMetrics().horizontalAdvance(text) + margin, tree->visualRect(index).width())
                << text.toStdString();
            whole(index);
        }
    };
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex block = model->index(r, 0);
        if (block.data().toString() == QString::fromLatin1(operations_history_block_name())) whole(block);
    }

    // The second Qor save keeps the same entry key and adds the new operation as a line under it.
    window->_rotate_ccw_slot();
    ASSERT_TRUE(window->save());
    EXPECT_EQ(history(), (QStringList{window->historyEntryKey(), "  Rotate CW", "  Rotate CCW"}));
}

TEST_F(MainWindowTest, CancelAtTheCloseQuestionKeepsEverything) {
    make();
    showWindow();
    // Its path is kept so the title can be compared, including its " *" suffix.
    const QString path = openJpeg(QStringLiteral("keep.jpg"));
    rotateOnce();
    const QString title = window->windowTitle();
    EXPECT_EQ(title, "[" + path + " *] - Glinmere 2");
    // Recorded so the test can show that Cancel neither undid nor dropped a state.
    const int states = window->undoStore()->undo_count();
    QStringList texts;
    answer_main_window_box(QMessageBox::Cancel, &texts);
    EXPECT_FALSE(window->closeImage());
    EXPECT_EQ(texts, QStringList{"Would you like to save changes before closing?"});
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(window->isModified());
    EXPECT_EQ(window->undoStore()->undo_count(), states);
    EXPECT_TRUE(window->imageLoaded());

    // Closing the window asks too; Cancel keeps it open.
    answer_main_window_box(QMessageBox::Cancel, nullptr);
    EXPECT_FALSE(top()->close());
    EXPECT_TRUE(top()->isVisible());

    // No: the document closes unsaved.
    answer_main_window_box(QMessageBox::No, nullptr);
    EXPECT_TRUE(window->closeImage());
    EXPECT_EQ(window->windowTitle(), "Glinmere 2");
    EXPECT_FALSE(window->imageLoaded());
    EXPECT_EQ(window->undoStore()->current_image(), nullptr);
}

TEST_F(MainWindowTest, ClosingTheWindowWritesTheSettings) {
    make();
    showWindow();
    window->metadataDock()->show();
    // Nothing is loaded, so closing asks no question and writes the window's state, geometry and
    // dock settings.
    EXPECT_TRUE(top()->close());
    QSettings settings;
    for (const char* key : {"Settings/state", "Settings/geometry", "Settings/MetaDLG/geometry"})
        EXPECT_FALSE(settings.value(key).toByteArray().isEmpty()) << key;
    EXPECT_TRUE(settings.value("Settings/MetaDLG/visible").toBool());
    // The dock's visibility and its area are stored under the keys the placement test reads back.
    EXPECT_EQ(settings.value("Settings/MetaDLG/visible/Area").toInt(), int(Qt::RightDockWidgetArea));
    // The timer that defers opening dropped files is stopped when the window closes.
    EXPECT_FALSE(window->dropTimer()->isActive());
}

TEST_F(MainWindowTest, ADroppedFileOpensFromTheEventLoop) {
    make();
    showWindow();
    const QString path = write_jpeg(folder + "/dropped.jpg", 50, 40, QColor(90, 90, 200));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The enter event must be accepted, or a real drag would never deliver the drop.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // Nothing happens inside the drop.
    EXPECT_FALSE(window->imageLoaded());
    // qWaitFor keeps the event loop running for up to five seconds, which lets the deferred open
    // run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->imageLoaded(); }, 5000));
    EXPECT_EQ(window->documentPath(), path);
    EXPECT_FALSE(window->dropTimer()->isActive());

    // Several files none of which is an image: the error box.
    QStringList texts;
    answer_main_window_box(QMessageBox::Ok, &texts);
    // The two files are never written; the call reports them in one box instead of opening
    // anything.
    window->dropFiles({QUrl::fromLocalFile(folder + "/a.txt"), QUrl::fromLocalFile(folder + "/b.doc")});
    EXPECT_EQ(texts, QStringList{"Unsupported file types"});
}

TEST_F(MainWindowTest, QueriesAnswerByName) {
    make();
    showWindow();
    // invokeMethod only reaches members known to Qt's meta-object system, so each query is checked
    // to exist by name as well as by its answer.
    auto size = [&] {
        QVariantMap map;
        EXPECT_TRUE(QMetaObject::invokeMethod(window, "getImageWidthHeight", Qt::DirectConnection,
                                              Q_RETURN_ARG(QVariantMap, map)));
        return QSize(map.value("width").toInt(), map.value("height").toInt());
    };
    float b0 = -1.0f;
    // Non-null sentinels, like the -1 and the "x" entry, show that each call really wrote its
    // result, null or empty included.
    _historic_image* original = reinterpret_cast<_historic_image*>(1);
    _historic_image* current = reinterpret_cast<_historic_image*>(1);
    QStringList history{"x"};
    zel::image::_meta_collection operations;
    int radius = 0;
    float exposure = -1.0f;
    // Without an image every query answers with zero or null rather than failing.
    EXPECT_EQ(size(), QSize(0, 0));
    EXPECT_TRUE(QMetaObject::invokeMethod(window, "getImageB0", Qt::DirectConnection, Q_RETURN_ARG(float, b0)));
    EXPECT_EQ(b0, 0.0f);
    EXPECT_TRUE(QMetaObject::invokeMethod(window, "getOriginalImage", Qt::DirectConnection,
                                          Q_RETURN_ARG(_historic_image*, original)));
    EXPECT_EQ(original, nullptr);

    openJpeg(QStringLiteral("query.jpg"), 70, 50);
    EXPECT_EQ(size(), QSize(70, 50));
    EXPECT_TRUE(QMetaObject::invokeMethod(window, "getImageB0", Qt::DirectConnection, Q_RETURN_ARG(float, b0)));
    EXPECT_GT(b0, 0.0f);
    EXPECT_TRUE(QMetaObject::invokeMethod(window, "getOriginalImage", Qt::DirectConnection,
                                          Q_RETURN_ARG(_historic_image*, original)));
    EXPECT_TRUE(QMetaObject::invokeMethod(window, "getCurrentImage", Qt::DirectConnection,
                                          Q_RETURN_ARG(_historic_image*, current)));
    // Right after loading, the original and the current image are the store's one image.
    EXPECT_EQ(original, window->undoStore()->current_image());
    EXPECT_EQ(current, original);
    EXPECT_TRUE(QMetaObject::invokeMethod(window, "getCurrentHistory", Qt::DirectConnection,
                                          Q_RETURN_ARG(QStringList, history)));
    EXPECT_TRUE(history.isEmpty());
    // Two recorded operations give a history of two lines.
    rotateOnce();
    rotateOnce();
    EXPECT_TRUE(QMetaObject::invokeMethod(window, "getCurrentHistory", Qt::DirectConnection,
                                          Q_RETURN_ARG(QStringList, history)));
    EXPECT_EQ(history.size(), 2);
    EXPECT_TRUE(QMetaObject::invokeMethod(window, "getOperationsHistory", Qt::DirectConnection,
                                          Q_RETURN_ARG(zel::image::_meta_collection, operations)));
    EXPECT_TRUE(QMetaObject::invokeMethod(window, "getExposure", Qt::DirectConnection,
                                          Q_RETURN_ARG(float, exposure)));
    EXPECT_EQ(exposure, 0.0f);

    struct Case {
        float scale;
        int radius;
    };
    // The radius grows as the view zooms out: 1 at scales 1 and 2, 2 at 0.9 and 0.5, 3 at 0.25.
    for (const Case c : {Case{1.0f, 1}, Case{2.0f, 1}, Case{0.9f, 2}, Case{0.5f, 2}, Case{0.25f, 3}}) {
        SCOPED_TRACE(c.scale);
        // The scale is set directly on the scene, and the radius query answers from it.
        window->scene()->setScale(c.scale, true);
        EXPECT_TRUE(QMetaObject::invokeMethod(window, "getPixelRadius", Qt::DirectConnection,
                                              Q_RETURN_ARG(int, radius)));
        EXPECT_EQ(radius, c.radius);
    }
}

namespace {

// A window that takes the merge the dialog hands over, as the merge command
// will: the record is kept for the test.
class mergeCatchingWindow : public MainWindow {
    Q_OBJECT
public:
    // Each merge the window hands over is appended here, so the test reads how many came and what
    // the first one holds.
    QList<mergeHDROperation> merges;

public slots:
    void mergeImage(const mergeHDROperation& operation) { merges << operation; }
};

// Absolute paths in the order the operation keeps its source files.
QStringList source_paths(const mergeHDROperation& operation) {
    QStringList paths;
    for (const QFileInfo& info : operation.sourceFiles()) paths << info.absoluteFilePath();
    return paths;
}

}  // namespace

TEST_F(MainWindowTest, CommandLineImagesWithAutorunMergeAtOnce) {
    const QString a = write_jpeg(folder + "/a.jpg", 32, 24, QColor(60, 60, 60));
    const QString b = write_jpeg(folder + "/b.jpg", 32, 24, QColor(160, 160, 160));
    auto* catching = new mergeCatchingWindow();
    // Held in the fixture's pointer so TearDown deletes it like any other window.
    window = catching;
    // Two files and two switches: the merge runs at once with the white balance the switch names,
    // and the call returns true.
    EXPECT_TRUE(catching->startWithArguments({"glinmere", a, b, "/wb_as_shot", "/autorun_merge"}, 1));
    // No modal dialog waited for the user: the merge was handed over
    // before the call returned.
    ASSERT_EQ(catching->merges.size(), 1);
    EXPECT_EQ(source_paths(catching->merges.first()), (QStringList{a, b}));
    // The white balance switch arrives in the operation as its matching constant.
    EXPECT_EQ(catching->merges.first().whiteBalanceType(), int(mergeHDROperation::kWbAsShot));
}

TEST_F(MainWindowTest, FileOpenEventsWhileModifiedAskFirstThenGoToTheMergeDialog) {
    make();
    showWindow();
    openJpeg(QStringLiteral("current.jpg"));
    rotateOnce();
    QStringList files;
    for (const char* name : {"f1.jpg", "f2.jpg", "f3.jpg"})
        files << write_jpeg(folder + "/" + name, 32, 24, QColor(100, 100, 100));

    // The desktop's events, gathered as the application gathers them.
    struct receiver : QObject {
        // Collects each file-open event and, once the burst is released, hands the whole list to
        // the window in one call.
        fileOpenBurst burst;
        MainWindow* window = nullptr;
        bool event(QEvent* e) override {
            // Collecting comes first; only an event the burst does not take can be its release.
            if (burst.collect(e, this)) return true;
            QStringList list;
            if (burst.release(e, list)) {
                window->finishExport(list);
                return true;
            }
            return QObject::event(e);
        }
    } events;
    events.window = window;
    QStringList texts;
    // No: the modified document closes unsaved before the dialog opens, which is why no image is
    // loaded at the end.
    answer_main_window_box(QMessageBox::No, &texts);
    int listed = -1;
    QStringList textsAtMerge;
    // The texts are copied when the merge dialog appears, so they show what had been asked by
    // then.
    when_modal_holds<MergeHDRDlg>([&](MergeHDRDlg* dialog) {
        textsAtMerge = texts;
        listed = dialog->customMergeList->count();
        save_screenshot(dialog->frame() ? static_cast<QWidget*>(dialog->frame()) : dialog,
                        "main_window_merge_hand_over");
        dialog->reject();
    });
    // Posted, not sent, so the three events arrive through the event loop like the desktop's and
    // are gathered into one burst.
    for (const QString& file : files) QCoreApplication::postEvent(&events, new QFileOpenEvent(file));
    // The event loop runs for up to ten seconds until the merge dialog's handler has counted its
    // list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed >= 0; }, 10000));
    // The question came first, then the dialog with all three files.
    EXPECT_EQ(textsAtMerge, QStringList{"Would you like to save changes before closing?"});
    // All three files reach the dialog together, not one at a time.
    EXPECT_EQ(listed, 3);
    EXPECT_FALSE(window->imageLoaded());
}

#include "test_main_window.moc"
