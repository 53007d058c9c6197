// The Saturation dialog: six vertical sliders set a chroma gain for red,
// yellow, green, cyan, blue and magenta, each over a chroma ramp of its hue;
// a global saturation slider moves all six together (a slider pushed
// against its end loses its offset from the others); a hue slider turns all
// hues. Slider position p means the gain 5^((p - 100) / 100).
#pragma once

#include <array>

#include "core/saturation_operation.h"
#include "ui/operations/operation_base_dlg.h"

class QLabel;
class QResizeEvent;
class editValidatorDouble;
class editValidatorInt;
class sliderColor;
class sliderDblclk;

class saturationDlg : public operationBaseDlg, public saturationOperation {
    Q_OBJECT
public:
    explicit saturationDlg(QWidget* parent);
    ~saturationDlg() override;

    bool isNeutral() override;
    bool isInputValid() override;
    _operation_ui makeOperation() override;

    // The gain of a slider position, and the position of a gain (the
    // rounded 100 log5(gain) + 100, within 0..200; `fallback` for a gain
    // without a logarithm: 0, negative, not a number).
    static double gainOfPosition(int position);
    static int positionOfGain(double gain, int fallback);

    sliderColor* gainSlider(int sector) const { return sliders[size_t(sector)]; }
    QLabel* gainLabel(int sector) const { return labels[size_t(sector)]; }
    sliderDblclk* saturationSlider() const { return sliderSaturation; }
    sliderDblclk* hueSlider() const { return sliderHue; }
    editValidatorDouble* saturationEdit() const { return editSaturation; }
    editValidatorInt* hueEdit() const { return editHue; }
    QCheckBox* previewBox() const { return previewButton; }
    QPushButton* ok() const { return okButton; }
    QPushButton* cancel() const { return cancelButton; }

public slots:
    void setValueSaturation(QString text);
    void setValueHue(QString text);
    void setValueHue(int value);
    void setValueRed(int position);
    void setValueGreen(int position);
    void setValueYellow(int position);
    void setValueBlue(int position);
    void setValueCyan(int position);
    void setValueMagenta(int position);
    void setSliderSaturation(int position);
    // The display conversion changed: the six ramps again.
    void updateImages();
    void sliderSaturationDblclkReleased();

    void presetApply(_preset_item preset) override;
    void presetCreate(_preset_item& preset) override;
    void presetDefault() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setGain(int sector, int position);
    void showGain(int sector);
    // Every gain slider by (position - last global position), clamped to
    // its range; their colour slots run. Then the last position is the new.
    void shiftSliders(int position);

    std::array<sliderColor*, kSectors> sliders{};
    std::array<QLabel*, kSectors> labels{};
    sliderDblclk* sliderSaturation = nullptr;
    editValidatorDouble* editSaturation = nullptr;
    sliderDblclk* sliderHue = nullptr;
    editValidatorInt* editHue = nullptr;
    int lastSaturation = 100;
};
