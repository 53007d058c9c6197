/*
 * Builds the OpenEXR options form, restores the last compression choice from QSettings, stores the
 * choice again on OK, and turns the controls into the writer's option set. The radio buttons'
 * toggled slots enable the matching combo box and record the kind in m_kind. getOptions reads
 * m_kind to choose which combo box's text becomes exr.compression. Slots are bound by object name,
 * so buildForm has to set those names before connectSlotsByName runs.
 */
#include "ui/dialogs/save_options/exr_setting_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

exrSettingDlg::exrSettingDlg(bool originalAvailable, const QString& settingsGroup, QWidget* parent)
    : baseSetting(settingsGroup, parent) {
    buildForm();
    // Has to follow buildForm, because it binds the on_<object>_<signal> slots to the widgets
    // named there.
    QMetaObject::connectSlotsByName(this);

    checkBoxOriginalQuality->setEnabled(originalAvailable);
    // The writer's own names; stored settings keep their indices.
    comboBoxLosslessCompression->addItems({"rle", "zip", "zips"});
    comboBoxLossyCompression->addItems({"b44", "b44a", "piz", "pxr24"});
    buttonOk->setDefault(true);
    // Checking No compression last fires its toggled slot, which disables both combo boxes and
    // sets m_kind to 0, so the form starts in a consistent state even without stored settings.
    radioButtonLossyCompression->setChecked(false);
    radioButtonLosslessCompression->setChecked(false);
    radioButtonNoCompression->setChecked(true);

    if (hasSettingsGroup()) {
        QSettings settings;
        // Any stored format other than 1 or 2 leaves No compression checked.
        const int format = settings.value(settingsKey("/format"), 0).toInt();
        const int index = settings.value(settingsKey("/compression"), 0).toInt();
        if (format == 1) {
            radioButtonLosslessCompression->setChecked(true);
            // For example, format 1 with compression 1 restores lossless "zip".
            comboBoxLosslessCompression->setCurrentIndex(index);
        } else if (format == 2) {
            radioButtonLossyCompression->setChecked(true);
            comboBoxLossyCompression->setCurrentIndex(index);
        }
    }
    hideSizeGrip();
}

void exrSettingDlg::buildForm() {
    setObjectName(QStringLiteral("ExrDialog"));
    setWindowTitle(tr("OpenEXR Options"));

    auto* group = new QGroupBox(tr("Compression"), this);
    radioButtonNoCompression = new QRadioButton(tr("No compression"), group);
    radioButtonNoCompression->setObjectName(QStringLiteral("radioButtonNoCompression"));
    radioButtonLosslessCompression = new QRadioButton(tr("Lossless compression"), group);
    radioButtonLosslessCompression->setObjectName(QStringLiteral("radioButtonLosslessCompression"));
    comboBoxLosslessCompression = new QComboBox(group);
    comboBoxLosslessCompression->setObjectName(QStringLiteral("comboBoxLosslessCompression"));
    radioButtonLossyCompression = new QRadioButton(tr("Lossy compression"), group);
    radioButtonLossyCompression->setObjectName(QStringLiteral("radioButtonLossyCompression"));
    comboBoxLossyCompression = new QComboBox(group);
    comboBoxLossyCompression->setObjectName(QStringLiteral("comboBoxLossyCompression"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(radioButtonNoCompression, 0, 0);
    grid->addWidget(radioButtonLosslessCompression, 1, 0);
    grid->addWidget(comboBoxLosslessCompression, 1, 1);
    grid->addWidget(radioButtonLossyCompression, 2, 0);
    grid->addWidget(comboBoxLossyCompression, 2, 1);
    grid->setColumnStretch(1, 1);

    checkBoxOriginalQuality = new QCheckBox(tr("Original quality settings"), this);
    checkBoxOriginalQuality->setObjectName(QStringLiteral("checkBoxOriginalQuality"));

    QHBoxLayout* buttons = buildButtonRow(buttonOk, buttonCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(checkBoxOriginalQuality);
    layout->addLayout(buttons);
}

// Enables the lossless list and disables the lossy one; after switching to lossless, getOptions
// reads the lossless combo box's text.
void exrSettingDlg::on_radioButtonLosslessCompression_toggled(bool checked) {
    comboBoxLosslessCompression->setEnabled(checked);
    comboBoxLossyCompression->setEnabled(!checked);
    m_kind = 1;
}

void exrSettingDlg::on_radioButtonLossyCompression_toggled(bool checked) {
    comboBoxLossyCompression->setEnabled(checked);
    comboBoxLosslessCompression->setEnabled(!checked);
    m_kind = 2;
}

void exrSettingDlg::on_radioButtonNoCompression_toggled(bool checked) {
    comboBoxLosslessCompression->setEnabled(!checked);
    comboBoxLossyCompression->setEnabled(!checked);
    m_kind = 0;
}

void exrSettingDlg::on_buttonOk_clicked() {
    // Without a group nothing is stored, and the choice reaches getOptions only through the live
    // controls.
    if (hasSettingsGroup()) {
        QSettings settings;
        if (radioButtonLosslessCompression->isChecked()) {
            settings.setValue(settingsKey("/format"), 1);
            settings.setValue(settingsKey("/compression"), comboBoxLosslessCompression->currentIndex());
        } else if (radioButtonLossyCompression->isChecked()) {
            settings.setValue(settingsKey("/format"), 2);
            settings.setValue(settingsKey("/compression"), comboBoxLossyCompression->currentIndex());
        } else {
            // The stored /compression index is left as it was; with format 0 the constructor
            // ignores it.
            settings.setValue(settingsKey("/format"), 0);
        }
    }
    accept();
}

void exrSettingDlg::on_buttonCancel_clicked() { reject(); }

zel::_config_params exrSettingDlg::getOptions() {
    // Writes into m_options and returns a copy, so repeated calls overwrite the same keys.
    m_options.set("format", L"exr");
    // m_kind picks the list: m_kind 2 with "piz" selected gives exr.compression "piz", and m_kind
    // 0 gives "no".
    std::wstring compression = L"no";
    if (m_kind == 1) compression = comboBoxLosslessCompression->currentText().toStdWString();
    if (m_kind == 2) compression = comboBoxLossyCompression->currentText().toStdWString();
    m_options.set("exr.compression", compression);
    // When the box is disabled because no original is available, it stays unchecked, so "original"
    // is false.
    m_options.set_bool("original", checkBoxOriginalQuality->isChecked());
    return m_options;
}
