/*
 * Plays the main window's part for the dialog tests. The constructor can redirect HOME, the XDG
 * folders and the presets path into a fresh folder, and the destructor restores and removes them.
 * Each operation runs through runOperation, which drives the shared _operation_task through
 * runTask and the headless progress runner. A preview leaves its result in the task. OK reuses
 * that result or recomputes it, then hands it to StoreUndoTask. shown_ tracks the state the view
 * would display. The undo and redo entry lists are kept by hand, and the paths here that change
 * the store update them alongside it.
 */
#include "app/ui/support/operation_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QUuid>

#include <cmath>

#include <zel/color/colorspace.h>
#include <zel/image/internal_image.h>

#include "core/dynamic_range_mapping.h"
#include "core/image_processor.h"
#include "core/preset_manager.h"
#include "core/recipe_operation.h"
#include "core/zelinstance.h"
#include "helpers/image/image_converter.h"
#include "helpers/image/operations_history.h"
#include "task/batch_processing_task.h"
#include "task/merge_tasks.h"
#include "task/store_undo_task.h"
#include "ui/batch/batch_processing_dlg.h"
#include "ui/batch/batch_processing_error.h"
#include "ui/operations/noise_preview_operation.h"

namespace {

// This is the operation type whose previews attach and operationPreview route through the noise
// tool's area.
constexpr int kNoiseElimination = 9;
constexpr int kWhiteBalanceManual = _image_processor::kWhiteBalanceManual;

void set_env(const char* name, const QString& value) { qputenv(name, QFile::encodeName(value)); }

}  // namespace

operationHost::operationHost(const QString& folder, const QString& root) : QWidget(nullptr) {
    setObjectName(QStringLiteral("operationHost"));
    if (!folder.isEmpty()) {
        // The eight-character random suffix keeps hosts with the same folder name, whether
        // repeated or running in parallel, from sharing a folder.
        const QString base = (root.isEmpty() ? QDir::tempPath() : root) + "/" + folder + "-" +
                             QUuid::createUuid().toString(QUuid::Id128).left(8);
        // home/Documents is created because the presets file set below lives under it.
        for (const char* sub : {"home/Documents", "config", "cache", "data"}) QDir().mkpath(base + "/" + sub);
        // The old values are kept so the destructor can put them back.
        saved_home_ = qgetenv("HOME");
        saved_config_ = qgetenv("XDG_CONFIG_HOME");
        saved_cache_ = qgetenv("XDG_CACHE_HOME");
        saved_data_ = qgetenv("XDG_DATA_HOME");
        set_env("HOME", base + "/home");
        set_env("XDG_CONFIG_HOME", base + "/config");
        set_env("XDG_CACHE_HOME", base + "/cache");
        set_env("XDG_DATA_HOME", base + "/data");
        QPresetManager::setPresetsPath(base + "/home/Documents/Glinmere/presets/presets.xml");
        environment_set_ = true;
        folder_ = base;
    }
    // No monitor provider: the display is sRGB.
    auto srgb = zel::color::make_colorspace_sRGB(true);
    _zelinstance::get_instance()->get_image_converter()->set_display_colorspace(*srgb);

    // The store must exist before openImage or any query. The noise tool is a child widget and is
    // deleted with the host.
    store_ = _undo_redo_manager::create();
    noise_tool_ = new toolNoise(this);
    runner_ = std::make_unique<_progress_reporter_dialog>(this, QString(), std::make_unique<_headless_progress_view>());
}

operationHost::~operationHost() {
    // The dialog is deleted first, while the store and runner behind the host's slots still exist.
    // The QPointer is null if the dialog is already gone.
    if (dialog_) delete dialog_.data();
    runner_.reset();
    store_.reset();
    if (environment_set_) {
        qputenv("HOME", saved_home_);
        qputenv("XDG_CONFIG_HOME", saved_config_);
        qputenv("XDG_CACHE_HOME", saved_cache_);
        qputenv("XDG_DATA_HOME", saved_data_);
        QPresetManager::setPresetsPath(QString());
        QDir(folder_).removeRecursively();
    }
}

_headless_progress_view* operationHost::progressView() const {
    // The static cast holds because the constructor always gives the runner a
    // _headless_progress_view.
    return static_cast<_headless_progress_view*>(runner_->view());
}

