// test-display: xvfb
// The editor's commands on the real main window under a private X server:
// which commands are offered with and without an image and while an
// operation dialog is open, the shortcuts (the rotations also with the
// Cyrillic letters of a Russian layout), Space held for scrolling and typed
// in text entries, full screen left by Escape and by a double click, the
// toolbar icons and tooltips, the Help pages, the right-press menus, and
// screenshots of the editor in the dark and light themes.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QActionGroup>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

#include "app/ui/gui_test_support.h"
#include "core/historic_image.h"
#include "core/rotate_operations.h"
#include "core/undo_redo_manager.h"
#include "ui/chrome/custom_dialog.h"
#include "ui/chrome/main_window_frame.h"
#include "ui/chrome/theme_menu.h"
#include "ui/main_window/command_table.h"
#include "ui/main_window/main_window.h"
#include "ui/operations/operation_base_dlg.h"
#include "ui/presets/add_preset_dlg.h"
#include "ui/recipes/recent_recipe.h"
#include "ui/statusbar/ustatus_bar.h"
#include "ui/view/gl_scene.h"
#include "ui/view/popup_menu.h"
#include "ui/view/scene_widget.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/recent_files_images.h"

namespace {

// Receives the pages the desktop would open.
class CommandsUrlCatcher : public QObject {
    Q_OBJECT
public:
    // The URLs in the order the desktop handed them over; the Help test reads them by position.
    QList<QUrl> urls;
public slots:
    // Registered through QDesktopServices::setUrlHandler under the slot name "open", so Qt calls
    // it by that name for each URL of the scheme instead of starting a browser; it must stay a
    // slot taking one const QUrl&.
    void open(const QUrl& url) { urls << url; }
};

// Closes whatever modal window or popup menu shows up while it lives (an
// error box of a command, a menu opened by a right press), noting how many
// visible entries each menu had.
class ModalCloser {
public:
    // The timer runs on the event loop, so the closer acts only while the test spins one: in
    // qWaitFor, or in the nested loop of a modal exec() started by a command. A dialog run modally
    // therefore returns shortly after it shows.
    ModalCloser() {
        // Every 15 ms, so a popup or modal is gone well before the waits of 3000 ms or more in the
        // tests run out.
        timer_.setInterval(15);
        QObject::connect(&timer_, &QTimer::timeout, [this]() {
            // Popups are handled before modals; a right-press menu is a popup and is counted
            // before it is closed.
            if (QWidget* popup = QApplication::activePopupWidget()) {
                if (auto* menu = qobject_cast<QMenu*>(popup)) {
                    // Separators and hidden entries are not counted; the view's context menu is
                    // expected to give 7 here.
                    int visible = 0;
                    for (QAction* action : menu->actions())
                        if (action->isVisible() && !action->isSeparator()) ++visible;
                    menu_entries << visible;
                }
                // Closing the popup ends it, so the next right press can open a fresh menu.
                popup->close();
            } else if (QWidget* modal = QApplication::activeModalWidget()) {
                // The progress dialog of a running task ends with the task.
                if (modal->inherits("QProgressDialog") || modal->findChild<QProgressDialog*>()) return;
                // A framed dialog's modal widget is its frame.
                auto* dialog = modal->findChild<QDialog*>(QString(), Qt::FindDirectChildrenOnly);
                // Without a direct QDialog child, the modal widget itself is used when it is a
                // QDialog; otherwise it is only closed.
                if (!dialog) dialog = qobject_cast<QDialog*>(modal);
                // The inner dialog's class is recorded, not the frame's, which is what lets the
                // About test expect "aboutDlg" and "QPresetDialog".
                modals << (dialog ? dialog : modal)->metaObject()->className();
                // reject() ends the dialog's exec() as cancelled, so the command that opened it
                // carries on as if the user had pressed Cancel.
                if (dialog) dialog->reject();
                else modal->close();
            }
        });
        // Started at construction; it stops when the closer goes out of scope at the end of the
        // test.
        timer_.start();
    }
    // One count per popup menu seen, in the order they appeared; tests wait until this list
    // reaches the expected size.
    QList<int> menu_entries;
    // Class names of the modal dialogs closed, in order; an empty list means no command raised an
    // error box.
    QStringList modals;

private:
    // Owned by value, so its lambda's captured this is valid for as long as the timer can fire.
    QTimer timer_;
};

// Writes a small JPEG with a red-green gradient and blue squares of 16 pixels, and returns its
// path; only the image's size matters to the tests.
QString write_test_jpeg(const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // Products are taken before the division, so red runs from 40 at x = 0 up to 40 + 179 = 219 at
    // the last column of a 240-wide image. Blue switches between 90 and 170 each time the sum of
    // the square's column and row changes parity.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(40 + 180 * x / width, 60 + 150 * y / height, 90 + ((x / 16 + y / 16) % 2) * 80));
    // Each call with the same name overwrites the same file, so repeated opens in one test reuse
    // one path.
    const QString path = app_test_scratch(QStringLiteral("commands"), name);
    // Quality 92 on a lossy format; pixel values are not compared anywhere, only the image's width
    // and height.
    image.save(path, "JPG", 92);
    return path;
}

// Ctrl with a letter that has no Latin key (QTest's key names know only
// those), as a Russian layout sends it.
void ctrl_letter(QWidget* target, int letter) {
    // The key code and the text are both the letter itself, with Ctrl held, so the window's
    // shortcut matching has to accept these codes as well as the Latin keys.
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key(letter), QString(QChar(letter)), Qt::ControlModifier);
}

