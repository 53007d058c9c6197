// Options of the OpenEXR writer: no compression, or one of the lossless or
// lossy compressions.
//
// Settings under the group: "/format" (0 none, 1 lossless, 2 lossy) and
// "/compression" (the index in that list; the lists' order is what stored
// settings rely on).
#pragma once

#include "ui/dialogs/save_options/base_setting.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

class exrSettingDlg : public baseSetting {
    Q_OBJECT
public:
    exrSettingDlg(bool originalAvailable, const QString& settingsGroup, QWidget* parent = nullptr);

    QRadioButton* radioButtonNoCompression = nullptr;
    QRadioButton* radioButtonLosslessCompression = nullptr;
    QComboBox* comboBoxLosslessCompression = nullptr;
    QRadioButton* radioButtonLossyCompression = nullptr;
    QComboBox* comboBoxLossyCompression = nullptr;
    QCheckBox* checkBoxOriginalQuality = nullptr;
    QPushButton* buttonOk = nullptr;
    QPushButton* buttonCancel = nullptr;

public slots:
    zel::_config_params getOptions() override;

private slots:
    void on_buttonOk_clicked();
    void on_buttonCancel_clicked();
    void on_radioButtonLosslessCompression_toggled(bool checked);
    void on_radioButtonLossyCompression_toggled(bool checked);
    void on_radioButtonNoCompression_toggled(bool checked);

private:
    void buildForm();

    int m_kind = 0;  // 0 none, 1 lossless, 2 lossy
};
