/*
 * A small dialog that asks for a preset name. Each edit of the line edit is copied into m_text and
 * decides whether OK is enabled. Both the OK button and Enter go through one slot, which accepts
 * only a name with a visible character.
 */
#include "ui/presets/add_preset_dlg.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "ui_add_preset_form.h"

addPresetDlg::addPresetDlg(QWidget* parent)
    : CustomDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      m_ui(new Ui::addPresetDialog) {
    m_ui->setupUi(this);
    setWindowTitle(QDialog::windowTitle());
    setFixedSize(253, 117);
    // The accepted signal goes through the OK slot rather than straight to accept(), so the
    // blank-name check also applies when Enter triggers the button box.
    connect(m_ui->presetButtonBox, &QDialogButtonBox::accepted, this, &addPresetDlg::on_pushButtonOk_clicked);
    connect(m_ui->presetButtonBox, &QDialogButtonBox::rejected, this, &addPresetDlg::on_pushButtonCancel_clicked);
    connect(m_ui->lineEdit, &QLineEdit::textChanged, this, &addPresetDlg::on_lineEdit_textChanged);
    // Called once by hand so OK starts in the right state for the edit's initial text, because
    // textChanged fires only on later edits.
    on_lineEdit_textChanged(m_ui->lineEdit->text());
}

addPresetDlg::~addPresetDlg() { delete m_ui; }

QLineEdit* addPresetDlg::lineEdit() const { return m_ui->lineEdit; }

QDialogButtonBox* addPresetDlg::buttonBox() const { return m_ui->presetButtonBox; }

void addPresetDlg::on_pushButtonOk_clicked() {
    if (m_text.trimmed().isEmpty()) return;  // Enter in an empty edit
    accept();
}

void addPresetDlg::on_pushButtonCancel_clicked() { reject(); }

void addPresetDlg::on_lineEdit_textChanged(const QString& text) {
    m_text = text;
    // The button box may have no Ok button, in which case nothing is enabled or disabled.
    if (QPushButton* ok = m_ui->presetButtonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(!text.trimmed().isEmpty());
}