void operationHost::openImage(std::unique_ptr<_historic_image> state) {
    // Opening replaces the whole document: the store, both entry lists and the stored history. A
    // null state leaves an empty store, a null shown_ and a 0×0 noise tool.
    store_->clear();
    undoEntries.clear();
    redoEntries.clear();
    // The history is read before the state is moved into the store.
    history_ = read_operations_history(state ? state->get_image() : nullptr);
    if (state) store_->push_image(std::move(state));
    shown_ = store_->current_image();
    const zel::image::_internal_image* image = shown_ ? shown_->get_image() : nullptr;
    noise_tool_->setImageSize(image ? image->get_width() : 0, image ? image->get_height() : 0);
    noise_tool_->setPreviewVisible(false);
    modified = false;
}

void operationHost::attach(operationBaseDlg* dialog) {
    dialog_ = dialog;
    // dialogVisible is set at once; later changes arrive through the connected operationDlgVisible
    // signal.
    operationDlgVisible(true);
    connect(dialog, SIGNAL(operationPreview(_operation_ui, operationBaseDlg::preview_status)), this,
            SLOT(operationPreview(_operation_ui, operationBaseDlg::preview_status)));
    connect(dialog, SIGNAL(operationOk(_operation_ui, bool&)), this, SLOT(operationOk(_operation_ui, bool&)));
    connect(dialog, SIGNAL(operationCanceled(bool&)), this, SLOT(operationCanceled(bool&)));
    connect(dialog, SIGNAL(operationDlgVisible(bool)), this, SLOT(operationDlgVisible(bool)));
    // Only the noise dialog is connected to the tool, so the tool's operationPreview signal
    // reaches that dialog's slot.
    if (dialog->operationType() == kNoiseElimination)
        connect(noise_tool_, SIGNAL(operationPreview()), dialog, SLOT(operationPreview()));
    connect(dialog, SIGNAL(setCurrentPipetteTool(enumToolType, bool)), this,
            SLOT(setCurrentPipetteTool(enumToolType, bool)));
}

void operationHost::showOperationDialog(operationBaseDlg* dialog) {
    attach(dialog);
    dialog->showDialog();
    // One round of events lets the show take effect before the dialog is activated.
    QCoreApplication::processEvents();
    dialog->activateDialog();
}

void operationHost::runTask(_progress_task& task, const QString& label, bool progress, bool cancellable) {
    _progress_reporter* reporter = _progress_reporter::get_instance();
    QMetaObject::Connection cancel;
    // With cancelRuns set and a cancellable run, the first progress report cancels through the
    // reporter. The direct connection makes the cancel happen inside the report call. The
    // connection is removed after the run, so later runs are unaffected.
    if (cancelRuns && cancellable)
        cancel = connect(reporter, &_progress_reporter::report_progress, reporter,
                         [reporter](int) { reporter->cancel(); }, Qt::DirectConnection);
    runner_->set_label_text(label);
    runner_->set_task(&task);
    runner_->run_task(progress, cancellable);
    if (cancel) disconnect(cancel);
}

bool operationHost::runOperation(const _historic_image* source, const _operation_ui& operation, bool* cancelled) {
    ++runs;
    task_.set_operation(source, operation);
    runTask(task_, operation.translated_type_name(), true, true);
    *cancelled = _progress_reporter::get_instance()->is_cancelled() || task_.is_cancelled();
    if (*cancelled) {
        // Discarding on cancel or error keeps a partial result from being reused by operationOk or
        // returned by getCurrentImage.
        task_.discard_result();
        return false;
    }
    if (task_.has_error()) {
        errors << task_.error_text();
        task_.discard_result();
        return false;
    }
    // Success also needs a result image: a run with no error and no image returns false with
    // cancelled false.
    return task_.resultImage() != nullptr;
}

void operationHost::storeUndoTask(std::unique_ptr<_historic_image> state, const _operation_ui* operation) {
    // A visible dialog is closed before the state is stored.
    if (dialog_ && dialog_->isVisible()) dialog_->close();
    StoreUndoTask store;
    store.set(std::move(state), operation, store_.get());
    runTask(store, tr("Storing the undo"), false, false);
    if (store.has_error()) errors << store.error_text();
}

