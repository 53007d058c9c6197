/*
 * Builds and runs the options dialog for batch-merge output: an output folder edit with a Browse
 * button, and an output file type list with a Settings button for that type's save options. The
 * constructor shows the stored folder and selects the stored type. Browse stores a picked folder
 * at once. OK stores only a valid typed folder and the type's position. saveConfiguration picks
 * the option dialog by the selected type's id and keeps the last options it read in m_saved, which
 * it returns.
 */
#include "ui/merge/merge_settings_dlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSizeGrip>
#include <QVBoxLayout>

#include <memory>

#include "core/file_types.h"
#include "core/merge_scenes.h"
#include "ui/chrome/custom_message_box.h"
#include "ui/dialogs/save_options/exr_setting_dlg.h"
#include "ui/dialogs/save_options/qor_setting.h"
#include "ui/dialogs/save_options/tiff_setting_dlg.h"

namespace {

const char* const kFolderKey = "Settings/MergeOutputFolder";
const char* const kFormatKey = "Settings/MergeOutputFormat";
// These are type ids, compared with the combo's item data rather than with list positions. A type
// with none of these ids leaves Settings enabled, but saveConfiguration then returns m_saved
// unchanged.
constexpr int kMergeTypeTiff = 3;
constexpr int kMergeTypeQor = 7;
constexpr int kMergeTypeExr = 8;

}  // namespace

