// Dynamic range mapping with Highlights Priority: the user picks the point of
// the image that is to become 18% grey (the grey-point pipette, tool 4); the
// mapping ("wand-highlights") takes that point's mean brightness. Until a
// point with a finite brightness is picked it takes 0.2549470067. No
// presets.
#pragma once

#include "core/operation.h"
#include "ui/operations/operation_base_dlg.h"

class QLabel;
class QToolButton;

class automaticToneMappingDlg : public operationBaseDlg {
    Q_OBJECT
public:
    static constexpr int kType = 36;

    // `parent` is the main window.
    explicit automaticToneMappingDlg(QWidget* parent);

    float bavg() const { return Bavg; }

    void setPipettePoint(QPoint point) override;
    _operation_ui makeOperation() override;
    void releasePipettes() override;

    QToolButton* grayPipetteButton = nullptr;
    QLabel* hintLabel = nullptr;

public slots:
    void clickGrayPipette();

private:
    _operation_ui m_operation{kType};
    float Bavg;
};
