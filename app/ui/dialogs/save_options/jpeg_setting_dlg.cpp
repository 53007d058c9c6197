/*
 * Builds the JPEG save-options form in code and keeps m_options, the option set handed to the
 * writer, in step with it. Each control's handler is wired by object name and writes one option
 * key as soon as its control changes. The constructor sets defaults through those same handlers
 * and then restores stored choices, so the options already match the form when it opens. OK saves
 * the form under the settings group before accepting, and getOptions adds the format and returns
 * the set.
 */
#include "ui/dialogs/save_options/jpeg_setting_dlg.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>

#include "helpers/image/display_profile.h"
#include "ui/dialogs/icc_profile_file_dialog.h"

namespace {
// Maps a stored value to a check state. Only 2 (Qt::Checked) gives checked; 1, -3 or a non-number
// all give unchecked.
int checkState(const QVariant& value) { return value.toInt() == Qt::Checked ? Qt::Checked : Qt::Unchecked; }
}  // namespace

jpegSettingDlg::jpegSettingDlg(bool originalAvailable, const QString& settingsGroup, QWidget* parent)
    : baseSetting(settingsGroup, parent) {
    buildForm();
    // Wires every on_<objectName>_<signal> slot, so it needs the named widgets that buildForm has
    // just made.
    QMetaObject::connectSlotsByName(this);

    // The presets must exist before the slider first moves. With the list empty, the slider
    // handler's range check would drop every position.
    m_presets = {{QStringLiteral("75"), tr("Small size")},
                 {QStringLiteral("90"), tr("Normal")},
                 {QStringLiteral("98"), tr("Good quality")}};
    // The box starts unchecked and emits nothing, so the handler is called by hand. It disables
    // the path field and browse button and puts an empty "jpeg.profile" into the options.
    on_checkBoxEnableICC_stateChanged(Qt::Unchecked);
    checkBoxOriginalQuality->setEnabled(originalAvailable);
    setIccPath(display_profile_path());
    labelQuality->setAlignment(Qt::AlignCenter);
    editIccFile->setReadOnly(true);
    sliderQuality->setRange(0, 2);
    sliderQuality->setValue(2);
    // Puts preset 2, "98" named "Good quality", into the label and "jpeg.quality", whether or not
    // setValue emitted a change.
    on_sliderQuality_valueChanged(2);
    sliderQuality->setPageStep(1);
    checkBoxOptimize->setChecked(true);
    // Already unchecked: "jpeg.progressive" stays out of the options until
    // the box changes.
    checkBoxProgressive->setChecked(false);

    if (hasSettingsGroup()) {
        QSettings settings;
        // QSlider clamps to 0..2, so a stored 7 selects position 2 and a stored -1 selects
        // position 0.
        sliderQuality->setValue(settings.value(settingsKey("/quality"), 2).toInt());
        checkBoxOptimize->setCheckState(Qt::CheckState(checkState(settings.value(settingsKey("/optimize"), 2))));
        checkBoxProgressive->setCheckState(
            Qt::CheckState(checkState(settings.value(settingsKey("/progressive"), 0))));
        // The stored path first: the check state's handler puts the path it
        // holds into the options, and that must be the one shown.
        setIccPath(settings.value(settingsKey("/profile"), display_profile_path()).toString());
        checkBoxEnableICC->setCheckState(
            Qt::CheckState(checkState(settings.value(settingsKey("/embbed_icc"), 0))));
    }
    hideSizeGrip();
}

