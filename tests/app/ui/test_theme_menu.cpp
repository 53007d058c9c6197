// test-display: xvfb
// The display themes: the submenu, the style sheets of the resource tree,
// the palette step, the setting, the fallback to the system look, and the
// main window's frame that goes with each theme. Screenshots of the chrome
// in both themes.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/ui/gui_test_support.h"
#include "ui/chrome/custom_main_window.h"
#include "ui/chrome/custom_system_popup.h"
#include "ui/chrome/main_window_frame.h"
#include "ui/chrome/theme_menu.h"
#include "ui/chrome/title_bar.h"

namespace {

// Stands for the main window: what the theme menu reaches by name.
class ThemedWindow : public CustomMainWindow {
    Q_OBJECT
public:
    // Counts calls of themeChangeBackground. The step test expects exactly one more after each
    // theme it triggers, including a theme that was already shown earlier in the sequence.
    int backgrounds = 0;
public slots:
    // This is a slot of a Q_OBJECT class, and the moc include at the end of the file compiles it
    // in. That is what lets the theme menu find it by name at run time.
    void themeChangeBackground() { ++backgrounds; }
};

// Reads the whole resource or file as UTF-8. A path that cannot be opened yields an empty string,
// which the step test rejects for every theme except the system one.
QString resource_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The tests use the alpha of the disabled Light colour as the mark of the palette step. They
// expect 0 after a themed palette and 255 under the default palette of the system look.
int disabled_light_alpha() { return QApplication::palette().color(QPalette::Disabled, QPalette::Light).alpha(); }

// Collects Qt's warnings about style sheets it cannot parse.
QStringList g_sheet_warnings;
// Only the step test installs this handler, and it replaces Qt's default one. Every message is
// swallowed while it is in place, and only those containing "style" in any letter case are kept
// for the final check.
void collect_sheet_warnings(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message.contains(QLatin1String("style"), Qt::CaseInsensitive)) g_sheet_warnings << message;
}

class ThemeMenuTest : public ::testing::Test {
protected:
    // Each test starts from empty settings, no application sheet, the default palette, the
    // resource folder and the frame flag in its system state. The window must exist before the
    // theme menu, because the menu is built with it.
    void SetUp() override {
        QSettings().clear();
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QPalette());
        themeMenu::setStyleSheetFolder(QStringLiteral(":/themes"));
        mainWindowSystemView = true;
        window = new ThemedWindow();
        view = window->menuBar()->addMenu(QStringLiteral("&View"));
        themes = new themeMenu(window);
    }

    // Restores the same globals as SetUp, so a folder, setting or palette changed by one test
    // never reaches the next. The case loop below also calls this directly, between its cases.
    void TearDown() override {
        delete window;
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QPalette());
        themeMenu::setStyleSheetFolder(QStringLiteral(":/themes"));
        mainWindowSystemView = true;
        QSettings().clear();
    }

    // The main window's part after the submenu is built: the frame that
    // goes with the theme applied.
    int build_menu() {
        // add_to_menu returns the theme it actually applied. That can be System even when another
        // id was stored, when the id is unknown or its sheet is missing.
        const int applied = themes->add_to_menu(view);
        if (applied == themeMenu::System)
            window->setSystemView();
        else
            window->unsetSystemView();
        return applied;
    }

    // Checks every face of the system look together: the current theme, the stored setting,
    // exactly one checked action, an empty sheet, the default palette and the system frame flag.
    void expect_system_look() {
        EXPECT_EQ(themeMenu::currentTheme(), themeMenu::System);
        EXPECT_EQ(QSettings().value("Settings/Style").toInt(), themeMenu::System);
        EXPECT_TRUE(themes->action(themeMenu::System)->isChecked());
        EXPECT_FALSE(themes->action(themeMenu::Dark)->isChecked());
        EXPECT_FALSE(themes->action(themeMenu::Light)->isChecked());
        EXPECT_TRUE(qApp->styleSheet().isEmpty());
        EXPECT_EQ(disabled_light_alpha(), 255);
        EXPECT_TRUE(mainWindowSystemView);
    }

    ThemedWindow* window = nullptr;
    QMenu* view = nullptr;
    themeMenu* themes = nullptr;
};

