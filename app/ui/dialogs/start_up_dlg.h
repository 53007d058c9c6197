// The welcome dialog: merge a new HDR image, open an existing image, or run
// batch processing. Each button closes the dialog first and then emits its
// signal, so the action's own dialogs appear after it has gone; the check
// box tells whether the dialog is to be shown at start-up.
#pragma once

#include "ui/chrome/custom_dialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

class StartUpDlg : public CustomDialog {
    Q_OBJECT
public:
    explicit StartUpDlg(QWidget* parent = nullptr);

    QGroupBox* groupBox = nullptr;
    QPushButton* mergeButton = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* batchButton = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_3 = nullptr;
    QCheckBox* dontShowDialogCheck = nullptr;

signals:
    void openImage();
    void mergeImage();
    // True when the dialog is to be shown at start-up (the box is clear).
    void startUpDlgStateChanged(bool show);
    void batchProcessing();

public slots:
    void on_mergeButton_clicked();
    void on_openButton_clicked();
    void on_batchButton_clicked();
    void on_dontShowDialogCheck_stateChanged(int state);

private:
    void buildForm();
};
