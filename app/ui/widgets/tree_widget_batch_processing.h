// The source tree of the batch-processing dialog: a recipe tree whose items
// can be dragged onto a top-level row, which gains a checked copy of the
// dragged item (the payload of recipe_drag_payload.h).
#pragma once

#include "ui/widgets/tree_widget_recipe.h"

class QTreeWidgetBatchProcessing : public QTreeWidgetRecipe {
    Q_OBJECT
public:
    explicit QTreeWidgetBatchProcessing(QWidget* parent = nullptr);

protected:
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The top-level item under a point of the viewport, or null.
    QTreeWidgetItem* topLevelItemAt(const QPoint& point) const;
};
