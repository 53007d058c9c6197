// The main window's construction and layout: collaborators, view, status
// bar, toolbar, menus, metadata dock, the settings it restores, the themes
// and the window style, and the order in which it is taken apart.
#include "ui/main_window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QToolBar>
#include <QWheelEvent>

#include <algorithm>

#include "core/historic_image.h"
#include "core/undo_redo_manager.h"
#include "task/image_tasks.h"
#include "task/merge_tasks.h"
#include "task/progress_reporter_dialog.h"
#include "ui/chrome/custom_dialog.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/chrome/theme_menu.h"
#include "ui/chrome/title_bar.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/dialogs/start_up_dlg.h"
#include "ui/panels/meta_data.h"
#include "ui/platform/x11_monitor_profile.h"
#include "ui/recipes/recent_recipe.h"
#include "ui/services/update_check.h"
#include "ui/statusbar/ustatus_bar.h"
#include "ui/view/gl_scene.h"
#include "ui/view/popup_menu.h"
#include "ui/view/scene_widget.h"
#include "ui/widgets/recent_files_images.h"
#include "ui/widgets/undo_redo_menu.h"

namespace {

const char kStateKey[] = "Settings/state";
const char kMainWindowGeometryKey[] = "Settings/geometry";
const char kDockGeometryKey[] = "Settings/MetaDLG/geometry";
const char kDockVisibleKey[] = "Settings/MetaDLG/visible";
const char kDockAreaKey[] = "Settings/MetaDLG/visible/Area";
const char kShowStatusBarKey[] = "Settings/Show StatusBar";
const char kShowBrightnessKey[] = "Settings/Show Display Brightness Slider";
const char kShowZoomKey[] = "Settings/Show Zoom Slider";
const char kShowOperationsKey[] = "Settings/Show Operations";
const char kLargeIconsKey[] = "Settings/Use Large Icons";
const char kShowStartUpKey[] = "Settings/showStartUpDialog";

}  // namespace

MainWindow::MainWindow() : CustomMainWindow(nullptr, Qt::WindowFlags()) {
    // The display's colours come from the monitor's profile where the X
    // server publishes one; manual-mode RAW files fit the primary screen.
    install_x11_monitor_profile();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        _historic_image::set_desktop_size(screen->size().width(), screen->size().height());

    // A first start has no stored frame: the window opens in the middle of
    // the screen at a working size, so the switch to our own chrome, which
    // puts the title bar above the content, keeps it on the screen.
    if (frame() && !QSettings().contains(QStringLiteral("Settings/FrameGeometry"))) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            const QSize size(std::max(640, area.width() * 3 / 4), std::max(480, area.height() * 3 / 4));
            frame()->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area));
        }
    }

    connect(this, &MainWindow::isImageLoaded, this, &MainWindow::setIsImageLoaded);

    m_updateCheck = new _update_check(this);
    m_recentImages = new _recent_files_images(this, 10, QStringLiteral("Recent Files/recentFileList"));
    m_recentRecipe = new _recent_recipe(this, 10, QStringLiteral("Recipe/recentRecipeList"));

    setAttribute(Qt::WA_MouseTracking);
    m_undoRedoMenu = new undo_redo_menu(this);
    m_themeMenu = new themeMenu(this);

    buildInterface();

    setMinimumSize(640, 480);
    QSettings settings;
    restoreState(settings.value(kStateKey).toByteArray(), 0);
    restoreGeometry(settings.value(kMainWindowGeometryKey).toByteArray());

    buildDock();

    auto* progress = new progressDialog(tr("Loading image"), tr("Cancel"), 0, 99, this);
    m_progress = std::make_unique<_progress_reporter_dialog>(this, tr("Loading image"),
                                                             std::make_unique<progressDialogView>(progress));
    m_operationTask = std::make_unique<_operation_task>();
    m_undoRedo = _undo_redo_manager::create();
    m_saveTask = std::make_unique<imageSaveTask>();
    m_mergeTask = std::make_unique<mergeHDRTask>();

    setAcceptDrops(true);
    connect(&m_dropTimer, &QTimer::timeout, this, &MainWindow::on_dropTimer);

    QCoreApplication::instance()->installEventFilter(this);
}