// Settings are cleared, so nothing is stored and the menu must fall back to the system theme. The
// View menu must gain a single submenu entry, and each of its three actions must be checkable and
// carry its text as its status tip.
TEST_F(ThemeMenuTest, AFirstStartChecksTheSystemThemeWithoutAStyleSheet) {
    EXPECT_EQ(build_menu(), themeMenu::System);
    expect_system_look();
    ASSERT_EQ(view->actions().size(), 1);
    QMenu* submenu = view->actions().first()->menu();
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->title(), QStringLiteral("Display &Theme"));
    QStringList texts;
    for (QAction* action : submenu->actions()) {
        texts << action->text();
        EXPECT_TRUE(action->isCheckable());
        EXPECT_EQ(action->statusTip(), action->text());
    }
    EXPECT_EQ(texts, QStringList({"Dark Color Theme", "Light Gray Theme", "System Theme"}));
}

TEST_F(ThemeMenuTest, AnUnknownStoredThemeAndAMissingStyleSheetEndAtTheSystemLookAndFrame) {
    // Holds a copy of only the light sheet. Pointing the sheet folder here leaves the dark sheet
    // missing while the light one still loads.
    QTemporaryDir only_light;
    ASSERT_TRUE(only_light.isValid());
    ASSERT_TRUE(QFile::copy(":/themes/LightGrey.qss", only_light.filePath("LightGrey.qss")));

    struct Case {
        const char* name;
        int stored;
        bool dark_missing;
        bool choose_dark;  // picked in the menu after the start
    };
    // The rows are an id that no theme uses, a stored dark theme without its sheet, and a start in
    // the light theme after which dark is picked without its sheet. All three must end in the
    // system look.
    const Case cases[] = {
        {"stored 7", 7, false, false},
        {"stored dark, file missing", 0, true, false},
        {"dark chosen, file missing", 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown followed by SetUp gives each case a fresh window and cleared globals inside one
        // test. The stored id and the folder are set afterwards, because SetUp clears them.
        TearDown();
        SetUp();
        QSettings().setValue("Settings/Style", c.stored);
        if (c.dark_missing) themeMenu::setStyleSheetFolder(only_light.path());
        // The window was in our chrome before.
        window->unsetSystemView();
        const int applied = build_menu();
        if (c.choose_dark) {
            // Here the stored id starts the light theme with the custom frame. The failed pick of
            // dark must therefore also switch the frame back to the system one.
            EXPECT_EQ(applied, themeMenu::Light);
            EXPECT_FALSE(mainWindowSystemView);
            themes->action(themeMenu::Dark)->trigger();
        } else {
            EXPECT_EQ(applied, themeMenu::System);
        }
        expect_system_look();
    }
}

TEST_F(ThemeMenuTest, EachThemeSetsItsStyleSheetPaletteSettingAndFrame) {
    build_menu();
    // Installed after build_menu, so only the warnings raised while the steps apply and polish
    // their sheets are collected.
    qInstallMessageHandler(collect_sheet_warnings);
    g_sheet_warnings.clear();
    struct Step {
        int id;
        QString sheet;
        int alpha;
        bool system_frame;
    };
    const Step steps[] = {
        {themeMenu::Dark, resource_text(":/themes/DarkGrey.qss"), 0, false},
        {themeMenu::System, QString(), 255, true},
        {themeMenu::Light, resource_text(":/themes/LightGrey.qss"), 0, false},
        {themeMenu::Dark, resource_text(":/themes/DarkGrey.qss"), 0, false},
        {themeMenu::System, QString(), 255, true},
    };
    // The count after build_menu is the baseline. Each step below must raise it by exactly one.
    int backgrounds = window->backgrounds;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        themes->action(step.id)->trigger();
        // Polishing the window parses the sheet.
        window->frame()->show();
        QCoreApplication::processEvents();
        // Guards against an unreadable resource, which would otherwise let an empty expected sheet
        // compare equal.
        EXPECT_FALSE(step.id != themeMenu::System && step.sheet.isEmpty());
        EXPECT_EQ(qApp->styleSheet(), step.sheet);
        EXPECT_EQ(disabled_light_alpha(), step.alpha);
        EXPECT_EQ(QSettings().value("Settings/Style").toInt(), step.id);
        EXPECT_EQ(themeMenu::currentTheme(), step.id);
        EXPECT_TRUE(themes->action(step.id)->isChecked());
        EXPECT_EQ(mainWindowSystemView, step.system_frame);
        // The custom title bar is visible exactly when the frame flag is off, for every theme in
        // the list.
        EXPECT_EQ(window->frame()->titleBar()->isVisible(), !step.system_frame);
        EXPECT_EQ(window->backgrounds, ++backgrounds);
    }
    // The default handler is restored before the check, so the report of collected warnings and
    // any later output are not swallowed.
    qInstallMessageHandler(nullptr);
    EXPECT_TRUE(g_sheet_warnings.isEmpty()) << g_sheet_warnings.join('\n').toStdString();
}

