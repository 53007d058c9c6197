// Options of the Qor writer: the precision as a visual error chosen on a
// six-step slider, or the source's own settings.
//
// Settings under the group: "/quality" (slider position 0..5, default 2).
#pragma once

#include "ui/dialogs/save_options/base_setting.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

class qorSetting : public baseSetting {
    Q_OBJECT
public:
    qorSetting(bool originalAvailable, const QString& settingsGroup, QWidget* parent = nullptr);

    // The visual error of a slider position (5, 2, 1, 0.5, 0.2, 0.1).
    static float visualError(int position);

    QSlider* sliderQuality = nullptr;
    QLabel* labelQuality = nullptr;
    QLabel* labelVisualError = nullptr;
    QCheckBox* checkBoxOriginalQualitySettings = nullptr;
    QPushButton* pushButtonOK = nullptr;
    QPushButton* pushButtonCancel = nullptr;

public slots:
    zel::_config_params getOptions() override;

private slots:
    void sliderQualityChanged(int position);
    void checkBoxOriginalQualityChanged(int state);
    void clickedOk();

private:
    void buildForm();
};
