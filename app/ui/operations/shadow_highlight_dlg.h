// The Shadow/Highlight dialog: a shadow power and a highlight power around a
// midtone point (EV relative to the display's white, not below the image's
// minimum, picked from the image with a pipette) over a radius, optionally
// with the halo-reducing kernel and its quality. The operation is one step,
// "shadow-highlight" or "3shadow-highlight". The dialog is never neutral.
#pragma once

#include "core/shadow_highlight_operation.h"
#include "ui/operations/operation_base_dlg.h"

class QCheckBox;
class QToolButton;
class editValidatorDouble;
class sliderDblclk;

inline constexpr int kShadowHighlightType = 24;

class shadowHighlightDlg : public operationBaseDlg, public shadowHighlightOperation {
    Q_OBJECT
public:
    explicit shadowHighlightDlg(QWidget* parent, int type = kShadowHighlightType);
    ~shadowHighlightDlg() override;

    void setPipettePoint(QPoint point) override;
    bool isInputValid() override;
    void releasePipettes() override;
    _operation_ui makeOperation() override;

    // The slider position of a midtone: the integer part of 60 - 6 |x|.
    static int midtonePosition(double midtone);

    double midtone() const { return midtone_; }
    double highlightPower() const { return highlight_power_; }
    double shadowPower() const { return shadow_power_; }
    double radiusPercent() const { return radius_; }
    int quality() const { return quality_; }

public slots:
    void setValueMidtonePoint(int position);
    void setValueMidtonePoint(QString text);
    void setValueHighlightPower(int position);
    void setValueHighlightPower(QString text);
    void setValueShadowPower(int position);
    void setValueShadowPower(QString text);
    void setValueRadius(int position);
    void setValueRadius(QString text);
    void clickedMidtonePipette();
    void sliderReduceHaloArtifactPreview();
    void preview();

    void presetApply(_preset_item preset) override;
    void presetCreate(_preset_item& preset) override;
    void presetDefault() override;

private:
    void updateQualityTooltip();
    // The midtone max(m, -2) with its slider.
    void setDefaultMidtone();

    QToolButton* midtonePipetteButton = nullptr;
    sliderDblclk* sliderMidtone = nullptr;
    sliderDblclk* sliderHighlight = nullptr;
    sliderDblclk* sliderShadow = nullptr;
    sliderDblclk* sliderRadius = nullptr;
    sliderDblclk* sliderQuality = nullptr;
    editValidatorDouble* editMidtone = nullptr;
    editValidatorDouble* editHighlight = nullptr;
    editValidatorDouble* editShadow = nullptr;
    editValidatorDouble* editRadius = nullptr;
    QCheckBox* checkReduceHalo = nullptr;
};