// Each test gets a fresh MainWindow shown in its frame at 900 x 640 and made active, with settings
// and clipboard emptied first, so no state leaks between tests.
class MainWindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The library is started before any window is built.
        start_library_for_tests();
        // Settings are cleared before the window is constructed, so it reads the defaults; for
        // instance, the icon test relies on the 32-pixel default of Use Large Icons.
        QSettings().clear();
        // An empty clipboard makes Paste start disabled, which the Paste and enabling tests
        // expect.
        QGuiApplication::clipboard()->clear();
        window = std::make_unique<MainWindow>();
        // The window is shown through its frame, which is the top-level window that gets moved,
        // resized and activated.
        frame = window->frame();
        ASSERT_NE(frame, nullptr);
        frame->resize(900, 640);
        frame->move(40, 40);
        frame->show();
        // Exposure and then activation are awaited, so key clicks and shortcuts reach this window
        // and not a window that previously had focus.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }
    void TearDown() override {
        // The look is the application's: back to the system theme and frame
        // for the tests that follow in this process.
        if (themeMenu::currentTheme() != themeMenu::System) window->themes()->action(themeMenu::System)->trigger();
        window->setModified(false, false);
        // The window is destroyed before settings are cleared, so settings written while it closes
        // are removed as well.
        window.reset();
        QSettings().clear();
    }

    // Defaults to 240 x 160; the shortcut test's rotations swap exactly these two numbers.
    void open_image(int width = 240, int height = 160) {
        window->loadImage(write_test_jpeg(QStringLiteral("image.jpg"), width, height), 0);
        // Asserted here, so a failed load stops the test before later steps read a missing image.
        ASSERT_TRUE(window->imageLoaded());
        // The progress dialog of the load took the activation for a while.
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }
    // Looks a command up by its object name; a missing name is reported with the name that was
    // asked for.
    QAction* cmd(const char* name) const {
        QAction* action = window->command(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    // Separators become "|", while hidden actions and actions with empty text are left out, so the
    // list matches what a user sees in the menu.
    QStringList texts(QMenu* menu) const {
        QStringList list;
        for (QAction* action : menu->actions())
            if (action->isSeparator()) list << QStringLiteral("|");
            else if (!action->text().isEmpty() && action->isVisible()) list << action->text();
        return list;
    }

    // Owned by the test, so TearDown's reset destroys the window along with everything it created.
    std::unique_ptr<MainWindow> window;
    // Taken from the window and used only while the window exists.
    MainWindowFrame* frame = nullptr;
};

// Only the first nine File entries and the last one are fixed; the entries between them are not
// compared.
TEST_F(MainWindowCommandsTest, MenusHoldTheCommandsInTheirOrder) {
    EXPECT_EQ(texts(window->fileMenu()).mid(0, 9),
              QStringList({"&Open...", "&Save", "Save &As...", "&Close", "|", "Merge to &HDR...", "|",
                           "&Batch Processing...", "|"}));
    EXPECT_EQ(texts(window->fileMenu()).last(), QStringLiteral("E&xit"));
    EXPECT_EQ(texts(window->editMenu()),
              QStringList({"&Undo", "&Redo", "|", "&Copy", "&Paste", "|", "Pre&sets..."}));
    // The About entry carries the application's name, so it is built here in the same way rather
    // than written out.
    const QString about = QStringLiteral("&About %1...").arg(QCoreApplication::applicationName());
    EXPECT_EQ(texts(window->helpMenu()),
              QStringList({"Visit &Homepage", "Provide &feedback...", "Check for &updates...", "|", about}));
    const QStringList view = texts(window->viewMenu());
    // Asserting at least twelve keeps the comparison of the first eleven meaningful and shows that
    // entries follow the second separator.
    ASSERT_GE(view.size(), 12);
    EXPECT_EQ(view.mid(0, 11), QStringList({"&Operations", "Show &Metadata", "&Status Bar", "Use &Large Icons",
                                            "Show Startup &Dialog", "|", "Zoom In", "Zoom Out", "Zoom To Fit",
                                            "Actual Pixels", "|"}));
    // The Status Bar entry is found by its text and must carry a submenu.
    QMenu* statusBarMenu = nullptr;
    for (QAction* action : window->viewMenu()->actions())
        if (action->menu() && action->text() == QStringLiteral("&Status Bar")) statusBarMenu = action->menu();
    ASSERT_NE(statusBarMenu, nullptr);
    // mid(1) skips the submenu's first entry; only the two slider entries after it are fixed.
    EXPECT_EQ(texts(statusBarMenu).mid(1), QStringList({"Display Brightness Slider", "Zoom Slider"}));

    // The toolbar: undo and redo buttons, then the fifteen commands with
    // their separators; the "Operations" menu holds the same list.
    QStringList bar;
    for (QAction* action : window->operationsToolBar()->actions())
        bar << (action->isSeparator() ? QStringLiteral("|") : action->text());
    // mid(3) skips the toolbar's first three entries; fifteen commands follow, grouped by
    // separators.
    EXPECT_EQ(bar.mid(3), QStringList({"Rotate CCW", "Rotate CW", "Free Rotate", "Crop", "Resize", "|",
                                       "Veiling Glare", "Brightness/Contrast", "Shadow/Highlight", "Sharpness", "|",
                                       "White Balance", "Color Tuning", "Saturation", "Tint", "|",
                                       "Noise Elimination", "|", "Recipe", "|"}));
    // The first toolbar entry is shown by the window's own undo button rather than by a plain
    // action button.
    EXPECT_EQ(window->operationsToolBar()->widgetForAction(window->operationsToolBar()->actions().at(0)),
              window->undoToolButton());
    // The Operations menu must list exactly what the toolbar shows after its first three entries.
    EXPECT_EQ(texts(window->operationsMenu()), bar.mid(3));
    // MenuButtonPopup gives the undo button a separate arrow for its menu, while a click on the
    // button itself still acts.
    EXPECT_EQ(window->undoToolButton()->popupMode(), QToolButton::MenuButtonPopup);
    // Tooltips end with the shortcut in parentheses. Indices 0, 3 and 9 are Rotate CCW, Crop and
    // White Balance in the toolbar order above.
    EXPECT_EQ(window->operationCommands().at(0)->toolTip(), QStringLiteral("Rotate CCW (Ctrl+[)"));
    EXPECT_EQ(window->operationCommands().at(3)->toolTip(), QStringLiteral("Crop (C)"));
    EXPECT_EQ(window->operationCommands().at(9)->toolTip(), QStringLiteral("White Balance (Alt+W)"));
    // Application-wide context lets zoom and the homepage keys work whatever widget of the
    // application has focus.
    for (const char* name : {"actionZoomIn", "actionZoomOut", "actionZoomToFit", "actionActualPixels",
                             "actionVisitHomepage"})
        EXPECT_EQ(cmd(name)->shortcutContext(), Qt::ApplicationShortcut) << name;
}

// Every command over image loaded x operation dialog visible.
TEST_F(MainWindowCommandsTest, EnablingFollowsTheImageAndTheOperationDialog) {
    // One row per command: the expected enabled state without an image, with one, and the same two
    // while an operation dialog is open.
    struct rule {
        const char* command;
        bool no_image, image, dialog_no_image, dialog_image;
    };
    // Exit, Show Metadata, Visit Homepage, About and Presets stay enabled in all four states;
    // Undo, Redo and Paste are off in all four because there is no history and the clipboard is
    // empty.
    const rule rules[] = {
        {"actionOpen", true, true, false, false},        {"actionSave", false, true, false, false},
        {"actionSaveAs", false, true, false, false},     {"actionClose", false, true, false, false},
        {"actionMerge", true, true, false, false},       {"actionBatch", true, true, false, false},
        {"actionExit", true, true, true, true},          {"actionShowMetadata", true, true, true, true},
        {"actionZoomIn", false, true, false, true},      {"actionZoomOut", false, true, false, true},
        {"actionZoomToFit", false, true, false, true},   {"actionActualPixels", false, true, false, true},
        {"actionVisitHomepage", true, true, true, true}, {"actionAbout", true, true, true, true},
        {"actionUndo", false, false, false, false},      {"actionRedo", false, false, false, false},
        {"actionCopy", false, true, false, true},         {"actionPaste", false, false, false, false},
        {"actionPresets", true, true, true, true},
    };
    // Sets the dialog state first, so every check reads the enabling produced by that change.
    auto check = [&](bool image, bool dialog) {
        window->operationDlgVisible(dialog);
        for (const rule& r : rules) {
            // Picks the column for the case; for example, an image with a dialog open takes
            // dialog_image, so the zoom commands are expected on and Save off.
            const bool expected = image ? (dialog ? r.dialog_image : r.image) : (dialog ? r.dialog_no_image : r.no_image);
            EXPECT_EQ(cmd(r.command)->isEnabled(), expected)
                << r.command << " image " << image << " dialog " << dialog;
        }
        // The operation commands are enabled only with an image and no open dialog.
        for (QAction* action : window->operationCommands())
            EXPECT_EQ(action->isEnabled(), image && !dialog) << action->text().toStdString();
        // (A hidden action, a recent entry without a file, counts as disabled.)
        for (QAction* action : window->recentImages()->actions())
            if (action->isVisible()) EXPECT_EQ(action->isEnabled(), !dialog);
        for (QAction* action : window->recentRecipes()->group()->actions())
            if (action->isVisible()) EXPECT_EQ(action->isEnabled(), !dialog) << action->text().toStdString();
        // No history and no undo step: nothing to make a recipe of.
        EXPECT_FALSE(window->recentRecipes()->createAction()->isEnabled());
        EXPECT_FALSE(window->undoToolButton()->isEnabled());
        EXPECT_FALSE(window->redoToolButton()->isEnabled());
    };
    // The two cases without an image run first, before open_image loads one.
    check(false, false);
    check(false, true);
    // The dialog state is cleared before loading, so the image arrives in a window whose commands
    // follow the image alone.
    window->operationDlgVisible(false);
    open_image();
    // The loaded image becomes the first recent entry, so the recent-image loop in check()
    // compares at least one visible action.
    ASSERT_TRUE(window->recentImages()->actions().value(0) && window->recentImages()->actions().at(0)->isVisible());
    check(true, false);
    check(true, true);

    // An image arriving while a dialog is open turns no command on.
    window->operationDlgVisible(true);
    // The signal is emitted by hand to simulate a late image while a dialog is open.
    emit window->isImageLoaded(true);
    for (QAction* action : window->operationCommands()) EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(cmd("actionSave")->isEnabled());

    // Undo: offered with an undo step, never while a dialog is open.
    window->operationDlgVisible(false);
    // A copy of the current image is pushed and then a rotation operation, giving one undo step
    // without running the command.
    _undo_redo_manager* store = window->undoStore();
    store->push_image(new _historic_image(*store->current_image()));
    store->push_operation(rotateCcwOperation().makeOperation());
    // The undo state is refreshed, then the menu bar's hover handler is invoked with no menu so
    // the menu commands are evaluated again.
    window->updateUndoRedo();
    window->menuHovered(nullptr);
    EXPECT_TRUE(cmd("actionUndo")->isEnabled());
    EXPECT_TRUE(window->undoToolButton()->isEnabled());
    // Redo stays off: a pushed step is something to undo, not to redo.
    EXPECT_FALSE(window->redoToolButton()->isEnabled());
    EXPECT_TRUE(window->recentRecipes()->createAction()->isEnabled());
    window->operationDlgVisible(true);
    EXPECT_FALSE(window->recentRecipes()->createAction()->isEnabled());
    EXPECT_FALSE(cmd("actionUndo")->isEnabled());
    EXPECT_FALSE(window->undoToolButton()->isEnabled());
    // Refreshing the undo state while the dialog is open must not turn the button back on; only
    // the dialog closing does that.
    window->updateUndoRedo();
    EXPECT_FALSE(window->undoToolButton()->isEnabled());
    window->operationDlgVisible(false);
    EXPECT_TRUE(window->undoToolButton()->isEnabled());
}

// Paste tracks the clipboard: on for an image, off for text, and off while an operation dialog is
// open.
TEST_F(MainWindowCommandsTest, PasteFollowsTheClipboard) {
    QAction* paste = cmd("actionPaste");
    EXPECT_FALSE(paste->isEnabled());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    // Clipboard changes reach the window through the X server, so enabling is awaited for up to 3
    // s instead of being checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return paste->isEnabled(); }, 3000));
    window->operationDlgVisible(true);
    EXPECT_FALSE(paste->isEnabled());
    // Presets stays available during a dialog, as in the enabling table.
    EXPECT_TRUE(cmd("actionPresets")->isEnabled());
    window->operationDlgVisible(false);
    EXPECT_TRUE(paste->isEnabled());
    // Text without a picture turns Paste off again.
    QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !paste->isEnabled(); }, 3000));
    // The menu bar's hover asks again.
    QGuiApplication::clipboard()->setImage(picture);
    // The hover handler reads the clipboard at once, so this check needs no wait, unlike the
    // signal-driven changes above.
    window->menuHovered(nullptr);
    EXPECT_TRUE(paste->isEnabled());
    // Emptied so later tests in the process start with Paste off.
    QGuiApplication::clipboard()->clear();
}

