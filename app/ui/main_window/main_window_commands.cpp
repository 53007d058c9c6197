// The main window's commands: the QActions with their texts, shortcuts,
// status tips and connections, the fifteen operation commands of the
// toolbar and the "Operations" menu, the undo and redo tool buttons with
// their drop-downs, the toolbar icons and tooltips, the menu entries, and the
// rules that enable a command only where it can act.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>

#include "core/undo_redo_manager.h"
#include "ui/main_window/command_table.h"
#include "ui/main_window/main_window.h"
#include "ui/recipes/recent_recipe.h"
#include "ui/services/update_check.h"
#include "ui/statusbar/ustatus_bar.h"
#include "ui/view/popup_menu.h"
#include "ui/widgets/recent_files_images.h"
#include "ui/widgets/undo_redo_menu.h"

namespace {

// Builds the window's QActions and keeps their enabled state in step with the document and any
// open operation dialog. buildOperationCommands turns each command-table entry into an action
// connected by slot name, then fills the toolbar and the Operations menu. buildCommands makes the
// file, view, help and edit actions, and placeCommandsInMenus inserts them among the menus'
// existing entries. command() finds any of these actions by object name. operationDlgVisible is
// the central enabling rule: it stores whether an operation dialog is open in
// m_commandsDialogVisible, which the undo and redo lambdas and the paste rule also read, and it is
// rerun on image load, menu hover and toolbar triggers.
const char kMenuLargeIconsKey[] = "Settings/Use Large Icons";
const char kMenuShowBrightnessKey[] = "Settings/Show Display Brightness Slider";
const char kMenuShowZoomKey[] = "Settings/Show Zoom Slider";
const char kMenuShowStartUpKey[] = "Settings/showStartUpDialog";
const char kUndoIcon[] = ":/toolbar/res/undo";
const char kRedoIcon[] = ":/toolbar/res/redo";

// Derives an action's object name from its slot signature by chopping the last two characters and
// prefixing "action". For example, "_recipe_slot()" gives "action_recipe_slot". chop(2) removes
// any two characters, so a slot string that does not end in "()" would lose part of its name.
QString object_name_of_slot(const char* slot) {
    QString name = QString::fromLatin1(slot);
    name.chop(2);  // "()"
    return QStringLiteral("action") + name;
}

}  // namespace

// Linear search by object name, first over the ordinary commands and then over the operation
// commands, so a name present in both resolves to the ordinary one. Returns null for an unknown
// name and for every name once m_commandsClosingDown is set. operationDlgVisible and
// refreshUndoRedoTooltips use the result without a check, so the names they ask for must already
// have been created.
QAction* MainWindow::command(const QString& objectName) const {
    if (m_commandsClosingDown) return nullptr;
    for (QAction* action : m_commands)
        if (action->objectName() == objectName) return action;
    for (QAction* action : m_operationCommands)
        if (action->objectName() == objectName) return action;
    return nullptr;
}

// Creates an action parented to the window and records it in m_commands, which is what lets
// command() find it later. An empty shortcut list leaves the action with no shortcut instead of
// clearing one.
QAction* MainWindow::newCommand(const QString& objectName, const QString& text, const QString& statusTip,
                                const QList<QKeySequence>& shortcuts, bool onWindow) {
    auto* action = new QAction(text, this);
    action->setObjectName(objectName);
    action->setStatusTip(statusTip);
    if (!shortcuts.isEmpty()) action->setShortcuts(shortcuts);
    // On the window too, so that its shortcut works while the menus are
    // closed.
    if (onWindow) addAction(action);
    m_commands << action;
    return action;
}

