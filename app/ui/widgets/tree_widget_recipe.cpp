/*
 * Keeps check marks consistent down and up the tree: a check spreads to every descendant and
 * ancestor, and an uncheck spreads to every descendant and to ancestors left without a checked
 * child. Clicks and check-toggling keys both run itemChanged.
 */
#include "ui/widgets/tree_widget_recipe.h"

#include <QKeyEvent>

namespace {

// The recursion reaches every descendant, not only the direct children.
void set_children(QTreeWidgetItem* item, Qt::CheckState state) {
    if (!item) return;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        child->setCheckState(0, state);
        set_children(child, state);
    }
}

// Only direct children count, not deeper ones.
bool has_checked_child(const QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->checkState(0) == Qt::Checked) return true;
    return false;
}

}  // namespace

QTreeWidgetRecipe::QTreeWidgetRecipe(QWidget* parent) : QTreeWidget(parent) {
    connect(this, &QTreeWidget::itemClicked, this, &QTreeWidgetRecipe::itemChanged);
}

void QTreeWidgetRecipe::checkAllChildren(QTreeWidgetItem* item) { set_children(item, Qt::Checked); }

void QTreeWidgetRecipe::uncheckAllChildren(QTreeWidgetItem* item) { set_children(item, Qt::Unchecked); }

int QTreeWidgetRecipe::checkedTopLevelCount() const {
    int count = 0;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->checkState(0) == Qt::Checked) ++count;
    return count;
}

void QTreeWidgetRecipe::itemChanged(QTreeWidgetItem* item, int column) {
    if (!item || column != 0) return;
    const Qt::CheckState state = item->checkState(0);
    // A partial state changes nothing around the item.
    if (state == Qt::PartiallyChecked) return;
    if (state == Qt::Checked) {
        for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setCheckState(0, Qt::Checked);
        checkAllChildren(item);
    } else {
        for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) {
            // For P with checked children A and B, unchecking A stops at P, which keeps its mark
            // through B.
            if (has_checked_child(up)) break;
            up->setCheckState(0, Qt::Unchecked);
        }
        uncheckAllChildren(item);
    }
}

void QTreeWidgetRecipe::keyPressEvent(QKeyEvent* event) {
    QTreeWidgetItem* item = currentItem();
    const int column = currentColumn();
    const Qt::CheckState before = item ? item->checkState(column) : Qt::Unchecked;
    // The state is read before the base handling, which may toggle it, so a change shows as a
    // difference.
    QTreeWidget::keyPressEvent(event);
    // Space (or Select) toggled the current item's check mark: it spreads,
    // and the dialogs hear of it, as after a click.
    if (item && item == currentItem() && item->checkState(column) != before) emit itemClicked(item, column);
}