MainWindow::~MainWindow() {
    m_commandsClosingDown = true;
    // The base class hides the contents while it takes the frame apart; the
    // dock's and the toolbar's toggles must not reach this part by then.
    if (m_metaDock) m_metaDock->toggleViewAction()->disconnect(this);
    if (m_toolBar) m_toolBar->toggleViewAction()->disconnect(this);
    QCoreApplication::instance()->removeEventFilter(this);
    m_dropTimer.stop();
    delete m_themeMenu;
    delete m_updateCheck;
    delete m_recentImages;
    delete m_recentRecipe;
    // The runner waits for a task still running before the tasks go.
    m_progress.reset();
    m_operationTask.reset();
    m_undoRedo.reset();
    m_saveTask.reset();
    m_loader.reset();
    delete m_operationsMenu;
    delete m_popupMenu;
    delete m_scene;
    delete m_sceneWidget;
}

void MainWindow::buildInterface() {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("MainWindow"));
    setAcceptDrops(true);
    CustomMainWindow::setWindowIcon(QIcon(QStringLiteral(":/images/res/editor.png")));

    // The start-up dialog: Open, Merge to HDR and Batch Processing run the
    // window's commands.
    m_startUpDlg = new StartUpDlg(this);
    connect(m_startUpDlg, SIGNAL(openImage()), this, SLOT(openImage()));
    connect(m_startUpDlg, SIGNAL(startUpDlgStateChanged(bool)), this, SLOT(startUpDlgStateChanged(bool)));
    connect(m_startUpDlg, SIGNAL(mergeImage()), this, SLOT(mergeImage()));
    connect(m_startUpDlg, SIGNAL(batchProcessing()), this, SLOT(batchProcessing()));

    m_sceneWidget = new cSceneWidget(this);
    m_scene = new glScene(m_sceneWidget);
    m_sceneWidget->setScene(m_scene);
    m_scene->setToolMode(m_currentTool);
    connect(m_scene, &glScene::mouseDoubleClick, this, &MainWindow::mouseDoubleClickOnImage);
    setCentralWidget(m_sceneWidget);

    if (frame()) connect(frame(), &MainWindowFrame::fullScreenSet, this, &MainWindow::setVisibleComponent);

    QSettings settings;
    m_statusBar = new UStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(m_statusBar);
    m_statusBar->setVisible(settings.value(kShowStatusBarKey, true).toBool());
    m_statusBar->setDisplayBrightnessControlsVisible(settings.value(kShowBrightnessKey, true).toBool());
    m_statusBar->setZoomControlsVisible(settings.value(kShowZoomKey, true).toBool());
    connect(m_scene, &glScene::mouseWheel, m_statusBar, &UStatusBar::imageMouseWheel);

    buildToolBar();
    buildCommands();
    connect(m_statusBar, &UStatusBar::set_scale, m_scene, qOverload<float>(&glScrollImage::setScale));
    connect(m_scene, &glScrollImage::chageGeometryToFit, m_statusBar, &UStatusBar::sceneChangeGeometry);
    connectHosting();
    buildMenus();
    placeCommandsInMenus();

    m_toolBar->setVisible(settings.value(kShowOperationsKey, true).toBool());
    setDocumentTitle(QString(), false);
}

void MainWindow::buildToolBar() {
    // The object name is fixed, whatever the language, so the stored window
    // state finds the toolbar again after a change of language.
    m_toolBar = new QToolBar(tr("Operations"), this);
    m_toolBar->setObjectName(QStringLiteral("Operations"));
    QAction* toggle = m_toolBar->toggleViewAction();
    toggle->setText(tr("&Operations"));
    toggle->setStatusTip(tr("Show or hide operations"));
    addToolBar(Qt::LeftToolBarArea, m_toolBar);
    addToolBarBreak(Qt::LeftToolBarArea);
    // The operation commands and the undo and redo buttons join the toolbar
    // and the "Operations" menu with the window's commands.
    m_operationsMenu = new QMenu(tr("Operations"));
    buildOperationCommands();
    setUpIcons();
}

void MainWindow::setUpIcons() {
    const int size = QSettings().value(kLargeIconsKey, true).toBool() ? 32 : 24;
    m_toolBar->setIconSize(QSize(size, size));
    setUpCommandIcons(size);
}