TEST_F(MainWindowCommandsTest, ShortcutsRunTheirCommandsOnlyWithAnImage) {
    // Index 0 is Rotate CCW in the toolbar order.
    QAction* ccw = window->operationCommands().at(0);
    QSignalSpy spy(ccw, &QAction::triggered);
    QWidget* target = window->sceneWidget();
    // Without an image, neither Ctrl+[ nor its Cyrillic counterpart may trigger the rotation; the
    // spy stays at zero.
    QTest::keyClick(target, Qt::Key_BracketLeft, Qt::ControlModifier);
    ctrl_letter(target, cyrillic_kha);
    EXPECT_EQ(spy.count(), 0);

    open_image(240, 160);
    // Catches any error box a command raises; the test ends by requiring that none was seen.
    ModalCloser closer;
    // The window is active again after each command's progress dialog or
    // dialog.
    auto activate = [&] {
        // An operation dialog that a shortcut opened is closed, and the test waits until the
        // window no longer reports one before the next key.
        if (operationBaseDlg* dialog = window->operationDialog()) {
            dialog->close();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window->operationDialog(); }, 5000));
        }
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
    };
    auto size = [&] {
        // Width and height come from the window's report of the loaded image, so rotations show up
        // as swapped numbers.
        const QVariantMap map = window->getImageWidthHeight();
        return QSize(map.value("width").toInt(), map.value("height").toInt());
    };
    // With an image, Ctrl+[ rotates counter-clockwise: 240 x 160 becomes 160 x 240.
    QTest::keyClick(target, Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(size(), QSize(160, 240));
    activate();
    // The Cyrillic key runs the same command; a second quarter turn brings the size back to 240 x
    // 160.
    ctrl_letter(target, cyrillic_kha);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(size(), QSize(240, 160));
    activate();
    QSignalSpy cw(window->operationCommands().at(1), &QAction::triggered);
    // This letter runs Rotate CW instead: 240 x 160 becomes 160 x 240 again.
    ctrl_letter(target, cyrillic_hard_sign);
    EXPECT_EQ(cw.count(), 1);
    EXPECT_EQ(size(), QSize(160, 240));

    // A command's position in the toolbar order, with its key and modifiers.
    struct key {
        int index;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // The same letter can serve two commands when the modifier differs: W alone is index 5,
    // Veiling Glare, and Alt+W is index 9, White Balance. M runs index 14, Recipe, matching the
    // "(M)" in its tooltip.
    const key keys[] = {{3, Qt::Key_C, {}},          {4, Qt::Key_R, {}},  {5, Qt::Key_W, {}},
                        {6, Qt::Key_B, {}},          {7, Qt::Key_S, {}},  {8, Qt::Key_E, {}},
                        {9, Qt::Key_W, Qt::AltModifier}, {10, Qt::Key_C, Qt::AltModifier},
                        {11, Qt::Key_U, {}},         {12, Qt::Key_T, {}}, {13, Qt::Key_N, {}},
                        {14, Qt::Key_M, {}}};
    for (const key& k : keys) {
        QAction* action = window->operationCommands().at(k.index);
        // The previous command's dialog is closed and the window reactivated, so each key starts
        // from the same state.
        activate();
        QSignalSpy triggered(action, &QAction::triggered);
        QTest::keyClick(target, k.key, k.modifiers);
        EXPECT_EQ(triggered.count(), 1) << action->text().toStdString();
        // Each opens its dialog (Recipe that of the current recipe, at
        // first Highlights Priority), which turns the document commands off.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->operationDialog() != nullptr; }, 5000))
            << action->text().toStdString();
        // With a dialog open, Rotate CCW and Open are off while Copy stays on, the same as the
        // enabling table's dialog_image column.
        EXPECT_FALSE(window->operationCommands().at(0)->isEnabled());
        EXPECT_FALSE(cmd("actionOpen")->isEnabled());
        EXPECT_TRUE(cmd("actionCopy")->isEnabled());
    }
    activate();
    // An empty list means no command raised an error box.
    EXPECT_TRUE(closer.modals.isEmpty()) << closer.modals.join(',').toStdString();
    // After the last dialog closes, the operation commands are on again.
    EXPECT_TRUE(window->operationCommands().at(0)->isEnabled());
}

// A dialog opened from the toolbar has its corner on the button's centre,
// and is pulled up when the button sits near the screen's bottom.
TEST_F(MainWindowCommandsTest, ToolbarDialogOpensAtItsButton) {
    open_image();
    QToolBar* bar = window->operationsToolBar();
    // Index 6 is Brightness/Contrast.
    QAction* brightness = window->operationCommands().at(6);
    // Returns an empty rectangle when there is no button or no dialog, so the checks that follow
    // fail instead of dereferencing null.
    auto click_and_place = [&]() -> QRect {
        QWidget* button = bar->widgetForAction(brightness);
        EXPECT_TRUE(button && button->isVisible());
        if (!button) return {};
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->operationDialog() != nullptr; }, 5000));
        if (!window->operationDialog()) return {};
        return window->operationDialog()->geometry();
    };
    const QRect button = bar->actionGeometry(brightness);
    // Integer halves of the button's size; for example, a 40 x 36 button at (100, 50) gives a
    // centre of (120, 68).
    const QPoint centre = bar->mapToGlobal(button.topLeft()) + QPoint(button.width() / 2, button.height() / 2);
    const QRect placed = click_and_place();
    // The dialog's top-left corner must sit exactly on that centre.
    EXPECT_EQ(placed.topLeft(), centre);
    window->operationDialog()->close();
    // The dialog has to be gone before the window moves, or its geometry would be read again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->operationDialog(); }, 5000));

    // The window moved down until the button is 40 pixels above the
    // available area's bottom.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const int buttonTop = bar->mapToGlobal(button.topLeft()).y();
    // The frame moves by the difference; for example, a button top at 200 with an available bottom
    // of 599 moves the frame down by 359.
    frame->move(frame->x(), frame->y() + (available.bottom() - 40) - buttonTop);
    // The window manager applies the move asynchronously, so the test waits until the button is
    // actually in place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->mapToGlobal(button.topLeft()).y() == available.bottom() - 40; },
                                3000));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // Read again after the move, because the button's screen position has changed.
    const QPoint lowCorner = bar->mapToGlobal(bar->actionGeometry(brightness).topLeft());
    const QRect pulled = click_and_place();
    // The dialog is pulled up: its top lies above the button's centre instead of on it.
    EXPECT_LT(pulled.top(), lowCorner.y() + button.height() / 2);
    // Not lower than the screen's usable bottom.
    EXPECT_LE(pulled.bottom(), available.bottom());
    // Only the vertical position changes; the left edge is still at the button's centre.
    EXPECT_EQ(pulled.left(), lowCorner.x() + button.width() / 2);
}

