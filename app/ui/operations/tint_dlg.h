// The Tint dialog: the whole image takes one colour, set by its saturation
// (chroma in percent) and hue (degrees) and shown in a swatch. The
// saturation slider shows the chroma ramp at the current hue, the hue slider
// the hue circle at the current saturation.
#pragma once

#include "core/tint_operation.h"
#include "ui/operations/operation_base_dlg.h"

class QLabel;
class QResizeEvent;
class _color_rect;
class editValidatorInt;
class sliderColor;

class tintDlg : public operationBaseDlg, public tintOperation {
    Q_OBJECT
public:
    explicit tintDlg(QWidget* parent);
    ~tintDlg() override;

    // The base's showDialog, then the defaults (which request a preview).
    void showDialog() override;
    bool isInputValid() override;
    _operation_ui makeOperation() override;

    sliderColor* saturationSlider() const { return sliderSaturation; }
    sliderColor* hueSlider() const { return sliderHue; }
    editValidatorInt* saturationEdit() const { return editSaturation; }
    editValidatorInt* hueEdit() const { return editHue; }
    _color_rect* swatch() const { return colorRect; }
    QCheckBox* previewBox() const { return previewButton; }
    QPushButton* ok() const { return okButton; }
    QPushButton* cancel() const { return cancelButton; }

public slots:
    void changedSaturationSlider(int value);
    void changedHueSlider(int value);
    void editChangedSaturation(QString text);
    void editChangedHue(QString text);
    // The display conversion changed: both ramps and the swatch again.
    void updateImages();

    void presetApply(_preset_item preset) override;
    void presetCreate(_preset_item& preset) override;
    void presetDefault() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateSwatch();
    void updateSaturationGradient();
    void updateHueGradient();
    // Saturation and hue through the slider slots, so that edits, sliders,
    // swatch and ramps follow; then the ramps and a preview.
    void applyValues(int saturation, int hue);

    editValidatorInt* editSaturation = nullptr;
    editValidatorInt* editHue = nullptr;
    sliderColor* sliderSaturation = nullptr;
    sliderColor* sliderHue = nullptr;
    _color_rect* colorRect = nullptr;
};