void MainWindow::buildMenus() {
    m_fileMenu = new QMenu(tr("&File"), this);
    m_recipeMenu = new QMenu(tr("&Recipe"), this);
    m_viewMenu = new QMenu(tr("&View"), this);
    m_editMenu = new QMenu(tr("&Edit"), this);
    m_helpMenu = new QMenu(tr("&Help"), this);

    m_popupMenu = new cPopupMenu(this);
    m_popupMenu->addFileMenu(m_fileMenu);
    m_popupMenu->addEditMenu(m_editMenu);
    m_popupMenu->addViewMenu(m_viewMenu);
    m_popupMenu->addRecipeMenu(m_recipeMenu);
    m_popupMenu->addOperationsMenu(m_operationsMenu);
    connect(m_toolBar->toggleViewAction(), &QAction::triggered, this,
            qOverload<bool>(&MainWindow::triggeredOperations));
    connect(m_popupMenu->actionShowStatusBar(), &QAction::triggered, this,
            qOverload<bool>(&MainWindow::triggeredShowStatusBar));
    connect(m_popupMenu->actionUseLargeIcons(), &QAction::triggered, this, &MainWindow::actionUseLargeIconsChanged);
    connect(m_popupMenu->actionZoomIn(), &QAction::triggered, m_statusBar, &UStatusBar::_zoom_in_slot);
    connect(m_popupMenu->actionZoomOut(), &QAction::triggered, m_statusBar, &UStatusBar::_zoom_out_slot);
    connect(m_popupMenu->actionZoomToFit(), &QAction::triggered, m_statusBar, &UStatusBar::pressFitToZoom);
    connect(m_popupMenu->actionActualPixels(), &QAction::triggered, m_statusBar, &UStatusBar::slotActualPixels);
    connect(m_popupMenu->actionFullScreen(), &QAction::triggered, this, &MainWindow::triggeredFullScreen);
    connect(m_scene, &glScene::mouseRightButtonClick, this, &MainWindow::sceneMouseRightButtonClick);

    // File: the document commands come with the window's commands; the
    // recent images are the window's own.
    m_recentImages->add_to_menu(m_fileMenu);
    m_recentRecipe->add_to_menu(m_recipeMenu);

    // View.
    m_viewMenu->addAction(m_toolBar->toggleViewAction());
    m_statusBarMenu = m_viewMenu->addMenu(tr("&Status Bar"));
    m_statusBarMenu->addAction(m_popupMenu->actionShowStatusBar());
    m_viewMenu->addAction(m_popupMenu->actionUseLargeIcons());
    m_viewMenu->addSeparator();
    m_themeMenu->add_to_menu(m_viewMenu);
    themeChangeBackground();
    connect(this, &CustomMainWindow::styleChanged, this, &MainWindow::updateDialogStyle);
    if (themeMenu::currentTheme() == themeMenu::System)
        setSystemView();
    else
        unsetSystemView();
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(m_popupMenu->actionFullScreen());

    // The menu bar sits inside the window's own chrome, on every desktop.
    menuBar()->setNativeMenuBar(false);
    menuBar()->addMenu(m_fileMenu);
    menuBar()->addMenu(m_editMenu);
    menuBar()->addMenu(m_recipeMenu);
    menuBar()->addMenu(m_viewMenu);
    menuBar()->addMenu(m_helpMenu);
}

void MainWindow::buildDock() {
    QSettings settings;
    m_metaData = new cMetaData(this);
    m_metaDock = new QDockWidget(tr("Metadata"), this);
    // A fixed name, untranslated: the dock is placed by its own three keys,
    // and the window state stays valid across languages.
    m_metaDock->setObjectName(QStringLiteral("Metadata"));
    m_metaDock->setWidget(m_metaData);
    connect(m_metaDock->toggleViewAction(), &QAction::toggled, this,
            qOverload<bool>(&MainWindow::toggleActionShowMetadata));
    m_metaDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // The stored dock keys, not the window state, decide where it sits: the
    // left area when the key says so, else the right one (0 or a value of no
    // allowed area, as a hand-edited settings file may hold).
    const int area = settings.value(kDockAreaKey, 0).toInt();
    const Qt::DockWidgetArea dockArea = area == int(Qt::LeftDockWidgetArea) ? Qt::LeftDockWidgetArea
                                                                             : Qt::RightDockWidgetArea;
    addDockWidget(dockArea, m_metaDock);
    m_metaDock->restoreGeometry(settings.value(kDockGeometryKey).toByteArray());

    m_metaTitleBar = new TitleBar(m_metaDock, 2);
    m_metaTitleBar->hide();
    connect(m_metaTitleBar->getCloseButton(), &QPushButton::clicked, this,
            qOverload<bool>(&MainWindow::triggeredActionShowMetadata));
    updateDialogStyle();
    m_metaDock->setVisible(settings.value(kDockVisibleKey, false).toBool());
}

