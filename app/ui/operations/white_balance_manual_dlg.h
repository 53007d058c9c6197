// The manual white balance of a camera RAW image: opens by itself after a
// RAW file was opened (or a single merge made) in the manual white-balance
// mode. The white (the source colour) starts at the camera's as-shot white;
// the user picks a neutral point on the image, types chroma and hue, or
// derives the white from a colour temperature and a tint; a highlight
// recovery blends clipped highlights. Previews re-develop the screen-size
// copy of the RAW data, OK the full RAW source.
#pragma once

#include <QPoint>
#include <QString>

#include <memory>

#include "ui/operations/operation_base_dlg.h"
#include "ui/operations/whitebalance_operation_manual.h"

class QCheckBox;
class QLabel;
class QPushButton;
class _bitmap_image_rgb32;
class colorSamplesWidget;
class editValidatorDouble;
class editValidatorInt;
class sliderDblclk;
namespace zel::image {
class _internal_image;
}

class whiteBalanceManualDlg : public operationBaseDlg, public whitebalance_operation_manual {
    Q_OBJECT
public:
    static constexpr int kWheelSize = 801;
    static constexpr float kWheelB0 = 1.416372f;
    // One step of the recovery slider: the float nearest 1/6, as a double.
    static constexpr double kRecoveryStep = 0.1666666716337204;

    explicit whiteBalanceManualDlg(QWidget* parent);
    ~whiteBalanceManualDlg() override;

    void showDialog() override;
    // Called by the main window right after the dialog is shown: the pick
    // image and the as-shot white from the image state.
    void initFromImage();
    void setPipettePoint(QPoint point) override;
    void updateStatusMessage() override;
    bool isInputValid() override;
    void releasePipettes() override;
    _operation_ui makeOperation() override;
    // The source swatch in the colour-wheel picture's colour of the source.
    virtual void refreshSourceSwatch();

    // The parts, for tests.
    colorSamplesWidget* samples() const { return samples_; }
    editValidatorDouble* recoveryEdit() const { return editHighlight_; }
    sliderDblclk* recoverySlider() const { return sliderHighlight_; }
    QCheckBox* colorTemperatureBox() const { return checkColorTemp_; }
    editValidatorInt* colorTemperatureEdit() const { return editColorTemp_; }
    sliderDblclk* colorTemperatureSlider() const { return sliderColorTemp_; }
    editValidatorInt* tintEdit() const { return editTint_; }
    sliderDblclk* tintSlider() const { return sliderTint_; }
    QCheckBox* previewBox() const { return previewButton; }
    QPushButton* ok() const { return okButton; }
    const zel::image::_internal_image* pickImage() const { return pickImage_.get(); }

signals:
    void textEdited(QString text);

public slots:
    void editChangedSrcC(QString text);
    void editChangedSrcH(QString text);
    void editChangedColorTemp(QString text);
    void editChangedTint(QString text);
    void editChangedHighlightRecovery(QString text);
    void sliderColorTempValueChanged(int value);
    void sliderHighlightRecoveryValueChanged(int value);
    void sliderTintValueChanged(int value);
    void checkChangedColorTemp(int state);
    void clickedOkButton();
    void presetApply(_preset_item preset) override;
    void presetCreate(_preset_item& preset) override;
    void presetDefault() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void commonSetup();
    void refreshPreviewIfValid();
    // The white of the temperature and tint becomes the source.
    void sourceFromTemperature(float temperature, float tint);
    // The as-shot white of the image state ({qor: 1, "tone_e", "tone_f"}).
    zel::color::_color asShotWhite() const;
    // Sets or clears "use_original_raw_image" of the unpreviewed state.
    void markOriginalRawImage(bool use);

    colorSamplesWidget* samples_ = nullptr;
    QLabel* labelHighlight_ = nullptr;
    editValidatorDouble* editHighlight_ = nullptr;
    sliderDblclk* sliderHighlight_ = nullptr;
    QCheckBox* checkColorTemp_ = nullptr;
    editValidatorInt* editColorTemp_ = nullptr;
    QLabel* labelK_ = nullptr;
    sliderDblclk* sliderColorTemp_ = nullptr;
    QLabel* labelTint_ = nullptr;
    editValidatorInt* editTint_ = nullptr;
    sliderDblclk* sliderTint_ = nullptr;
    std::unique_ptr<_bitmap_image_rgb32> wheelBitmap_;
    std::unique_ptr<zel::image::_internal_image> wheelImage_;
    std::unique_ptr<zel::image::_internal_image> pickImage_;
    colorSample savedSource_;
    bool resetting_ = false;
};