MergeSettingsDlg::MergeSettingsDlg(const int& tabIndex, QWidget* parent)
    : CustomDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      m_tabIndex(tabIndex) {
    buildForm();
    setWindowTitle(tr("Merge to HDR Options"));
    showStoredFolder();
    // Connected before the list is filled, so Settings follows the type
    // from the first item on.
    connect(comboFileType, SIGNAL(currentIndexChanged(int)), this, SLOT(fileTypeChanged(int)));
    // Each item carries its type id as data, which fileTypeChanged and saveConfiguration read.
    const _file_type_list outputs(_zel_file_type::MERGE_OUTPUT);
    for (const _zel_file_type& type : outputs.types()) comboFileType->addItem(type.description, type.id);
    // A position the list does not have (an edited settings store) is QOR.
    const int format = QSettings().value(kFormatKey, 0).toInt();
    // The stored value is a position, so it names the intended type only while the list keeps the
    // same order.
    comboFileType->setCurrentIndex(format >= 0 && format < comboFileType->count() ? format : 0);
    // Wires the on_<object>_<signal> slots by the object names set in buildForm, so it must run
    // after buildForm.
    QMetaObject::connectSlotsByName(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setSizeGripEnabled(true);
    // The grip stays enabled, but its zero size leaves nothing of it visible.
    if (auto* grip = findChild<QSizeGrip*>()) grip->setFixedSize(0, 0);
}

// The form's texts are translated in the form's own context.
void MergeSettingsDlg::buildForm() {
    setObjectName(QStringLiteral("MergeSettings"));
    resize(439, 144);
    groupBox = new QGroupBox(QCoreApplication::translate("MergeSettings", "Options"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    labelOutputFolder = new QLabel(QCoreApplication::translate("MergeSettings", "Output folder:"), groupBox);
    labelOutputFolder->setObjectName(QStringLiteral("labelOutputFolder"));
    editOutputFolder = new QLineEdit(groupBox);
    editOutputFolder->setObjectName(QStringLiteral("editOutputFolder"));
    buttonBrowse = new QPushButton(QCoreApplication::translate("MergeSettings", "Browse"), groupBox);
    buttonBrowse->setObjectName(QStringLiteral("buttonBrowse"));
    labelFileType = new QLabel(QCoreApplication::translate("MergeSettings", "Output file type:"), groupBox);
    labelFileType->setObjectName(QStringLiteral("labelFileType"));
    comboFileType = new QComboBox(groupBox);
    comboFileType->setObjectName(QStringLiteral("comboFileType"));
    buttonSettings = new QPushButton(QCoreApplication::translate("MergeSettings", "Settings"), groupBox);
    buttonSettings->setObjectName(QStringLiteral("buttonSettings"));
    auto* grid = new QGridLayout(groupBox);
    grid->addWidget(labelOutputFolder, 0, 0);
    grid->addWidget(editOutputFolder, 0, 1);
    grid->addWidget(buttonBrowse, 0, 2);
    grid->addWidget(labelFileType, 1, 0);
    grid->addWidget(comboFileType, 1, 1);
    grid->addWidget(buttonSettings, 1, 2);
    // Only the middle column stretches, so the edit and the combo take any extra width.
    grid->setColumnStretch(1, 1);

    buttonOk = new QPushButton(QCoreApplication::translate("MergeSettings", "OK"), this);
    buttonOk->setObjectName(QStringLiteral("buttonOk"));
    // Enter triggers OK, and so the writability check.
    buttonOk->setDefault(true);
    puttonCancel = new QPushButton(QCoreApplication::translate("MergeSettings", "Cancel"), this);
    puttonCancel->setObjectName(QStringLiteral("puttonCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonOk);
    buttons->addWidget(puttonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox);
    layout->addLayout(buttons);
}

void MergeSettingsDlg::showStoredFolder() {
    QString folder = QSettings().value(kFolderKey).toString();
    // An empty key shows the default folder without storing it.
    if (folder.isEmpty()) folder = default_merge_output_folder();
    editOutputFolder->setText(folder);
}

void MergeSettingsDlg::fileTypeChanged(int index) {
    // Only TIFF disables Settings; every other id keeps it enabled.
    buttonSettings->setEnabled(comboFileType->itemData(index).toInt() != kMergeTypeTiff);
}

void MergeSettingsDlg::on_buttonBrowse_clicked() {
    // The picker starts at the stored folder, or at the working directory when none is stored, not
    // at the default merge folder shown in the edit.
    const QString start = QSettings().value(kFolderKey, QDir::currentPath()).toString();
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Select output folder"), start, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // A cancelled picker gives an empty path and changes nothing.
    if (folder.isEmpty()) return;
    // Stored before OK, so it stays even if the dialog is then cancelled. Re-showing replaces any
    // text the user had typed.
    QSettings().setValue(kFolderKey, folder);
    showStoredFolder();
}

void MergeSettingsDlg::on_buttonOk_clicked() {
    const QString typed = editOutputFolder->text().trimmed();
    // The check, and the value stored below, use the trimmed text.
    if (!is_writable_merge_folder(typed)) {
        CustomMessageBox box(QMessageBox::Information, tr("Warning"), tr("Please choose a folder that can be written"),
                             QMessageBox::Ok, this);
        box.exec();
        return;
    }
    QSettings settings;
    QString stored = settings.value(kFolderKey).toString();
    if (stored.isEmpty()) stored = default_merge_output_folder();
    // The text is compared with the stored-or-default folder. Accepting the shown default
    // therefore leaves the key empty, and the folder keeps following default_merge_output_folder.
    if (typed != stored) settings.setValue(kFolderKey, typed);
    settings.setValue(kFormatKey, comboFileType->currentIndex());
    accept();
}

void MergeSettingsDlg::on_puttonCancel_clicked() { reject(); }

void MergeSettingsDlg::on_buttonSettings_clicked() { (void)saveConfiguration(true); }

zel::_config_params MergeSettingsDlg::saveConfiguration(bool ask) {
    const int type = comboFileType->currentData().toInt();
    if (type == kMergeTypeTiff) {
        auto dialog = std::make_unique<tiffSettingDlg>(false, QStringLiteral("Settings/MergeOutput/tiff"), this);
        // If the dialog is rejected, m_saved keeps its earlier value. Without `ask`, the dialog is
        // built but never shown, and its options are read directly. TIFF reads float options.
        if (!ask || dialog->exec() == QDialog::Accepted) m_saved = dialog->getFloatOptions();
    } else if (type == kMergeTypeQor || type == kMergeTypeExr) {
        // Both types sit behind baseSetting, so one exec and getOptions path serves QOR and EXR.
        std::unique_ptr<baseSetting> dialog;
        if (type == kMergeTypeQor)
            dialog = std::make_unique<qorSetting>(false, QStringLiteral("Settings/MergeOutput/qor"), this);
        else
            dialog = std::make_unique<exrSettingDlg>(false, QStringLiteral("Settings/MergeOutput/exr"), this);
        if (!ask || dialog->exec() == QDialog::Accepted) m_saved = dialog->getOptions();
    }
    // m_saved lives as long as this dialog, so a later call without a matching type returns
    // whatever an earlier call stored.
    return m_saved;
}
