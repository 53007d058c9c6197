/*
 * Builds the Free Rotate dialog from a generated form and emits the mode whenever a radio button
 * becomes checked. The rotation tool's angle comes in through changingRotateAngle and is stored in
 * the freeRotateOperation record. OK is routed to clickedOkButton at construction and again on
 * every show. That handler resets the preview status before the base's OK handler runs.
 */
#include "ui/operations/free_rotate_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

freeRotateDlg::freeRotateDlg(QWidget* parent) : operationBaseDlg(parent, 22), freeRotateOperation() {
    // Registered so that the mode can pass through queued signal connections.
    qRegisterMetaType<enumFreeRotateMode>("enumFreeRotateMode");
    // The form's grid sits in the first cell of the dialog's content grid.
    auto* form = new QWidget(this);
    setupUi(form);
    connect(radioAutomatic, SIGNAL(toggled(bool)), this, SLOT(on_radioAutomatic_toggled(bool)));
    connect(radioHorizontal, SIGNAL(toggled(bool)), this, SLOT(on_radioHorizontal_toggled(bool)));
    connect(radioVertical, SIGNAL(toggled(bool)), this, SLOT(on_radioVertical_toggled(bool)));

    setWindowTitle(translated_type_name());
    previewButton->hide();
    toolButtonPresets->hide();
    radioAutomatic->setChecked(true);
    takeOkButton();
    // The status label is shrunk as well as hidden, so it takes no room in the fixed frame.
    labelStatus->setFixedSize(1, 1);
    labelStatus->hide();

    gridLayout->addWidget(form, 0, 0);
    // A fixed 220 x 220, whatever the controls would ask for.
    mainLayout->setSizeConstraint(QLayout::SetNoConstraint);
    setFixedSize(220, 220);
}

freeRotateDlg::~freeRotateDlg() = default;

void freeRotateDlg::takeOkButton() {
    // The base's direct connection is removed, so a click reaches on_okButton_clicked only through
    // clickedOkButton; UniqueConnection keeps repeated calls from stacking connections.
    disconnect(okButton, SIGNAL(clicked()), this, SLOT(on_okButton_clicked()));
    connect(okButton, SIGNAL(clicked()), this, SLOT(clickedOkButton()), Qt::UniqueConnection);
}

void freeRotateDlg::showEvent(QShowEvent* event) {
    // The base wires OK to its own handler again when shown.
    operationBaseDlg::showEvent(event);
    takeOkButton();
}

void freeRotateDlg::setMode(enumFreeRotateMode mode) {
    mode_ = mode;
    emit changedRotateMode(mode);
}

void freeRotateDlg::on_radioAutomatic_toggled(bool checked) {
    if (checked) setMode(freeRotateAutomatic);
}

void freeRotateDlg::on_radioHorizontal_toggled(bool checked) {
    if (checked) setMode(freeRotateHorizontal);
}

void freeRotateDlg::on_radioVertical_toggled(bool checked) {
    if (checked) setMode(freeRotateVertical);
}

void freeRotateDlg::changingRotateAngle(float angle) { setAngle(angle); }

void freeRotateDlg::clickedOkButton() {
    // The preview status is reset first, so the base handler does not reuse a preview result.
    setPreviewStatus(previewNone);
    on_okButton_clicked();
}

_operation_ui freeRotateDlg::makeOperation() { return freeRotateOperation::makeOperation(); }
