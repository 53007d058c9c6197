// The recipe trees: check marks that propagate on clicks, drops of recipe
// items onto top-level rows only.
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

#include "app/ui/gui_test_support.h"
#include "core/recipe_drag_payload.h"
#include "ui/widgets/tree_widget_batch_processing.h"
#include "ui/widgets/tree_widget_recipe.h"
#include "ui/widgets/tree_widget_tooltip.h"

namespace {

// Clicks the check box of an item's first column.
void click_check(QTreeWidget* tree, QTreeWidgetItem* item) {
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    option.checkState = item->checkState(0);
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
}

class RecipeTrees : public ::testing::Test {
protected:
    void SetUp() override { QApplication::setStyle(QStringLiteral("Fusion")); }
};

// The tree A (A1 (A1a, A1b), A2), B (B1); states are written in that order,
// "x" checked and "." unchecked.
TEST_F(RecipeTrees, CheckMarksPropagate) {
    const struct {
        const char* before;
        int clicked;  // index in the order above
        const char* after;
    } cases[] = {
        {".......", 2, "xxx...."},  // a leaf checks its ancestors
        {".......", 1, "xxxx..."},  // a middle item checks ancestors and descendants
        {".......", 0, "xxxxx.."},  // a top-level item takes its descendants along
        {"xxxxxxx", 0, ".....xx"},  // ... unchecked too; the other top level stays
        {"xxx....", 2, "......."},  // the only checked child unchecks its ancestors
        {"xxxx...", 2, "xx.x..."},  // a checked sibling stops the climb
        {"xx.xx..", 3, "x...x.."},  // A1 goes, A keeps A2
        {"xxxxx..", 6, "xxxxxxx"},  // B1 checks B
    };
    for (const auto& c : cases) {
        QTreeWidgetRecipe tree;
        tree.setHeaderHidden(true);
        tree.resize(300, 300);
        auto* a = new QTreeWidgetItem(&tree, {QStringLiteral("A")});
        auto* a1 = new QTreeWidgetItem(a, {QStringLiteral("A1")});
        auto* a1a = new QTreeWidgetItem(a1, {QStringLiteral("A1a")});
        auto* a1b = new QTreeWidgetItem(a1, {QStringLiteral("A1b")});
        auto* a2 = new QTreeWidgetItem(a, {QStringLiteral("A2")});
        auto* b = new QTreeWidgetItem(&tree, {QStringLiteral("B")});
        auto* b1 = new QTreeWidgetItem(b, {QStringLiteral("B1")});
        QTreeWidgetItem* items[] = {a, a1, a1a, a1b, a2, b, b1};
        for (int i = 0; i < 7; ++i) items[i]->setCheckState(0, c.before[i] == 'x' ? Qt::Checked : Qt::Unchecked);
        tree.expandAll();
        tree.show();
        click_check(&tree, items[c.clicked]);
        QString after;
        for (QTreeWidgetItem* item : items) after += item->checkState(0) == Qt::Checked ? 'x' : '.';
        EXPECT_EQ(after, QString::fromLatin1(c.after)) << c.before << " click " << c.clicked;
        if (std::string(c.before) == "xxxx...") save_screenshot(&tree, QStringLiteral("recipe_tree"));
    }
}

TEST_F(RecipeTrees, CheckAllAndCount) {
    QTreeWidgetRecipe tree;
    auto* a = new QTreeWidgetItem(&tree, {QStringLiteral("A")});
    auto* a1 = new QTreeWidgetItem(a, {QStringLiteral("A1")});
    auto* a1a = new QTreeWidgetItem(a1, {QStringLiteral("A1a")});
    auto* b = new QTreeWidgetItem(&tree, {QStringLiteral("B")});
    for (QTreeWidgetItem* item : {a, a1, a1a, b}) item->setCheckState(0, Qt::Unchecked);
    a->setCheckState(0, Qt::Checked);
    QTreeWidgetRecipe::checkAllChildren(a);
    EXPECT_EQ(a1a->checkState(0), Qt::Checked);
    EXPECT_EQ(tree.checkedTopLevelCount(), 1);
    QTreeWidgetRecipe::uncheckAllChildren(a);
    EXPECT_EQ(a1->checkState(0), Qt::Unchecked);
    EXPECT_EQ(a1a->checkState(0), Qt::Unchecked);
}

class BatchTree : public RecipeTrees {
protected:
    void SetUp() override {
        RecipeTrees::SetUp();
        tree_.setHeaderHidden(true);
        tree_.setDragDropMode(QAbstractItemView::DragDrop);
        tree_.resize(300, 200);
        recipe_ = new QTreeWidgetItem(&tree_, {QStringLiteral("portrait.rcp")});
        recipe_->setCheckState(0, Qt::Unchecked);
        image_ = new QTreeWidgetItem(recipe_, {QStringLiteral("first.jpg")});
        image_->setCheckState(0, Qt::Unchecked);
        tree_.expandAll();
        tree_.show();
    }

