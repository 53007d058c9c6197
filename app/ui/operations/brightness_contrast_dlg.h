// The Brightness/Contrast dialog: exposure in EV, the global contrast power,
// the local contrast power over a radius (optionally with the slower
// halo-reducing kernel and its quality), and two pipettes that set the
// exposure from the image (the bright point becomes the display's white, the
// mean around a click an 18% grey). "Keep local contrast" holds the local
// power at the inverse of the contrast power. The operation is always the
// three steps "brightness", "contrast" and "local-contrast" or
// "3local-contrast".
#pragma once

#include "ui/operations/brightness_contrast_operation.h"
#include "ui/operations/operation_base_dlg.h"

class QCheckBox;
class QLabel;
class QToolButton;
class editValidatorDouble;
class sliderDblclk;

inline constexpr int kBrightnessContrastType = 6;

class brightnessContrastDlg : public operationBaseDlg, public brightnessContrastOperation {
    Q_OBJECT
public:
    explicit brightnessContrastDlg(QWidget* parent, int type = kBrightnessContrastType);
    ~brightnessContrastDlg() override;

    void setPipettePoint(QPoint point) override;
    bool isNeutral() override;
    bool isInputValid() override;
    void releasePipettes() override;
    _operation_ui makeOperation() override;

    // The values as the record holds them.
    double brightnessEv() const { return brightness; }
    double contrast() const { return contrastPower; }
    double localContrast() const { return localContrastPower; }
    double radiusPercent() const { return radius; }
    bool keepsLocalContrast() const { return keepLocalContrast; }
    int pipette() const { return pipetteMode; }

public slots:
    void setValueBrightness(int position);
    void setValueBrightness(QString text);
    void setValueContrastPower(int position);
    void setValueContrastPower(QString text);
    void setValueLocalContrastPower(int position);
    // `linked`: the value follows the contrast power ("Keep local contrast");
    // otherwise the user typed it and the link is cut.
    void setValueLocalContrastPower(QString text, bool linked);
    void setValueLocalContrastPower(QString text);
    void setValueRadius(int position);
    void setValueRadius(QString text);
    void setKeepLocalContrast(int state);
    void uncheckKeepLocalContrast();
    void uncheckKeepLocalContrast(QString text);
    void clickBrightPipette();
    void clickGrayPipette();
    void sliderReduceHaloArtifactPreview();
    void preview();

    void presetApply(_preset_item preset) override;
    void presetCreate(_preset_item& preset) override;
    void presetDefault() override;

private:
    void updateQualityTooltip();

    QToolButton* brightPipetteButton = nullptr;
    QToolButton* grayPipetteButton = nullptr;
    QLabel* pipetteLabel = nullptr;
    sliderDblclk* sliderBrightness = nullptr;
    sliderDblclk* sliderContrast = nullptr;
    sliderDblclk* sliderLocalContrast = nullptr;
    sliderDblclk* sliderRadius = nullptr;
    sliderDblclk* sliderQuality = nullptr;
    editValidatorDouble* editBrightness = nullptr;
    editValidatorDouble* editContrast = nullptr;
    editValidatorDouble* editLocalContrast = nullptr;
    editValidatorDouble* editRadius = nullptr;
    QCheckBox* checkKeepLocalContrast = nullptr;
    QCheckBox* checkReduceHalo = nullptr;
    // The span of the contrast and local-contrast sliders.
    int sliderSpanContrast = 120;
    int sliderSpanLocalContrast = 120;
};
