// The White Balance dialog: maps a colour of the image (the source, picked
// with the pipette, typed, or derived from a colour temperature) onto a
// target placed on a picture of the chroma plane (neutral by default), with
// the Bradford adaptation (Standard) or the locus mapping (Norvalis).
#pragma once

#include <QPoint>
#include <QString>

#include <memory>

#include "ui/operations/operation_base_dlg.h"
#include "ui/operations/whitebalance_operation.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class _bitmap_image_rgb32;
class _gamut_widget;
class colorSamplesWidget;
class editValidatorInt;
class sliderDblclk;
namespace zel::image {
class _internal_image;
}

class whitebalanceDlg : public operationBaseDlg, public whitebalance_operation {
    Q_OBJECT
public:
    static constexpr int kPictureSize = 801;
    static constexpr float kPictureB0 = 1.416372f;
    // Targets on a darker part of the picture lie outside the valid
    // chromaticities.
    static constexpr float kDarkLimit = 0.18f;

    explicit whitebalanceDlg(QWidget* parent);
    ~whitebalanceDlg() override;

    void showDialog() override;
    void setPipettePoint(QPoint point) override;
    bool isNeutral() override;
    void updateStatusMessage() override;
    bool isInputValid() override;
    void releasePipettes() override;
    _operation_ui makeOperation() override;

    // The parts, for tests.
    colorSamplesWidget* samples() const { return samples_; }
    _gamut_widget* gamut() const { return gamut_; }
    QCheckBox* colorTemperatureBox() const { return checkColorTemp_; }
    editValidatorInt* colorTemperatureEdit() const { return editColorTemp_; }
    sliderDblclk* colorTemperatureSlider() const { return sliderColorTemp_; }
    QComboBox* modeBox() const { return comboMode_; }
    QLabel* zoomLabel() const { return zoomLabel_; }
    QPushButton* zoomInButton() const { return zoomIn_; }
    QPushButton* zoomOutButton() const { return zoomOut_; }
    QCheckBox* previewBox() const { return previewButton; }
    QPushButton* ok() const { return okButton; }
    bool isOutOfRange() const { return outOfRange_; }
    const zel::image::_internal_image* pictureImage() const { return wheelImage_.get(); }

public slots:
    void zoom_in_slot();
    void zoom_out_slot();
    void markerGamutChanging(QPoint point);
    void markerGamutChanged(QPoint point);
    void zoomGamutChanged(float zoom);
    void editChangedDestC(QString text);
    void editChangedDestH(QString text);
    void editChangedSrcC(QString text);
    void editChangedSrcH(QString text);
    void editChangedColorTemp(QString text);
    void comboModeActivated(int index);
    void sliderColorTempValueChanged(int value);
    void checkChangedColorTemp(int state);
    void updateImages();
    void clickedOkButton();
    void presetApply(_preset_item preset) override;
    void presetCreate(_preset_item& preset) override;
    void presetDefault() override;

signals:
    // Typing in the colour edits (the samples widget sends it here); it
    // reaches the base's textEdited.
    void textEdited(QString text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A preview of the current values when they are valid and the Preview
    // box is ticked; otherwise the preview only becomes stale.
    void refreshPreviewIfValid();
    // The picture's display bitmap again, through the current display
    // conversion.
    void renderPicture();
    // The cross mark and the source swatch at the source colour.
    void placeCrossMark();
    // The target marker (and, inside the picture, the target swatch and the
    // dark-part test) at the target colour.
    void placeTargetMarker();
    // The source from the samples widget's source (after it was set).
    void takeSourceFromSamples();
    // True when the picture's working-image pixel lies on the dark part.
    bool isDarkAt(QPoint point) const;
    QColor pictureColorAt(QPoint point) const;
    void resetMarks();

    bool outOfRange_ = false;
    colorSamplesWidget* samples_ = nullptr;
    QPushButton* zoomIn_ = nullptr;
    QPushButton* zoomOut_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    _gamut_widget* gamut_ = nullptr;
    std::unique_ptr<_bitmap_image_rgb32> wheelBitmap_;
    std::unique_ptr<zel::image::_internal_image> wheelImage_;
    QCheckBox* checkColorTemp_ = nullptr;
    editValidatorInt* editColorTemp_ = nullptr;
    QLabel* labelK_ = nullptr;
    sliderDblclk* sliderColorTemp_ = nullptr;
    QLabel* labelMode_ = nullptr;
    QComboBox* comboMode_ = nullptr;
    colorSample savedSource_;
    bool resetting_ = false;
};
