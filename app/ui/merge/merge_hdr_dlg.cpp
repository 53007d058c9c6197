/*
 * The Merge to HDR dialog gathers one bracket of files on the Custom tab (a list) or scenes found
 * in a folder on the Batch tab (a checkable tree of scenes and their images). It also takes the
 * alignment, white balance and mapping choices, and records all of them in itself as the
 * mergeHDROperation it emits. Choices are remembered in QSettings and restored in the constructor
 * and showEvent, unless command-line options were applied. Added files are checked for a supported
 * type and a matching extension, and Merge stays enabled only while the current tab has something
 * to merge.
 */
#include "ui/merge/merge_hdr_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSizeGrip>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <zel/errors.h>

#include <memory>

#include "core/file_types.h"
#include "core/merge_scenes.h"
#include "core/zelinstance.h"
#include "task/find_images_task.h"
#include "task/progress_reporter_dialog.h"
#include "ui/chrome/custom_message_box.h"
#include "ui/dialogs/open_dialog_helper.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/merge/folder_picker_dlg.h"
#include "ui/merge/merge_settings_dlg.h"
#include "ui/widgets/tree_widget_recipe.h"

namespace {

// Source name attached to this file's assertion failures.
const char* const kSource = "ui/mergehdrdlg";
const char* const kWbKey = "Settings/CustomMergeWBType";
const char* const kAlignKey = "Settings/MergeAlign";
const char* const kMappingKey = "Settings/MergeDynamicRangeMapping";
const char* const kBatchPathKey = "Settings/BatchMergePath";
const char* const kLastFolderKey = "Settings/MergeLastFolder";
// Same key the folder picker writes, so the count set there decides how found images are grouped
// into scenes.
const char* const kMergeDlgShotsKey = "Settings/MergeShotsPerScene";

// Tab indices follow the order of the addTab() calls. kManual is the index of "Manual", which
// exists only in the Custom tab's white-balance list.
constexpr int kCustomTab = 0;
constexpr int kBatchTab = 1;
constexpr int kManual = 2;

// A framed box with the information icon, the title "Warning" and an OK
// button, without parent.
void warn(const QString& text) {
    CustomMessageBox box(QMessageBox::Information, QCoreApplication::translate("MergeHDRDlg", "Warning"), text);
    box.exec();
}

// Scenes and images can be selected and checked, but not edited or dragged.
Qt::ItemFlags tree_item_flags() { return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled; }

}  // namespace

MergeHDRDlg::MergeHDRDlg(QWidget* parent)
    : CustomDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint) {
    buildForm();
    settingsButton->setEnabled(false);
    setAcceptDrops(true);
    connect(batchMergeTree, &QTreeWidget::itemClicked, this, &MergeHDRDlg::itemChanged);
    // connectSlotsByName() wires each on_<objectName>_<signal> slot, so it must run after
    // buildForm() has named every widget.
    QMetaObject::connectSlotsByName(this);
    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::CustomizeWindowHint);

    // The mapping chosen last time; none under the manual white balance.
    const int mapping = QSettings().value(kMappingKey, 0).toInt();
    const bool blocked = comboDynamicRangeMapping->blockSignals(true);
    // A stored index outside 0..3 falls back to 0. Signals are blocked here, so the mapping mode
    // is set explicitly on the next line.
    comboDynamicRangeMapping->setCurrentIndex(mapping >= 0 && mapping <= 3 ? mapping : 0);
    comboDynamicRangeMapping->blockSignals(blocked);
    setDynamicRangeMappingMode(comboDynamicRangeMapping->currentIndex());
    comboDynamicRangeMapping->setEnabled(comboWBType->currentIndex() != kManual);
}

