// The output options of batch processing: the output folder, whether an
// automatic number goes into the output names, and the output file type with
// the save options kept by that type's option dialog.
//
// Settings: "Settings/Batch Output/Batch Output Format" (position in the
// type list, 0 QOR), "Settings/Batch Output/Batch Output Folder" (default
// the documents folder + "/Glinmere"), "Settings/Batch Output/Batch Append
// Number" (check state 0 or 2), written on OK only; the folder of Browse in
// "Settings/BatchProcessingFolder"; each type's options in the group
// "Settings/Batch Output/qor|tif|jpg|exr" of its option dialog.
#pragma once

#include <zel/config_params.h>

#include "ui/chrome/custom_dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class batchProcessingOptions : public CustomDialog {
    Q_OBJECT
public:
    explicit batchProcessingOptions(QWidget* parent = nullptr);

    // The save options of the chosen type: with `ask` its option dialog runs
    // modally and an accepted run gives its options (a cancelled one an empty
    // set); without, the unshown dialog's options, read from its settings
    // group.
    zel::_config_params saveConfiguration(bool ask);
    QString outputFolder() const;
    bool appendNumber() const;

    // The documents folder in forward slashes followed by "/Glinmere".
    static QString defaultOutputFolder();

    QGroupBox* groupBox = nullptr;
    QLabel* label = nullptr;
    QLineEdit* lineEditOutputFolder = nullptr;
    QPushButton* pushButtonBrowse = nullptr;
    QCheckBox* checkBoxAutoNumber = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* comboBoxOutputfileType = nullptr;
    QPushButton* pushButtonSettings = nullptr;
    QPushButton* pushButtonOk = nullptr;
    QPushButton* pushButtonCancel = nullptr;

public slots:
    void on_pushButtonOk_clicked();
    void on_pushButtonSettings_clicked();
    void on_pushButtonBrowse_clicked();

private:
    void buildForm();
};
