// The main window as host of the adjustment dialogs: the launchers, the
// opening and placing of a dialog, its previews, OK and Cancel, the
// pipettes and on-image tools, clicks on the image, the display brightness
// and profile, undo and redo by position, and the operations applied
// without a dialog (quarter turns, the current recipe).
#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaType>
#include <QScreen>
#include <QToolBar>

#include <cmath>
#include <exception>

#include <zel/image/internal_image.h>

#include "core/historic_image.h"
#include "core/recipe_operation.h"
#include "core/rotate_operations.h"
#include "core/undo_redo_manager.h"
#include "core/zelinstance.h"
#include "helpers/image/display_profile.h"
#include "helpers/image/image_converter.h"
#include "task/display_brightness_operation.h"
#include "task/image_tasks.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"
#include "task/store_undo_task.h"
#include "task/update_images_task.h"
#include "ui/chrome/custom_message_box.h"
#include "ui/main_window/main_window.h"
#include "ui/merge/automatic_tone_mapping_dlg.h"
#include "ui/operations/brightness_contrast_dlg.h"
#include "ui/operations/color_tuning_dlg.h"
#include "ui/operations/crop_dlg.h"
#include "ui/operations/dialog_placement.h"
#include "ui/operations/free_rotate_dlg.h"
#include "ui/operations/noise_elimination_dlg.h"
#include "ui/operations/noise_preview_operation.h"
#include "ui/operations/resize_dlg.h"
#include "ui/operations/saturation_dlg.h"
#include "ui/operations/shadow_highlight_dlg.h"
#include "ui/operations/sharpness_dlg.h"
#include "ui/operations/tint_dlg.h"
#include "ui/operations/veiling_glare_dlg.h"
#include "ui/operations/white_balance_manual_dlg.h"
#include "ui/operations/whitebalance_dlg.h"
#include "ui/recipes/recent_recipe.h"
#include "ui/statusbar/ustatus_bar.h"
#include "ui/view/gl_scene.h"
#include "ui/view/popup_menu.h"
#include "ui/widgets/recent_files_images.h"
#include "ui/widgets/undo_redo_menu.h"

namespace {

constexpr int kCrop = 1;
constexpr int kNoiseElimination = 9;
constexpr int kFreeRotate = 22;
constexpr int kWhiteBalanceManualOperation = 28;
// The mode of the built-in Highlights Priority recipe.
constexpr int kHighlightsPriority = 3;
// Below this the display brightness counts as unchanged.
constexpr double kBrightnessEpsilon = 2.220446e-16;

// The types that travel through the dialogs' signals, known to the
// meta-object system under the names the connections use.
void register_hosting_types() {
    static const bool registered = [] {
        qRegisterMetaType<_operation_ui>("_operation_ui");
        qRegisterMetaType<operationBaseDlg::preview_status>("operationBaseDlg::preview_status");
        qRegisterMetaType<enumToolType>("enumToolType");
        qRegisterMetaType<enumFreeRotateMode>("enumFreeRotateMode");
        return true;
    }();
    (void)registered;
}

_image_converter* hosting_converter() { return _zelinstance::get_instance()->get_image_converter(); }

bool is_dialog_pipette(int tool) {
    switch (tool) {
    case toolGlarePipette:
    case toolBrightPipette:
    case toolGreyPipette:
    case toolMidtonePipette:
    case toolColorSample:
    case toolPipette9: return true;
    default: return false;
    }
}

}  // namespace

void MainWindow::connectHosting() {
    register_hosting_types();
    connect(m_statusBar, &UStatusBar::displayBrightnessChanged, this, &MainWindow::displayBrightnessChanged);
    connect(m_scene, &glScene::mouseLeftButtonClick, this, &MainWindow::clickLeftMouse);
    connect(m_statusBar, &UStatusBar::setCurrentPipetteTool, this, &MainWindow::setCurrentPipetteTool);
    connect(m_statusBar, &UStatusBar::colorspaceChanged, this, &MainWindow::colorspaceChanged);
}

operationBaseDlg* MainWindow::operationDialog() const {
    return qobject_cast<operationBaseDlg*>(m_operationDialog.data());
}

