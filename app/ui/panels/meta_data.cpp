#include "ui/panels/meta_data.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTreeView>

#include <charconv>
#include <exception>
#include <string>

#include <zel/image/history.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tags.h>

#include "core/historic_image.h"
#include "core/operation.h"
#include "helpers/image/operations_history.h"
#include "ui_meta_data.h"

namespace {

// The operation type whose history lines hold a recipe's steps.
constexpr int kRecipeType = 23;

// Texts come from image files: a tooltip is rich text whenever it looks like
// markup, so it is escaped inside an explicit rich-text wrapper and shows
// exactly the characters of the file. Item texts are drawn as plain text.
QString plain_tooltip(const QString& text) {
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

QStandardItem* read_only_item(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setToolTip(plain_tooltip(text));
    item->setEditable(false);
    return item;
}

QString history_line_text(const QString& line) {
    std::wstring text = line.toStdWString();
    format_history_numbers(3, text);
    return QString::fromStdWString(text);
}

// One operation line of a history entry below `entry`: a recipe line becomes
// a "Recipe" row with one child per step, any other line one row.
void append_history_line(QStandardItem* entry, const QString& line) {
    const qsizetype open = line.indexOf(QLatin1Char('('));
    const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
    if (open > 0 && close > open) {
        QString head = line.left(open);
        head.chop(1);
        const QString recipe = operation_type_name(kRecipeType);
        if (head.compare(recipe, Qt::CaseInsensitive) == 0) {
            QStandardItem* row = read_only_item(recipe);
            const QStringList steps = line.mid(open + 1, close - open - 1).split(QLatin1Char('/'));
            for (const QString& step : steps) row->appendRow(read_only_item(history_line_text(step)));
            entry->appendRow(row);
            return;
        }
    }
    entry->appendRow(read_only_item(history_line_text(line)));
}

}  // namespace

cMetaData::cMetaData(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), m_ui(new Ui::Metadata) {
    m_ui->setupUi(this);
    m_ui->gridLayout->setSpacing(0);
    m_ui->gridLayout->setContentsMargins(0, 0, 0, 0);
    setMinimumWidth(200);
    setMaximumWidth(400);
    m_ui->treeView->header()->setMinimumSectionSize(100);
    m_ui->treeView->setModel(&m_model);
    connectHeader();
    m_treeViewWidth = m_ui->treeView->width();
}

cMetaData::~cMetaData() {
    // The view goes with the widget; the model, a member, outlives it.
    delete m_ui;
}

QTreeView* cMetaData::treeView() const { return m_ui->treeView; }

void cMetaData::connectHeader() {
    connect(m_ui->treeView->header(), &QHeaderView::sectionResized, this, &cMetaData::sectionResized,
            Qt::UniqueConnection);
}

void cMetaData::disconnectHeader() {
    disconnect(m_ui->treeView->header(), &QHeaderView::sectionResized, this, &cMetaData::sectionResized);
}

QString cMetaData::tagValueText(const zel::image::_meta_tag& tag) {
    using namespace zel::image;
    try {
        return QStringLiteral("%1").arg(new_int_tag_reader(tag)->read());
    } catch (const std::exception&) {
    }
    try {
        const float value = new_float_tag_reader(tag)->read();
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return QStringLiteral("%1").arg(QString::fromLatin1(buffer, result.ptr - buffer));
    } catch (const std::exception&) {
    }
    try {
        return QString::fromStdWString(new_string_tag_reader(tag)->read_wide());
    } catch (const std::exception&) {
    }
    try {
        const _rational value = new_rational_tag_reader(tag)->read();
        return QStringLiteral("%1/%2").arg(value.numerator).arg(value.denominator);
    } catch (const std::exception&) {
    }
    return QString();
}

void cMetaData::showImageMetadata(const _historic_image* image) {
    if (!image) return;
    zel::image::_internal_image_meta meta(1, 1, -1.0f);
    try {
        if (!image->copy_meta_to(&meta)) return;
    } catch (const std::exception&) {
        return;
    }
    showMetadata(meta);
}

void cMetaData::showMetadata(const zel::image::_generic_image_meta& meta) {
    clear();
    const QString history_block = QString::fromLatin1(operations_history_block_name());
    for (const auto& [block_name, block] : meta.get_external_map()) {
        const QString name = QString::fromStdString(block_name);
        QStandardItem* top = read_only_item(name);
        const bool is_history = name.compare(history_block, Qt::CaseInsensitive) == 0;
        for (const auto& [tag_name, tag] : block.get_tag_map()) {
            if (is_history) {
                zel::image::_history_operations record;
                try {
                    record = zel::image::meta_tag_to_history(tag);
                } catch (const std::exception&) {
                    continue;  // an entry that cannot be read is not shown
                }
                QStandardItem* entry = read_only_item(QString::fromStdWString(record.get_datetime()));
                for (const std::wstring& line : record.get_operations())
                    append_history_line(entry, QString::fromStdWString(line));
                top->appendRow(entry);
            } else {
                top->appendRow({read_only_item(QString::fromStdString(tag_name)), read_only_item(tagValueText(tag))});
            }
        }
        m_model.appendRow(top);
    }

    m_model.setHorizontalHeaderLabels({tr("Tag Name"), tr("Tag Value")});
    QTreeView* view = m_ui->treeView;
    view->setModel(&m_model);
    fitColumns();
    view->header()->setStretchLastSection(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int row = m_model.rowCount() - 1; row >= 0; --row)
        if (!m_model.item(row)->hasChildren()) m_model.removeRow(row);
    view->setRootIsDecorated(false);
    spanRowsWithoutValue(QModelIndex());
    view->expandAll();
}

// Rows without a value (the blocks, the history's dates and operation
// lines) take the width of both columns, so that their texts are not cut
// at the value column.
void cMetaData::spanRowsWithoutValue(const QModelIndex& parent) {
    for (int row = 0; row < m_model.rowCount(parent); ++row) {
        const QModelIndex name = m_model.index(row, 0, parent);
        if (m_model.index(row, 1, parent).data().toString().isEmpty())
            m_ui->treeView->setFirstColumnSpanned(row, parent, true);
        spanRowsWithoutValue(name);
    }
}

void cMetaData::clear() {
    m_model.clear();
    m_ui->treeView->setModel(&m_model);
}

void cMetaData::fitColumns() {
    const int half = m_ui->treeView->width() / 2 - 2;
    m_ui->treeView->setColumnWidth(0, half);
    m_ui->treeView->setColumnWidth(1, half);
}

void cMetaData::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitColumns();
    m_treeViewWidth = m_ui->treeView->width();
}

void cMetaData::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitColumns();
}

void cMetaData::sectionResized(int logicalIndex, int oldSize, int newSize) {
    disconnectHeader();
    if (logicalIndex == 0) {
        QTreeView* view = m_ui->treeView;
        const int minimum = view->header()->minimumSectionSize();
        if (m_treeViewWidth - view->columnWidth(0) < minimum) {
            // Column 0 takes what the viewport (the view less its frame and
            // a scroll bar) leaves beside the minimum of column 1.
            view->setColumnWidth(1, minimum);
            view->setColumnWidth(0, view->viewport()->width() - minimum);
        } else {
            view->setColumnWidth(1, view->columnWidth(1) + oldSize - newSize - 2);
        }
    }
    connectHeader();
}