void MainWindow::connectCommand(QAction* action, const char* slot) {
    // The operation commands name their slots in the command table; the
    // slot runs with the action as sender, which places the dialog it opens
    // at the action's toolbar button.
    const QByteArray signature = QMetaObject::normalizedSignature(slot);
    // The slot is looked up in the meta-object first, because the string-based connect below only
    // fails at run time. A missing slot leaves the action unconnected and logs both the slot and
    // the action name.
    if (metaObject()->indexOfSlot(signature.constData()) < 0) {
        qWarning("MainWindow: no slot %s for the command %s", signature.constData(),
                 qPrintable(action->objectName()));
        return;
    }
    // The leading "1" is the marker the SLOT() macro puts in front of a slot signature. Adding it
    // by hand lets a signature held in a runtime string go to the string-based connect.
    connect(action, SIGNAL(triggered()), this, QByteArray("1" + signature).constData());
}

// The operation commands, the undo and redo tool buttons and the toolbar's
// contents; run by buildToolBar before the icons are set up.
void MainWindow::buildOperationCommands() {
    // Each table entry becomes one action, in table order. Index i of m_operationCommands is
    // matched with entry i of operation_commands further down, so this loop must add exactly one
    // action per entry.
    for (const operation_command& entry : operation_commands) {
        const QString name = tr(entry.name);
        auto* action = new QAction(name, this);
        action->setObjectName(object_name_of_slot(entry.slot));
        action->setStatusTip(name);
        const QList<QKeySequence> shortcuts = operation_shortcuts(entry, tr(entry.shortcut));
        action->setShortcuts(shortcuts);
        action->setToolTip(command_tooltip(name, shortcuts));
        // The icon's resource name is kept in the action's data so setUpCommandIcons can rebuild
        // the icon at any size later.
        action->setData(QString::fromLatin1(entry.icon));
        // Starts disabled; operationDlgVisible turns the operation commands on only while an image
        // is loaded and no operation dialog is open.
        action->setEnabled(false);
        connectCommand(action, entry.slot);
        addAction(action);
        m_operationCommands << action;
        // The recipe command is remembered so recipeChanged can rewrite its tooltip with the
        // current recipe's name.
        if (QByteArray(entry.slot) == "_recipe_slot()") m_recipeCommand = action;
    }

    m_undoButton = new QToolButton(this);
    m_undoButton->setObjectName(QStringLiteral("undoToolButton"));
    m_undoButton->setStatusTip(tr("Undo"));
    m_redoButton = new QToolButton(this);
    m_redoButton->setObjectName(QStringLiteral("redoToolButton"));
    m_redoButton->setStatusTip(tr("Redo"));
    for (QToolButton* button : {m_undoButton, m_redoButton}) {
        // MenuButtonPopup splits each button into a click area and an arrow, which opens the
        // drop-down that the undo/redo menu attaches below.
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setEnabled(false);
    }
    // The buttons follow the undo and redo signals but stay off while an operation dialog is open,
    // the same rule operationDlgVisible applies to the Undo and Redo actions.
    connect(this, &MainWindow::isUndoEnabled, m_undoButton,
            [this](bool enabled) { m_undoButton->setEnabled(enabled && !m_commandsDialogVisible); });
    connect(this, &MainWindow::isRedoEnabled, m_redoButton,
            [this](bool enabled) { m_redoButton->setEnabled(enabled && !m_commandsDialogVisible); });

    m_toolBar->addWidget(m_undoButton);
    m_toolBar->addWidget(m_redoButton);
    m_toolBar->addSeparator();
    // Each action is shared by the toolbar and the Operations menu, so enabling or disabling it
    // once updates both. A separator is added to both wherever the table entry asks for one.
    for (int i = 0; i < m_operationCommands.size(); ++i) {
        m_toolBar->addAction(m_operationCommands.at(i));
        m_operationsMenu->addAction(m_operationCommands.at(i));
        if (operation_commands.at(i).separator_after) {
            m_toolBar->addSeparator();
            m_operationsMenu->addSeparator();
        }
    }
    // Hands both buttons to the undo/redo menu, which needs them to exist, so this must come after
    // they are created above.
    m_undoRedoMenu->set_undo_button(m_undoButton);
    m_undoRedoMenu->set_redo_button(m_redoButton);
}

