// The work the main window hands to background tasks besides adjustments:
// the Merge to HDR of one bracket into a new document or of many scenes
// into files, batch processing, and the Copy and Paste commands.
#include <QImage>

#include "core/dynamic_range_mapping.h"
#include "core/historic_image.h"
#include "core/merge_hdr_operation.h"
#include "core/undo_redo_manager.h"
#include "qtbridge/clipboard_task.h"
#include "task/batch_processing_task.h"
#include "task/merge_tasks.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"
#include "ui/batch/batch_processing_dlg.h"
#include "ui/batch/batch_processing_error.h"
#include "ui/main_window/main_window.h"
#include "ui/merge/merge_hdr_dlg.h"
#include "ui/recipes/recent_recipe.h"
#include "ui/panels/meta_data.h"
#include "ui/view/gl_scene.h"
#include "ui/widgets/undo_redo_menu.h"

namespace {

// Index of the "Manual" entry in the merge dialog's white-balance list. A merge made with it opens
// the manual white balance tool instead of simply showing the result.
constexpr int kMergeWhiteBalanceManual = 2;

// A run counts as cancelled when either the task itself or the shared progress reporter was
// cancelled. Callers then return without showing any message.
bool run_cancelled(const _progress_task& task) {
    return task.is_cancelled() || _progress_reporter::get_instance()->is_cancelled();
}

}  // namespace

// Empty. The merge dialog's request for batch options is connected to this slot, but it does
// nothing.
void MainWindow::showBatchOptions() {}

// A false return from closeImage() ends the command before any dialog opens. qOverload selects the
// mergeImage member that takes the operation, because two overloads share the name; the dialog
// passes itself as that operation.
void MainWindow::mergeImage() {
    if (!closeImage()) return;
    MergeHDRDlg dialog(this);
    connect(&dialog, &MergeHDRDlg::showBatchOptions, this, &MainWindow::showBatchOptions);
    connect(&dialog, &MergeHDRDlg::mergeImage, this, qOverload<const mergeHDROperation&>(&MainWindow::mergeImage));
    dialog.exec();
}

// There are two paths. A batch merge runs a fresh batchMergeTask and only reports on it. A single
// bracket reuses m_mergeTask and replaces the document with its results.
void MainWindow::mergeImage(const mergeHDROperation& operation) {
    if (operation.isBatchMerge()) {
        batchMergeTask task;
        task.setOperation(operation);
        runTask(&task, tr("Merge to HDR..."), true, true);
        if (run_cancelled(task)) return;
        // Per-scene errors take precedence: they go to the batch report even when the task also
        // carries an error of its own.
        if (!task.errors().isEmpty())
            showBatchReport(task.errors(), tr("Merge to HDR report"));
        else if (task.has_error())
            // An error that ended the batch before any scene is no success.
            showTaskMessage(QMessageBox::Critical, tr("Error"), task.error_text());
        else
            showTaskMessage(QMessageBox::Information, tr("Information"), tr("Merge to HDR complete!"));
        return;
    }

    // m_mergeTask is kept between merges. Every exit below takes its results, so no image from
    // this run is left behind for the next one.
    m_mergeTask->setOperation(operation);
    runTask(m_mergeTask.get(), tr("Merging HDR image..."), true, true);
    // Cancellation and failure share the same error box. take_results() drops any partial images
    // because its returned vector is discarded.
    if (run_cancelled(*m_mergeTask) || m_mergeTask->has_error()) {
        showTaskMessage(QMessageBox::Critical, tr("Error"), m_mergeTask->error_text());
        m_mergeTask->take_results();
        return;
    }
    // Ownership of the images moves into this vector. With two or more results, only the first
    // (the merged image) and the last (the mapped one) are kept.
    std::vector<std::unique_ptr<_historic_image>> results = m_mergeTask->take_results();
    if (results.empty()) {
        // Nothing to show is a failed merge: the document stays as it was.
        showTaskMessage(QMessageBox::Critical, tr("Error"), tr("The merge produced no image"));
        return;
    }

    // The view lets go of the old document's bitmap before it goes.
    showState(nullptr);
    // The previous document's history is wiped before the push, so the merge becomes the first
    // state and undo cannot return to the closed image.
    m_undoRedo->clear();
    m_undoRedoMenu->clear_all();
    m_operationsHistory = zel::image::_meta_collection();
    m_historyEntryKey.clear();
    if (results.size() == 1) {
        m_undoRedo->push_image(std::move(results.front()));
    } else {
        // Undo leads back to the merged image before the mapping.
        m_undoRedo->push_image(std::move(results.front()));
        m_undoRedo->push_image(std::move(results.back()));
        // The mapping step is recorded with the mode chosen in the dialog, and the undo entry is
        // named after the operation.
        m_undoRedo->push_operation(dynamicRangeMappingOperation(operation.dynamicRangeMappingMode()).to_operation_ui());
        m_undoRedoMenu->add_undo_action(operation.get_name());
    }
    m_mergeTask->clearResults();

    // The dialog forces mapping mode 0 under the manual white balance, so this branch normally has
    // a single result to work on.
    if (operation.whiteBalanceType() == kMergeWhiteBalanceManual)
        openManualWhiteBalance();
    else
        showState(getCurrentImage());
    updateUndoRedo();
    setModified(true, false);
    // The new document is titled with the operation's result name, marked modified and given no
    // save path.
    setDocumentTitle(operation.resultName(), false);
    m_savePath.clear();
    emit isImageLoaded(true);
    m_metaData->showImageMetadata(getCurrentImage());
}