void MainWindow::runTask(_progress_task* task, const QString& label, bool showProgress, bool cancellable) {
    // The view makes its textures as frames need them, and frames are drawn
    // while the task runs; a task may free or rewrite the bitmaps shown (a
    // preview replaced, a state parked, the display rebuilt). Until the
    // caller shows the outcome the view draws only what it has already made.
    m_scene->holdImage();
    m_progress->set_task(task);
    m_progress->set_label_text(label);
    m_progress->run_task(showProgress, cancellable);
    // A state shown is the document's current one or the operation's result;
    // when it outlived the task it is shown again from its bitmap as it is
    // now (the caller may then show another).
    if (m_shownState &&
        (m_shownState == m_undoRedo->current_image() || m_shownState == m_operationTask->resultImage()))
        showState(m_shownState);
}

bool MainWindow::runOperationTask(const _operation_ui& operation) {
    m_operationTask->set_operation(m_undoRedo->current_image(), operation);
    runTask(m_operationTask.get(), operation.translated_type_name(), true, true);
    return !(m_operationTask->is_cancelled() || _progress_reporter::get_instance()->is_cancelled());
}

void MainWindow::showState(const _historic_image* state) {
    m_shownState = state;
    if (state && !state->get_bitmap() && state->get_image()) const_cast<_historic_image*>(state)->update_bitmap();
    if (state && state->get_bitmap())
        m_scene->setImage(state->get_bitmap());
    else
        m_scene->clearImage();
    m_scene->update();
}

// Launchers.

void MainWindow::_veiling_glare_slot() { showOperationDialog(new veilingGlareDlg(this)); }
void MainWindow::_brightness_contrast_slot() { showOperationDialog(new brightnessContrastDlg(this)); }
void MainWindow::_shadow_highlight_slot() { showOperationDialog(new shadowHighlightDlg(this)); }
void MainWindow::_sharpness_slot() { showOperationDialog(new sharpnessDlg(this)); }
void MainWindow::_white_balance_slot() { showOperationDialog(new whitebalanceDlg(this)); }
void MainWindow::_color_tuning_slot() { showOperationDialog(new colorTuningDlg(this)); }
void MainWindow::_saturation_slot() { showOperationDialog(new saturationDlg(this)); }
void MainWindow::_tint_slot() { showOperationDialog(new tintDlg(this)); }
void MainWindow::_resize_slot() { showOperationDialog(new resizeDlg(this)); }

void MainWindow::_noise_elimination_slot() {
    auto* dialog = new noiseEliminationDlg(this);
    // The preview area shows image pixels one to one.
    if (m_scene->scale() < 1.0f) m_popupMenu->actionActualPixels()->trigger();
    // The area is switched on once the dialog is open, so that opening it
    // (which releases the status bar's probe) leaves the area on.
    showOperationDialog(dialog);
    setCurrentPipetteTool(toolNoiseArea, true);
}

void MainWindow::_free_rotate_slot() {
    showOperationDialog(new freeRotateDlg(this));
    setCurrentPipetteTool(toolFreeRotation, true);
}

void MainWindow::_crop_slot() {
    auto* dialog = new cropDlg(this);
    dialog->setToolCrop(m_scene->cropTool());
    showOperationDialog(dialog);
    setCurrentPipetteTool(toolCropArea, true);
}

void MainWindow::_rotate_ccw_slot() {
    rotateCcwOperation rotation;
    applyOperation(rotation.makeOperation());
    m_scene->setScale(m_scene->scale(), false);
}

void MainWindow::_rotate_cw_slot() {
    rotateCwOperation rotation;
    applyOperation(rotation.makeOperation());
    m_scene->setScale(m_scene->scale(), false);
}

void MainWindow::_recipe_slot() {
    _progress_reporter::get_instance()->reset();
    const _historic_image* state = m_undoRedo->current_image();
    if (!state || !state->get_image()) return;
    try {
        const QString recipe = m_recentRecipe->current_recipe();
        // Highlights Priority asks for its grey point in a dialog of its own.
        if (m_recentRecipe->is_dynamic_range_mapping_recipe(recipe, kHighlightsPriority))
            showOperationDialog(new automaticToneMappingDlg(this));
        else
            applyRecipe(recipe);
    } catch (const std::exception& error) {
        showTaskMessage(QMessageBox::Critical, tr("Error"), QString::fromLocal8Bit(error.what()));
    }
}

