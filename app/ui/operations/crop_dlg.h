// The Crop dialog: the user draws the rectangle with the view's crop tool
// (handles and a rule-of-thirds grid) or types its width and height; "Free
// Select", "Fixed Size" (the typed size) or "Aspect Ratio" (one of eleven)
// constrain it. A double click inside the rectangle is OK. No preview.
#pragma once

#include <QPointer>

#include "ui/operations/crop_operation.h"
#include "ui/operations/operation_base_dlg.h"
#include "ui/view/quad.h"

class QComboBox;
class QLabel;
class editValidatorInt;
class toolCrop;

class cropDlg : public operationBaseDlg, public cropOperation {
    Q_OBJECT
public:
    // The image size comes from the main window ("getImageWidthHeight").
    explicit cropDlg(QWidget* parent);
    ~cropDlg() override;

    // The view's crop tool: handles and grid on, an empty rectangle, and a
    // double click inside it runs OK. A tool given before lets go.
    void setToolCrop(toolCrop* tool);
    toolCrop* cropTool() const { return tool_; }
    cQuad* currentArea() const { return area_; }

    void showDialog() override;
    bool isNeutral() override;
    bool isInputValid() override;
    _operation_ui makeOperation() override;

public slots:
    // The rectangle changed under the mouse: the edits follow when asked,
    // the record always.
    void changingQuadArea(cQuad* area, bool updateEdits);
    void changingQuadArea(cQuad* area);
    void editWidthTextChanged(QString text);
    void editHeightTextChanged(QString text);
    void comboAspectActivated(int index);
    void comboTypeActivated(int mode);
    // The base's message only while there is a rectangle.
    void isValidInput(bool valid) override;
    void presetDefault() override;
    void presetCreate(_preset_item& preset) override;
    void presetApply(_preset_item preset) override;

protected:
    // Lets go of the rectangle and the tool's constraints.
    void closeEvent(QCloseEvent* event) override;

private:
    QSize aspectOf(int index) const;

    QComboBox* comboMode = nullptr;
    editValidatorInt* editWidth = nullptr;
    editValidatorInt* editHeight = nullptr;
    QLabel* labelSize = nullptr;
    QLabel* labelColon = nullptr;
    QLabel* labelAspect = nullptr;
    QComboBox* comboAspect = nullptr;
    QPointer<toolCrop> tool_;
    QPointer<cQuad> area_;
};
