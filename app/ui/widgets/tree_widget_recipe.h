// A tree with check marks that propagate: checking an item checks its
// ancestors and descendants, unchecking an item unchecks its descendants and
// every ancestor left without a checked child. Propagation follows clicks on
// column 0.
//
// The slot itemChanged hides the signal QTreeWidget::itemChanged; connect
// either with member pointers of the class that declares it.
#pragma once

#include <QTreeWidget>

class QTreeWidgetRecipe : public QTreeWidget {
    Q_OBJECT
public:
    explicit QTreeWidgetRecipe(QWidget* parent = nullptr);

    static void checkAllChildren(QTreeWidgetItem* item);
    static void uncheckAllChildren(QTreeWidgetItem* item);
    // Top-level items whose column 0 is checked.
    int checkedTopLevelCount() const;

public slots:
    void itemChanged(QTreeWidgetItem* item, int column);
};