void MainWindow::applyRecipe(const QString& path) {
    const _historic_image* state = m_undoRedo->current_image();
    if (!state || !state->get_image()) return;
    try {
        recipeOperation recipe;
        recipe.loadRecipe(this, int(state->get_image()->get_width()), int(state->get_image()->get_height()), path);
        applyOperation(recipe.toOperationUi());
    } catch (const std::exception& error) {
        showTaskMessage(QMessageBox::Critical, tr("Error"), QString::fromLocal8Bit(error.what()));
    }
}

void MainWindow::openManualWhiteBalance() {
    auto* dialog = new whiteBalanceManualDlg(this);
    showOperationDialog(dialog);
    dialog->initFromImage();
}

// Opening a dialog.

void MainWindow::showOperationDialog(operationBaseDlg* dialog) {
    if (!dialog) return;
    register_hosting_types();
    m_operationDialog = dialog;
    operationDlgVisible(true);
    m_statusBar->releaseBrightPointPipette();

    connect(dialog, &operationBaseDlg::operationPreview, this, &MainWindow::operationPreview);
    connect(dialog, &operationBaseDlg::operationOk, this, &MainWindow::operationOk);
    connect(dialog, &operationBaseDlg::operationCanceled, this, &MainWindow::operationCanceled);
    connect(dialog, &operationBaseDlg::setCurrentPipetteTool, this, &MainWindow::setCurrentPipetteTool);
    // The dialog reports its end also from its destructor, which may run
    // while the window is taken apart: the recent images menu, deleted
    // first, ends the connection.
    connect(dialog, &operationBaseDlg::operationDlgVisible, m_recentImages, [this](bool visible) {
        operationDlgVisible(visible);
    });
    connect(dialog, &operationBaseDlg::changeDisplayBrightness, m_statusBar, &UStatusBar::changeDisplayBrightness);
    switch (dialog->operationType()) {
    case kCrop:
        if (auto* crop = qobject_cast<cropDlg*>(dialog))
            connect(m_scene->cropTool(), &toolCrop::changingQuadArea, crop, qOverload<cQuad*>(&cropDlg::changingQuadArea));
        break;
    case kNoiseElimination:
        if (auto* noise = qobject_cast<noiseEliminationDlg*>(dialog))
            connect(m_scene->noiseTool(), &toolNoise::operationPreview, noise, &noiseEliminationDlg::operationPreview);
        break;
    case kFreeRotate:
        if (auto* rotate = qobject_cast<freeRotateDlg*>(dialog)) {
            connect(m_scene->rotateTool(), &toolFreeRotate::changingRotateAngle, rotate,
                    &freeRotateDlg::changingRotateAngle);
            connect(rotate, &freeRotateDlg::changedRotateMode, m_scene->rotateTool(),
                    &toolFreeRotate::changedRotateMode);
        }
        break;
    default: break;
    }

    // The button of the command that opened the dialog, in global
    // coordinates; commands from elsewhere count from the toolbar's origin.
    QRect button(0, 0, 0, 0);
    auto* action = qobject_cast<QAction*>(sender());
    if (action && m_toolBar->actions().contains(action)) button = m_toolBar->actionGeometry(action);
    button.moveTopLeft(m_toolBar->mapToGlobal(button.topLeft()));
    const QScreen* screen = m_toolBar->screen() ? m_toolBar->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();

    // Shown out of sight first, so that the frame has its real size.
    dialog->move(QPoint(-10000, -10000));
    dialog->showDialog();
    const QRect frame = dialog->geometry();
    dialog->move(operation_dialog_position(button, available, frame.size()));

    QCoreApplication::processEvents();
    m_openingBrightness = hosting_converter()->display_brightness();
    dialog->activateDialog();
}

// Previews, OK and Cancel.

