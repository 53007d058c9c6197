/*
 * Sets up the batch output options dialog and the values it reports. The constructor builds the
 * form, attaches the on_..._clicked slots by object name, fills the type list from the saveable
 * file types and restores type position, folder and auto-number state from QSettings. OK writes
 * those three back and accepts, while Cancel rejects without writing. saveConfiguration maps the
 * chosen type's id to that type's option dialog, bound to its settings group, and either runs it
 * or just reads its options.
 */
#include "ui/batch/batch_processing_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <memory>

#include "core/file_types.h"
#include "ui/batch/batch_choosers.h"
#include "ui/dialogs/save_options/exr_setting_dlg.h"
#include "ui/dialogs/save_options/jpeg_setting_dlg.h"
#include "ui/dialogs/save_options/qor_setting.h"
#include "ui/dialogs/save_options/tiff_setting_dlg.h"

namespace {

// The browse-folder key is the same one the batch-processing dialog's Add Folder uses.
const QString kFormat = QStringLiteral("Settings/Batch Output/Batch Output Format");
const QString kBatchOutputFolderKey = QStringLiteral("Settings/Batch Output/Batch Output Folder");
const QString kAppend = QStringLiteral("Settings/Batch Output/Batch Append Number");
const QString kBrowseFolder = QStringLiteral("Settings/BatchProcessingFolder");

// Ids as in the file-type list's id field; only JPEG, TIFF, QOR and EXR have an option dialog
// below.
constexpr int kBmp = 1;
constexpr int kJpeg = 2;
constexpr int kOutputTypeTiff = 3;
constexpr int kOutputTypeQor = 7;
constexpr int kOutputTypeExr = 8;

}  // namespace

batchProcessingOptions::batchProcessingOptions(QWidget* parent)
    : CustomDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint) {
    buildForm();
    // Must follow buildForm, which sets the object names the on_..._clicked slots are matched by;
    // Cancel has no such slot and is connected by hand.
    QMetaObject::connectSlotsByName(this);

    // Every type that can be saved, in the list's order, except BMP.
    const _file_type_list types(_zel_file_type::CAN_SAVE);
    for (const _zel_file_type& type : types.types()) {
        if (type.id == kBmp) continue;
        // Each item carries its type id as data; saveConfiguration switches on that id, while the
        // settings store the position.
        comboBoxOutputfileType->addItem(type.description, type.id);
    }
    QSettings settings;
    // A stored position the list does not have (a file written by another
    // build, or edited) falls back to the first type, so Execute never hands
    // the batch a set without a format.
    const int format = settings.value(kFormat, 0).toInt();
    comboBoxOutputfileType->setCurrentIndex(format >= 0 && format < comboBoxOutputfileType->count() ? format : 0);

    // A stored folder that no longer exists fails isDir and the default is shown; the default
    // itself is not checked.
    const QString folder = settings.value(kBatchOutputFolderKey, defaultOutputFolder()).toString();
    lineEditOutputFolder->setText(QFileInfo(folder).isDir() ? folder : defaultOutputFolder());

    // The stored int is cast straight back to a check state: 0 unchecked, 2 checked.
    checkBoxAutoNumber->setCheckState(Qt::CheckState(settings.value(kAppend, 0).toInt()));
}

QString batchProcessingOptions::defaultOutputFolder() {
    return QDir::fromNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) +
           QStringLiteral("/Glinmere");
}

