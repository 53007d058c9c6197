// The Sharpness dialog (dialog type 13): raises the local contrast over a
// small radius in pixels with the halo-reducing kernel. The operation (type
// 14, "Sharpness") is one "3local-contrast" step; the radius slider steps
// through `sharpness_radius_stops`.
#pragma once

#include "core/operation.h"
#include "ui/operations/operation_base_dlg.h"

class editValidatorDouble;
class sliderDblclk;

inline constexpr int kSharpnessDialogType = 13;
inline constexpr int kSharpnessOperationType = 14;
inline constexpr int sharpness_radius_stop_count = 17;
extern const float sharpness_radius_stops[sharpness_radius_stop_count];

class sharpnessOperation : public _operation_ui {
public:
    sharpnessOperation() : _operation_ui(kSharpnessOperationType) {}
    ~sharpnessOperation() override = default;

protected:
    float power = 0.0f;   // 1 = unchanged
    float radius = 0.0f;  // pixels
};

class sharpnessDlg : public operationBaseDlg, public sharpnessOperation {
    Q_OBJECT
public:
    explicit sharpnessDlg(QWidget* parent, int type = kSharpnessDialogType);
    ~sharpnessDlg() override;

    bool isNeutral() override;
    bool isInputValid() override;
    _operation_ui makeOperation() override;

    float powerValue() const { return power; }
    float radiusPixels() const { return radius; }

public slots:
    void changedGammaSlider(int position);
    void changedRadiusSlider(int position);
    void editChangedGamma(QString text);
    void editChangedRadius(QString text);

    void presetApply(_preset_item preset) override;
    void presetCreate(_preset_item& preset) override;
    void presetDefault() override;

private:
    sliderDblclk* sliderGamma = nullptr;
    sliderDblclk* sliderRadius = nullptr;
    editValidatorDouble* editGamma = nullptr;
    editValidatorDouble* editRadius = nullptr;
};
