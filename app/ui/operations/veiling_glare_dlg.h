// The Veiling Glare dialog (type 25): takes an even haze of stray light off
// every pixel (or adds one), a share of a base brightness. The base point is
// 18% of the display's white, or the mean brightness around a pipette click;
// the amount is a percentage of it, its sign kept. The operation is one
// "bleaching-absolute" step.
#pragma once

#include "core/operation.h"
#include "ui/operations/operation_base_dlg.h"

class QLabel;
class QToolButton;
class editValidatorInt;
class sliderDblclk;

inline constexpr int kVeilingGlareType = 25;

class veilingGlareOperation : public _operation_ui {
public:
    explicit veilingGlareOperation(int type = kVeilingGlareType);
    ~veilingGlareOperation() override = default;

    // The default base point: 18% of the display's white.
    static float defaultBaseBrightness();
    static float defaultBaseEv();

protected:
    // Sets the base point to the default.
    void setDefaultBasePoint();

    int amount = 0;              // percent of the base brightness, -100..100
    float baseEv = 0.0f;         // log2(base brightness / display white)
    float baseBrightness = 0.0f; // B of the base point
};

class veilingGlareDlg : public operationBaseDlg, public veilingGlareOperation {
    Q_OBJECT
public:
    explicit veilingGlareDlg(QWidget* parent, int type = kVeilingGlareType);
    ~veilingGlareDlg() override;

    void setPipettePoint(QPoint point) override;
    bool isNeutral() override;
    bool isInputValid() override;
    void releasePipettes() override;
    _operation_ui makeOperation() override;

    int amountPercent() const { return amount; }
    float basePointEv() const { return baseEv; }
    float basePointBrightness() const { return baseBrightness; }

public slots:
    void setValueAmount(int value);
    void setValueAmount(QString text);
    void clickedPipette();

    void presetApply(_preset_item preset) override;
    void presetCreate(_preset_item& preset) override;
    void presetDefault() override;

private:
    // The base label: the base EV, or "N/A" when it is not finite.
    void showBaseEv();

    QToolButton* pipetteButton = nullptr;
    QLabel* baseLabel = nullptr;
    editValidatorInt* editAmount = nullptr;
    sliderDblclk* sliderAmount = nullptr;
};