// Rebuilds every toolbar icon at the requested size. Operation icons come from the resource names
// stored in each action's data, and the undo and redo icons from fixed resources. The null checks
// leave the buttons untouched if they have not been created yet.
void MainWindow::setUpCommandIcons(int size) {
    for (QAction* action : m_operationCommands) action->setIcon(toolbar_icon(action->data().toString(), size));
    if (m_undoButton) m_undoButton->setIcon(toolbar_icon(QString::fromLatin1(kUndoIcon), size));
    if (m_redoButton) m_redoButton->setIcon(toolbar_icon(QString::fromLatin1(kRedoIcon), size));
}

// Every other command; run after the toolbar, before the menus.
void MainWindow::buildCommands() {
    // Supplies the saved checked state of the view toggles; each defaults to checked when its key
    // is absent.
    QSettings settings;
    // Turns a brace list of key sequences into the QList that newCommand takes.
    auto keys = [](std::initializer_list<QKeySequence> list) { return QList<QKeySequence>(list); };

    QAction* open = newCommand(QStringLiteral("actionOpen"), tr("&Open..."), tr("Open existing image"),
                               keys({QKeySequence(QStringLiteral("Ctrl+O"))}), true);
    connect(open, &QAction::triggered, this, &MainWindow::openImage);
    QAction* save = newCommand(QStringLiteral("actionSave"), tr("&Save"), tr("Save the image"),
                               keys({QKeySequence(QStringLiteral("Ctrl+S"))}), true);
    connect(save, &QAction::triggered, this, &MainWindow::save);
    QAction* saveAs = newCommand(QStringLiteral("actionSaveAs"), tr("Save &As..."), tr("Save the image with a new name"),
                                 keys({QKeySequence(QStringLiteral("Ctrl+Shift+S"))}), true);
    connect(saveAs, &QAction::triggered, this, &MainWindow::saveAs);
    QAction* close = newCommand(QStringLiteral("actionClose"), tr("&Close"), tr("Close the current image"),
                                keys({QKeySequence(QStringLiteral("Ctrl+F4")), QKeySequence(QStringLiteral("Ctrl+W"))}),
                                true);
    connect(close, &QAction::triggered, this, &MainWindow::closeImage);
    // Save, Save As and Close start disabled because no document is open yet; operationDlgVisible
    // enables them once an image is loaded.
    for (QAction* action : {save, saveAs, close}) action->setEnabled(false);
    QAction* merge = newCommand(QStringLiteral("actionMerge"), tr("Merge to &HDR..."), tr("Merge images to HDR"),
                                keys({QKeySequence(QStringLiteral("Ctrl+H"))}), true);
    connect(merge, &QAction::triggered, this, qOverload<>(&MainWindow::mergeImage));
    QAction* batch = newCommand(QStringLiteral("actionBatch"), tr("&Batch Processing..."), tr("Batch processing"),
                                keys({QKeySequence(QStringLiteral("Ctrl+B"))}), true);
    connect(batch, &QAction::triggered, this, &MainWindow::batchProcessing);
    // Exit has no shortcut and is not added to the window. TextHeuristicRole lets Qt move it to
    // the application menu by its text on platforms that have one.
    QAction* exit = newCommand(QStringLiteral("actionExit"), tr("E&xit"),
                               tr("Quit the application; prompt to save documents"), {}, false);
    exit->setMenuRole(QAction::TextHeuristicRole);
    connect(exit, &QAction::triggered, this, &CustomMainWindow::closeWindow);

    QAction* metadata = newCommand(QStringLiteral("actionShowMetadata"), tr("Show &Metadata"),
                                   tr("Show or hide image metadata"), keys({QKeySequence(QStringLiteral("Ctrl+I"))}),
                                   true);
    // Checkable, so the triggered signal carries the new checked state to the bool overload of the
    // slot.
    metadata->setCheckable(true);
    connect(metadata, &QAction::triggered, this, qOverload<bool>(&MainWindow::triggeredActionShowMetadata));
    QAction* brightness = newCommand(QStringLiteral("actionDisplayBrightnessSlider"), tr("Display Brightness Slider"),
                                     tr("Show or hide Display Brightness"), {}, false);
    brightness->setCheckable(true);
    // Each slider toggle restores its checked state from the settings key, and its slot receives
    // the new state when the user toggles it.
    brightness->setChecked(settings.value(kMenuShowBrightnessKey, true).toBool());
    connect(brightness, &QAction::triggered, this, &MainWindow::actionDisplayBrightnessSliderChanged);
    QAction* zoomSlider = newCommand(QStringLiteral("actionZoomSlider"), tr("Zoom Slider"),
                                     tr("Show or hide zoom slider"), {}, false);
    zoomSlider->setCheckable(true);
    zoomSlider->setChecked(settings.value(kMenuShowZoomKey, true).toBool());
    connect(zoomSlider, &QAction::triggered, this, &MainWindow::actionZoomSliderChanged);
    QAction* startUp = newCommand(QStringLiteral("actionShowStartupDialog"), tr("Show Startup &Dialog"),
                                  tr("Toggle Startup Dialog"), {}, false);
    startUp->setCheckable(true);
    startUp->setChecked(settings.value(kMenuShowStartUpKey, true).toBool());
    connect(startUp, &QAction::triggered, this, &MainWindow::startUpDlgStateChanged);

    // The zoom commands and the homepage work application-wide, also while
    // a dialog has the focus.
    QAction* zoomIn = newCommand(QStringLiteral("actionZoomIn"), tr("Zoom In"), tr("Zoom In"),
                                 keys({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}), true);
    connect(zoomIn, &QAction::triggered, m_statusBar, &UStatusBar::_zoom_in_slot);
    QAction* zoomOut = newCommand(QStringLiteral("actionZoomOut"), tr("Zoom Out"), tr("Zoom Out"),
                                  keys({QKeySequence(Qt::Key_Minus), QKeySequence(Qt::CTRL | Qt::Key_Minus)}), true);
    connect(zoomOut, &QAction::triggered, m_statusBar, &UStatusBar::_zoom_out_slot);
    QAction* zoomToFit = newCommand(QStringLiteral("actionZoomToFit"), tr("Zoom To Fit"), tr("Zoom To Fit"),
                                    keys({QKeySequence(Qt::Key_Asterisk), QKeySequence(QStringLiteral("Ctrl+0"))}),
                                    true);
    connect(zoomToFit, &QAction::triggered, m_statusBar, &UStatusBar::pressFitToZoom);
    QAction* actualPixels = newCommand(QStringLiteral("actionActualPixels"), tr("Actual Pixels"), tr("Actual Pixels"),
                                       keys({QKeySequence(Qt::Key_Slash), QKeySequence(QStringLiteral("Ctrl+Alt+0"))}),
                                       true);
    connect(actualPixels, &QAction::triggered, m_statusBar, &UStatusBar::slotActualPixels);
    // The four zoom actions are off until an image loads and then follow isImageLoaded directly.
    // Whether an operation dialog is open does not affect them.
    for (QAction* action : {zoomIn, zoomOut, zoomToFit, actualPixels}) {
        action->setShortcutContext(Qt::ApplicationShortcut);
        action->setEnabled(false);
        connect(this, &MainWindow::isImageLoaded, action, &QAction::setEnabled);
    }

    QAction* homepage = newCommand(QStringLiteral("actionVisitHomepage"), tr("Visit &Homepage"), tr("Visit Homepage"),
                                   keys({QKeySequence(Qt::Key_F1)}), true);
    homepage->setShortcutContext(Qt::ApplicationShortcut);
    connect(homepage, &QAction::triggered, this, &MainWindow::_visitHomepage_slot);
    QAction* feedback = newCommand(QStringLiteral("actionProvideFeedback"), tr("Provide &feedback..."),
                                   tr("Provide feedback..."), {}, false);
    connect(feedback, &QAction::triggered, this, &MainWindow::_provideFeedback_slot);
    QAction* updates = newCommand(QStringLiteral("actionCheckForUpdates"), tr("Check for &updates..."),
                                  tr("Check for updates..."), {}, false);
    // The update checker's isUpdateCheck signal decides whether this action is enabled.
    connect(updates, &QAction::triggered, m_updateCheck, qOverload<>(&_update_check::check));
    connect(m_updateCheck, &_update_check::isUpdateCheck, updates, &QAction::setEnabled);
    const QString application = QCoreApplication::applicationName();
    QAction* about = newCommand(QStringLiteral("actionAbout"), tr("&About %1...").arg(application),
                                tr("Show the %1 information, version number and user agreement").arg(application), {},
                                false);
    connect(about, &QAction::triggered, this, &MainWindow::_about_slot);

    QAction* undo = newCommand(QStringLiteral("actionUndo"), tr("&Undo"), tr("Undo the last action"),
                               keys({QKeySequence(QStringLiteral("Ctrl+Z"))}), true);
    undo->setIcon(QIcon(QStringLiteral(":/icons/res/popup_menu/undo.png")));
    connect(undo, &QAction::triggered, this, qOverload<>(&MainWindow::undo_to_position));
    // The shortcut text goes through tr, so a translation can change the key. Copy and Paste below
    // do the same.
    QAction* redo = newCommand(QStringLiteral("actionRedo"), tr("&Redo"), tr("Redo the previous action"),
                               keys({QKeySequence(tr("Ctrl+Y"))}), true);
    redo->setIcon(QIcon(QStringLiteral(":/icons/res/popup_menu/redo.png")));
    connect(redo, &QAction::triggered, this, qOverload<>(&MainWindow::redo_to_position));
    // The Undo and Redo actions follow the same signals as the tool buttons and are likewise held
    // off while an operation dialog is open.
    connect(this, &MainWindow::isUndoEnabled, undo,
            [this, undo](bool enabled) { undo->setEnabled(enabled && !m_commandsDialogVisible); });
    connect(this, &MainWindow::isRedoEnabled, redo,
            [this, redo](bool enabled) { redo->setEnabled(enabled && !m_commandsDialogVisible); });
    // The tooltips follow every refresh of the undo state (isUndoEnabled is
    // the last signal updateUndoRedo sends).
    connect(this, &MainWindow::isUndoEnabled, this, &MainWindow::refreshUndoRedoTooltips);
    QAction* copy = newCommand(QStringLiteral("actionCopy"), tr("&Copy"), tr("Copy the image into the Clipboard"),
                               keys({QKeySequence(tr("Ctrl+C"))}), true);
    connect(copy, &QAction::triggered, this, &MainWindow::_copy_slot);
    QAction* paste = newCommand(QStringLiteral("actionPaste"), tr("&Paste"), tr("Insert Clipboard image"),
                                keys({QKeySequence(tr("Ctrl+V"))}), true);
    connect(paste, &QAction::triggered, this, &MainWindow::_paste_slot);
    QAction* presets = newCommand(QStringLiteral("actionPresets"), tr("Pre&sets..."), tr("Edit presets"), {}, false);
    connect(presets, &QAction::triggered, this, &MainWindow::_presets_slot);

    // Paste follows the clipboard, and every rule follows a document that
    // opens or closes (the document commands and the operation commands come
    // on with an image only while no operation dialog is open).
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &MainWindow::refreshPasteCommand);
    connect(this, &MainWindow::isImageLoaded, this, [this]() { operationDlgVisible(m_commandsDialogVisible); });
    // Sets the initial tooltips. With no undo manager, or nothing to undo or redo, each button
    // shows its action's description with its shortcuts.
    refreshUndoRedoTooltips();
}

