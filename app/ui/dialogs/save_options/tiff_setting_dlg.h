// Options of the TIFF writer: 8, 16 or 32 bits (float) per channel and the
// ICC profile embedded into 8- and 16-bit files.
//
// Settings under the group: "/bits" (8, 16 or 32; any other value means 32),
// "/embbed_icc" (check state 0 or 2) and "/profile" (the profile's path;
// default the display profile).
#pragma once

#include "ui/dialogs/save_options/base_setting.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class tiffSettingDlg : public baseSetting {
    Q_OBJECT
public:
    tiffSettingDlg(bool originalAvailable, const QString& settingsGroup, QWidget* parent = nullptr);

    const QString& iccProfilePath() const { return m_iccPath; }

    QGroupBox* groupBoxBPP = nullptr;
    QRadioButton* radio8bpp = nullptr;
    QRadioButton* radio16bpp = nullptr;
    QRadioButton* radio32bpp = nullptr;
    QGroupBox* groupBoxEmbbedICC = nullptr;
    QCheckBox* checkBoxEnableICC = nullptr;
    QLineEdit* editIccFile = nullptr;
    QPushButton* buttonBrowseIcc = nullptr;
    QCheckBox* checkBoxOriginalQuality = nullptr;
    QPushButton* buttonOk = nullptr;
    QPushButton* buttonCancel = nullptr;

public slots:
    zel::_config_params getOptions() override;
    // The options of a float file without a profile: the merge results.
    zel::_config_params getFloatOptions();

private slots:
    void on_radio8bpp_toggled(bool checked);
    void on_radio16bpp_toggled(bool checked);
    void on_radio32bpp_toggled(bool checked);
    void on_buttonBrowseIcc_clicked();
    void on_checkBoxOriginalQuality_stateChanged(int state);
    void on_checkBoxEnableICC_stateChanged(int state);
    void on_buttonOk_clicked();
    void on_buttonCancel_clicked();

private:
    void buildForm();
    void setIccPath(const QString& path);

    QString m_iccPath;
};