void jpegSettingDlg::buildForm() {
    setObjectName(QStringLiteral("JpegDialog"));
    setWindowTitle(tr("JPEG Options"));

    auto* quality = new QGroupBox(tr("Quality"), this);
    sliderQuality = new QSlider(Qt::Horizontal, quality);
    sliderQuality->setObjectName(QStringLiteral("sliderQuality"));
    sliderQuality->setTickPosition(QSlider::TicksBelow);
    labelLow = new QLabel(tr("Low"), quality);
    labelLow->setObjectName(QStringLiteral("labelLow"));
    labelQuality = new QLabel(quality);
    labelQuality->setObjectName(QStringLiteral("labelQuality"));
    labelHigh = new QLabel(tr("High"), quality);
    labelHigh->setObjectName(QStringLiteral("labelHigh"));
    auto* labels = new QHBoxLayout;
    labels->addWidget(labelLow);
    labels->addWidget(labelQuality, 1);
    labels->addWidget(labelHigh);
    auto* qualityLayout = new QVBoxLayout(quality);
    qualityLayout->addWidget(sliderQuality);
    qualityLayout->addLayout(labels);

    checkBoxOptimize = new QCheckBox(tr("Optimize"), this);
    checkBoxOptimize->setObjectName(QStringLiteral("checkBoxOptimize"));
    checkBoxProgressive = new QCheckBox(tr("Progressive"), this);
    checkBoxProgressive->setObjectName(QStringLiteral("checkBoxProgressive"));
    checkBoxOriginalQuality = new QCheckBox(tr("Original Quality Settings"), this);
    checkBoxOriginalQuality->setObjectName(QStringLiteral("checkBoxOriginalQuality"));

    groupBoxEmbbedICC = buildIccGroup(checkBoxEnableICC, editIccFile, buttonBrowseIcc);

    QHBoxLayout* buttons = buildButtonRow(buttonOk, buttonCancel);
    buttonOk->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(quality);
    layout->addWidget(checkBoxOptimize);
    layout->addWidget(checkBoxProgressive);
    layout->addWidget(checkBoxOriginalQuality);
    layout->addWidget(groupBoxEmbbedICC);
    layout->addLayout(buttons);
}

void jpegSettingDlg::setIccPath(const QString& path) {
    // m_iccPath keeps the full path for the options and settings. The field shows only the base
    // name, because QFileInfo drops the directory and everything from the first dot:
    // "/p/sRGB.v4.icc" shows as "sRGB".
    m_iccPath = path;
    editIccFile->setText(QFileInfo(path).baseName());
}

void jpegSettingDlg::on_sliderQuality_valueChanged(int position) {
    // Positions outside the preset list leave the label and option as they were. Position 1, for
    // example, shows "Normal" and sets "jpeg.quality" to the wide string "90".
    if (position < 0 || position >= m_presets.size()) return;
    labelQuality->setText(m_presets[position].second);
    m_options.set("jpeg.quality", m_presets[position].first.toStdWString());
}

void jpegSettingDlg::on_checkBoxOptimize_stateChanged(int state) {
    m_options.set_bool("jpeg.optimize", state == Qt::Checked);
}

void jpegSettingDlg::on_checkBoxProgressive_stateChanged(int state) {
    m_options.set_bool("jpeg.progressive", state == Qt::Checked);
}

void jpegSettingDlg::on_checkBoxOriginalQuality_stateChanged(int state) {
    m_options.set_bool("original", state == Qt::Checked);
}

void jpegSettingDlg::on_checkBoxEnableICC_stateChanged(int state) {
    const bool on = state == Qt::Checked;
    editIccFile->setEnabled(on);
    buttonBrowseIcc->setEnabled(on);
    // Unchecking writes an empty string instead of leaving the key alone, so a path from an
    // earlier check does not stay in the options.
    m_options.set("jpeg.profile", on ? m_iccPath.toStdWString() : std::wstring());
}

void jpegSettingDlg::on_buttonBrowseIcc_clicked() {
    QString path;
    ask_icc_profile_file(path, this);
    // An empty path, as when the file dialog returns no file, keeps the current profile.
    if (path.isEmpty()) return;
    setIccPath(path);
    // The ICC handler enables this button only while embedding is checked, so the new path goes
    // straight into "jpeg.profile".
    m_options.set("jpeg.profile", m_iccPath.toStdWString());
}

void jpegSettingDlg::on_buttonOk_clicked() {
    if (hasSettingsGroup()) {
        QSettings settings;
        settings.setValue(settingsKey("/quality"), sliderQuality->value());
        settings.setValue(settingsKey("/optimize"), int(checkBoxOptimize->checkState()));
        settings.setValue(settingsKey("/progressive"), int(checkBoxProgressive->checkState()));
        // The slider position is stored rather than its preset value, so a stored 1 means "90".
        // The ICC state and path are stored only while their box is enabled.
        if (checkBoxEnableICC->isEnabled()) {
            settings.setValue(settingsKey("/embbed_icc"), int(checkBoxEnableICC->checkState()));
            settings.setValue(settingsKey("/profile"), m_iccPath);
        }
    }
    accept();
}

void jpegSettingDlg::on_buttonCancel_clicked() { reject(); }

zel::_config_params jpegSettingDlg::getOptions() {
    // The format key is set on every call, so the returned set names "jpeg".
    m_options.set("format", L"jpeg");
    return m_options;
}
