/*
 * Builds the welcome form in code: three large icon buttons in a grid, each with a centred caption
 * beneath, above a check box. Slots are wired by object name, and the window is fixed at its built
 * size without a maximise button.
 */
#include "ui/dialogs/start_up_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

StartUpDlg::StartUpDlg(QWidget* parent) : CustomDialog(parent) {
    buildForm();
    QMetaObject::connectSlotsByName(this);
    // CustomizeWindowHint makes the title-bar hints apply as given, so clearing the maximise hint
    // removes that button.
    CustomDialog::setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::CustomizeWindowHint);
    // size() here is the size set by buildForm's resize, so the dialog can neither grow nor
    // shrink.
    CustomDialog::setFixedSize(size());
}

void StartUpDlg::buildForm() {
    setObjectName(QStringLiteral("StartUpDlg"));
    resize(463, 255);
    setMinimumSize(344, 150);
    setWindowTitle(tr("Welcome to Glinmere"));

    groupBox = new QGroupBox(tr("What would you like to do?"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* columns = new QGridLayout(groupBox);

    // Makes one column: the button in row 0 and its label in row 1 at the given index, filling the
    // member pointers passed by reference. The object names keep connectSlotsByName working.
    const auto column = [&](int index, QPushButton*& button, const char* buttonName, const QString& icon,
                            QLabel*& label, const char* labelName, const QString& text) {
        button = new QPushButton(groupBox);
        button->setObjectName(QLatin1String(buttonName));
        button->setMinimumSize(120, 120);
        button->setMaximumSize(125, 125);
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(100, 100));
        label = new QLabel(text, groupBox);
        label->setObjectName(QLatin1String(labelName));
        label->setAlignment(Qt::AlignCenter);
        columns->addWidget(button, 0, index, Qt::AlignHCenter);
        columns->addWidget(label, 1, index, Qt::AlignHCenter | Qt::AlignTop);
    };
    column(0, mergeButton, "mergeButton", QStringLiteral(":/toolbar/res/merge_button.png"), label, "label",
           tr("Create/merge a new\nHDR image"));
    column(1, openButton, "openButton", QStringLiteral(":/toolbar/res/open_button.png"), label_2, "label_2",
           tr("Open an existing\n image"));
    column(2, batchButton, "batchButton", QStringLiteral(":/toolbar/res/batch_button.png"), label_3, "label_3",
           tr("Batch processing"));

    dontShowDialogCheck = new QCheckBox(tr("Do not show this dialog at startup"), this);
    dontShowDialogCheck->setObjectName(QStringLiteral("dontShowDialogCheck"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox, 1);
    layout->addWidget(dontShowDialogCheck);
}

void StartUpDlg::on_mergeButton_clicked() {
    close();
    emit mergeImage();
}

void StartUpDlg::on_openButton_clicked() {
    close();
    emit openImage();
}

void StartUpDlg::on_batchButton_clicked() {
    close();
    emit batchProcessing();
}

void StartUpDlg::on_dontShowDialogCheck_stateChanged(int state) {
    // A cleared box means show, so checking it emits false.
    emit startUpDlgStateChanged(state == Qt::Unchecked);
}