void MainWindow::operationPreview(const _operation_ui& operation, const operationBaseDlg::preview_status& status) {
    const bool noise = operation.get_type() == kNoiseElimination;
    toolNoise* noiseTool = m_scene->noiseTool();
    switch (status) {
    case operationBaseDlg::previewHide:
        if (noise) {
            noiseTool->setPreviewVisible(false);
            m_scene->update();
        } else {
            showState(m_undoRedo->current_image());
        }
        return;
    case operationBaseDlg::previewCompute: {
        // The last preview goes when the task is given this one, which reuses
        // its planes.
        const cQuad area = noiseTool->area();
        const bool finished = runOperationTask(noise ? noise_preview_operation(&area, operation) : operation);
        if (finished && m_operationTask->has_error()) {
            m_operationTask->discard_result();
            if (operationBaseDlg* dialog = operationDialog()) dialog->setPreviewStatus(operationBaseDlg::previewCompute);
            showTaskMessage(QMessageBox::Critical, tr("Error"), m_operationTask->error_text());
            if (operationBaseDlg* dialog = operationDialog()) dialog->activateDialog();
            return;
        }
        operationBaseDlg::preview_status next = operationBaseDlg::previewCompute;
        if (finished && m_operationTask->resultImage()) {
            if (noise) {
                noiseTool->setPreviewImage(m_operationTask->resultImage()->get_bitmap());
                noiseTool->setPreviewVisible(true);
                m_scene->update();
            } else {
                showState(m_operationTask->resultImage());
            }
            next = operationBaseDlg::previewShown;
        }
        if (operationBaseDlg* dialog = operationDialog()) dialog->setPreviewStatus(next);
        break;
    }
    case operationBaseDlg::previewShown:
        if (noise) {
            noiseTool->setPreviewVisible(true);
            m_scene->update();
        } else if (m_operationTask->resultImage()) {
            showState(m_operationTask->resultImage());
        }
        break;
    default: break;
    }
    if (operationBaseDlg* dialog = operationDialog()) dialog->activateDialog();
    m_scene->updateCursor();
}

bool MainWindow::storeResult(const _operation_ui& operation) {
    std::unique_ptr<_historic_image> result = m_operationTask->release_result();
    bool stored = false;
    if (operation.get_type() == kWhiteBalanceManualOperation) {
        // The re-developed RAW image starts the history afresh: no step
        // leads back to the development it replaces.
        // The view moves to the new state before the old ones go.
        showState(result.get());
        m_undoRedo->clear();
        m_undoRedoMenu->clear_all();
        stored = storeUndo(std::move(result), nullptr);
    } else {
        const _operation_ui copy(operation);
        stored = storeUndo(std::move(result), &copy);
        if (stored) m_undoRedoMenu->add_undo_action(operation.get_name());
    }
    updateUndoRedo();
    showState(m_undoRedo->current_image());
    return stored;
}

void MainWindow::operationOk(const _operation_ui& operation, bool& accepted) {
    operationBaseDlg* dialog = operationDialog();
    const int status = dialog ? int(dialog->previewStatus()) : int(operationBaseDlg::previewNone);
    const bool reuse = (status == operationBaseDlg::previewHide || status == operationBaseDlg::previewShown) &&
                       m_operationTask->resultImage();
    bool stored = false;
    if (!reuse) {
        if (!runOperationTask(operation)) {
            accepted = false;
            return;
        }
        // A failed run or one without a result stores nothing: the dialog
        // stays open with its values.
        if (m_operationTask->has_error()) {
            m_operationTask->discard_result();
            showTaskMessage(QMessageBox::Critical, tr("Error"), m_operationTask->error_text());
            accepted = false;
            return;
        }
        if (!m_operationTask->resultImage()) {
            accepted = false;
            return;
        }
        stored = storeResult(operation);
        m_scene->setScale(m_scene->scale(), false);
    } else {
        stored = storeResult(operation);
    }
    m_scene->setToolMode(toolNone);

    if (accepted) {
        if (stored) setModified(true, false);
        m_statusBar->updateImageSize();
        endOperationTools();
    }
}

bool MainWindow::storeUndo(std::unique_ptr<_historic_image> state, const _operation_ui* operation) {
    closeOperationDialog();
    StoreUndoTask task;
    task.set(std::move(state), operation, m_undoRedo.get());
    runTask(&task, tr("Storing the undo"), false, false);
    if (task.has_error()) {
        showTaskMessage(QMessageBox::Critical, tr("Error"), task.error_text());
        return false;
    }
    return true;
}

