/*
 * Lets the user attach image files to recipe rows in a two-level tree and turns the checked rows
 * into batch jobs. The constructor builds the form, adds one unchecked top-level row per recipe
 * path, and keeps Execute enabled only while some checked recipe has children. Add Folder searches
 * a chosen folder on the worker thread under a progress dialog, while Add Images asks for files;
 * both append the paths under the selected recipe. Execute reads the output settings from an
 * options dialog and accepts, after which jobs() gathers one job per checked recipe.
 */
#include "ui/batch/batch_processing_dlg.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QDir>
#include <QVBoxLayout>

#include <memory>

#include "core/file_types.h"
#include "task/find_images_task.h"
#include "task/progress_reporter_dialog.h"
#include "ui/batch/batch_choosers.h"
#include "ui/batch/batch_processing_options.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/widgets/tree_widget_batch_processing.h"

namespace {

// QSettings keys that remember the last source folder and the last image folder between runs.
const QString kBatchSourceFolderKey = QStringLiteral("Settings/BatchProcessingFolder");
const QString kImagesFolder = QStringLiteral("Settings/BatchProcessingImagesFolder");
constexpr int kBatchSourceTypeQor = 7;
constexpr int kOpen = 2;

// A filter text without the empty entry a trailing ";;" would add.
QString batch_filter_without_trailing_separator(QString filter) {
    while (filter.endsWith(QStringLiteral(";;"))) filter.chop(2);
    return filter;
}

// The recipe's name: its file name up to the first ".".
QString recipe_name(const QString& path) { return QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0); }

// The checked children of `item` with a path, each followed by its own
// checked descendants.
void gather(const QTreeWidgetItem* item, QStringList& paths) {
    // Depth first, so each path precedes its descendants; an unchecked child drops its whole
    // subtree. Example: checked A, unchecked B with checked child C give [A].
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem* child = item->child(i);
        if (child->checkState(0) != Qt::Checked) continue;
        const QString path = child->data(0, Qt::UserRole).toString();
        // Rows without a stored path are skipped, but their children are still searched.
        if (!path.isEmpty()) paths << path;
        if (child->childCount() > 0) gather(child, paths);
    }
}

}  // namespace

batchProcessingDlg::batchProcessingDlg(QWidget* parent, const QStringList& recipes)
    : CustomDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint) {
    // The form must exist first: connectSlotsByName wires the on_<objectName>_clicked slots by the
    // object names that buildForm sets.
    buildForm();
    QMetaObject::connectSlotsByName(this);
    addRecipes(recipes);
    // A click on a row can change its check box, so Execute is evaluated again.
    connect(treeWidget, &QTreeWidget::itemClicked, this, &batchProcessingDlg::itemChanged);
    // A recipe dropped onto another recipe gains a checked image there:
    // Execute follows rows added by any road, not only by the buttons.
    connect(treeWidget->model(), &QAbstractItemModel::rowsInserted, this, &batchProcessingDlg::updateExecute);
    // Recipes start unchecked and empty, so Execute starts disabled.
    updateExecute();
}

