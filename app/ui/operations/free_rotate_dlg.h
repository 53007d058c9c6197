// The Free Rotate dialog: the user draws a line on the image with the view's
// rotation tool; the tool turns it into an angle as the mode chosen here
// says (automatic, level or upright reference) and reports it; OK rotates
// the image by that angle. No preview, no presets, no status line.
#pragma once

#include "core/free_rotate_operation.h"
#include "ui/operations/operation_base_dlg.h"
#include "ui/view/tool_free_rotate.h"

#include "ui_free_rotate_form.h"

class freeRotateDlg : public operationBaseDlg, public Ui::freeRotateForm, public freeRotateOperation {
    Q_OBJECT
public:
    explicit freeRotateDlg(QWidget* parent);
    ~freeRotateDlg() override;

    _operation_ui makeOperation() override;

    enumFreeRotateMode mode() const { return mode_; }

signals:
    // A mode button became checked; the main window hands it to the tool.
    void changedRotateMode(enumFreeRotateMode mode);

public slots:
    // The tool's angle in degrees.
    void changingRotateAngle(float angle);
    void on_radioAutomatic_toggled(bool checked);
    void on_radioHorizontal_toggled(bool checked);
    void on_radioVertical_toggled(bool checked);
    // OK always runs the rotation afresh.
    void clickedOkButton();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setMode(enumFreeRotateMode mode);
    // OK goes to clickedOkButton, once.
    void takeOkButton();

    enumFreeRotateMode mode_ = freeRotateAutomatic;
};