void operationHost::operationPreview(const _operation_ui& operation,
                                     const operationBaseDlg::preview_status& status) {
    // Every status is recorded, including those that change nothing here.
    previewRequests << int(status);
    // The noise dialog previews on the area under the noise tool, drawn
    // inside the area; the view keeps the image without the operation.
    const bool noise = operation.get_type() == kNoiseElimination;
    switch (status) {
    case operationBaseDlg::previewHide:
        // Hiding a noise preview only hides the tool's overlay; otherwise the view goes back to
        // the stored state.
        if (noise)
            noise_tool_->setPreviewVisible(false);
        else
            shown_ = store_->current_image();
        return;
    case operationBaseDlg::previewCompute: {
        // The last preview goes when the task is given this one, which reuses
        // its planes (as in the main window).
        bool cancelled = false;
        const cQuad area = noise_tool_->area();
        // For the noise dialog, the operation is wrapped with a crop to the tool's area and kept
        // for lastNoisePreview.
        if (noise) last_noise_preview_ = noise_preview_operation(&area, operation);
        const bool ok = runOperation(store_->current_image(), noise ? last_noise_preview_ : operation, &cancelled);
        // A failed run that was not cancelled puts the dialog back to previewCompute and activates
        // it. The error text is already in errors.
        if (!ok && !cancelled) {
            if (dialog_) {
                dialog_->setPreviewStatus(operationBaseDlg::previewCompute);
                dialog_->activateDialog();
            }
            return;
        }
        if (ok && noise) {
            // The noise result is drawn in the tool only; shown_ keeps the stored state.
            noise_tool_->setPreviewImage(task_.resultImage()->get_bitmap());
            noise_tool_->setPreviewVisible(true);
        } else if (ok) {
            shown_ = task_.resultImage();
        }
        if (dialog_)
            dialog_->setPreviewStatus(ok ? operationBaseDlg::previewShown : operationBaseDlg::previewCompute);
        break;
    }
    case operationBaseDlg::previewShown:
        // Showing again reuses the last result without running. With no result, shown_ stays as it
        // was.
        if (noise)
            noise_tool_->setPreviewVisible(true);
        else if (task_.resultImage())
            shown_ = task_.resultImage();
        break;
    default: break;
    }
    if (dialog_) dialog_->activateDialog();
}

void operationHost::operationOk(const _operation_ui& operation, bool& accepted) {
    ++okCalls;
    const int status = dialog_ ? int(dialog_->previewStatus()) : 0;
    // Reuse needs a hidden or shown preview and a result still in the task. Example: previewShown
    // with a result stores it directly, while previewCompute runs the operation again.
    const bool reuse = (status == operationBaseDlg::previewHide || status == operationBaseDlg::previewShown) &&
                       task_.resultImage();
    if (!reuse) {
        bool cancelled = false;
        if (!runOperation(store_->current_image(), operation, &cancelled)) {
            // Cancelled or failed: nothing was stored, the dialog stays open.
            accepted = false;
            return;
        }
    }
    noise_tool_->setPreviewVisible(false);
    // The type is read from the dialog, so an OK with no dialog attached takes the ordinary
    // branch.
    if (dialog_ && dialog_->operationType() == kWhiteBalanceManual) {
        // The re-developed RAW image starts a new history: the store is
        // cleared and the state stored without an operation, so no history
        // list, recipe or saved edit history holds the unnamed step.
        store_->clear();
        undoEntries.clear();
        storeUndoTask(task_.release_result(), nullptr);
    } else {
        // The copy lives until storeUndoTask returns, and the store task's run ends inside that
        // call.
        const _operation_ui copy(operation);
        storeUndoTask(task_.release_result(), &copy);
        undoEntries << operation.get_name();
    }
    redoEntries.clear();
    shown_ = store_->current_image();
    // modified changes only when accepted is still true on return. A failed run has already
    // returned with accepted false.
    if (accepted) modified = true;
}

void operationHost::operationCanceled(bool& accept) {
    ++cancelCalls;
    // With refuseCancel set, nothing is reset: the preview result and shown_ stay as they were.
    if (refuseCancel) {
        accept = false;
        return;
    }
    shown_ = store_->current_image();
    noise_tool_->setPreviewVisible(false);
    // The preview result is dropped, so a later getCurrentImage or OK does not see it.
    task_.discard_result();
    if (redrawOnCancel) emit updateImages();
}

void operationHost::operationDlgVisible(bool visible) { dialogVisible = visible; }

void operationHost::setCurrentPipetteTool(enumToolType tool, bool on) {
    // The probe is ignored; switching a pipette off returns the mode to toolNone.
    if (tool == toolPointProbe) return;
    currentTool = on ? int(tool) : int(toolNone);
}