TEST_F(MainWindowCommandsTest, SpaceScrollsWhileHeldAndKeepsTheTool) {
    open_image(320, 240);
    glScene* scene = window->scene();
    // At four times the image's size, the 320 x 240 image exceeds the view, so a horizontal scroll
    // range appears.
    scene->setScale(4.0f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->horizontalScrollBar()->maximum() > 0; }, 3000));
    const int before = scene->horizontalScrollBar()->value();

    // The pipette is the tool to be restored after Space is released.
    scene->setToolMode(toolBrightPipette);
    // Pressing Space switches to no tool with an open hand cursor, so a drag pans the view.
    QTest::keyPress(scene, Qt::Key_Space);
    EXPECT_EQ(scene->toolMode(), int(toolNone));
    EXPECT_EQ(scene->currentCursor().shape(), Qt::OpenHandCursor);
    // Auto-repeated presses while held change nothing.
    QTest::keyPress(scene, Qt::Key_Space, Qt::NoModifier, -1);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(scene, &repeat);
    EXPECT_EQ(scene->toolMode(), int(toolNone));
    const QPoint centre = scene->rect().center();
    // A 60-pixel drag to the left moves the horizontal scroll position.
    QTest::mousePress(scene, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseMove(scene, centre - QPoint(60, 0));
    QTest::mouseRelease(scene, Qt::LeftButton, Qt::NoModifier, centre - QPoint(60, 0));
    EXPECT_NE(scene->horizontalScrollBar()->value(), before);
    // Releasing Space brings back the tool that was active before.
    QTest::keyRelease(scene, Qt::Key_Space);
    EXPECT_EQ(scene->toolMode(), int(toolBrightPipette));

    // The crop rectangle stays as it was across a held Space.
    scene->setToolMode(toolCropArea);
    cQuad area;
    area.setX(20);
    area.setY(10);
    area.setWidth(100);
    area.setHeight(60);
    // Set before Space is pressed; the area must survive the switch to no tool and back.
    scene->cropTool()->setArea(area);
    QTest::keyPress(scene, Qt::Key_Space);
    EXPECT_EQ(scene->toolMode(), int(toolNone));
    QTest::keyRelease(scene, Qt::Key_Space);
    EXPECT_EQ(scene->toolMode(), int(toolCropArea));
    const cQuad* kept = scene->cropTool()->area();
    // Compared as a QRect, so one check covers all four values.
    EXPECT_EQ(QRect(kept->x(), kept->y(), kept->width(), kept->height()), QRect(20, 10, 100, 60));
}

