// The editor's main window: the OpenGL image view in the middle, the status
// bar with the display controls, the "Operations" toolbar on the left, the
// metadata panel in a dock, the menus, and the document: its undo store, the
// tasks that load and save it on the worker thread, its title, its
// operations history and the files handed over by the command line, by drops
// and by the desktop.
//
// The window is built in main_window.cpp (construction, layout, settings,
// themes), runs the document's life in main_window_document.cpp (open,
// save, close, drops) and main_window_handover.cpp (command line and
// desktop hand-over), and answers the dialogs' queries by name in
// main_window_queries.cpp.
#pragma once

#include <QDockWidget>
#include <QList>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <memory>

#include <zel/config_params.h>
#include <zel/image/meta_collection.h>

#include "core/batch_error.h"
#include "core/merge_hdr_operation.h"
#include "ui/merge/merge_hdr_dlg.h"  // declares mergeHDROperation as a meta type
#include "core/operation.h"
#include "ui/chrome/custom_main_window.h"
#include "ui/chrome/title_bar.h"
#include "ui/operations/operation_base_dlg.h"
#include "ui/panels/meta_data.h"
#include "ui/platform/clipboard_helper.h"

class QAction;
class QMenu;
class QResizeEvent;
class StartUpDlg;
class QToolBar;
class QToolButton;
class UStatusBar;
class cPopupMenu;
class cSceneWidget;
class glScene;
class themeMenu;
class undo_redo_menu;
class _historic_image;
class _image_loader_task;
class _operation_task;
class _progress_reporter_dialog;
class _progress_task;
class _recent_files_images;
class _recent_recipe;
class _undo_redo_manager;
class _update_check;
class imageSaveTask;
class mergeHDRTask;

class MainWindow : public CustomMainWindow {
    Q_OBJECT
public:
    MainWindow();
    // Deletes the collaborators in a fixed order (the progress runner waits
    // for a running task), then the widgets.
    ~MainWindow() override;

    // What the program's entry point runs once after building the window:
    // shows it, lets the weekly update check run, and opens or merges the
    // files of the command line (the first argument being the program), or,
    // without any, shows the start-up dialog when its setting asks for it.
    bool startUp(const QStringList& arguments);

    // The title: the application name without a document, else
    // "[<path>< *>] - <application name>". With `addToRecent` the path joins
    // the recent images.
    void setDocumentTitle(const QString& path, bool addToRecent);
    void setDocumentState(const QString& path, bool modified, bool addToRecent);
    void setModified(bool modified, bool addToRecent);

    // Opens one file, asking the white-balance mode first for a camera RAW
    // file.
    void openFile(const QString& path);
    // Loads a file as the new document (closing the current one first, with
    // the save question); `rawMode` is the white-balance mode of a camera
    // RAW file (0 Default, 1 As shot, 2 Manual).
    void loadImage(const QString& path, int rawMode);
    bool saveImage(const QString& path);
    // A framed message box, unless the running task was cancelled.
    void showTaskMessage(QMessageBox::Icon icon, const QString& title, const QString& text);
    void dropFiles(const QList<QUrl>& urls);
    // Emits isUndoEnabled and isRedoEnabled from the undo store.
    void updateUndoRedo();

