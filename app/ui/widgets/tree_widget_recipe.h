// A tree with check marks that propagate: checking an item checks its
// ancestors and descendants, unchecking an item unchecks its descendants and
// every ancestor left without a checked child. Propagation follows clicks on
// column 0; a check mark toggled with Space counts as such a click (the
// tree emits itemClicked for it).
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

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