// Space and "-" (also Zoom Out's application-wide shortcut) are typed into
// a preset name, a numeric edit, a spin box and the Save dialog's name.
TEST_F(MainWindowCommandsTest, SpaceAndMinusAreTypedInTextEntries) {
    open_image();
    // Zoom Out shares the "-" key; typing a minus in any entry below must not trigger it.
    QSignalSpy zoomOut(cmd("actionZoomOut"), &QAction::triggered);
    glScene* scene = window->scene();
    // Recorded so that each typing step can show Space did not switch the view's tool.
    const int mode = scene->toolMode();

    // Types into an entry of a shown window made active.
    auto type_into = [&](QWidget* entry, const QString& keys) {
        // The entry's own top-level window is exposed and activated first, so the keys go to that
        // window and not to the main window.
        QWidget* top = entry->window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(top));
        top->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(top));
        entry->setFocus();
        // Focus arrives through the event loop, so it is awaited before typing.
        EXPECT_TRUE(QTest::qWaitFor([&] { return entry->hasFocus(); }, 2000));
        QTest::keyClicks(entry, keys);
        EXPECT_EQ(scene->toolMode(), mode);
    };

    // Parented to the window but created on the stack, so it is destroyed at the end of the test.
    addPresetDlg preset(window.get());
    preset.show();
    type_into(preset.lineEdit(), QStringLiteral("a b-1"));
    EXPECT_EQ(preset.lineEdit()->text(), QStringLiteral("a b-1"));
    preset.close();

    QWidget holder;
    // Both editors are children of the holder and are deleted along with it.
    auto* numeric = new editValidator(&holder);
    auto* spin = new QDoubleSpinBox(&holder);
    // A negative lower bound lets the typed "-5" stand as a value.
    spin->setRange(-100, 100);
    spin->move(0, 30);
    holder.resize(200, 80);
    holder.show();
    type_into(numeric, QStringLiteral("a b-1"));
    EXPECT_EQ(numeric->text(), QStringLiteral("a b-1"));
    // Emptied so the typed text is not appended to the box's initial value.
    spin->clear();
    type_into(spin, QStringLiteral("-5"));
    // Only the first two characters are compared, since the box shows its value with decimals, for
    // example "-5.00".
    EXPECT_EQ(spin->text().left(2), QStringLiteral("-5"));
    holder.close();

    QFileDialog save(window.get(), QStringLiteral("Save"));
    // Qt's own file dialog is required, since a native dialog has no child widgets to find.
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    // "fileNameEdit" is the object name of the name field inside Qt's widget-based file dialog.
    auto* name = save.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    save.show();
    type_into(name, QStringLiteral("a b-1"));
    EXPECT_EQ(name->text(), QStringLiteral("a b-1"));
    save.close();
    // Checked once at the end, covering all four entries.
    EXPECT_EQ(zoomOut.count(), 0);
}