// The menu entries of the commands, placed among those the window's layout
// made (the recent images, the toolbar and context-menu toggles, the theme
// submenu, full screen); run after buildMenus.
void MainWindow::placeCommandsInMenus() {
    // File: Open, Save, Save As, Close | Merge | Batch | recent images, Exit.
    QAction* firstRecent = m_fileMenu->actions().value(0);
    // Inserting before the menu's first existing entry puts these ahead of the recent images. If
    // the menu is empty, value(0) is null and the inserts append instead.
    m_fileMenu->insertActions(firstRecent,
                              {command("actionOpen"), command("actionSave"), command("actionSaveAs"),
                               command("actionClose")});
    m_fileMenu->insertSeparator(firstRecent);
    m_fileMenu->insertAction(firstRecent, command("actionMerge"));
    m_fileMenu->insertSeparator(firstRecent);
    m_fileMenu->insertAction(firstRecent, command("actionBatch"));
    m_fileMenu->insertSeparator(firstRecent);
    // Exit is appended, so it comes after the recent images.
    m_fileMenu->addAction(command("actionExit"));

    // View: Operations, Show Metadata, Status Bar (with the two sliders),
    // large icons, Show Startup Dialog | zoom | themes | full screen.
    m_viewMenu->insertAction(m_statusBarMenu->menuAction(), command("actionShowMetadata"));
    m_statusBarMenu->addAction(command("actionDisplayBrightnessSlider"));
    m_statusBarMenu->addAction(command("actionZoomSlider"));
    // The entry after the large-icons toggle is the insertion point. If the toggle is last,
    // value() returns null and the following entries are appended. If the toggle is missing,
    // indexOf gives -1, so the point becomes the menu's first entry.
    const QList<QAction*> viewEntries = m_viewMenu->actions();
    QAction* afterIcons = viewEntries.value(viewEntries.indexOf(m_popupMenu->actionUseLargeIcons()) + 1);
    m_viewMenu->insertAction(afterIcons, command("actionShowStartupDialog"));
    m_viewMenu->insertSeparator(afterIcons);
    m_viewMenu->insertActions(afterIcons, {command("actionZoomIn"), command("actionZoomOut"),
                                           command("actionZoomToFit"), command("actionActualPixels")});

    m_helpMenu->addAction(command("actionVisitHomepage"));
    m_helpMenu->addAction(command("actionProvideFeedback"));
    m_helpMenu->addAction(command("actionCheckForUpdates"));
    m_helpMenu->addSeparator();
    m_helpMenu->addAction(command("actionAbout"));

    m_editMenu->addAction(command("actionUndo"));
    m_editMenu->addAction(command("actionRedo"));
    m_editMenu->addSeparator();
    m_editMenu->addAction(command("actionCopy"));
    m_editMenu->addAction(command("actionPaste"));
    m_editMenu->addSeparator();
    m_editMenu->addAction(command("actionPresets"));

    // The Recipe command's tooltip names the current recipe, announced
    // again now that it is listened to.
    if (m_recentRecipe) {
        connect(m_recentRecipe, &_recent_recipe::recipeChanged, this, &MainWindow::recipeChanged);
        m_recentRecipe->update_actions();
    }

    // Hovering a menu bar entry or triggering a toolbar action reruns the enabling rules, so
    // states match the dialog currently shown before a menu opens.
    connect(menuBar(), &QMenuBar::hovered, this, &MainWindow::menuHovered);
    connect(m_toolBar, &QToolBar::actionTriggered, this, &MainWindow::menuHovered);
    // Applies the rules once now that every command exists, since operationDlgVisible dereferences
    // each command it looks up.
    operationDlgVisible(false);
}

