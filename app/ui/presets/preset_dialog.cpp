#include "ui/presets/preset_dialog.h"

#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>

#include <algorithm>

#include "core/operation.h"
#include "ui/chrome/custom_message_box.h"
#include "ui/presets/operation_icon.h"
#include "ui/presets/preset_file_chooser.h"
#include "ui/presets/preset_table_item.h"
#include "ui_preset_form.h"

namespace {
constexpr int kRowHeight = 20;
}

QPresetDialog::QPresetDialog(QWidget* parent)
    : CustomDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      m_ui(new Ui::presetForm) {
    m_ui->setupUi(this);
    setWindowTitle(QDialog::windowTitle());
    setFixedSize(520, 380);
    m_ui->tablePresets->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_ui->tablePresets->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // In the table's place while the presets file cannot be read: why.
    m_ui->labelError->hide();
    m_ui->labelError->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Rows come in file order until the user sorts them by a header click.
    m_ui->tablePresets->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

    connect(m_ui->pushButtonImport, &QPushButton::clicked, this, &QPresetDialog::on_pushButtonImport_click);
    connect(m_ui->pushButtonExport, &QPushButton::clicked, this, &QPresetDialog::on_pushButtonExport_click);
    connect(m_ui->pushButtonSelectAll, &QPushButton::clicked, this, &QPresetDialog::on_pushButtonSelectAll_click);
    connect(m_ui->pushButtonDeselectAll, &QPushButton::clicked, this,
            &QPresetDialog::on_pushButtonDeselectAll_click);
    connect(m_ui->pushButtonRemove, &QPushButton::clicked, this, &QPresetDialog::on_pushButtonRemove_click);
    connect(m_ui->pushButtonOk, &QPushButton::clicked, this, &QPresetDialog::on_pushButtonOk_click);
    connect(m_ui->pushButtonCancel, &QPushButton::clicked, this, &QPresetDialog::on_pushButtonCancel_click);
    // The next showing reads the file again.
    connect(this, &QDialog::finished, this, [this] { m_loadedOnShow = false; });
}

QPresetDialog::~QPresetDialog() { delete m_ui; }

QTableWidget* QPresetDialog::table() const { return m_ui->tablePresets; }

QPushButton* QPresetDialog::button(const char* objectName) const {
    return findChild<QPushButton*>(QLatin1String(objectName));
}

void QPresetDialog::showEvent(QShowEvent* event) {
    CustomDialog::showEvent(event);
    // Showing again inside one run (a change of window style moves the
    // dialog into another frame) keeps what the user changed so far.
    if (m_loadedOnShow) return;
    m_loadedOnShow = true;
    loadStore();
    if (!m_storeValid) return;
    fillTable();
    fitColumns();
}

void QPresetDialog::fitColumns() {
    // The frame lays the dialog out once it is on screen: the columns take
    // the table's final width.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const int width = m_ui->tablePresets->width() / 2 - 20;
            m_ui->tablePresets->setColumnWidth(0, width);
            m_ui->tablePresets->setColumnWidth(1, width);
        },
        Qt::QueuedConnection);
}

void QPresetDialog::loadStore() {
    // A missing file is an empty store; a file that cannot be read is not
    // overwritten by OK, and the dialog says why in place of the table.
    m_storeValid = m_store.load() || !QFile::exists(QPresetManager::presetsPath());
    if (!m_storeValid) {
        m_ui->labelError->setText(m_store.errorString());
        m_store.clear();
    }
    showStoreState();
}

void QPresetDialog::showStoreState() {
    m_ui->tablePresets->setVisible(m_storeValid);
    m_ui->labelError->setVisible(!m_storeValid);
}

void QPresetDialog::fillTable() {
    QTableWidget* table = m_ui->tablePresets;
    // Rows are filled in store order. Once the user has sorted by a column,
    // sorting stays off while filling (or a row would move away between its
    // two cells) and sorts the new rows afterwards; unsorted, it may stay
    // on (turning it on sorts by the indicator, which then means nothing).
    const bool sorting = table->isSortingEnabled();
    const bool sorted = sorting && table->horizontalHeader()->sortIndicatorSection() >= 0;
    if (sorted) table->setSortingEnabled(false);
    table->clearContents();
    table->setRowCount(0);

    QList<_preset_item> listed;
    for (const _preset_item& preset : m_store.presets())
        if (preset.kind() == _preset_item::KIND_USER || preset.kind() == _preset_item::KIND_CONST)
            listed.append(preset);
    table->setRowCount(int(listed.size()));
    const Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    for (int row = 0; row < listed.size(); ++row) {
        const _preset_item& preset = listed.at(row);
        // The store keeps the operation's English name; the table shows it
        // in the interface language.
        auto* operation =
            new QPresetTableItem(_operation_ui(preset.operation_id()).translated_type_name());
        operation->setIcon(operationIcon(preset.operation_id()));
        operation->setPreset(preset);
        operation->setTextAlignment(align);
        auto* description = new QTableWidgetItem(preset.description());
        description->setTextAlignment(align);
        table->setItem(row, 0, operation);
        table->setItem(row, 1, description);
        table->setRowHeight(row, kRowHeight);
    }
    if (sorted) table->setSortingEnabled(true);
}

void QPresetDialog::on_pushButtonImport_click() {
    const QString name = QPresetManagerUi::askFile(true);
    if (name.isEmpty()) return;
    // Only a file that reads becomes the store: a later OK or menu change
    // would write over one that does not.
    QPresetManager imported;
    if (!imported.readFile(name)) {
        CustomMessageBox::warning(this, tr("Warning"), imported.errorString(), QMessageBox::Ok);
        return;
    }
    QPresetManager::setPresetsPath(name);
    m_store = imported;
    // A table shown only now takes its column widths as on showing.
    const bool shown = m_storeValid;
    m_storeValid = true;
    showStoreState();
    fillTable();
    if (!shown) fitColumns();
}

void QPresetDialog::on_pushButtonExport_click() {
    if (!QPresetManagerUi::chooseFile(false)) return;
    m_store.save(true);
}

void QPresetDialog::on_pushButtonSelectAll_click() { m_ui->tablePresets->selectAll(); }

void QPresetDialog::on_pushButtonDeselectAll_click() { m_ui->tablePresets->clearSelection(); }

void QPresetDialog::on_pushButtonRemove_click() {
    QTableWidget* table = m_ui->tablePresets;
    QList<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows.append(index.row());
    // From the bottom up, so the rows still to go keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows) {
        auto* item = dynamic_cast<QPresetTableItem*>(table->item(row, 0));
        if (!item) continue;
        m_store.removePreset(item->preset());
        table->removeRow(row);
    }
}

void QPresetDialog::on_pushButtonOk_click() {
    if (m_storeValid) m_store.save(false);
    accept();
}

void QPresetDialog::on_pushButtonCancel_click() { reject(); }
