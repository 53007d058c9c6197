// The test host of the adjustment dialogs: a stand-in for the main window
// that a dialog (an operationBaseDlg) takes as its parent.
//
// It answers the six queries by name ("getImageWidthHeight", "getImageB0",
// "getPixelRadius", "getOriginalImage", "getCurrentHistory",
// "getOperationsHistory", plus getCurrentImage) from a real document state,
// and answers operationPreview, operationOk and operationCanceled as the main
// window does: the real image processor runs the operation (_operation_task)
// on the worker thread through _progress_reporter_dialog with a
// _headless_progress_view, the result is stored with StoreUndoTask in a real
// undo store, undo and redo run as _undoredo_task. What the view would show
// is `shown()`; error boxes are collected in `errors`. A failed or
// cancelled run refuses OK (the dialog stays open). Pipettes switch its tool
// mode, and clickLeftMouse hands a click on the image to the dialog as the
// main window does; updateImages() is the window's signal to redraw a
// dialog's own images. The noise dialog's
// previews run on the area of the host's noise tool, as the main window's
// do: a crop to the area, then the dialog's steps; the result goes into the
// tool. An accepted manual white balance (type 28) clears the undo store
// and stores its result without an operation, as the main window does.
// batchProcessing is the window's batch hand-over: the batch dialog over the
// recipe files, then a batchProcessingTask with its options and jobs, then
// the error list (batchProcessingError, run modally) or the information
// "Batch operation complete!" (collected in `messages`).
//
// Use in a dialog test:
//     operationHost host(QStringLiteral("my-test"));     // own HOME, settings, presets
//     host.openImage(make_test_state(6, 4));
//     auto* dialog = new myDlg(&host);                   // the host is the parent
//     host.showOperationDialog(dialog);                  // connects, shows
//     ... drive the dialog with QTest ...
//     EXPECT_EQ(host.previewRequests, (QList<int>{2}));
// The merge dialog's record goes to mergeImage, which runs it as the main
// window does: a single merge (mergeHDRTask) replaces the document and its
// history, the mapped state stored with a dynamic range mapping operation
// above the unmapped one; a batch merge (batchMergeTask) collects its errors
// in batchErrors and its closing message in messages.
//
// The host needs the image library started (start_library_for_tests()) and
// a QApplication. It holds no GoogleTest code, so benchmarks use it too.
#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

#include <zel/image/meta_collection.h>

#include "core/batch_error.h"
#include "core/historic_image.h"
#include "core/merge_hdr_operation.h"
#include "core/operation.h"
#include "core/undo_redo_manager.h"
#include "task/headless_progress_view.h"
#include "task/image_tasks.h"
#include "task/progress_reporter_dialog.h"
#include "ui/operations/operation_base_dlg.h"
#include "ui/view/tool_noise.h"

class operationHost : public QWidget {
    Q_OBJECT
public:
    // With a folder name, HOME, the settings, cache and documents folders and
    // the presets file point into a fresh folder of that name below
    // `root` (or the temporary folder) until the host is destroyed, which
    // removes it. The display converter uses sRGB.
    explicit operationHost(const QString& folder = QString(), const QString& root = QString());
    ~operationHost() override;

    // The document: the state becomes the only state of the undo store.
    void openImage(std::unique_ptr<_historic_image> state);
    // Makes the dialog the operation dialog and connects its signals as the
    // main window does (showOperationDialog without the placement).
    void attach(operationBaseDlg* dialog);
    // attach, showDialog, one round of events, the dialog activated.
    void showOperationDialog(operationBaseDlg* dialog);
    // An operation applied without a dialog (rotations, recipes).
    void applyOperation(const _operation_ui& operation);
    // The recipe command: the recipe at the path loaded as a recipeOperation
    // for the open image (this host answering "getImageB0") and applied as
    // one operation. A recipe that fails to load changes nothing; its error
    // is collected in `errors`. False when nothing was applied.
    bool loadRecipe(const QString& path);
    // The undo drop-down's undo_to_position / redo_to_position.
    void undo(int n = 1);
    void redo(int n = 1);
    // The batch command with these recipe files (the recipe menu's list):
    // a batchProcessingDlg runs modally; accepted, its jobs run with its
    // output options under "Batch processing...", shown and cancellable;
    // then a batchProcessingError with the errors runs modally when the run
    // collected errors and was not cancelled, else the completion message.
    // Returns whether the dialog was accepted.
    bool batchProcessing(const QStringList& recipes);

