// Options of the JPEG writer: a quality preset, optimised Huffman tables,
// progressive coding and an embedded ICC profile.
//
// Settings under the group: "/quality" (slider position 0..2, default 2),
// "/optimize" and "/progressive" (check states 0 or 2, defaults 2 and 0),
// "/embbed_icc" (check state, default 0) and "/profile" (the profile's path;
// default the display profile).
#pragma once

#include <QList>
#include <QPair>

#include "ui/dialogs/save_options/base_setting.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class jpegSettingDlg : public baseSetting {
    Q_OBJECT
public:
    jpegSettingDlg(bool originalAvailable, const QString& settingsGroup, QWidget* parent = nullptr);

    const QString& iccProfilePath() const { return m_iccPath; }

    QSlider* sliderQuality = nullptr;
    QLabel* labelLow = nullptr;
    QLabel* labelQuality = nullptr;
    QLabel* labelHigh = nullptr;
    QCheckBox* checkBoxOptimize = nullptr;
    QCheckBox* checkBoxProgressive = nullptr;
    QCheckBox* checkBoxOriginalQuality = nullptr;
    QGroupBox* groupBoxEmbbedICC = nullptr;
    QCheckBox* checkBoxEnableICC = nullptr;
    QLineEdit* editIccFile = nullptr;
    QPushButton* buttonBrowseIcc = nullptr;
    QPushButton* buttonOk = nullptr;
    QPushButton* buttonCancel = nullptr;

public slots:
    zel::_config_params getOptions() override;

private slots:
    void on_buttonOk_clicked();
    void on_buttonCancel_clicked();
    void on_buttonBrowseIcc_clicked();
    void on_checkBoxProgressive_stateChanged(int state);
    void on_checkBoxOptimize_stateChanged(int state);
    void on_checkBoxOriginalQuality_stateChanged(int state);
    void on_checkBoxEnableICC_stateChanged(int state);
    void on_sliderQuality_valueChanged(int position);

private:
    void buildForm();
    void setIccPath(const QString& path);

    QString m_iccPath;
    // Quality value and name, by slider position.
    QList<QPair<QString, QString>> m_presets;
};