// A window with the usual furniture, for the screenshots.
void furnish(CustomMainWindow* window) {
    window->setWindowTitle(QStringLiteral("Glinmere 2 - sunset.exr"));
    window->setWindowIcon(QIcon(QStringLiteral(":/images/res/editor.png")));
    QMenuBar* bar = window->menuBar();
    for (const char* name : {"&File", "&Edit", "&Recipe"}) bar->addMenu(QString::fromLatin1(name));
    QToolBar* tools = window->addToolBar(QStringLiteral("Operations"));
    QStyle* s = window->style();
    tools->addAction(s->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Undo"));
    tools->addAction(s->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Redo"));
    tools->addSeparator();
    tools->addAction(s->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Rotate"));

    // The widgets are created without a parent. The layouts and setCentralWidget hand them to the
    // window, which deletes them with itself in TearDown.
    auto* central = new QWidget();
    auto* layout = new QVBoxLayout(central);
    auto* group = new QGroupBox(QStringLiteral("Brightness and contrast"));
    auto* grid = new QVBoxLayout(group);
    auto* row = new QHBoxLayout();
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(40);
    row->addWidget(new QLabel(QStringLiteral("Brightness")));
    row->addWidget(slider);
    auto* spin = new QSpinBox();
    spin->setValue(40);
    row->addWidget(spin);
    grid->addLayout(row);
    auto* row2 = new QHBoxLayout();
    auto* combo = new QComboBox();
    combo->addItems({"Optimal", "Fast", "Quality"});
    row2->addWidget(combo);
    row2->addWidget(new QLineEdit(QStringLiteral("1.25")));
    auto* check = new QCheckBox(QStringLiteral("Preview"));
    check->setChecked(true);
    row2->addWidget(check);
    auto* disabled = new QCheckBox(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    row2->addWidget(disabled);
    grid->addLayout(row2);
    auto* progress = new QProgressBar();
    progress->setValue(62);
    grid->addWidget(progress);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(new QPushButton(QStringLiteral("Cancel")));
    grid->addLayout(buttons);
    layout->addWidget(group);
    layout->addStretch();
    window->setCentralWidget(central);
    window->statusBar()->showMessage(QStringLiteral("Ready"));
}

TEST_F(ThemeMenuTest, ScreenshotsOfTheChromeInBothThemes) {
    furnish(window);
    build_menu();
    MainWindowFrame* frame = window->frame();
    for (const int id : {int(themeMenu::Dark), int(themeMenu::Light)}) {
        const QString name = id == themeMenu::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        themes->action(id)->trigger();
        // The same geometry is set in each round, so both themes are shot at the same size after
        // the previous round's showNormal.
        frame->setGeometry(120, 100, 760, 420);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        QCoreApplication::processEvents();
        save_screenshot(frame, "chrome_main_window_" + name);
        // The title bar is shot separately in the maximised state, since the frame's chrome
        // changes when it is maximised.
        frame->showMaximized();
        QCoreApplication::processEvents();
        save_screenshot(frame->titleBar(), "chrome_title_bar_maximised_" + name);
        frame->showNormal();

        // The window menu comes from the title bar as a popup of its own. It is shown and shot,
        // then hidden so the next round starts without it.
        CustomSystemPopup* menu = frame->titleBar()->systemMenu();
        menu->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        save_screenshot(menu, "chrome_window_menu_" + name);
        menu->hide();
        // Both rounds apply a sheet theme, so the frame flag must stay off after the popup.
        EXPECT_FALSE(mainWindowSystemView);
    }
}

}  // namespace

#include "test_theme_menu.moc"
