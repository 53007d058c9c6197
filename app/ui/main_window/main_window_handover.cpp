// Files handed to the main window from outside: the command line at
// start-up, the files the desktop hands over while the program runs, and
// the Merge-to-HDR dialog that a list of several images goes to.
#include <QSettings>

#include "core/command_line.h"
#include "core/zelinstance.h"
#include "ui/dialogs/start_up_dlg.h"
#include "ui/main_window/main_window.h"
#include "ui/merge/merge_hdr_dlg.h"
#include "ui/services/update_check.h"

bool MainWindow::startUp(const QStringList& arguments) {
    if (frame()) frame()->show();
    else show();
    m_updateCheck->check_if_due();
    if (!startWithArguments(arguments, 1)) {
        QSettings settings;
        const QString key = QStringLiteral("Settings/showStartUpDialog");
        if (!settings.contains(key)) settings.setValue(key, true);
        if (settings.value(key, true).toBool() && m_startUpDlg) m_startUpDlg->exec();
    }
    return true;
}

bool MainWindow::startWithArguments(QStringList arguments, int first) {
    switch (handover_of(arguments, first)) {
    case handover_kind::open_one: loadImage(arguments.at(first), 0); return true;
    case handover_kind::merge: {
        _zelinstance* facade = _zelinstance::get_instance();
        const command_line_request request =
            sort_command_line(arguments, [facade](const QString& entry) { return facade->is_supported_file(entry); });
        if (!request.images.isEmpty()) runMergeDialog(request.images, request.options);
        return true;
    }
    case handover_kind::none: break;
    }
    return false;
}

bool MainWindow::startWithArguments(QStringList arguments) { return startWithArguments(arguments, 0); }

void MainWindow::finishExport(QStringList files) {
    if (closeImage()) startWithArguments(files, 0);
}

void MainWindow::runMergeDialog(const QStringList& images, const QStringList& options) {
    MergeHDRDlg dialog(this);
    dialog.addImages(images);
    if (!options.isEmpty()) dialog.applyOptions(options);
    // The merge itself and the batch options are the merge command's work:
    // the dialog reaches them by slot name once the window has them.
    const QMetaObject* meta = metaObject();
    if (meta->indexOfSlot("showBatchOptions()") >= 0)
        connect(&dialog, SIGNAL(showBatchOptions()), this, SLOT(showBatchOptions()));
    if (meta->indexOfSlot("mergeImage(mergeHDROperation)") >= 0)
        connect(&dialog, SIGNAL(mergeImage(mergeHDROperation)), this, SLOT(mergeImage(mergeHDROperation)));
    if (command_line_request{QStringList(), options}.autorun()) {
        // The merge runs at once: the slot is called directly, so it has
        // happened when this returns.
        dialog.show();
        QMetaObject::invokeMethod(&dialog, "on_mergeButton_clicked");
    } else {
        dialog.exec();
    }
}
