// Asks for the name of a new preset. OK stays disabled while the name is
// empty or only blanks: the store takes no preset without a visible name.
#pragma once

#include "ui/chrome/custom_dialog.h"

namespace Ui {
class addPresetDialog;
}

class QDialogButtonBox;
class QLineEdit;

class addPresetDlg : public CustomDialog {
    Q_OBJECT
public:
    explicit addPresetDlg(QWidget* parent = nullptr);
    ~addPresetDlg() override;

    // The name typed so far.
    QString text() const { return m_text; }

    QLineEdit* lineEdit() const;
    QDialogButtonBox* buttonBox() const;

public slots:
    void on_pushButtonOk_clicked();
    void on_pushButtonCancel_clicked();
    void on_lineEdit_textChanged(const QString& text);

private:
    Ui::addPresetDialog* m_ui;
    QString m_text;
};
