// "Merge to HDR Options": the output folder and the output file type of a
// batch merge, with the save options of that type (the save-option dialogs,
// remembered under "Settings/MergeOutput/<qor|exr|tiff>"). TIFF results are
// always float, so TIFF has no Settings. The Merge-to-HDR dialog runs it from
// its Settings button, and builds it unseen at Merge to read the stored
// choices.
//
// Settings: "Settings/MergeOutputFolder" (default the documents folder +
// "/Glinmere/"), "Settings/MergeOutputFormat" (the position in the type
// list, QOR first).
#pragma once

#include <zel/config_params.h>

#include "ui/chrome/custom_dialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class MergeSettingsDlg : public CustomDialog {
    Q_OBJECT
public:
    // `tabIndex` is the tab of the Merge-to-HDR dialog that opened it.
    MergeSettingsDlg(const int& tabIndex, QWidget* parent);

    int tabIndex() const { return m_tabIndex; }
    // The save options of the chosen type: with `ask` the type's option
    // dialog runs first and a rejected one changes nothing; without, the
    // options stored under the type's group. TIFF gives float options.
    zel::_config_params saveConfiguration(bool ask);

    QGroupBox* groupBox = nullptr;
    QLabel* labelOutputFolder = nullptr;
    QLineEdit* editOutputFolder = nullptr;
    QPushButton* buttonBrowse = nullptr;
    QLabel* labelFileType = nullptr;
    QComboBox* comboFileType = nullptr;
    QPushButton* buttonSettings = nullptr;
    QPushButton* buttonOk = nullptr;
    QPushButton* puttonCancel = nullptr;

public slots:
    // Stores the type and a folder typed into the edit; a folder that
    // cannot be written keeps the dialog open with a message.
    void on_buttonOk_clicked();
    void on_puttonCancel_clicked();
    void on_buttonBrowse_clicked();
    void on_buttonSettings_clicked();
    void fileTypeChanged(int index);

private:
    void buildForm();
    void showStoredFolder();

    int m_tabIndex;
    zel::_config_params m_saved;
};