void MainWindow::storeUndoTask(_historic_image* state, _operation_ui* operation) {
    storeUndo(std::unique_ptr<_historic_image>(state), operation);
}

void MainWindow::operationCanceled(bool& accepted) {
    operationBaseDlg* dialog = operationDialog();
    if (dialog && dialog->operationType() == kWhiteBalanceManualOperation) {
        accepted = askCancelAndClose();
        if (!accepted) return;
        // The dialog is closing already: closing the image must not close it
        // a second time from inside its own close.
        QPointer<QWidget> closing = m_operationDialog;
        m_operationDialog = nullptr;
        accepted = closeImage();
        if (!accepted) m_operationDialog = closing;
        return;
    }
    showState(m_undoRedo->current_image());
    m_scene->noiseTool()->setPreviewVisible(false);
    endOperationTools();
    m_operationTask->discard_result();
    m_scene->setToolMode(toolNone);
    if (std::fabs(double(hosting_converter()->display_brightness()) - double(m_openingBrightness)) > kBrightnessEpsilon) {
        m_statusBar->changeDisplayBrightness(m_openingBrightness);
        displayBrightnessChanged(m_openingBrightness);
    }
}

bool MainWindow::askCancelAndClose() {
    operationBaseDlg* dialog = operationDialog();
    if (!dialog || dialog->operationType() != kWhiteBalanceManualOperation) return true;
    return CustomMessageBox::information(this, tr("Information"), tr("Would you like to cancel and close the image?"),
                                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool MainWindow::closeOperationDialog() {
    if (!operationDialogVisible()) return true;
    if (auto* dialog = qobject_cast<CustomDialog*>(m_operationDialog.data())) return dialog->close();
    return m_operationDialog->close();
}

void MainWindow::endOperationTools() {
    m_statusBar->setBrightPointEnabled(true);
    if (m_currentTool == toolPointProbe) return;
    m_currentTool = toolNone;
    m_scene->setToolMode(toolNone);
}

// Operations without a dialog.

void MainWindow::applyOperation(const _operation_ui& operation) {
    m_statusBar->releaseBrightPointPipette();
    if (!m_undoRedo->current_image()) return;
    if (!runOperationTask(operation)) return;
    if (m_operationTask->has_error()) {
        m_operationTask->discard_result();
        showTaskMessage(QMessageBox::Critical, tr("Error"), m_operationTask->error_text());
        return;
    }
    if (!m_operationTask->resultImage()) return;
    m_undoRedo->push_image(m_operationTask->release_result());
    m_undoRedo->push_operation(operation);
    m_undoRedoMenu->add_undo_action(operation.get_name());
    updateUndoRedo();
    showState(m_undoRedo->current_image());
    m_statusBar->updateImageSize();
    setModified(true, false);
}

// Tools and clicks.

void MainWindow::setCurrentPipetteTool(enumToolType tool, bool on) {
    switch (tool) {
    case toolPointProbe:
        if (!on) {
            m_currentTool = toolNone;
            m_scene->setToolMode(toolNone);
            return;
        }
        if (operationDialogVisible()) operationDialog()->releasePipettes();
        break;
    case toolFreeRotation:
    case toolCropArea:
    case toolNoiseArea: m_statusBar->setBrightPointEnabled(false); break;
    default:
        if (!on) {
            m_currentTool = toolNone;
            m_scene->setToolMode(toolNone);
            return;
        }
        m_statusBar->releaseBrightPointPipette();
        break;
    }
    m_currentTool = on ? int(tool) : int(toolNone);
    m_scene->setToolMode(m_currentTool);
}

void MainWindow::clickLeftMouse(QPoint point) {
    _historic_image* state = getCurrentImage();
    const _bitmap_image_rgb32* bitmap = state ? state->get_bitmap() : nullptr;
    if (!bitmap || point.x() < 0 || point.y() < 0 || point.x() > int(bitmap->get_width()) - 1 ||
        point.y() > int(bitmap->get_height()) - 1)
        return;
    if (m_currentTool == toolPointProbe) {
        displayBrightnessOperation task;
        task.setFromPickedPoint(state, point, getPixelRadius());
        runTask(&task, tr("Display brightness"), false, false);
        m_statusBar->changeDisplayBrightness(task.brightness());
        showState(getCurrentImage());
        if (task.has_error()) showTaskMessage(QMessageBox::Critical, tr("Error"), task.error_text());
        return;
    }
    if (is_dialog_pipette(m_currentTool)) {
        if (operationBaseDlg* dialog = operationDialog()) dialog->setPipettePoint(point);
    }
}

void MainWindow::toggle_bright_point_slot() {
    operationBaseDlg* dialog = operationDialog();
    if (!m_statusBar || !dialog || !dialog->isVisible()) return;
    const int type = dialog->operationType();
    if (type == kCrop || type == kNoiseElimination || type == kFreeRotate) return;
    m_statusBar->toggleBrightPointPipette();
}

// Display brightness and profile.

void MainWindow::displayBrightnessChanged(float value) {
    if (std::fabs(double(hosting_converter()->display_brightness()) - double(value)) <= kBrightnessEpsilon) return;
    _historic_image* original = getOriginalImage();
    if (!original) return;
    QList<_historic_image*> images{original};
    operationBaseDlg* dialog = operationDialog();
    if (dialog && dialog->isPreviewShown() && dialog->operationType() != kNoiseElimination) {
        _historic_image* preview = getCurrentImage();
        if (preview && preview != original) images << preview;
    }
    if (dialog && !dialog->isPreviewShown()) dialog->setPreviewStatus(operationBaseDlg::previewCompute);
    displayBrightnessOperation task;
    task.setImages(images, value);
    runTask(&task, tr("Display brightness"), false, false);
    showState(images.last());
    if (operationDialogVisible()) emit updateImages();
    if (task.has_error()) showTaskMessage(QMessageBox::Critical, tr("Error"), task.error_text());
}

void MainWindow::colorspaceChanged() {
    // The display takes the new profile also without an image, so the next
    // image opened is shown with it.
    hosting_converter()->set_display_profile(display_profile_path());
    _historic_image* state = m_currentTool == toolNoiseArea ? getOriginalImage() : getCurrentImage();
    if (!state) return;
    updateImagesTask task;
    task.setImage(state);
    runTask(&task, tr("Updating image"), true, true);
    showState(state);
    if (operationDialogVisible()) emit updateImages();
    if (task.has_error()) showTaskMessage(QMessageBox::Critical, tr("Error"), task.error_text());
}

// Undo and redo by position in the drop-down lists.

void MainWindow::undo_to_position(int steps) {
    if (steps <= 0 || steps >= m_undoRedo->undo_count()) return;
    _undoredo_task task;
    task.set(m_undoRedo.get(), 0, steps);
    runTask(&task, tr("Undo"), false, false);
    showState(m_undoRedo->current_image());
    m_statusBar->updateImageSize();
    // A failed step leaves the store where it was, and the lists with it.
    if (task.has_error()) {
        showTaskMessage(QMessageBox::Critical, tr("Error"), task.error_text());
    } else {
        for (int i = 0; i < steps; ++i) m_undoRedoMenu->undo_step();
        // The state on screen is not the one opened or last saved.
        setModified(true, false);
    }
    m_undoRedoMenu->refresh();
    updateUndoRedo();
    m_scene->setScale(m_scene->scale(), false);
}

void MainWindow::undo_to_position() { undo_to_position(1); }

void MainWindow::redo_to_position(int steps) {
    if (steps <= 0 || steps > m_undoRedo->redo_count()) return;
    _undoredo_task task;
    task.set(m_undoRedo.get(), 1, steps);
    runTask(&task, tr("Redo"), false, false);
    showState(m_undoRedo->current_image());
    m_statusBar->updateImageSize();
    if (task.has_error()) {
        showTaskMessage(QMessageBox::Critical, tr("Error"), task.error_text());
    } else {
        for (int i = 0; i < steps; ++i) m_undoRedoMenu->redo_step();
        // The state on screen is not the one opened or last saved.
        setModified(true, false);
    }
    m_undoRedoMenu->refresh();
    updateUndoRedo();
    m_scene->setScale(m_scene->scale(), false);
}

void MainWindow::redo_to_position() { redo_to_position(1); }
