/*
 * Shows a hovered cell's whole text as a tooltip while its column is too narrow for it, and hides
 * the tooltip anywhere else.
 */
#include "ui/widgets/tree_widget_tooltip.h"

#include <QMouseEvent>
#include <QToolTip>

QTreeWidgetToolTip::QTreeWidgetToolTip(QWidget* parent) : QTreeWidget(parent) {
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

void QTreeWidgetToolTip::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(point);
    const int column = columnAt(point.x());
    // The test is per column, not per cell: any cell of a column narrower than its widest content
    // gets the tooltip, even one that fits.
    if (item && column >= 0 && columnWidth(column) < sizeHintForColumn(column)) {
        QToolTip::showText(event->globalPosition().toPoint(), item->text(column), this);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    QTreeWidget::mouseMoveEvent(event);
}