// Tooltips.

void MainWindow::refreshUndoRedoTooltips() {
    // Does nothing until buildOperationCommands has created both buttons.
    if (!m_undoButton || !m_redoButton) return;
    const _undo_redo_manager* store = m_undoRedo.get();
    // With something to undo, the tooltip names the step: "Undo - " followed by
    // undo_operation_name(). Otherwise it falls back to the action's description and shortcuts
    // through command_tooltip. Redo below follows the same pattern.
    if (store && store->can_undo()) {
        m_undoButton->setToolTip(tr("Undo") + QStringLiteral(" - ") + store->undo_operation_name());
    } else {
        const QAction* undo = command(QStringLiteral("actionUndo"));
        m_undoButton->setToolTip(command_tooltip(tr("Undo the last action"), undo->shortcuts()));
    }
    if (store && store->can_redo()) {
        m_redoButton->setToolTip(tr("Redo") + QStringLiteral(" - ") + store->redo_operation_name());
    } else {
        const QAction* redo = command(QStringLiteral("actionRedo"));
        m_redoButton->setToolTip(command_tooltip(tr("Redo the previous action"), redo->shortcuts()));
    }
}

// For example, a command with text "Recipe", a path "/dir/a.b.c" and shortcut Ctrl+R gives "Recipe
// - a.b (Ctrl+R)", because completeBaseName drops only the last suffix. shortcut() is the primary
// shortcut, so without one the parentheses are empty.
void MainWindow::recipeChanged(QString path) {
    if (!m_recipeCommand) return;
    m_recipeCommand->setToolTip(QStringLiteral("%1 - %2 (%3)")
                                    .arg(m_recipeCommand->text(), QFileInfo(path).completeBaseName(),
                                         m_recipeCommand->shortcut().toString(QKeySequence::PortableText)));
}