TEST_F(MainWindowCommandsTest, EscapeAndDoubleClickLeaveFullScreen) {
    open_image();
    // The status bar and the toolbar hidden by their settings come back
    // when full screen ends.
    window->triggeredShowStatusBar(false);
    window->operationsToolBar()->toggleViewAction()->trigger();
    ASSERT_FALSE(window->statusBarWidget()->isVisible());

    // Toggles full screen; the frame's state changes asynchronously, hence the wait.
    window->triggeredFullScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isFrameFullScreen(); }, 3000));
    EXPECT_FALSE(window->menuBar()->isVisible());
    // Escape ends full screen at once; the bars reappear over the next events, which is why they
    // are awaited.
    QTest::keyClick(window->scene(), Qt::Key_Escape);
    EXPECT_FALSE(window->isFrameFullScreen());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return window->menuBar()->isVisible() && window->statusBarWidget()->isVisible() &&
                   window->operationsToolBar()->isVisible();
        },
        3000));

    // A double click in the view toggles full screen; the second click pair below toggles it back.
    QTest::mouseDClick(window->scene(), Qt::LeftButton, Qt::NoModifier, window->scene()->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isFrameFullScreen(); }, 3000));
    EXPECT_FALSE(window->operationsToolBar()->isVisible());
    QTest::mouseDClick(window->scene(), Qt::LeftButton, Qt::NoModifier, window->scene()->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isFrameFullScreen(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->operationsToolBar()->isVisible(); }, 3000));
}