void batchProcessingDlg::buildForm() {
    setObjectName(QStringLiteral("batchProcessingDlg"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setSizeGripEnabled(false);
    setModal(true);
    setFixedSize(620, 580);
    setWindowTitle(tr("Batch Processing"));

    groupBox = new QGroupBox(tr("Source files"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    treeWidget = new QTreeWidgetBatchProcessing(groupBox);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    treeWidget->headerItem()->setText(0, QStringLiteral("1"));
    treeWidget->setHeaderHidden(true);
    treeWidget->setFrameShape(QFrame::StyledPanel);
    treeWidget->setFrameShadow(QFrame::Sunken);
    // Drag and drop inside the tree is enabled; which rows can be dragged or accept drops is set
    // per item by their flags.
    treeWidget->setDragDropMode(QAbstractItemView::DragDrop);
    treeWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    treeWidget->setAnimated(true);
    auto* sources = new QVBoxLayout(groupBox);
    sources->addWidget(treeWidget);

    // Every command button gets the same minimum size and an object name that connectSlotsByName
    // can match.
    const auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(114, 25);
        return b;
    };
    pushButtonAddFolder = button(tr("Add Folder"), "pushButtonAddFolder");
    pushButtonAddImages = button(tr("Add Images"), "pushButtonAddImages");
    pushButtonSaveOptions = button(tr("Save Options"), "pushButtonSaveOptions");
    pushButtonExecute = button(tr("Execute"), "pushButtonExecute");
    pushButtonCancel = button(tr("Cancel"), "pushButtonCancel");
    pushButtonExecute->setDefault(true);
    // Cancel is connected directly; no slot is named after it.
    connect(pushButtonCancel, &QPushButton::clicked, this, &batchProcessingDlg::reject);

    auto* commands = new QVBoxLayout;
    for (QPushButton* b : {pushButtonAddFolder, pushButtonAddImages, pushButtonSaveOptions, pushButtonExecute,
                           pushButtonCancel})
        commands->addWidget(b);
    commands->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(groupBox, 1);
    layout->addLayout(commands);
}

void batchProcessingDlg::addRecipes(const QStringList& recipes) {
    const QIcon icon(QStringLiteral(":/icons/res/popup_menu/recipe.png"));
    for (const QString& path : recipes) {
        auto* item = new QTreeWidgetItem(treeWidget);
        item->setText(0, recipe_name(path));
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, Qt::UserRole, path);
        item->setIcon(0, icon);
        // Recipe rows accept drops but cannot be dragged; image rows get the opposite flags in
        // addImagesToRecipes.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setExpanded(true);
    }
    // The first recipe starts selected, so the Add buttons work without a click when any recipe
    // exists.
    if (QTreeWidgetItem* first = treeWidget->topLevelItem(0)) first->setSelected(true);
}

void batchProcessingDlg::addImagesToRecipes(const QList<QTreeWidgetItem*>& selected, const QStringList& paths) {
    const QIcon icon(QStringLiteral(":/icons/res/batch-image.png"));
    // Repainting is off for the whole batch of insertions and turned back on at the end.
    treeWidget->setUpdatesEnabled(false);
    for (QTreeWidgetItem* item : selected) {
        // The selection may be an image row; its parent recipe then receives the images.
        QTreeWidgetItem* recipe = item->parent() ? item->parent() : item;
        // Adding images checks the recipe, so it takes part in Execute and in jobs().
        recipe->setCheckState(0, Qt::Checked);
        // Built apart and added at once: one insertion for the whole list.
        QList<QTreeWidgetItem*> images;
        images.reserve(paths.size());
        for (const QString& path : paths) {
            auto* image = new QTreeWidgetItem;
            image->setText(0, path);
            image->setCheckState(0, Qt::Checked);
            image->setData(0, Qt::UserRole, path);
            image->setIcon(0, icon);
            image->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable |
                            Qt::ItemIsEnabled);
            images << image;
        }
        recipe->addChildren(images);
    }
    treeWidget->setUpdatesEnabled(true);
}

void batchProcessingDlg::updateExecute() {
    bool enable = false;
    // Stops at the first recipe that is checked and holds at least one row; checked images are not
    // required.
    for (int i = 0; i < treeWidget->topLevelItemCount() && !enable; ++i) {
        const QTreeWidgetItem* recipe = treeWidget->topLevelItem(i);
        enable = recipe->checkState(0) == Qt::Checked && recipe->childCount() > 0;
    }
    pushButtonExecute->setEnabled(enable);
}

bool batchProcessingDlg::hasSelection() {
    // Single selection mode allows at most one item; with none, the user is warned and the caller
    // stops.
    if (!treeWidget->selectedItems().isEmpty()) return true;
    QMessageBox::information(this, tr("Warning"), tr("Please select at first recipe"), QMessageBox::Ok);
    return false;
}

void batchProcessingDlg::on_pushButtonAddFolder_clicked() {
    // The button is off during the search, so a second click cannot start another one.
    pushButtonAddFolder->setEnabled(false);
    if (hasSelection()) {
        QSettings settings;
        // The last folder chosen is offered, or the current directory the first time; an empty
        // answer means the chooser was cancelled.
        const QString folder =
            choose_batch_folder(this, tr("Open Directory"), settings.value(kBatchSourceFolderKey, QDir::currentPath()).toString());
        if (!folder.isEmpty()) {
            settings.setValue(kBatchSourceFolderKey, folder);
            findImagesTask task;
            task.setSearch(folder, _file_type_list(kOpen).name_filters());
            auto* progress = new progressDialog(tr("Finding Images..."), tr("Cancel"), 0, 99, this);
            _progress_reporter_dialog runner(this, tr("Finding Images..."),
                                             std::make_unique<progressDialogView>(progress));
            runner.set_task(&task);
            // Blocks in the modal progress view until the search thread ends; false shows a busy
            // bar, true enables Cancel.
            runner.run_task(false, true);
            // Found files are added only when the task recorded no error, under the selection as
            // it stands after the modal run.
            if (!task.has_error()) addImagesToRecipes(treeWidget->selectedItems(), task.files());
        }
    }
    pushButtonAddFolder->setEnabled(true);
    updateExecute();
}

void batchProcessingDlg::on_pushButtonAddImages_clicked() {
    if (!hasSelection()) return;
    QSettings settings;
    _file_type_list types(kOpen);
    const QString filter = batch_filter_without_trailing_separator(types.filter(true));
    const QStringList files =
        choose_batch_images(this, tr("Open File"), settings.value(kImagesFolder, QDir::currentPath()).toString(),
                            filter, types.type_filter(kBatchSourceTypeQor));
    addImagesToRecipes(treeWidget->selectedItems(), files);
    // The folder of the first chosen file is remembered for the next Add Images.
    if (!files.isEmpty()) settings.setValue(kImagesFolder, QFileInfo(files.first()).absolutePath());
    updateExecute();
}

void batchProcessingDlg::on_pushButtonSaveOptions_clicked() {
    // Only shows the options dialog modally; nothing is read back here.
    batchProcessingOptions options(this);
    options.exec();
}

void batchProcessingDlg::on_pushButtonExecute_clicked() {
    // The options dialog is built but never shown: Execute only reads its output settings into
    // members that jobs() copies into each job.
    batchProcessingOptions options(this);
    m_outputOptions = options.saveConfiguration(false);
    m_outputFolder = options.outputFolder();
    m_appendNumber = options.appendNumber();
    accept();
}

void batchProcessingDlg::itemChanged(QTreeWidgetItem* item, int column) {
    // Only column 0 exists, and it carries the check box.
    if (item && column == 0) updateExecute();
}

QList<_batch_job> batchProcessingDlg::jobs() const {
    QList<_batch_job> result;
    for (int i = 0; i < treeWidget->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* recipe = treeWidget->topLevelItem(i);
        // Unchecked recipes give no job; a checked recipe with no checked images still gives a job
        // with an empty image list.
        if (recipe->checkState(0) != Qt::Checked) continue;
        _batch_job job;
        job.append_number = m_appendNumber;
        job.output_folder = m_outputFolder;
        job.recipe = recipe->data(0, Qt::UserRole).toString();
        gather(recipe, job.images);
        result << job;
    }
    return result;
}
