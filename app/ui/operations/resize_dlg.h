// The Resize dialog: the new width and height in pixels or in percent of the
// current size, optionally keeping the proportions. Integer edits without
// sliders; no preview. In percent mode a label shows the size in pixels that
// OK will give.
#pragma once

#include "core/resize_operation.h"
#include "ui/operations/operation_base_dlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class editValidatorInt;

class resizeDlg : public operationBaseDlg, public resizeOperation {
    Q_OBJECT
public:
    // The image size comes from the main window ("getImageWidthHeight").
    explicit resizeDlg(QWidget* parent);
    ~resizeDlg() override;

    // The image's own size: the edits show it (silently); the record keeps
    // its values.
    void setImageSize(int width, int height);
    // Each edit's range: 1 to 300 in percent mode, 1 to three times the
    // image's side in pixel mode.
    void updateRanges();

    bool isNeutral() override;
    bool isInputValid() override;
    _operation_ui makeOperation() override;

public slots:
    void editChangedWidth(QString text);
    void editChangedHeight(QString text);
    void clickedConstrainProportions();
    void changeComboType(int index);
    void presetDefault() override;
    void presetCreate(_preset_item& preset) override;
    void presetApply(_preset_item preset) override;

private:
    bool percentMode() const;
    void updateSizeLabel();
    void updateRatios();
    // Both edits show the values silently.
    void showValues(int width, int height);

    int imageWidth0 = 0;
    int imageHeight0 = 0;
    float ratioWidthHeight = 0.0f;  // W0 / H0
    float ratioHeightWidth = 0.0f;  // H0 / W0

    QLabel* labelSize = nullptr;
    editValidatorInt* editWidth = nullptr;
    editValidatorInt* editHeight = nullptr;
    QComboBox* comboUnit = nullptr;
    QCheckBox* checkConstrain = nullptr;
};
