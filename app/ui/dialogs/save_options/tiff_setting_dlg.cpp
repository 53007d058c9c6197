/*
 * Builds the TIFF save-options form and keeps m_options in step with it through handlers wired by
 * object name, each writing its option when its control changes. The bit depth decides whether a
 * profile can be embedded. Choosing 32 bits writes the float type, clears "tiff.profile" and
 * disables the ICC box; choosing 8 or 16 again restores the profile if the box is still checked.
 * The constructor sets defaults through the handlers and then restores stored choices. OK saves
 * them, and getFloatOptions forces the float case.
 */
#include "ui/dialogs/save_options/tiff_setting_dlg.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include "helpers/image/display_profile.h"
#include "ui/dialogs/icc_profile_file_dialog.h"

tiffSettingDlg::tiffSettingDlg(bool originalAvailable, const QString& settingsGroup, QWidget* parent)
    : baseSetting(settingsGroup, parent) {
    buildForm();
    QMetaObject::connectSlotsByName(this);

    // No button is checked yet, so this emits toggled and runs the 32-bit handler: float type,
    // empty profile and a disabled ICC box.
    radio32bpp->setChecked(true);
    on_checkBoxEnableICC_stateChanged(Qt::Unchecked);
    checkBoxOriginalQuality->setEnabled(originalAvailable);
    editIccFile->setReadOnly(true);
    setIccPath(display_profile_path());
    buttonOk->setDefault(true);

    if (hasSettingsGroup()) {
        QSettings settings;
        // A stored 8 or 16 checks that button and fires its handler. The 32-bit handler then sees
        // its own button cleared and enables the ICC box again.
        const int bits = settings.value(settingsKey("/bits"), 32).toInt();
        (bits == 8 ? radio8bpp : bits == 16 ? radio16bpp : radio32bpp)->setChecked(true);
        // The stored path first: the check state's handler puts the path it
        // holds into the options, and that must be the one shown.
        setIccPath(settings.value(settingsKey("/profile"), display_profile_path()).toString());
        // After a 32-bit restore the box stays disabled, so the stored embed state is skipped and
        // the profile stays off.
        if (checkBoxEnableICC->isEnabled()) {
            const int state = settings.value(settingsKey("/embbed_icc"), 0).toInt();
            checkBoxEnableICC->setCheckState(state == Qt::Checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    hideSizeGrip();
}

void tiffSettingDlg::buildForm() {
    setObjectName(QStringLiteral("TIFFDialog"));
    setWindowTitle(tr("TIFF Options"));

    groupBoxBPP = new QGroupBox(tr("Bits per pixel setting"), this);
    groupBoxBPP->setObjectName(QStringLiteral("groupBoxBPP"));
    radio8bpp = new QRadioButton(tr("8 bpp"), groupBoxBPP);
    radio8bpp->setObjectName(QStringLiteral("radio8bpp"));
    radio16bpp = new QRadioButton(tr("16 bpp"), groupBoxBPP);
    radio16bpp->setObjectName(QStringLiteral("radio16bpp"));
    radio32bpp = new QRadioButton(tr("32 bpp"), groupBoxBPP);
    radio32bpp->setObjectName(QStringLiteral("radio32bpp"));
    auto* bpp = new QHBoxLayout(groupBoxBPP);
    bpp->addWidget(radio8bpp);
    bpp->addWidget(radio16bpp);
    bpp->addWidget(radio32bpp);

    groupBoxEmbbedICC = buildIccGroup(checkBoxEnableICC, editIccFile, buttonBrowseIcc);

    checkBoxOriginalQuality = new QCheckBox(tr("Original quality settings"), this);
    checkBoxOriginalQuality->setObjectName(QStringLiteral("checkBoxOriginalQuality"));

    QHBoxLayout* buttons = buildButtonRow(buttonOk, buttonCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBoxBPP);
    layout->addWidget(groupBoxEmbbedICC);
    layout->addWidget(checkBoxOriginalQuality);
    layout->addLayout(buttons);
}

void tiffSettingDlg::setIccPath(const QString& path) {
    m_iccPath = path;
    editIccFile->setText(QFileInfo(path).baseName());
}

void tiffSettingDlg::on_radio8bpp_toggled(bool checked) {
    if (!checked) return;
    m_options.set("tiff.type", L"8bit");
    // The 32-bit handler clears the profile without unchecking the box. A box that is still
    // checked therefore puts the path back and re-enables the field and button.
    if (checkBoxEnableICC->isChecked()) on_checkBoxEnableICC_stateChanged(Qt::Checked);
}

void tiffSettingDlg::on_radio16bpp_toggled(bool checked) {
    if (!checked) return;
    m_options.set("tiff.type", L"16bit");
    if (checkBoxEnableICC->isChecked()) on_checkBoxEnableICC_stateChanged(Qt::Checked);
}

void tiffSettingDlg::on_radio32bpp_toggled(bool checked) {
    if (checked) {
        // A float file carries no profile.
        m_options.set("tiff.type", L"float");
        on_checkBoxEnableICC_stateChanged(Qt::Unchecked);
    }
    // Reads the button rather than the argument, so the handler also acts on uncheck and
    // re-enables the box then.
    checkBoxEnableICC->setEnabled(!radio32bpp->isChecked());
}

void tiffSettingDlg::on_buttonBrowseIcc_clicked() {
    QString path;
    ask_icc_profile_file(path, this);
    if (path.isEmpty()) return;
    setIccPath(path);
    m_options.set("tiff.profile", m_iccPath.toStdWString());
}

void tiffSettingDlg::on_checkBoxOriginalQuality_stateChanged(int state) {
    m_options.set_bool("original", state == Qt::Checked);
}

void tiffSettingDlg::on_checkBoxEnableICC_stateChanged(int state) {
    const bool on = state == Qt::Checked;
    editIccFile->setEnabled(on);
    buttonBrowseIcc->setEnabled(on);
    m_options.set("tiff.profile", on ? m_iccPath.toStdWString() : std::wstring());
}

void tiffSettingDlg::on_buttonOk_clicked() {
    if (hasSettingsGroup()) {
        QSettings settings;
        settings.setValue(settingsKey("/bits"),
                          radio8bpp->isChecked() ? 8 : radio16bpp->isChecked() ? 16 : 32);
        // The embed state is saved even while the box is disabled at 32 bits.
        settings.setValue(settingsKey("/embbed_icc"), int(checkBoxEnableICC->checkState()));
        settings.setValue(settingsKey("/profile"), m_iccPath);
    }
    accept();
}

void tiffSettingDlg::on_buttonCancel_clicked() { reject(); }

zel::_config_params tiffSettingDlg::getOptions() {
    m_options.set("format", L"tiff");
    return m_options;
}

zel::_config_params tiffSettingDlg::getFloatOptions() {
    // Writes the float type and empty profile into m_options without checking the 32-bit button.
    // They stay there for later getOptions calls.
    on_radio32bpp_toggled(true);
    return getOptions();
}