// Enabling rules.

void MainWindow::menuHovered(QAction*) { operationDlgVisible(operationDialogVisible()); }

// Paste is on only while no operation dialog is open and m_clipboard reports an image. This also
// runs on every clipboard change.
void MainWindow::refreshPasteCommand() {
    if (QAction* paste = command(QStringLiteral("actionPaste")))
        paste->setEnabled(!m_commandsDialogVisible && m_clipboard.hasImage());
}

// With a dialog open, every command that would change or replace the document is disabled. With
// none open, the document commands also need a loaded image. Nothing happens once
// m_commandsClosingDown is set, which keeps the unchecked command() lookups below from receiving
// null.
void MainWindow::operationDlgVisible(bool visible) {
    if (m_commandsClosingDown) return;
    m_commandsDialogVisible = visible;
    const bool documentCommands = !visible && m_imageLoaded;

    refreshPasteCommand();
    // Copy depends only on there being a current image, not on the dialog state.
    command(QStringLiteral("actionCopy"))->setEnabled(m_undoRedo && m_undoRedo->current_image());
    command(QStringLiteral("actionUndo"))->setEnabled(!visible && m_undoRedo && m_undoRedo->can_undo());
    command(QStringLiteral("actionRedo"))->setEnabled(!visible && m_undoRedo && m_undoRedo->can_redo());
    // Presets stays available in every state.
    command(QStringLiteral("actionPresets"))->setEnabled(true);
    // A recipe is made from the document's history or its undo steps.
    if (m_recentRecipe)
        m_recentRecipe->set_actions_enabled(
            !visible, !m_operationsHistory.get_tag_map().empty() || (m_undoRedo && m_undoRedo->can_undo()));
    m_recentImages->set_enabled(!visible);
    for (const char* name : {"actionSave", "actionSaveAs", "actionClose"})
        command(QString::fromLatin1(name))->setEnabled(documentCommands);
    for (QAction* action : m_operationCommands) action->setEnabled(documentCommands);
    // Open, Merge and Batch need no document, only that no operation dialog is open.
    for (const char* name : {"actionOpen", "actionMerge", "actionBatch"})
        command(QString::fromLatin1(name))->setEnabled(!visible);
    // With the dialog closed, updateUndoRedo re-sends the undo and redo signals, which re-enable
    // the buttons and refresh their tooltips. With it open, the buttons are switched off directly.
    if (!visible) {
        updateUndoRedo();
    } else {
        m_undoButton->setEnabled(false);
        m_redoButton->setEnabled(false);
    }
}
