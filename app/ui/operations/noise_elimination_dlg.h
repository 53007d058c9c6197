// The Noise Elimination dialog: brightness noise and colour noise, each
// switched on by its check box and set by a radius and a threshold. While it
// is open the image view shows the noise preview area; the main window
// previews the operation on that area only, and OK runs it afresh on the
// whole image. Cancel (and any other way of closing without OK) first stops
// the previews the main window's redraws would ask for.
#pragma once

#include <QPointer>

#include "core/noise_elimination_operation.h"
#include "ui/operations/operation_base_dlg.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QSpacerItem;
class editValidatorDouble;
class sliderDblclk;

class noiseEliminationDlg : public operationBaseDlg, public noiseEliminationOperation {
    Q_OBJECT
public:
    explicit noiseEliminationDlg(QWidget* parent);
    ~noiseEliminationDlg() override;

    // The base's showDialog, then the defaults (no preview yet: the area
    // asks for one when the user drags it).
    void showDialog() override;
    bool isNeutral() override;
    bool isInputValid() override;
    _operation_ui makeOperation() override;

    QCheckBox* previewBox() const { return previewButton; }
    QPushButton* ok() const { return okButton; }
    QPushButton* cancel() const { return cancelButton; }

public slots:
    void on_checkBrightnessNoise_stateChanged(int state);
    void on_checkColorNoise_stateChanged(int state);
    void on_sliderThresholdBrightness_valueChanged(int position);
    void on_editThresholdBrightness_textEdited(QString text);
    void on_sliderThresholdColor_valueChanged(int position);
    void on_editThresholdColor_textEdited(QString text);
    void on_sliderRadiusColor_valueChanged(int position);
    void on_editRadiusColor_textEdited(QString text);
    void on_sliderRadiusBrightness_valueChanged(int position);
    void on_editRadiusBrightness_textEdited(QString text);
    // The preview area was moved.
    void operationPreview();
    void clickedOkButton();
    void clickedCancelButton();
    // The main window redrew the image: a new preview for the area.
    void updateImages();

    void presetApply(_preset_item preset) override;
    void presetCreate(_preset_item& preset) override;
    void presetDefault() override;
    // The edits' validity alone decides the message: switching both kinds
    // off disables OK but is no incorrect input.
    void isValidInput(bool valid) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Each control connected once again (whatever connected by name since)
    // and the form kept at its size.
    void showEvent(QShowEvent* event) override;

private:
    // The form "NoiseElimination": its widgets by object name, in the grid
    // "layoutNoise" in the first cell of the content grid.
    void setupForm();
    // One connection from each control to its slot, whatever connected the
    // slots by name before.
    void connectControls();
    void setBrightnessGroupEnabled(bool on);
    void setColorGroupEnabled(bool on);
    void fitForm();
    void applyDefaults();
    bool editsValid() const;
    void stopPreviews();
    void resumePreviews();

    QGridLayout* layoutNoise = nullptr;
    QCheckBox* checkBrightnessNoise = nullptr;
    QCheckBox* checkColorNoise = nullptr;
    QLabel* labelRadiusBr = nullptr;
    QLabel* labelRadiusColor = nullptr;
    QLabel* labelThresholdBr = nullptr;
    QLabel* labelThresholdColor = nullptr;
    QLabel* labelRadiusPx = nullptr;
    QLabel* labelRadiusColorPx = nullptr;
    editValidatorDouble* editRadiusBrightness = nullptr;
    editValidatorDouble* editRadiusColor = nullptr;
    editValidatorDouble* editThresholdBrightness = nullptr;
    editValidatorDouble* editThresholdColor = nullptr;
    sliderDblclk* sliderRadiusBrightness = nullptr;
    sliderDblclk* sliderRadiusColor = nullptr;
    sliderDblclk* sliderThresholdBrightness = nullptr;
    sliderDblclk* sliderThresholdColor = nullptr;
    QSpacerItem* spacer_ = nullptr;
    QPointer<QObject> window_;
    bool previewsConnected_ = false;
};