void operationHost::clickLeftMouse(QPoint point) {
    const _historic_image* state = getCurrentImage();
    const _bitmap_image_rgb32* bitmap = state ? state->get_bitmap() : nullptr;
    // The click is checked against the bitmap getCurrentImage gives, which is the preview result
    // while the dialog is visible and holds one.
    if (!bitmap || point.x() < 0 || point.y() < 0 || point.x() >= int(bitmap->get_width()) ||
        point.y() >= int(bitmap->get_height()))
        return;
    // Only the pipette and colour-sample modes forward the click; every other mode drops it.
    switch (currentTool) {
    case toolGlarePipette:
    case toolBrightPipette:
    case toolGreyPipette:
    case toolMidtonePipette:
    case toolColorSample:
    case toolPipette9:
        if (dialog_) dialog_->setPipettePoint(point);
        break;
    default: break;
    }
}

void operationHost::applyOperation(const _operation_ui& operation) {
    bool cancelled = false;
    // On a failed or cancelled run the store and lists stay unchanged; a failure's text is in
    // errors.
    if (!runOperation(store_->current_image(), operation, &cancelled)) return;
    store_->push_image(task_.release_result());
    store_->push_operation(operation);
    undoEntries << operation.get_name();
    redoEntries.clear();
    shown_ = store_->current_image();
    modified = true;
}

bool operationHost::loadRecipe(const QString& path) {
    _progress_reporter::get_instance()->reset();
    const _historic_image* state = store_->current_image();
    if (!state || !state->get_image()) return false;
    recipeOperation recipe;
    try {
        // This host is passed to the recipe, so the recipe's queries go to this host's slots.
        recipe.loadRecipe(this, state->get_image()->get_width(), state->get_image()->get_height(), path);
    } catch (const std::exception& e) {
        errors << QString::fromUtf8(e.what());
        return false;
    }
    // applyOperation returns nothing, so success is measured by undo_count rising. A cancelled or
    // failed run leaves it unchanged.
    const int before = store_->undo_count();
    applyOperation(recipe.toOperationUi());
    return store_->undo_count() > before;
}

void operationHost::undo(int n) {
    // n must be below undo_count: with undo_count 3, an n of 1 or 2 is accepted and 3 is refused.
    if (n <= 0 || n >= store_->undo_count()) return;
    _undoredo_task task;
    // The second argument picks the direction: 0 here for undo, 1 in redo.
    task.set(store_.get(), 0, n);
    runTask(task, tr("Undo"), false, false);
    // Entries move from the end of the undo list to the end of the redo list, so the next redo
    // stays last.
    for (int i = 0; i < n && !undoEntries.isEmpty(); ++i) redoEntries << undoEntries.takeLast();
    shown_ = store_->current_image();
}

void operationHost::redo(int n) {
    if (n <= 0 || n > store_->redo_count()) return;
    _undoredo_task task;
    task.set(store_.get(), 1, n);
    runTask(task, tr("Redo"), false, false);
    for (int i = 0; i < n && !redoEntries.isEmpty(); ++i) undoEntries << redoEntries.takeLast();
    shown_ = store_->current_image();
}

bool operationHost::batchProcessing(const QStringList& recipes) {
    batchErrors.clear();
    batchCancelled = false;
    batchProcessingDlg dialog(this, recipes);
    // A rejected dialog runs nothing, leaves batchErrors empty and returns false.
    if (dialog.exec() != QDialog::Accepted) return false;
    batchProcessingTask task;
    task.setJobs(dialog.outputOptions(), dialog.jobs());
    runTask(task, tr("Batch processing..."), true, true);
    batchCancelled = _progress_reporter::get_instance()->is_cancelled() || task.is_cancelled();
    batchErrors = task.errors();
    // A cancelled run keeps its errors in batchErrors but shows neither the report nor the
    // message.
    if (task.has_error() && !batchCancelled) {
        batchProcessingError report(this, task.errors());
        report.exec();
    } else if (!batchCancelled) {
        messages << tr("Batch operation complete!");
    }
    // True means only that the dialog was accepted, even when the run was cancelled or failed.
    return true;
}

