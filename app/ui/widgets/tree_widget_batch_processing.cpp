/*
 * A drag carries an item's UserRole text as recipe data, and a drop on a top-level row adds a
 * checked child with that text; each stage checks the recipe format, and only copies are offered.
 */
#include "ui/widgets/tree_widget_batch_processing.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMimeData>

#include "core/recipe_drag_payload.h"

QTreeWidgetBatchProcessing::QTreeWidgetBatchProcessing(QWidget* parent) : QTreeWidgetRecipe(parent) {}

QTreeWidgetItem* QTreeWidgetBatchProcessing::topLevelItemAt(const QPoint& point) const {
    QTreeWidgetItem* item = itemAt(point);
    // A child item under the point counts as no target.
    return item && !item->parent() ? item : nullptr;
}

void QTreeWidgetBatchProcessing::startDrag(Qt::DropActions) {
    QTreeWidgetItem* item = currentItem();
    if (!item) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(recipe_mime_data(item->data(0, Qt::UserRole).toString()));
    // Copy is the only action, so the dragged item is never removed.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void QTreeWidgetBatchProcessing::dragEnterEvent(QDragEnterEvent* event) {
    // Entry needs only the format; the target row is checked while moving and again at the drop.
    if (event->mimeData()->hasFormat(QString::fromLatin1(recipe_mime_type)))
        event->accept();
    else
        event->ignore();
}

void QTreeWidgetBatchProcessing::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(recipe_mime_type)) &&
        topLevelItemAt(event->position().toPoint())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QTreeWidgetBatchProcessing::dropEvent(QDropEvent* event) {
    const QString format = QString::fromLatin1(recipe_mime_type);
    if (!event->mimeData()->hasFormat(format)) {
        event->ignore();
        return;
    }
    QTreeWidgetItem* target = topLevelItemAt(event->position().toPoint());
    if (!target) {
        event->ignore();
        return;
    }
    const QString text = decode_recipe_payload(event->mimeData()->data(format));
    // The target is checked as well, so the new child does not sit under an unchecked row.
    target->setCheckState(0, Qt::Checked);
    auto* child = new QTreeWidgetItem(target);
    child->setText(0, text);
    child->setData(0, Qt::UserRole, text);
    child->setCheckState(0, Qt::Checked);
    child->setIcon(0, QIcon(QStringLiteral(":/icons/res/batch-image.png")));
    // Without ItemIsEditable, the child's text cannot be edited in place.
    child->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