    _undo_redo_manager* store() const { return store_.get(); }
    _operation_task& task() { return task_; }
    _headless_progress_view* progressView() const;
    operationBaseDlg* dialog() const { return dialog_; }
    // The state whose display bitmap the view shows (null: none yet).
    const _historic_image* shown() const { return shown_; }
    // The view's noise preview area (a noise dialog's previews run on it);
    // it is centred on each opened image.
    toolNoise* noiseTool() const { return noise_tool_; }
    // The operation of the last noise preview run: a crop to the area, then
    // the dialog's steps.
    const _operation_ui& lastNoisePreview() const { return last_noise_preview_; }

    // What the host saw and did.
    QList<int> previewRequests;   // the status of every operationPreview
    int okCalls = 0;              // operationOk received
    int cancelCalls = 0;          // operationCanceled received
    int runs = 0;                 // operation runs (previews and OK)
    QStringList errors;           // texts of the error boxes the window would show
    QStringList messages;         // texts of the information boxes it would show
    QList<_batch_error> batchErrors;  // the failed files of the last batch run or batch merge
    bool batchCancelled = false;  // the last batch run was cancelled
    QStringList undoEntries;      // the undo drop-down, oldest first
    QStringList redoEntries;      // the redo drop-down, next redo last
    bool modified = false;
    bool dialogVisible = false;   // the last operationDlgVisible
    int mergeCalls = 0;           // mergeImage received
    mergeHDROperation lastMerge;  // the record of the last mergeImage
    QString documentTitle;        // the title a merge gave the document
    bool manualWhiteBalanceOpened = false;  // a manual merge would open its dialog

    // Behaviour switches of a test.
    bool cancelRuns = false;      // every run is cancelled at its first report
    bool refuseCancel = false;    // operationCanceled clears the flag
    float viewScale = 1.0f;       // the view's scale behind getPixelRadius
    int currentTool = 0;          // the view's tool mode (enumToolType)
    bool redrawOnCancel = false;  // operationCanceled emits updateImages (as the
                                  // window does when it restores the display
                                  // brightness while the dialog is visible)
    // Answers of the two history queries in place of the document's (the
    // undo store's captions, the opened image's stored entries) while set.
    std::optional<QStringList> currentHistoryAnswer;
    std::optional<zel::image::_meta_collection> operationsHistoryAnswer;

signals:
    // The images a visible dialog shows must be rebuilt (display brightness
    // or profile changed).
    void updateImages();

public slots:
    QVariantMap getImageWidthHeight();
    float getImageB0();
    int getPixelRadius();
    _historic_image* getOriginalImage();
    _historic_image* getCurrentImage();
    QStringList getCurrentHistory();
    zel::image::_meta_collection getOperationsHistory();

    void operationPreview(const _operation_ui& operation, const operationBaseDlg::preview_status& status);
    void operationOk(const _operation_ui& operation, bool& accepted);
    void operationCanceled(bool& accept);
    void operationDlgVisible(bool visible);
    // The dialog's pipettes switch the view's tool mode (tool 1, the status
    // bar's probe, is not the host's business).
    void setCurrentPipetteTool(enumToolType tool, bool on);
    // A left click on the image (image pixels) in the current tool: inside
    // the shown image, a pipette's click goes to the dialog's
    // setPipettePoint.
    void clickLeftMouse(QPoint point);
    // The merge dialog's Merge.
    void mergeImage(const mergeHDROperation& operation);

private:
    // Runs the operation task; false when it was cancelled or failed (the
    // error is collected).
    bool runOperation(const _historic_image* source, const _operation_ui& operation, bool* cancelled);
    void storeUndoTask(std::unique_ptr<_historic_image> state, const _operation_ui* operation);
    void runTask(_progress_task& task, const QString& label, bool progress, bool cancellable);

    QByteArray saved_home_, saved_config_, saved_cache_, saved_data_;
    bool environment_set_ = false;
    QString folder_;
    std::unique_ptr<_undo_redo_manager> store_;
    _operation_task task_;
    std::unique_ptr<_progress_reporter_dialog> runner_;
    QPointer<operationBaseDlg> dialog_;
    const _historic_image* shown_ = nullptr;
    toolNoise* noise_tool_ = nullptr;
    _operation_ui last_noise_preview_{0};
    zel::image::_meta_collection history_;
};