void MergeHDRDlg::buildForm() {
    setObjectName(QStringLiteral("MergeHDRDlg"));
    setWindowTitle(tr("Merge to HDR"));

    groupBox = new QGroupBox(tr("Currently selected source images"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    tabWidget = new QTabWidget(groupBox);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    customMergeTab = new QWidget;
    customMergeTab->setObjectName(QStringLiteral("customMergeTab"));
    customMergeList = new QListWidget(customMergeTab);
    customMergeList->setObjectName(QStringLiteral("customMergeList"));
    (new QVBoxLayout(customMergeTab))->addWidget(customMergeList);
    batchMergeTab = new QWidget;
    batchMergeTab->setObjectName(QStringLiteral("batchMergeTab"));
    batchMergeTree = new QTreeWidgetRecipe(batchMergeTab);
    batchMergeTree->setObjectName(QStringLiteral("batchMergeTree"));
    batchMergeTree->setColumnCount(1);
    batchMergeTree->headerItem()->setText(0, QStringLiteral("1"));
    batchMergeTree->header()->setVisible(false);
    (new QVBoxLayout(batchMergeTab))->addWidget(batchMergeTree);
    // Added before the tab slot is connected by name.
    tabWidget->addTab(customMergeTab, tr("Custom merge"));
    tabWidget->addTab(batchMergeTab, tr("Batch merge"));
    tabWidget->setCurrentIndex(kCustomTab);

    addImagesButton = new QPushButton(tr("Add Images"), groupBox);
    addImagesButton->setObjectName(QStringLiteral("addImagesButton"));
    removeButton = new QPushButton(tr("Remove"), groupBox);
    removeButton->setObjectName(QStringLiteral("removeButton"));
    removeAllButton = new QPushButton(tr("Remove All"), groupBox);
    removeAllButton->setObjectName(QStringLiteral("removeAllButton"));
    settingsButton = new QPushButton(tr("Settings"), groupBox);
    settingsButton->setObjectName(QStringLiteral("settingsButton"));
    auto* side = new QVBoxLayout;
    side->addWidget(addImagesButton);
    side->addWidget(removeButton);
    side->addWidget(removeAllButton);
    side->addStretch(1);
    side->addWidget(settingsButton);
    auto* sources = new QHBoxLayout(groupBox);
    sources->addWidget(tabWidget, 1);
    sources->addLayout(side);

    alignCheck = new QCheckBox(tr("Align source images"), this);
    alignCheck->setObjectName(QStringLiteral("alignCheck"));
    alignCheck->setChecked(true);
    label = new QLabel(tr("Use white balance"), this);
    label->setObjectName(QStringLiteral("label"));
    comboWBType = new QComboBox(this);
    comboWBType->setObjectName(QStringLiteral("comboWBType"));
    comboWBType->setMinimumWidth(80);
    fillWhiteBalanceTypes(true);
    labelDynamicRangeMapping = new QLabel(tr("Dynamic range mapping"), this);
    labelDynamicRangeMapping->setObjectName(QStringLiteral("labelDynamicRangeMapping"));
    comboDynamicRangeMapping = new QComboBox(this);
    comboDynamicRangeMapping->setObjectName(QStringLiteral("comboDynamicRangeMapping"));
    comboDynamicRangeMapping->setMinimumWidth(80);
    comboDynamicRangeMapping->addItems({tr("None"), tr("Fast"), tr("Optimal"), tr("Quality")});
    labelDynamicRangeMapping->setBuddy(comboDynamicRangeMapping);
    label->setBuddy(comboWBType);
    auto* settingsRow = new QHBoxLayout;
    settingsRow->addWidget(label);
    settingsRow->addWidget(comboWBType);
    settingsRow->addSpacing(16);
    settingsRow->addWidget(labelDynamicRangeMapping);
    settingsRow->addWidget(comboDynamicRangeMapping);
    settingsRow->addStretch(1);

    mergeButton = new QPushButton(tr("Merge"), this);
    mergeButton->setObjectName(QStringLiteral("mergeButton"));
    mergeButton->setEnabled(false);
    mergeButton->setDefault(true);
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setMinimumHeight(25);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mergeButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox, 1);
    layout->addWidget(alignCheck);
    layout->addLayout(settingsRow);
    layout->addLayout(buttons);

    // setSizeGripEnabled() creates a grip, which is then shrunk to zero size.
    setFixedSize(558, 484);
    setSizeGripEnabled(true);
    if (auto* grip = findChild<QSizeGrip*>()) grip->setFixedSize(0, 0);
}

void MergeHDRDlg::fillWhiteBalanceTypes(bool withManual) {
    // Refilled silently: the list passes through no index of its own (-1 or
    // 0) that the slot would store.
    const bool blocked = comboWBType->blockSignals(true);
    comboWBType->clear();
    comboWBType->addItem(tr("Default"));
    comboWBType->addItem(tr("As shot"));
    // The batch list offers only Default and As shot.
    if (withManual) comboWBType->addItem(tr("Manual"));
    comboWBType->blockSignals(blocked);
}

void MergeHDRDlg::showEvent(QShowEvent* event) {
    CustomDialog::showEvent(event);
    // Clearing the remembered extension lets the first bracket chosen after each show set the
    // extension again.
    m_bracketExtension.clear();
    if (m_optionsApplied) return;
    QSettings settings;
    const int wb = settings.value(kWbKey, 1).toInt();
    // An out-of-range stored index, for example 5 against three entries, is ignored and the
    // current entry stays.
    if (wb >= 0 && wb < comboWBType->count()) {
        // The type is set directly because setCurrentIndex() with an unchanged index emits no
        // signal. The same applies to setChecked() below.
        setWhiteBalanceType(wb);
        comboWBType->setCurrentIndex(wb);
    }
    const bool align = settings.value(kAlignKey, true).toBool();
    setAlignSourceImages(align);
    alignCheck->setChecked(align);
}

void MergeHDRDlg::on_comboWBType_currentIndexChanged(int index) {
    if (index < 0) return;
    setWhiteBalanceType(index);
    QSettings().setValue(kWbKey, index);
    // A manual white balance disables the mapping choice.
    comboDynamicRangeMapping->setEnabled(index != kManual);
}

void MergeHDRDlg::on_comboDynamicRangeMapping_currentIndexChanged(int index) {
    if (index < 0) return;
    setDynamicRangeMappingMode(index);
    QSettings().setValue(kMappingKey, index);
}

void MergeHDRDlg::on_alignCheck_stateChanged(int state) {
    setAlignSourceImages(state == Qt::Checked);
    QSettings().setValue(kAlignKey, state == Qt::Checked);
}

void MergeHDRDlg::on_tabWidget_currentChanged(int index) {
    if (index == kBatchTab) {
        addImagesButton->setText(tr("Add Folder"));
        settingsButton->setEnabled(true);
        fillWhiteBalanceTypes(false);
    } else if (index == kCustomTab) {
        addImagesButton->setText(tr("Add Images"));
        settingsButton->setEnabled(false);
        fillWhiteBalanceTypes(true);
    } else {
        // Any index other than the two tabs raises an assertion failure.
        zel::raise_assertion_failure(kSource, 398, "Assertion 'false'");
    }
    // Through the slot: the record and the setting become 1 as well.
    comboWBType->setCurrentIndex(1);
    updateMergeButton();
}

void MergeHDRDlg::updateMergeButton() {
    // The Batch tab needs at least one checked scene. The Custom tab needs at least one source
    // file.
    if (tabWidget->currentIndex() == kBatchTab)
        mergeButton->setEnabled(batchMergeTree->checkedTopLevelCount() > 0);
    else
        mergeButton->setEnabled(!sourceFiles().isEmpty());
}

void MergeHDRDlg::itemChanged(QTreeWidgetItem* item, int column) {
    // Clicks in column 0, which include check-box clicks, re-evaluate the Merge button.
    if (item && column == 0) updateMergeButton();
}

void MergeHDRDlg::on_addImagesButton_clicked() {
    // The button is disabled during the request so it cannot be pressed again, and it is
    // re-enabled on every path.
    addImagesButton->setEnabled(false);
    const int tab = tabWidget->currentIndex();
    if (tab == kCustomTab) {
        const QStringList images = askSourceImages();
        if (!images.isEmpty()) addToBracket(images);
    } else if (tab == kBatchTab) {
        addFolder();
    } else {
        addImagesButton->setEnabled(true);
        zel::raise_assertion_failure(kSource, 257, "Assertion 'false'");
    }
    addImagesButton->setEnabled(true);
    updateMergeButton();
}

QStringList MergeHDRDlg::askSourceImages() {
    _open_dialog_helper chooser;
    const QString start =
        QSettings()
            .value(kBatchPathKey, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
            .toString();
    chooser.set_start_folder(QDir::toNativeSeparators(start));
    QStringList files;
    if (!chooser.show_merge_dialog(files, m_bracketExtension)) return {};
    // The first file's folder is remembered with a trailing slash before the check runs, so it is
    // kept even when the files are rejected.
    QSettings().setValue(kBatchPathKey, QFileInfo(files.first()).absolutePath() + QLatin1Char('/'));
    if (!checkSourceFiles(files, true, true)) return {};
    // Later brackets from this dialog must match the first file's suffix.
    m_bracketExtension = QFileInfo(files.first()).suffix();
    return files;
}

// Checking stops at the first bad file. With sameExtension set, each suffix must equal
// m_bracketExtension unless that is still empty. The comparison is case-sensitive, so "JPG" and
// "jpg" differ.
bool MergeHDRDlg::checkSourceFiles(const QStringList& images, bool showMessages, bool sameExtension) {
    for (const QString& image : images) {
        if (!is_merge_source(image)) {
            if (showMessages) warn(tr("Unsupported file types"));
            return false;
        }
        if (sameExtension && !m_bracketExtension.isEmpty() && m_bracketExtension != QFileInfo(image).suffix()) {
            if (showMessages) warn(tr("Please use the images of the same type"));
            return false;
        }
    }
    return true;
}

void MergeHDRDlg::addImages(const QStringList& images) {
    // Only the file types are checked here; the extension is not compared with the bracket.
    if (checkSourceFiles(images, true, false)) addToBracket(images);
    updateMergeButton();
}

// Files are de-duplicated both against the bracket and within the new batch by QFileInfo equality.
// For example, adding a, a and b to a bracket that already holds b adds only a. List rows are
// appended in the same order as the source files, so row i matches sourceFiles()[i], which the
// remove command relies on.
void MergeHDRDlg::addToBracket(const QStringList& images) {
    QList<QFileInfo> bracket = sourceFiles();
    QStringList fresh;
    QList<QFileInfo> freshInfos;
    for (const QString& image : images) {
        const QFileInfo info(image);
        if (bracket.contains(info) || freshInfos.contains(info)) continue;
        fresh << image;
        freshInfos << info;
    }
    if (fresh.isEmpty()) return;
    if (!merge_sources_agree(fresh)) {
        QMessageBox::warning(this, QStringLiteral("File extensions"),
                             QStringLiteral("Please use files of the same extension"));
        return;
    }
    bracket += freshInfos;
    setSourceFiles(bracket);
    for (const QFileInfo& info : freshInfos) customMergeList->addItem(info.fileName());
}

void MergeHDRDlg::addFolder() {
    // The last folder used defaults to the working directory.
    const QString start = QSettings().value(kLastFolderKey, QDir::currentPath()).toString();
    const QString folder = browseForFolder(start, this);
    if (folder.isEmpty()) return;
    QSettings().setValue(kLastFolderKey, folder);
    addScenesFromFolder(folder);
}

void MergeHDRDlg::addScenesFromFolder(const QString& folder) {
    findImagesTask task;
    task.setSearch(folder, _file_type_list(_zel_file_type::MERGE_SOURCE).name_filters());
    {
        auto* progress = new progressDialog(tr("Finding Images..."), tr("Cancel"), 0, 100, this);
        _progress_reporter_dialog runner(this, tr("Finding Images..."),
                                         std::make_unique<progressDialogView>(progress));
        runner.set_task(&task);
        runner.run_task(false, true);
    }
    // A failed search counts as finding no files.
    addFoundImages(task.has_error() ? QStringList() : task.files());
}

void MergeHDRDlg::addFoundImages(const QStringList& files) {
    if (files.isEmpty()) return;
    const int shots = merge_shots_per_scene(QSettings().value(kMergeDlgShotsKey, merge_shots_default).toInt());
    const QList<merge_scene> scenes = group_merge_scenes(files, shots, m_sceneCounter);
    // Repainting is suspended while the items are built.
    batchMergeTree->setUpdatesEnabled(false);
    // Names are appended in the same order as the top-level items, so names[i] is the output name
    // of scene i. removeScene() and checkedScenes() rely on this.
    QStringList names = sceneOutputNames();
    QList<QTreeWidgetItem*> items;
    items.reserve(scenes.size());
    for (const merge_scene& scene : scenes) {
        auto* item = new QTreeWidgetItem(QStringList(scene.name));
        item->setFlags(tree_item_flags());
        item->setCheckState(0, Qt::Checked);
        for (const QString& file : scene.files) {
            auto* image = new QTreeWidgetItem(item, QStringList(file));
            image->setToolTip(0, file);
            // The full path is kept under UserRole, and checkedScenes() reads it from there.
            image->setData(0, Qt::UserRole, file);
            image->setFlags(tree_item_flags());
            image->setCheckState(0, Qt::Checked);
        }
        items << item;
        names << scene.name;
    }
    batchMergeTree->addTopLevelItems(items);
    // Items are expanded after they are added, once they belong to the tree.
    for (QTreeWidgetItem* item : items) item->setExpanded(true);
    setSceneOutputNames(names);
    batchMergeTree->setUpdatesEnabled(true);
    updateMergeButton();
}

void MergeHDRDlg::removeScene(QTreeWidgetItem* scene) {
    // The position is taken before the delete, so the matching output name can be removed.
    const int position = batchMergeTree->indexOfTopLevelItem(scene);
    QStringList names = sceneOutputNames();
    if (position >= 0 && position < names.size()) names.removeAt(position);
    setSceneOutputNames(names);
    delete scene;
}

void MergeHDRDlg::on_removeButton_clicked() {
    if (tabWidget->currentIndex() == kBatchTab) {
        QTreeWidgetItem* item = batchMergeTree->currentItem();
        if (item) {
            QTreeWidgetItem* scene = item->parent();
            if (!scene) {
                // A scene goes with its images and its output name.
                removeScene(item);
            } else {
                delete item;
                // Removing a scene's last image removes the scene and its output name as well.
                if (scene->childCount() == 0) removeScene(scene);
            }
        }
    } else {
        const int row = customMergeList->currentRow();
        if (row >= 0 && row < customMergeList->count()) {
            delete customMergeList->takeItem(row);
            QList<QFileInfo> bracket = sourceFiles();
            // The list row and the source entry share an index, so the same row is removed from
            // both.
            if (row < bracket.size()) bracket.removeAt(row);
            setSourceFiles(bracket);
        }
    }
    updateMergeButton();
}

void MergeHDRDlg::on_removeAllButton_clicked() {
    if (tabWidget->currentIndex() == kBatchTab) {
        batchMergeTree->clear();
        setScenes({});
        setSceneOutputNames({});
        // The scene counter restarts at 1 for scenes added after this.
        m_sceneCounter = 1;
    } else {
        customMergeList->clear();
        setSourceFiles({});
        // Clearing the extension lets a bracket of any type start over.
        m_bracketExtension.clear();
    }
    updateMergeButton();
}

void MergeHDRDlg::on_settingsButton_clicked() {
    MergeSettingsDlg settings(tabWidget->currentIndex(), this);
    settings.exec();
}

bool MergeHDRDlg::checkScenes() {
    bool ok = true;
    for (int i = 0; i < batchMergeTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* scene = batchMergeTree->topLevelItem(i);
        // Only fully unchecked scenes are skipped; partially checked scenes are tested too. A
        // single warning covers all offending scenes.
        if (scene->checkState(0) == Qt::Unchecked) continue;
        QStringList checked;
        for (int k = 0; k < scene->childCount(); ++k)
            if (scene->child(k)->checkState(0) == Qt::Checked) checked << scene->child(k)->text(0);
        if (!merge_suffixes_agree(checked)) ok = false;
    }
    if (!ok) warn(tr("Please use the images of the same type"));
    return ok;
}

// Scenes without a checked image are dropped, and names stays aligned with the returned list. When
// no stored output name exists for a scene, its item text is used.
QList<QList<QFileInfo>> MergeHDRDlg::checkedScenes(QStringList& names) const {
    const QStringList all = sceneOutputNames();
    QList<QList<QFileInfo>> scenes;
    names.clear();
    for (int i = 0; i < batchMergeTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* scene = batchMergeTree->topLevelItem(i);
        QList<QFileInfo> files;
        for (int k = 0; k < scene->childCount(); ++k)
            if (scene->child(k)->checkState(0) == Qt::Checked)
                files << QFileInfo(scene->child(k)->data(0, Qt::UserRole).toString());
        if (files.isEmpty()) continue;
        scenes << files;
        names << (i < all.size() ? all[i] : scene->text(0));
    }
    return scenes;
}

QString MergeHDRDlg::bracketName() const {
    QStringList rows;
    for (int i = 0; i < customMergeList->count(); ++i) rows << customMergeList->item(i)->text();
    // The name is built from the displayed file names, in list order.
    return merge_bracket_name(rows);
}

void MergeHDRDlg::on_mergeButton_clicked() {
    if (tabWidget->currentIndex() == kBatchTab) {
        if (!checkScenes()) return;
        // The settings dialog is constructed but not shown, only to read the saved configuration
        // and the output folder.
        MergeSettingsDlg settings(kBatchTab, this);
        setSaveConfiguration(settings.saveConfiguration(false));
        setOutputFolder(settings.editOutputFolder->text());
        QStringList names;
        setScenes(checkedScenes(names));
        setSceneOutputNames(names);
        setBatchMerge(true);
    } else {
        setBatchMerge(false);
        setResultName(bracketName());
    }
    setAlignSourceImages(alignCheck->isChecked());
    // No mapping runs after a manual white balance: the record says so.
    setDynamicRangeMappingMode(whiteBalanceType() == kManual ? 0 : comboDynamicRangeMapping->currentIndex());
    buildOperation();
    // close() hides the dialog first. Because the signal is delivered directly, the merge runs
    // while this object still exists as the operation.
    close();
    emit mergeImage(*this);
}

void MergeHDRDlg::on_cancelButton_clicked() { close(); }

void MergeHDRDlg::applyOptions(const QStringList& options) {
    for (const QString& option : options) {
        if (option == QLatin1String("/align_source_off")) {
            alignCheck->setChecked(false);
        } else if (option == QLatin1String("/align_source_on")) {
            alignCheck->setChecked(true);
        } else if (option == QLatin1String("/wb_default") || option == QLatin1String("/wb_as_shot") ||
                   option == QLatin1String("/wb_manual")) {
            const int type = option == QLatin1String("/wb_default") ? 0 : option == QLatin1String("/wb_as_shot") ? 1 : 2;
            // Manual is refused when the current list does not contain it.
            if (type >= comboWBType->count()) continue;
            comboWBType->setCurrentIndex(type);
            setWhiteBalanceType(type);
        } else {
            continue;
        }
        // Only recognised options reach this line. Once set, showEvent no longer overwrites the
        // choices with stored settings.
        m_optionsApplied = true;
    }
}

void MergeHDRDlg::dragEnterEvent(QDragEnterEvent* event) {
    // Drops are accepted only on the Custom tab and only when they carry URLs.
    if (tabWidget->currentIndex() == kCustomTab && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MergeHDRDlg::dropEvent(QDropEvent* event) {
    if (tabWidget->currentIndex() != kCustomTab) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Non-file schemes are skipped, and a relative URL is used as a plain path.
        if (!url.isRelative() && url.scheme() != QLatin1String("file")) continue;
        const QString path = url.isRelative() ? url.path() : url.toLocalFile();
        // Files the instance does not support are dropped silently. If nothing remains, the check
        // passes and addToBracket() adds nothing.
        if (_zelinstance::get_instance()->is_supported_file(path)) paths << path;
    }
    // A drop is checked for file types only, not for matching extensions.
    if (!checkSourceFiles(paths, false, false)) {
        event->ignore();
        // Said after the drop has ended, so the dragging program is not
        // kept waiting by the box.
        QTimer::singleShot(0, this, [] { warn(tr("Unsupported file types")); });
        return;
    }
    event->acceptProposedAction();
    addToBracket(paths);
    updateMergeButton();
}