QVariantMap operationHost::getImageWidthHeight() {
    const _historic_image* state = store_->current_image();
    const _bitmap_image_rgb32* bitmap = state ? state->get_bitmap() : nullptr;
    QVariantMap size;
    // The size comes from the display bitmap, and is 0×0 when no state is open.
    size.insert(QStringLiteral("width"), QVariant::fromValue(uint(bitmap ? bitmap->get_width() : 0)));
    size.insert(QStringLiteral("height"), QVariant::fromValue(uint(bitmap ? bitmap->get_height() : 0)));
    return size;
}

float operationHost::getImageB0() {
    const _historic_image* state = store_->current_image();
    return state && state->get_image() ? state->get_image()->get_B0() : 0.0f;
}

int operationHost::getPixelRadius() {
    if (viewScale >= 1.0f) return 1;
    // Below scale 1 the radius grows as the view zooms out. viewScale 0.5 gives floor(1 + 1.5) =
    // 2, 0.25 gives 3, and 0.1 gives floor(6.5) = 6.
    return int(std::floor(1.0f / (2.0f * viewScale) + 1.5f));
}

_historic_image* operationHost::getOriginalImage() { return store_->current_image(); }

_historic_image* operationHost::getCurrentImage() {
    // While the dialog is visible and a preview result exists, that result counts as the current
    // image.
    if (dialog_ && dialog_->isVisible() && task_.resultImage()) return task_.resultImage();
    return store_->current_image();
}

QStringList operationHost::getCurrentHistory() {
    if (currentHistoryAnswer) return *currentHistoryAnswer;
    QStringList captions;
    // Only captions from positions 0 up to undo_count are collected, and empty captions are
    // skipped.
    if (!store_->can_undo()) return captions;
    for (int i = 0; i < store_->undo_count(); ++i) {
        const QString caption = store_->operation_caption(i);
        if (!caption.isEmpty()) captions << caption;
    }
    return captions;
}

zel::image::_meta_collection operationHost::getOperationsHistory() {
    // The set answer wins; otherwise the history read at openImage is used, or the empty history
    // after a merge.
    return operationsHistoryAnswer ? *operationsHistoryAnswer : history_;
}

void operationHost::mergeImage(const mergeHDROperation& operation) {
    ++mergeCalls;
    lastMerge = operation;
    _progress_reporter* reporter = _progress_reporter::get_instance();
    // A batch merge leaves the open document and its store untouched.
    if (operation.isBatchMerge()) {
        batchMergeTask task;
        task.setOperation(operation);
        runTask(task, tr("Merge to HDR..."), true, true);
        const bool cancelled = reporter->is_cancelled() || task.is_cancelled();
        batchErrors = task.errors();
        // With errors and no cancel, no message is added; the failed files are in batchErrors.
        if (!batchErrors.isEmpty() && !cancelled) return;  // the report dialog
        if (!cancelled) messages << tr("Merge to HDR complete!");
        return;
    }
    mergeHDRTask task;
    task.setOperation(operation);
    runTask(task, tr("Merging HDR image..."), true, true);
    // A cancelled single merge changes nothing in the document.
    if (reporter->is_cancelled() || task.is_cancelled()) return;
    if (task.has_error()) {
        errors << task.error_text();
        return;
    }
    // A successful merge replaces the document: the store, both entry lists and, below, the stored
    // history.
    store_->clear();
    undoEntries.clear();
    redoEntries.clear();
    std::vector<std::unique_ptr<_historic_image>> results = task.take_results();
    // One result becomes the only state. Two or more store the first and the last with the mapping
    // operation between them, so one undo returns to the first. Results in between are dropped,
    // and no results leave the store empty.
    if (results.size() == 1) {
        store_->push_image(std::move(results.front()));
    } else if (results.size() >= 2) {
        store_->push_image(std::move(results.front()));
        store_->push_image(std::move(results.back()));
        store_->push_operation(dynamicRangeMappingOperation(operation.dynamicRangeMappingMode()).to_operation_ui());
        undoEntries << operation.get_name();
    }
    history_ = zel::image::_meta_collection();
    shown_ = store_->current_image();
    // The flag only records that the merge asked for manual white balance; no dialog is opened
    // here.
    manualWhiteBalanceOpened = operation.whiteBalanceType() == mergeHDROperation::kWbManual;
    documentTitle = operation.resultName();
    modified = true;
}

// The host is declared in operation_host.h (a name automoc does not pair
// with this file by itself).
#include "moc_operation_host.cpp"