TEST_F(MainWindowCommandsTest, ToolbarIconsFollowTheLargeIconsSetting) {
    QToolBar* bar = window->operationsToolBar();
    // 32 pixels is the default, since settings were cleared in SetUp.
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    for (int size : {32, 24}) {
        // On the second pass the setting is turned off; it is both applied to the toolbar and
        // stored as false.
        if (size == 24) window->actionUseLargeIconsChanged(false);
        EXPECT_EQ(bar->iconSize(), QSize(size, size));
        // Read with a default of true, so a missing key counts as large icons.
        EXPECT_EQ(QSettings().value("Settings/Use Large Icons", true).toBool(), size == 32);
        for (int i = 0; i < operation_command_count; ++i) {
            const QIcon icon = window->operationCommands().at(i)->icon();
            const QString base = QString::fromLatin1(operation_commands.at(i).icon);
            // Each icon is loaded from its base path plus the size, with "_disabled" added for the
            // greyed form; for example, base plus 24 and ".png".
            const QImage normal(QStringLiteral("%1%2.png").arg(base).arg(size));
            const QImage disabled(QStringLiteral("%1%2_disabled.png").arg(base).arg(size));
            ASSERT_FALSE(normal.isNull()) << base.toStdString();
            ASSERT_FALSE(disabled.isNull()) << base.toStdString();
            // Both images are converted to one format, so a difference in storage format alone
            // does not fail the comparison.
            const auto as_argb = [](const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); };
            // Rendered at a device ratio of 1.0, so the pixmap has exactly the resource's size.
            EXPECT_EQ(as_argb(icon.pixmap(QSize(size, size), 1.0, QIcon::Normal).toImage()), as_argb(normal));
            EXPECT_EQ(as_argb(icon.pixmap(QSize(size, size), 1.0, QIcon::Disabled).toImage()), as_argb(disabled));
        }
        // The undo button's disabled icon follows the same size setting.
        const QImage undo(QStringLiteral(":/toolbar/res/undo%1_disabled.png").arg(size));
        EXPECT_EQ(window->undoToolButton()->icon().pixmap(QSize(size, size), 1.0, QIcon::Disabled).toImage()
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  undo.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    EXPECT_FALSE(QIcon(QStringLiteral(":/icons/res/popup_menu/undo.png")).isNull());
}

TEST_F(MainWindowCommandsTest, UndoRedoAndRecipeTooltips) {
    // The recipe menu's current recipe, from the start.
    const QString current = window->recentRecipes()->current_recipe();
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(window->operationCommands().last()->toolTip(),
              QStringLiteral("Recipe - %1 (M)").arg(QFileInfo(current).completeBaseName()));
    EXPECT_EQ(window->undoToolButton()->toolTip(), QStringLiteral("Undo the last action (Ctrl+Z)"));
    EXPECT_EQ(window->redoToolButton()->toolTip(), QStringLiteral("Redo the previous action (Ctrl+Y)"));
    open_image();
    _undo_redo_manager* store = window->undoStore();
    const _operation_ui rotation = rotateCcwOperation().makeOperation();
    store->push_image(new _historic_image(*store->current_image()));
    store->push_operation(rotation);
    window->updateUndoRedo();
    // With an undo step, the tooltip names that operation; Redo keeps its generic text because
    // there is nothing to redo.
    EXPECT_EQ(window->undoToolButton()->toolTip(), QStringLiteral("Undo - ") + rotation.translated_type_name());
    EXPECT_EQ(window->redoToolButton()->toolTip(), QStringLiteral("Redo the previous action (Ctrl+Y)"));

    // A name with a dot: "My look v1.2.rcp" loses only ".rcp", leaving "My look v1.2".
    window->recipeChanged(QStringLiteral("/somewhere/My look v1.2.rcp"));
    EXPECT_EQ(window->operationCommands().last()->toolTip(), QStringLiteral("Recipe - My look v1.2 (M)"));
}

TEST_F(MainWindowCommandsTest, HelpPagesOpenOnTheMakersSite) {
    CommandsUrlCatcher catcher;
    // The handler is registered for the scheme of the organization domain, so these pages reach
    // the catcher and no browser opens.
    const QString scheme = QUrl(QCoreApplication::organizationDomain()).scheme();
    QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    cmd("actionVisitHomepage")->trigger();
    cmd("actionProvideFeedback")->trigger();
    // F1 works application-wide.
    QTest::keyClick(window->sceneWidget(), Qt::Key_F1);
    // Unregistered before the catcher is destroyed at the end of the test.
    QDesktopServices::unsetUrlHandler(scheme);
    const QString domain = QCoreApplication::organizationDomain();
    // Three pages: Homepage, Feedback, then F1.
    ASSERT_EQ(catcher.urls.size(), 3);
    // Each URL is the domain text followed directly by the page name; F1 opens the same page as
    // Visit Homepage.
    EXPECT_EQ(catcher.urls.at(0), QUrl(domain + "fromapp.html"));
    EXPECT_EQ(catcher.urls.at(1), QUrl(domain + "feedback.html"));
    EXPECT_EQ(catcher.urls.at(2), QUrl(domain + "fromapp.html"));
}

TEST_F(MainWindowCommandsTest, RightPressNeverOpensAnEmptyMenu) {
    open_image();
    // Closes each menu as soon as it opens and records how many entries it showed.
    ModalCloser closer;
    // In the view: the context menu's own actions.
    QTest::mousePress(window->scene(), Qt::RightButton, Qt::NoModifier, window->scene()->rect().center());
    // The menu opens on the press itself; the wait ends once the closer has counted it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closer.menu_entries.size() == 1; }, 3000));
    QTest::mouseRelease(window->scene(), Qt::RightButton, Qt::NoModifier, window->scene()->rect().center());
    // The view's own context menu has 7 visible entries.
    EXPECT_EQ(closer.menu_entries.at(0), 7);

    // On the window outside its children (the splitter beside the metadata
    // dock): the operations menu.
    window->metadataDock()->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->metadataDock()->isVisible(); }, 3000));
    QPoint free(-1, -1);
    // Scans on a 4-pixel grid for a point not covered by any child. The break leaves the inner
    // loop, and the outer condition stops the scan once a point is found.
    for (int y = 0; y < window->height() && free.x() < 0; y += 4)
        for (int x = 0; x < window->width(); x += 4)
            if (!window->childAt(QPoint(x, y))) {
                free = QPoint(x, y);
                break;
            }
    ASSERT_GE(free.x(), 0) << "no spot of the window outside its children";
    QTest::mousePress(window.get(), Qt::RightButton, Qt::NoModifier, free);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closer.menu_entries.size() == 2; }, 3000));
    QTest::mouseRelease(window.get(), Qt::RightButton, Qt::NoModifier, free);
    // The operations menu offers 5 visible entries.
    EXPECT_EQ(closer.menu_entries.at(1), 5);

    // In full screen the view offers the operations menu.
    window->triggeredFullScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isFrameFullScreen(); }, 3000));
    QTest::mousePress(window->scene(), Qt::RightButton, Qt::NoModifier, window->scene()->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return closer.menu_entries.size() == 3; }, 3000));
    QTest::mouseRelease(window->scene(), Qt::RightButton, Qt::NoModifier, window->scene()->rect().center());
    EXPECT_EQ(closer.menu_entries.at(2), 5);
    // Toggled back, so TearDown starts from the normal window.
    window->triggeredFullScreen();
}