    // The parts, for the program's collaborators and for tests.
    glScene* scene() const { return m_scene; }
    cSceneWidget* sceneWidget() const { return m_sceneWidget; }
    UStatusBar* statusBarWidget() const { return m_statusBar; }
    QToolBar* operationsToolBar() const { return m_toolBar; }
    QDockWidget* metadataDock() const { return m_metaDock; }
    TitleBar* metadataTitleBar() const { return m_metaTitleBar; }
    cMetaData* metadataPanel() const { return m_metaData; }
    cPopupMenu* contextMenu() const { return m_popupMenu; }
    themeMenu* themes() const { return m_themeMenu; }
    _recent_files_images* recentImages() const { return m_recentImages; }
    _recent_recipe* recentRecipes() const { return m_recentRecipe; }
    _undo_redo_manager* undoStore() const { return m_undoRedo.get(); }
    _progress_reporter_dialog* progressRunner() const { return m_progress.get(); }
    StartUpDlg* startUpDialog() const { return m_startUpDlg; }
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* editMenu() const { return m_editMenu; }
    QMenu* recipeMenu() const { return m_recipeMenu; }
    QMenu* viewMenu() const { return m_viewMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    QMenu* operationsMenu() const { return m_operationsMenu; }
    const QString& documentPath() const { return m_documentPath; }
    const QString& savePath() const { return m_savePath; }
    const zel::_config_params& saveOptions() const { return m_saveOptions; }
    const QString& historyEntryKey() const { return m_historyEntryKey; }
    bool isModified() const { return m_modified; }
    bool imageLoaded() const { return m_imageLoaded; }
    QTimer* dropTimer() { return &m_dropTimer; }

signals:
    void isImageLoaded(bool loaded);
    void isUndoEnabled(bool enabled);
    void isRedoEnabled(bool enabled);
    // The images a visible dialog shows were rebuilt.
    void updateImages();

public slots:
    // The start-up dialog's check box: whether it shows at start-up.
    void startUpDlgStateChanged(bool show);
    void actionUseLargeIconsChanged(bool large);
    // From the frame's full-screen switch: the toolbar, menu bar and status
    // bar are hidden in full screen and shown again afterwards.
    void setVisibleComponent(bool visible);
    // The hand-over of a file list whose entries before `first` are not
    // files: one file opens, several are merged; false when there is none.
    bool startWithArguments(QStringList arguments, int first);
    bool startWithArguments(QStringList arguments);
    void openImage();
    void _open_recent_file_slot();
    bool save();
    bool saveAs();
    // Closes the document, asking whether to save it when it is modified;
    // false when the user cancels.
    bool closeImage();
    void mouseDoubleClickOnImage(QMouseEvent* event);
    void triggeredOperations(bool visible);
    void triggeredOperations();
    void triggeredShowStatusBar(bool visible);
    void triggeredShowStatusBar();
    void triggeredFullScreen();
    void sceneMouseRightButtonClick(QPoint globalPoint);
    void updateDialogStyle();
    void toggleActionShowMetadata(bool visible);
    void toggleActionShowMetadata();
    void triggeredActionShowMetadata(bool checked);
    void triggeredActionShowMetadata();
    void setIsImageLoaded(bool loaded);
    void on_dropTimer();
    void themeChangeBackground();
    // Files handed over by the desktop (Application::exportFinished).
    void finishExport(QStringList files);

    // Queries answered by name (QMetaObject::invokeMethod with a direct
    // connection); the return type names are those callers pass to
    // Q_RETURN_ARG. getImageWidthHeight: the document's size, that of the
    // current image, or of its RAW source while the current state keeps one
    // (its image is then a screen-size development of it).
    QVariantMap getImageWidthHeight();
    float getImageB0();
    _historic_image* getCurrentImage();
    _historic_image* getOriginalImage();
    int getPixelRadius();
    float getExposure();
    zel::image::_meta_collection getOperationsHistory();
    QStringList getCurrentHistory();

    // ---------------------------------------------------------------------
    // Hosting of the adjustment dialogs (main_window_hosting.cpp) and the
    // merge, batch and clipboard hand-over (main_window_merge.cpp).
    // ---------------------------------------------------------------------
public:
    // Connects the dialog to the window, places it at the launching toolbar
    // button and shows it as the operation dialog.
    void showOperationDialog(operationBaseDlg* dialog);
    // Runs an operation without a dialog (quarter turns, the current recipe)
    // and records it.
    void applyOperation(const _operation_ui& operation);
    // The status bar's probe enabled again, the dialog's tool switched off.
    void endOperationTools();
    // False when the user keeps a manual white balance open.
    bool askCancelAndClose();
    bool closeOperationDialog();

    // The batch-processing dialog over the recipe files, then the batch run
    // with its report; false when the dialog was cancelled.
    bool runBatchProcessing(const QStringList& recipes);

    // Applies the recipe file to the image as one operation; a recipe that
    // cannot be read or translated is reported.
    void applyRecipe(const QString& path);

    operationBaseDlg* operationDialog() const;
    // The state the hosting last handed to the view.
    const _historic_image* shownState() const { return m_shownState; }
    int currentTool() const { return m_currentTool; }
    _operation_task* operationTask() const { return m_operationTask.get(); }
    undo_redo_menu* undoRedoMenu() const { return m_undoRedoMenu; }
    clipboardHelper& clipboard() { return m_clipboard; }

public slots:
    void _veiling_glare_slot();
    void _brightness_contrast_slot();
    void _shadow_highlight_slot();
    void _sharpness_slot();
    void _white_balance_slot();
    void _color_tuning_slot();
    void _saturation_slot();
    void _tint_slot();
    void _noise_elimination_slot();
    void _free_rotate_slot();
    void _crop_slot();
    void _resize_slot();
    void _recipe_slot();
    void _rotate_ccw_slot();
    void _rotate_cw_slot();

    void operationPreview(const _operation_ui& operation, const operationBaseDlg::preview_status& status);
    void operationOk(const _operation_ui& operation, bool& accepted);
    void operationCanceled(bool& accepted);
    void setCurrentPipetteTool(enumToolType tool, bool on);
    void clickLeftMouse(QPoint point);
    void displayBrightnessChanged(float value);
    void colorspaceChanged();
    void toggle_bright_point_slot();
    void undo_to_position(int steps);
    void undo_to_position();
    void redo_to_position(int steps);
    void redo_to_position();
    void storeUndoTask(_historic_image* state, _operation_ui* operation);

    void mergeImage();
    void mergeImage(const mergeHDROperation& operation);
    void showBatchOptions();
    void batchProcessing();
    void _copy_slot();
    void _paste_slot();

private:
    // The view, status bar and undo drop-down wired to the slots above.
    void connectHosting();
    // Opens the manual white balance of a camera RAW image as the operation
    // dialog.
    void openManualWhiteBalance();
    // The recipe files the batch-processing dialog offers.
    QStringList recipeFiles() const;
    // The failed files of a batch run, under the title.
    void showBatchReport(const QList<_batch_error>& errors, const QString& title);
    // Runs a task through the progress runner.
    void runTask(_progress_task* task, const QString& label, bool showProgress, bool cancellable);
    // Runs the operation task on the current image; true when it ended
    // without cancel (an error included).
    bool runOperationTask(const _operation_ui& operation);
    // The view shows the state's display bitmap and repaints.
    void showState(const _historic_image* state);
    // Stores the operation task's result as the new current state (a manual
    // white balance starts the history afresh) and names it in the undo
    // list; false when it could not be stored.
    bool storeResult(const _operation_ui& operation);
    // Closes the dialog and stores the state through a StoreUndoTask.
    bool storeUndo(std::unique_ptr<_historic_image> state, const _operation_ui* operation);

    float m_openingBrightness = 0.0f;
    const _historic_image* m_shownState = nullptr;
    clipboardHelper m_clipboard;
    // ---------------------------------------------------------------------

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildInterface();
    void buildToolBar();
    void buildMenus();
    void buildDock();
    // The toolbar's icon size from "Settings/Use Large Icons".
    void setUpIcons();
    void setFullScreen(bool on);
    // Whether an adjustment dialog is open and shown.
    bool operationDialogVisible() const;
    // The Merge-to-HDR dialog for the files, with the command line's options;
    // "/autorun_merge" merges at once instead of waiting for the user.
    void runMergeDialog(const QStringList& images, const QStringList& options);

    // The document.
    QString m_documentPath;
    QString m_savePath;
    _update_check* m_updateCheck = nullptr;
    _recent_files_images* m_recentImages = nullptr;
    _recent_recipe* m_recentRecipe = nullptr;
    std::unique_ptr<_image_loader_task> m_loader;
    QPointer<QWidget> m_operationDialog;
    std::unique_ptr<_progress_reporter_dialog> m_progress;
    std::unique_ptr<_operation_task> m_operationTask;
    std::unique_ptr<_undo_redo_manager> m_undoRedo;
    std::unique_ptr<imageSaveTask> m_saveTask;
    std::unique_ptr<mergeHDRTask> m_mergeTask;
    zel::_config_params m_saveOptions;
    int m_currentTool = 0;
    QPointer<QDockWidget> m_metaDock;
    QPointer<TitleBar> m_metaTitleBar;
    QPointer<cMetaData> m_metaData;
    zel::image::_meta_collection m_operationsHistory;
    QString m_historyEntryKey;
    bool m_imageLoaded = false;
    QList<QUrl> m_droppedUrls;
    QTimer m_dropTimer;
    bool m_modified = false;

    // The widgets and menus.
    UStatusBar* m_statusBar = nullptr;
    StartUpDlg* m_startUpDlg = nullptr;
    QToolBar* m_toolBar = nullptr;
    undo_redo_menu* m_undoRedoMenu = nullptr;
    cSceneWidget* m_sceneWidget = nullptr;
    glScene* m_scene = nullptr;
    cPopupMenu* m_popupMenu = nullptr;
    themeMenu* m_themeMenu = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_recipeMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_statusBarMenu = nullptr;
    QMenu* m_operationsMenu = nullptr;  // parentless, handed to the context menu

    // ---- Commands, shortcuts, keys and enabling rules ----------------------
    // The window's commands (QActions with texts, shortcuts, status tips and
    // toolbar icons), the undo and redo tool buttons, the menu entries, the
    // rules that enable the commands, the view controls, the keys and the
    // Help commands: main_window_commands.cpp, main_window_view_controls.cpp
    // and the operation commands' table in command_table.cpp.
public:
    // A command by its object name ("actionOpen", "actionUndo", ...; the
    // operation commands are "action" + their slot's name, e.g.
    // "action_crop_slot"); null when there is none.
    QAction* command(const QString& objectName) const;
    const QList<QAction*>& operationCommands() const { return m_operationCommands; }
    QToolButton* undoToolButton() const { return m_undoButton; }
    QToolButton* redoToolButton() const { return m_redoButton; }
    // The state the enabling rules last applied: an operation dialog open.
    bool commandsDialogVisible() const { return m_commandsDialogVisible; }

public slots:
    void actionDisplayBrightnessSliderChanged(bool visible);
    void actionZoomSliderChanged(bool visible);
    void _visitHomepage_slot();
    void _provideFeedback_slot();
    void _about_slot();
    void _presets_slot();
    // Re-applies the enabling rules with the operation dialog's visibility
    // (from the menu bar's hover and the toolbar's commands).
    void menuHovered(QAction* action);
    // Every enabling rule, for an operation dialog shown (true) or not.
    void operationDlgVisible(bool visible);
    // The recipe menu's current recipe: the Recipe command's tooltip.
    void recipeChanged(QString path);

protected:
    // A right press on the window outside its children opens the operations
    // menu.
    void mousePressEvent(QMouseEvent* event) override;
    // Keeps the zoom fitted to the new size when it is set to fit.
    void resizeEvent(QResizeEvent* event) override;

private:
    // Construction steps: the operation commands and the undo and redo tool
    // buttons with the toolbar (buildToolBar), the other commands
    // (buildInterface, before the menus), their menu entries (after
    // buildMenus); the toolbar icons at `size` pixels (setUpIcons).
    void buildOperationCommands();
    void buildCommands();
    void placeCommandsInMenus();
    void setUpCommandIcons(int size);
    QAction* newCommand(const QString& objectName, const QString& text, const QString& statusTip,
                        const QList<QKeySequence>& shortcuts, bool onWindow);
    // Connects the command to the window's slot of that signature when the
    // window has it.
    void connectCommand(QAction* action, const char* slot);
    void refreshUndoRedoTooltips();
    void refreshPasteCommand();
    // The application-wide keys: Space that no focused widget took scrolls
    // the view while held, Escape leaves full screen. True when the event is
    // consumed.
    bool filterCommandKeys(QObject* watched, QEvent* event);

    QList<QAction*> m_commands;           // every command but the operation ones
    QList<QAction*> m_operationCommands;  // in the toolbar's order
    QAction* m_recipeCommand = nullptr;
    QToolButton* m_undoButton = nullptr;
    QToolButton* m_redoButton = nullptr;
    bool m_commandsDialogVisible = false;
    // Set first by the destructor: an operation dialog or the dock taken
    // apart with the window reaches the commands no more.
    bool m_commandsClosingDown = false;
    bool m_spaceScrolling = false;  // Space held: the view scrolls
};
