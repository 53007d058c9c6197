// The document's life in the main window: the title and the modified mark,
// opening and loading a file on the worker thread, closing with the save
// question, saving with a choice of format and its options (the operations
// history goes into Qor files), closing the window, and files dropped onto
// it.
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>

#include <exception>

#include <zel/image/internal_image.h>

#include "core/document_title.h"
#include "core/file_types.h"
#include "core/historic_image.h"
#include "core/save_target.h"
#include "core/undo_redo_manager.h"
#include "core/zelinstance.h"
#include "helpers/image/operations_history.h"
#include "task/image_tasks.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"
#include "ui/chrome/custom_dialog.h"
#include "ui/chrome/custom_message_box.h"
#include "ui/dialogs/open_dialog_helper.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/dialogs/save_file_dialog.h"
#include "ui/dialogs/save_options/exr_setting_dlg.h"
#include "ui/dialogs/save_options/jpeg_setting_dlg.h"
#include "ui/dialogs/save_options/qor_setting.h"
#include "ui/dialogs/save_options/tiff_setting_dlg.h"
#include "ui/dialogs/select_wb_type.h"
#include "ui/main_window/main_window.h"
#include "ui/panels/meta_data.h"
#include "ui/statusbar/ustatus_bar.h"
#include "ui/view/gl_scene.h"
#include "ui/widgets/recent_files_images.h"
#include "ui/widgets/undo_redo_menu.h"