TEST_F(MainWindowCommandsTest, AboutAndPresetsRunModally) {
    ModalCloser closer;
    // Each trigger runs its dialog modally; the closer rejects it from inside the nested loop, so
    // the trigger returns and the next one can run.
    cmd("actionAbout")->trigger();
    cmd("actionPresets")->trigger();
    // The order of the names shows both dialogs were run, About first.
    EXPECT_EQ(closer.modals, QStringList({"aboutDlg", "QPresetDialog"}));
}

TEST_F(MainWindowCommandsTest, ScreenshotsInBothThemes) {
    // A larger frame before the image loads, so the screenshots show the full toolbar and view.
    frame->resize(1100, 760);
    open_image(360, 240);
    // One undo step, so the undo button appears enabled in the screenshots.
    _undo_redo_manager* store = window->undoStore();
    store->push_image(new _historic_image(*store->current_image()));
    store->push_operation(rotateCcwOperation().makeOperation());
    window->updateUndoRedo();
    // TearDown switches back to the system theme after the last of these.
    for (int theme : {themeMenu::Dark, themeMenu::Light}) {
        // Through the theme menu, as the user chooses: style sheet, frame and
        // the view's background.
        window->themes()->action(theme)->trigger();
        // Pending style and repaint events are processed before the frame is grabbed.
        QCoreApplication::processEvents();
        const QString path = save_screenshot(frame, theme == themeMenu::Dark ? QStringLiteral("main_window_commands_dark")
                                                                             : QStringLiteral("main_window_commands_light"));
        // The saved file must load again as an image.
        EXPECT_FALSE(QImage(path).isNull());
    }
}

// On a screen of two device pixels to a logical one (QT_SCALE_FACTOR=2, see
// tests/CMakeLists.txt) the zoom speaks of screen pixels: the label at the
// fit scale says which share of the image's pixels the screen shows, and
// Actual Pixels puts each image pixel on one screen pixel.
TEST_F(MainWindowCommandsTest, HighDensityZoomCountsScreenPixels) {
    glScene* scene = window->scene();
    // The test only makes sense at a device ratio of 2 and stops otherwise.
    ASSERT_EQ(scene->devicePixelRatioF(), 2.0) << "to be run with QT_SCALE_FACTOR=2";
    frame->resize(760, 560);  // inside the screen: 800 x 600 logical pixels
    QCoreApplication::processEvents();
    // A checker board of single pixels, larger than the view.
    const int w = 1500, h = 1100;
    QImage checker(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) checker.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QString path = app_test_scratch(QStringLiteral("commands"), QStringLiteral("checker.bmp"));
    ASSERT_TRUE(checker.save(path, "BMP"));
    window->loadImage(path, 0);
    ASSERT_TRUE(window->imageLoaded());
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QLabel* label = window->statusBarWidget()->zoomLabel();
    // Only the RGB bits are kept, matching how each pixel is masked in extent.
    const QRgb clear = scene->clearColor().rgb() & 0xFFFFFFu;
    // A mid-grey background can be told apart from both the checker's white and its black, so
    // extent finds the image's edges.
    ASSERT_GT(qGray(clear), 8);
    ASSERT_LT(qGray(clear), 247);
    // The image's drawn extent in the frame: the pixels that are not the
    // background.
    auto extent = [&](const QImage& f) {
        // The union of every pixel that differs from the background.
        QRect box;
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x)
                if ((f.pixel(x, y) & 0xFFFFFFu) != clear) box |= QRect(x, y, 1, 1);
        return box;
    };
    // Opened fitted: the label is the share of the image's pixels shown.
    QImage shot = scene->grabFramebuffer();
    save_screenshot(frame, QStringLiteral("main_window_high_density_fit"));
    QRect box = extent(shot);
    ASSERT_TRUE(label->text().endsWith('%')) << label->text().toStdString();
    // The "%" is dropped before parsing; for example, "35.13%" becomes 35.13.
    const double said = label->text().chopped(1).toDouble();
    EXPECT_LT(said, 100.0);
    // The tolerance is one image column's share of the width. For example, a drawn width of 527
    // pixels gives 100 * 527 / 1500 = 35.13, within 100 / 1500 = 0.067.
    EXPECT_NEAR(said, 100.0 * box.width() / w, 100.0 / w) << label->text().toStdString();
    EXPECT_NEAR(said, 100.0 * box.height() / h, 100.0 / h) << label->text().toStdString();
    // Actual Pixels: 100 % and squares of one screen pixel.
    QTest::keyClick(frame, Qt::Key_Slash);
    EXPECT_EQ(label->text(), QStringLiteral("100.00%"));
    EXPECT_FLOAT_EQ(scene->scale(), 1.0f);
    shot = scene->grabFramebuffer();
    save_screenshot(frame, QStringLiteral("main_window_high_density_actual_pixels"));
    box = extent(shot);
    // At actual pixels, the 1500 x 1100 image covers every pixel of the view.
    ASSERT_EQ(box, QRect(QPoint(0, 0), shot.size()));  // the image fills the view
    // Counts neighbouring pixel pairs, to the right and below, that fall in the same brightness
    // class inside an 80 x 80 square around the centre.
    int alike = 0;
    const QPoint centre = box.center();
    for (int y = centre.y() - 40; y < centre.y() + 40; ++y) {
        for (int x = centre.x() - 40; x < centre.x() + 40; ++x) {
            const bool white = qGray(shot.pixel(x, y)) > 128;
            if (white == (qGray(shot.pixel(x + 1, y)) > 128)) ++alike;
            if (white == (qGray(shot.pixel(x, y + 1)) > 128)) ++alike;
        }
    }
    // With one screen pixel per image pixel, each neighbour has the other colour, so the count is
    // zero; squares two pixels wide would give many matches.
    EXPECT_EQ(alike, 0);
}

}  // namespace

#include "test_main_window_commands.moc"