    // Drags `data` over a point of the viewport (entering first, as a real
    // drag does), then drops it there when `drop`; true when the tree
    // accepted the last event.
    bool send(QEvent::Type type, const QPoint& at, const QMimeData* data) {
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree_.viewport(), &enter);
        QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree_.viewport(), &move);
        if (type == QEvent::DragMove) return move.isAccepted();
        QDropEvent drop(QPointF(at), actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree_.viewport(), &drop);
        return drop.isAccepted();
    }

    QTreeWidgetBatchProcessing tree_;
    QTreeWidgetItem* recipe_ = nullptr;
    QTreeWidgetItem* image_ = nullptr;
};

TEST_F(BatchTree, DropsOnTopLevelRowsOnly) {
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/icons/res/batch-image.png")));
    std::unique_ptr<QMimeData> data(recipe_mime_data(QStringLiteral("/photos/second.jpg")));
    const QPoint on_child = tree_.visualItemRect(image_).center();
    const QPoint on_top = tree_.visualItemRect(recipe_).center();

    EXPECT_FALSE(send(QEvent::DragMove, on_child, data.get()));
    EXPECT_FALSE(send(QEvent::Drop, on_child, data.get()));
    EXPECT_EQ(recipe_->childCount(), 1);
    EXPECT_EQ(image_->childCount(), 0);
    EXPECT_EQ(recipe_->checkState(0), Qt::Unchecked);

    QMimeData plain;
    plain.setText(QStringLiteral("/photos/third.jpg"));
    EXPECT_FALSE(send(QEvent::DragMove, on_top, &plain));
    EXPECT_FALSE(send(QEvent::Drop, on_top, &plain));
    EXPECT_EQ(recipe_->childCount(), 1);

    EXPECT_TRUE(send(QEvent::DragMove, on_top, data.get()));
    EXPECT_TRUE(send(QEvent::Drop, on_top, data.get()));
    ASSERT_EQ(recipe_->childCount(), 2);
    QTreeWidgetItem* added = recipe_->child(1);
    EXPECT_EQ(added->text(0), QStringLiteral("/photos/second.jpg"));
    EXPECT_EQ(added->data(0, Qt::UserRole).toString(), QStringLiteral("/photos/second.jpg"));
    EXPECT_EQ(added->checkState(0), Qt::Checked);
    EXPECT_EQ(recipe_->checkState(0), Qt::Checked);
    EXPECT_FALSE(added->icon(0).pixmap(16, 16).isNull());
    EXPECT_EQ(added->flags(), Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled |
                                  Qt::ItemIsDragEnabled);
    save_screenshot(&tree_, QStringLiteral("batch_tree_after_drop"));
}

TEST_F(RecipeTrees, CutOffCellsShowTheirTextAsATooltip) {
    QTreeWidgetToolTip tree;
    tree.setHeaderHidden(true);
    tree.setColumnCount(1);
    tree.resize(300, 120);
    const QString long_text = QStringLiteral("a rather long name of a source image that does not fit.jpg");
    auto* item = new QTreeWidgetItem(&tree, {long_text});
    tree.show();
    const QPoint at = tree.visualItemRect(item).center();
    const QPoint below(at.x(), tree.viewport()->height() - 5);

    const struct {
        int width;
        QPoint point;
        bool shown;
    } cases[] = {{60, at, true}, {2000, at, false}, {60, below, false}};
    for (const auto& c : cases) {
        // A tooltip of another text is up; the move replaces it or hides it
        // (hiding takes a moment, so the text is what tells).
        QToolTip::showText(tree.mapToGlobal(QPoint(5, 5)), QStringLiteral("marker"), &tree);
        tree.setColumnWidth(0, c.width);
        QMouseEvent move(QEvent::MouseMove, QPointF(c.point), tree.viewport()->mapToGlobal(QPointF(c.point)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &move);
        EXPECT_EQ(QToolTip::text() == long_text, c.shown) << c.width << " " << QToolTip::text().toStdString();
    }
    QToolTip::hideText();
}

}  // namespace