namespace {

// Manages the single open document: the window title and modified flag, loading through a worker
// task, the save-before-close question, Save and Save As with per-format option dialogs, window
// close, and drag and drop. Loading and saving both run tasks through m_progress and report errors
// with showTaskMessage, which stays silent after a cancel. closeImage gates every replacement:
// loadImage, closeEvent and a multi-file drop go on only when it returns true, and it resets the
// undo stack, history, save options and view. m_savePath is cleared by a load and set by a save,
// and its emptiness sends save() to saveAs().
constexpr int kTypeBmp = 1;
constexpr int kTypeJpeg = 2;
constexpr int kTypeTiff = 3;
constexpr int kTypeQor = 7;
constexpr int kTypeExr = 8;
constexpr int kTypeRaw = 9;
// The raw mode in which loadImage skips the automatic scaling and display and opens the manual
// white-balance dialog instead.
constexpr int kRawManual = 2;

// Default start folder for the open and save dialogs when the settings store no folder.
QString pictures_folder() {
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

}  // namespace

// Title.

void MainWindow::setDocumentTitle(const QString& path, bool addToRecent) {
    m_documentPath = path;
    // The title reads m_modified, so that flag must be set before this runs, as setDocumentState
    // does.
    const QString title =
        document_title(tr("[%1%3] - %2"), path, m_modified, QCoreApplication::applicationName());
    // Only a non-empty path goes to the recent list; closing passes an empty path.
    if (!path.isEmpty() && addToRecent) m_recentImages->add_item(path);
    CustomMainWindow::setWindowTitle(title);
}

void MainWindow::setDocumentState(const QString& path, bool modified, bool addToRecent) {
    m_modified = modified;
    setDocumentTitle(path, addToRecent);
}

void MainWindow::setModified(bool modified, bool addToRecent) {
    setDocumentState(m_documentPath, modified, addToRecent);
}

void MainWindow::showTaskMessage(QMessageBox::Icon icon, const QString& title, const QString& text) {
    // Stays silent when the shared progress reporter reports a cancel, so a cancelled task does
    // not also raise an error box.
    if (_progress_reporter::get_instance()->is_cancelled()) return;
    CustomMessageBox box(icon, title, text, QMessageBox::NoButton, this,
                         Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.exec();
}

// Opening.

void MainWindow::openImage() {
    // Starts in the folder of the last loaded file, otherwise in the pictures folder.
    const QString folder = QSettings().value(QStringLiteral("Settings/lastOpenImgDir"), pictures_folder()).toString();
    _open_dialog_helper dialog;
    dialog.set_start_folder(QDir::toNativeSeparators(folder));
    QString path;
    if (dialog.show_open_dialog(path)) loadImage(path, dialog.chosen_mode());
}

void MainWindow::openFile(const QString& path) {
    // Finds the openable type id from the suffix. Only a camera RAW file asks for the
    // white-balance mode first, and declining that question abandons the open; every other file
    // loads with mode 0.
    const int type = _file_type_list(_zel_file_type::CAN_OPEN).type_id_of(QFileInfo(path).suffix());
    int mode = 0;
    if (type == kTypeRaw && !askWhiteBalanceMode(mode)) return;
    loadImage(path, mode);
}

void MainWindow::_open_recent_file_slot() {
    // Each recent-file action carries its path in its data.
    if (auto* action = qobject_cast<QAction*>(sender())) openFile(action->data().toString());
}

void MainWindow::loadImage(const QString& path, int rawMode) {
    if (path.isEmpty()) return;
    if (!QFileInfo::exists(path)) {
        CustomMessageBox::warning(this, tr("Warning"), tr("File does not exist") + ": \"" + path + "\"",
                                  QMessageBox::Ok);
        return;
    }
    try {
        // The loader is created before closeImage runs, so the old document stays until the user
        // has answered the save question.
        m_loader = std::make_unique<_image_loader_task>(path);
        if (!closeImage()) return;
        m_loader->set_raw_mode(rawMode);
        m_progress->set_task(m_loader.get());
        m_progress->set_label_text(tr("Loading image"));
        m_progress->run_task(true, true);
        // A cancel returns silently, after closeImage has already emptied the window.
        if (m_loader->is_cancelled()) return;
        if (m_loader->has_error()) {
            showTaskMessage(QMessageBox::Critical, tr("Error"), m_loader->error_text());
            return;
        }
        // A null result ends the load without a message.
        std::unique_ptr<_historic_image> state = m_loader->take_result();
        if (!state) return;
        // Ownership of the loaded state moves to the undo manager, and the drop-down is cleared of
        // the previous document's steps.
        m_undoRedo->push_image(std::move(state));
        m_undoRedoMenu->clear_all();
        _historic_image* current = m_undoRedo->current_image();
        if (rawMode != kRawManual && current->get_bitmap()) {
            const _bitmap_image_rgb32* bitmap = current->get_bitmap();
            // For example, an image twice the view's size gives a fit of 0.5, which becomes the
            // scale. An image that already fits keeps the 1.0 that closeImage set.
            const float fit = m_scene->fitScaleFor(int(bitmap->get_width()), int(bitmap->get_height()));
            if (fit < 1.0f) m_scene->setScale(fit, true);
            showState(current);
        }
        m_metaData->showImageMetadata(current);
        m_savePath.clear();
        setDocumentState(path, false, true);
        // Listeners enable the zoom commands and rerun operationDlgVisible, which turns on the
        // document and operation commands.
        emit isImageLoaded(true);
        updateUndoRedo();
        // A camera RAW file in the manual mode is developed in its dialog,
        // which the view is left to.
        if (rawMode == kRawManual) openManualWhiteBalance();
        m_historyEntryKey.clear();
        // The history is read from the loaded image so a later Qor save appends to it; the cleared
        // key keeps that save from reusing an earlier entry key.
        m_operationsHistory = read_operations_history(current->get_image());
        QSettings().setValue(QStringLiteral("Settings/lastOpenImgDir"), QFileInfo(path).absolutePath());
    } catch (const std::exception& error) {
        // Whatever escapes the load is told, never swallowed: the document
        // is as it was before the load began or already closed.
        showTaskMessage(QMessageBox::Critical, tr("Error"), QString::fromLocal8Bit(error.what()));
    }
}

// Closing.

bool MainWindow::closeImage() {
    // Returns false, changing nothing, when the user cancels or a chosen save fails. Yes saves
    // first, No discards the changes, and any other answer counts as cancel.
    if (m_modified) {
        const int answer = CustomMessageBox::information(this, tr("Information"),
                                                         tr("Would you like to save changes before closing?"),
                                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Yes) {
            if (!save()) return false;
        } else if (answer != QMessageBox::No) {
            return false;
        }
    }
    m_saveOptions.clear();
    m_undoRedo->clear();
    // The closed document's history goes with it: a later save of another
    // image must not replace an entry of this one.
    m_operationsHistory = zel::image::_meta_collection();
    m_historyEntryKey.clear();
    setDocumentState(QString(), false, true);
    showState(nullptr);
    // isImageLoaded(false) disables the zoom commands and reruns the enabling rules for an empty
    // window.
    emit isImageLoaded(false);
    updateUndoRedo();
    m_statusBar->resetDisplayBrightness();
    m_statusBar->resetForClosedImage();
    m_operationTask->discard_result();
    _zelinstance::get_instance()->get_image_converter()->set_display_brightness(m_statusBar->displayBrightness());
    m_scene->setScale(1.0f, false);
    m_metaData->clear();
    // An open operation dialog is closed last, after the document it worked on is gone.
    if (operationDialogVisible()) {
        if (auto* dialog = qobject_cast<CustomDialog*>(m_operationDialog.data())) dialog->close();
    }
    return true;
}

// Saving.

bool MainWindow::save() {
    // After a load, m_savePath is empty, so Save opens Save As. After a save, it rewrites
    // m_documentPath with the stored options; saveImage set that path to the same value as
    // m_savePath.
    if (m_savePath.isEmpty()) return saveAs();
    if (!m_saveOptions.empty()) return saveImage(m_documentPath);
    CustomMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), tr("Can't save image"),
                         QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.exec();
    return false;
}

bool MainWindow::saveAs() {
    _file_type_list types(_zel_file_type::CAN_SAVE);
    QSettings settings;
    const QString folder = settings.value(QStringLiteral("Settings/fileDialogSaveDir"), pictures_folder()).toString();
    // The suggestion joins the stored folder with the document's name up to its first dot, since
    // baseName drops every suffix.
    const QString suggested = QDir(folder).absoluteFilePath(QFileInfo(m_documentPath).baseName());
    // The Qor filter is preselected in the dialog.
    QString selectedFilter = types.type_filter(kTypeQor);
    const QString filter = types.filter(true);
    const QString caption = tr("Save File As");
    const QString chosen =
        ask_save_file_name(this, caption, suggested, filter, &selectedFilter,
                           [&types](const QString& entry) { return save_filter_suffix(types, entry); });
    if (chosen.isEmpty()) return false;
    settings.setValue(QStringLiteral("Settings/fileDialogSaveDir"), QFileInfo(chosen).absolutePath());

    const save_target target = resolve_save_target(types, chosen, selectedFilter, m_savePath);
    // A name the dialog returned without a suffix has it now: an existing
    // file of the completed name is replaced only when the user says so.
    if (!may_write_completed_name(this, caption, chosen, target.path)) return false;
    std::unique_ptr<baseSetting> options;
    // BMP has no options dialog and saves with its options cleared. The other four formats collect
    // options first, and a cancelled options dialog returns false with m_saveOptions left as it
    // was.
    switch (target.type_id) {
    case kTypeBmp: m_saveOptions.clear(); return saveImage(target.path);
    case kTypeJpeg: options = std::make_unique<jpegSettingDlg>(target.same_format, QString(), this); break;
    case kTypeTiff: options = std::make_unique<tiffSettingDlg>(target.same_format, QString(), this); break;
    case kTypeQor: options = std::make_unique<qorSetting>(target.same_format, QString(), this); break;
    case kTypeExr: options = std::make_unique<exrSettingDlg>(target.same_format, QString(), this); break;
    default:
        showTaskMessage(QMessageBox::Critical, tr("Error"), tr("Unsupported file type"));
        return false;
    }
    if (options->exec() != QDialog::Accepted) return false;
    m_saveOptions = options->getOptions();
    // The options dialog is destroyed before the save task runs.
    options.reset();
    return saveImage(target.path);
}

bool MainWindow::saveImage(const QString& path) {
    _historic_image* current = m_undoRedo->current_image();
    // Needs a path, a current image and a save task; otherwise reports failure without a message.
    if (path.isEmpty() || !current || !m_saveTask) return false;
    m_saveOptions.set("file", path.toStdWString());
    m_saveTask->setImage(current, m_saveOptions);
    // Only when the format resolves to the Qor type id and an image is present is the operations
    // history written into the image. A failure there aborts before the task runs.
    if (m_saveOptions.has("format") &&
        _file_type_list(_zel_file_type::CAN_SAVE).type_id_of(QString::fromStdWString(m_saveOptions.get("format"))) ==
            kTypeQor &&
        current->get_image()) {
        try {
            append_operations_history(*current->get_image(), getCurrentHistory(), m_historyEntryKey);
        } catch (const std::exception& error) {
            showTaskMessage(QMessageBox::Critical, tr("Error"), QString::fromLocal8Bit(error.what()));
            return false;
        }
    }
    // The view holds the shown image while the save runs, as for every task.
    runTask(m_saveTask.get(), tr("Saving image..."), true, true);
    if (m_saveTask->has_error()) {
        showTaskMessage(QMessageBox::Critical, tr("Error"), m_saveTask->error_text());
        return false;
    }
    auto* view = dynamic_cast<progressDialogView*>(m_progress->view());
    // A cancel is detected either by the task itself or by the progress dialog's own cancel, when
    // the view is a progressDialogView.
    const bool cancelled = m_saveTask->is_cancelled() || (view && view->dialog() && view->dialog()->isCanceled());
    if (cancelled) return false;
    // After success the document is unmodified under the new path, and the history is reread so it
    // includes anything just appended.
    setDocumentState(path, false, true);
    m_savePath = path;
    m_operationsHistory = read_operations_history(current->get_image());
    // The panel shows the metadata as saved, with the history entry a Qor
    // save has just written.
    m_metaData->showImageMetadata(current);
    return true;
}

// The window.

void MainWindow::closeEvent(QCloseEvent* event) {
    bool dialogClosed = true;
    // Closing is refused if the operation dialog declines to close or the user cancels the save
    // question. Only after both succeed are the window layout and the metadata dock's state
    // stored.
    if (operationDialogVisible()) {
        if (auto* dialog = qobject_cast<CustomDialog*>(m_operationDialog.data())) dialogClosed = dialog->close();
    }
    if (!dialogClosed || !closeImage()) {
        event->ignore();
        return;
    }
    QSettings settings;
    settings.setValue(QStringLiteral("Settings/state"), saveState(0));
    settings.setValue(QStringLiteral("Settings/geometry"), saveGeometry());
    settings.setValue(QStringLiteral("Settings/MetaDLG/geometry"), m_metaDock->saveGeometry());
    settings.setValue(QStringLiteral("Settings/MetaDLG/visible"), m_metaDock->isVisible());
    settings.setValue(QStringLiteral("Settings/MetaDLG/visible/Area"), int(dockWidgetArea(m_metaDock)));
    // The pending drop timer is stopped so no queued drop opens files during shutdown.
    m_dropTimer.stop();
    event->accept();
}

// Drag and drop.

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Drags are refused while an operation dialog is open.
    if (operationDialogVisible()) {
        event->ignore();
        return;
    }
    const QMimeData* data = event->mimeData();
    // Only the first URL is checked, so a multi-file drag is accepted when its first file is
    // supported; dropFiles filters the rest.
    if (data && data->hasUrls() && !data->urls().isEmpty() &&
        _zelinstance::get_instance()->is_supported_file(data->urls().first().toLocalFile()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    m_droppedUrls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    // The drop is handled from a 100 ms timer instead of inside the event, so the load and its
    // dialogs run after the event has returned.
    m_dropTimer.start(100);
    event->acceptProposedAction();
}

void MainWindow::on_dropTimer() {
    // An empty list keeps nothing to do; the timer stops either way, so it
    // does not wake the program every 100 ms for the rest of its run.
    m_dropTimer.stop();
    if (m_droppedUrls.isEmpty()) return;
    const QList<QUrl> urls = m_droppedUrls;
    dropFiles(urls);
}

void MainWindow::dropFiles(const QList<QUrl>& urls) {
    _zelinstance* facade = _zelinstance::get_instance();
    // A single unsupported file is ignored without a message. Several files are filtered, and an
    // error appears only when none remains. For example, dropping a.jpg, b.txt and c.tif passes
    // whichever of them is_supported_file accepts to the merge dialog.
    if (urls.size() == 1) {
        if (facade->is_supported_file(urls.first().toLocalFile())) openFile(urls.first().toLocalFile());
        return;
    }
    if (urls.size() > 1) {
        QStringList files;
        for (const QUrl& url : urls)
            if (facade->is_supported_file(url.toLocalFile())) files << url.toLocalFile();
        if (files.isEmpty()) {
            showTaskMessage(QMessageBox::Critical, tr("Error"), tr("Unsupported file types"));
            return;
        }
        // The current document must close, with its save question, before the merge starts.
        if (closeImage()) runMergeDialog(files, QStringList());
    }
}