void MainWindow::themeChangeBackground() {
    switch (themeMenu::currentTheme()) {
    case themeMenu::Dark: m_scene->setClearColor(QColor(62, 60, 59)); break;
    case themeMenu::Light: m_scene->setClearColor(QColor(210, 211, 212)); break;
    default: m_scene->setClearColor(QColor(128, 128, 128)); break;
    }
}

void MainWindow::updateDialogStyle() {
    const bool system = mainWindowSystemView;
    if (auto* dialog = qobject_cast<CustomDialog*>(m_operationDialog.data())) dialog->changeStyle(system);
    if (m_startUpDlg) m_startUpDlg->changeStyle(system);
    if (m_progress) {
        if (auto* view = dynamic_cast<progressDialogView*>(m_progress->view()))
            if (view->dialog()) view->dialog()->changeStyle(system);
    }
    if (m_metaDock) {
        if (system) {
            m_metaDock->setTitleBarWidget(nullptr);
            if (m_metaTitleBar) m_metaTitleBar->hide();
        } else if (m_metaTitleBar) {
            m_metaDock->setTitleBarWidget(m_metaTitleBar);
        }
    }
    dialogSystemView = system;
}

bool MainWindow::operationDialogVisible() const { return m_operationDialog && m_operationDialog->isVisible(); }

void MainWindow::setIsImageLoaded(bool loaded) { m_imageLoaded = loaded; }

void MainWindow::updateUndoRedo() {
    emit isRedoEnabled(m_undoRedo && m_undoRedo->can_redo());
    emit isUndoEnabled(m_undoRedo && m_undoRedo->can_undo());
}

// View controls that the window's own parts (the toolbar's toggle, the
// context menu, the frame, the dock) are wired to.

void MainWindow::startUpDlgStateChanged(bool show) {
    QSettings().setValue(kShowStartUpKey, show);
    if (QAction* check = command(QStringLiteral("actionShowStartupDialog"))) check->setChecked(show);
}

void MainWindow::actionUseLargeIconsChanged(bool large) {
    QSettings().setValue(kLargeIconsKey, large);
    setUpIcons();
    m_toolBar->resize(m_toolBar->sizeHint());
}

void MainWindow::triggeredOperations(bool visible) { QSettings().setValue(kShowOperationsKey, visible); }
void MainWindow::triggeredOperations() { triggeredOperations(false); }

void MainWindow::triggeredShowStatusBar(bool visible) {
    QSettings().setValue(kShowStatusBarKey, visible);
    m_statusBar->setVisible(visible);
}
void MainWindow::triggeredShowStatusBar() { triggeredShowStatusBar(false); }

void MainWindow::setFullScreen(bool on) {
    m_scene->setFullScreen(on);
    setFrameFullScreen(on);
    m_sceneWidget->refresh();
}

void MainWindow::triggeredFullScreen() { setFullScreen(!isFrameFullScreen()); }

void MainWindow::mouseDoubleClickOnImage(QMouseEvent*) { setFullScreen(!isFrameFullScreen()); }

void MainWindow::setVisibleComponent(bool visible) {
    m_toolBar->setVisible(visible);
    menuBar()->setVisible(visible);
    m_statusBar->setVisible(visible);
    m_scene->setScrollBarsEnabled(visible);
}

void MainWindow::sceneMouseRightButtonClick(QPoint globalPoint) {
    if (isFrameFullScreen()) {
        m_popupMenu->execOperations(globalPoint);
        return;
    }
    m_popupMenu->setMainActionsVisible(true);
    m_popupMenu->exec(globalPoint);
}

void MainWindow::toggleActionShowMetadata(bool visible) {
    // The Show Metadata command's check mark follows the dock.
    if (QAction* check = command(QStringLiteral("actionShowMetadata"))) check->setChecked(visible);
}
void MainWindow::toggleActionShowMetadata() { toggleActionShowMetadata(false); }

void MainWindow::triggeredActionShowMetadata(bool) {
    if (m_metaDock) m_metaDock->toggleViewAction()->trigger();
}
void MainWindow::triggeredActionShowMetadata() { triggeredActionShowMetadata(false); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (filterCommandKeys(watched, event)) return true;
    return CustomMainWindow::eventFilter(watched, event);
}