void MainWindow::batchProcessing() { runBatchProcessing(recipeFiles()); }

QStringList MainWindow::recipeFiles() const { return m_recentRecipe->recipe_list(); }

// Returns false only when the dialog is dismissed. After any run, cancelled or not, it returns
// true.
bool MainWindow::runBatchProcessing(const QStringList& recipes) {
    batchProcessingDlg dialog(this, recipes);
    if (dialog.exec() != QDialog::Accepted) return false;
    batchProcessingTask task;
    task.setJobs(dialog.outputOptions(), dialog.jobs());
    runTask(&task, tr("Batch processing..."), true, true);
    if (run_cancelled(task)) return true;
    // Unlike the batch merge, failures here are reported only through has_error(), and always in
    // the batch error dialog.
    if (task.has_error()) {
        batchProcessingError report(this, task.errors());
        report.exec();
    } else {
        showTaskMessage(QMessageBox::Information, tr("Information"), tr("Batch operation complete!"));
    }
    return true;
}

// The batch processing error dialog is reused here under a caller-supplied title.
void MainWindow::showBatchReport(const QList<_batch_error>& errors, const QString& title) {
    batchProcessingError report(this, errors);
    report.setWindowTitle(title);
    report.exec();
}

// Copies the undo manager's current state, not the preview shown while an operation dialog is
// open. When there is no image, nothing happens.
void MainWindow::_copy_slot() {
    _historic_image* state = m_undoRedo->current_image();
    if (!state) return;
    clipboardTask task;
    task.setMode(1);
    task.setSourceImage(state);
    runTask(&task, tr("Copying image"), false, false);
    if (task.has_error()) {
        showTaskMessage(QMessageBox::Critical, tr("Error"), task.error_text());
        return;
    }
    // The system clipboard changes only after the task succeeds.
    m_clipboard.setImage(task.clipboardImage());
}

void MainWindow::_paste_slot() {
    const QImage image = m_clipboard.image();
    // isNull() is tested first, so an empty clipboard never makes the current document close.
    if (image.isNull() || !closeImage()) return;
    clipboardTask task;
    task.setMode(2);
    task.setClipboardImage(image);
    runTask(&task, tr("Pasting image"), false, false);
    if (task.has_error()) {
        showTaskMessage(QMessageBox::Critical, tr("Error"), task.error_text());
        return;
    }
    std::unique_ptr<_historic_image> state = task.take_result();
    if (!state) return;
    // The pasted image becomes the document. The history menu and operations history are reset,
    // the zoom is set to scale 1.0, and the document is marked modified and untitled.
    m_undoRedo->push_image(std::move(state));
    m_undoRedoMenu->clear_all();
    m_operationsHistory = zel::image::_meta_collection();
    m_historyEntryKey.clear();
    m_scene->setScale(1.0f, true);
    showState(m_undoRedo->current_image());
    setModified(true, false);
    setDocumentTitle(tr("Undefined"), false);
    m_savePath.clear();
    emit isImageLoaded(true);
    updateUndoRedo();
}