void batchProcessingOptions::buildForm() {
    setObjectName(QStringLiteral("batchProcessingOptions"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setSizeGripEnabled(false);
    setModal(true);
    resize(412, 163);
    setMaximumSize(620, 580);
    setWindowTitle(tr("Batch Processing Output Options"));

    groupBox = new QGroupBox(tr("Options"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    label = new QLabel(tr("Output folder:"), groupBox);
    label->setObjectName(QStringLiteral("label"));
    lineEditOutputFolder = new QLineEdit(groupBox);
    lineEditOutputFolder->setObjectName(QStringLiteral("lineEditOutputFolder"));
    lineEditOutputFolder->setReadOnly(true);
    pushButtonBrowse = new QPushButton(tr("Browse"), groupBox);
    pushButtonBrowse->setObjectName(QStringLiteral("pushButtonBrowse"));
    checkBoxAutoNumber = new QCheckBox(tr("Add an auto number to image file name"), groupBox);
    checkBoxAutoNumber->setObjectName(QStringLiteral("checkBoxAutoNumber"));
    label_2 = new QLabel(tr("Output file type:"), groupBox);
    label_2->setObjectName(QStringLiteral("label_2"));
    comboBoxOutputfileType = new QComboBox(groupBox);
    comboBoxOutputfileType->setObjectName(QStringLiteral("comboBoxOutputfileType"));
    pushButtonSettings = new QPushButton(tr("Settings"), groupBox);
    pushButtonSettings->setObjectName(QStringLiteral("pushButtonSettings"));

    auto* grid = new QGridLayout(groupBox);
    grid->addWidget(label, 0, 0);
    grid->addWidget(lineEditOutputFolder, 0, 1);
    grid->addWidget(pushButtonBrowse, 0, 2);
    grid->addWidget(checkBoxAutoNumber, 1, 1, 1, 2);
    grid->addWidget(label_2, 2, 0);
    grid->addWidget(comboBoxOutputfileType, 2, 1);
    grid->addWidget(pushButtonSettings, 2, 2);
    grid->setColumnStretch(1, 1);

    pushButtonOk = new QPushButton(tr("OK"), this);
    pushButtonOk->setObjectName(QStringLiteral("pushButtonOk"));
    pushButtonOk->setDefault(true);
    pushButtonCancel = new QPushButton(tr("Cancel"), this);
    pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    for (QPushButton* button : {pushButtonBrowse, pushButtonSettings, pushButtonOk, pushButtonCancel})
        button->setMinimumSize(77, 25);
    connect(pushButtonCancel, &QPushButton::clicked, this, &batchProcessingOptions::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(pushButtonOk);
    buttons->addWidget(pushButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox);
    layout->addLayout(buttons);
}

QString batchProcessingOptions::outputFolder() const { return lineEditOutputFolder->text(); }

bool batchProcessingOptions::appendNumber() const { return checkBoxAutoNumber->isChecked(); }

// Both a type without an option dialog (no dialog is made) and a cancelled run give an empty set;
// the unique_ptr destroys the dialog on return.
zel::_config_params batchProcessingOptions::saveConfiguration(bool ask) {
    zel::_config_params result;
    std::unique_ptr<baseSetting> dialog;
    switch (comboBoxOutputfileType->currentData().toInt()) {
    case kOutputTypeQor: dialog = std::make_unique<qorSetting>(false, QStringLiteral("Settings/Batch Output/qor"), this); break;
    case kOutputTypeTiff:
        dialog = std::make_unique<tiffSettingDlg>(false, QStringLiteral("Settings/Batch Output/tif"), this);
        break;
    case kJpeg:
        dialog = std::make_unique<jpegSettingDlg>(false, QStringLiteral("Settings/Batch Output/jpg"), this);
        break;
    case kOutputTypeExr: dialog = std::make_unique<exrSettingDlg>(false, QStringLiteral("Settings/Batch Output/exr"), this); break;
    default: return result;
    }
    // With ask false, exec is skipped and the unshown dialog's options are returned as it read
    // them.
    if (!ask || dialog->exec() == QDialog::Accepted) result = dialog->getOptions();
    return result;
}

// Only OK persists the choices; the position is stored, so the same type comes back only while the
// list keeps its order.
void batchProcessingOptions::on_pushButtonOk_clicked() {
    QSettings settings;
    settings.setValue(kFormat, comboBoxOutputfileType->currentIndex());
    settings.setValue(kBatchOutputFolderKey, lineEditOutputFolder->text());
    settings.setValue(kAppend, int(checkBoxAutoNumber->checkState()));
    accept();
}

// The returned options are discarded; this slot only runs the chosen type's option dialog.
void batchProcessingOptions::on_pushButtonSettings_clicked() { saveConfiguration(true); }

void batchProcessingOptions::on_pushButtonBrowse_clicked() {
    QSettings settings;
    const QString folder = choose_batch_folder(this, tr("Select output folder"),
                                               settings.value(kBrowseFolder, QDir::currentPath()).toString());
    // A cancelled chooser gives an empty string, leaving the field and the stored browse folder
    // unchanged.
    if (folder.isEmpty()) return;
    settings.setValue(kBrowseFolder, folder);
    lineEditOutputFolder->setText(folder);
}
