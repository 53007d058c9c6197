/*
 * Builds a check tree of the operations available for a new recipe and saves the checked ones. The
 * constructor fills the tree once, Current History first and then File History, asking the parent
 * for each by method name. Each history line goes through addHistoryLine, which makes either one
 * operation item or a Recipe item over the line's steps. Operation items keep their line in
 * Qt::UserRole, and Save As walks the tree depth first through checked items only. The saving and
 * the file question belong to the _recent_recipe passed as recipe_menu.
 */
#include "ui/recipes/recipe_create_dlg.h"

#include <QHeaderView>
#include <QMetaType>
#include <QStringList>
#include <QTreeWidgetItem>

#include <exception>

#include <zel/image/meta_collection.h>

#include "helpers/image/recipe_history_sources.h"
#include "ui/chrome/custom_message_box.h"
#include "ui/recipes/recent_recipe.h"

namespace {

// Every new item starts checked, so a fresh dialog offers the whole history.
QTreeWidgetItem* make_item(QTreeWidgetItem* parent, const QString& text) {
    auto* item = new QTreeWidgetItem(parent, QStringList{text});
    item->setCheckState(0, Qt::Checked);
    return item;
}

// The line is stored under Qt::UserRole as well as shown, because gather_checked reads it from
// there; only items made here give recipe lines.
QTreeWidgetItem* make_operation_item(QTreeWidgetItem* parent, const QString& line) {
    QTreeWidgetItem* item = make_item(parent, line);
    item->setData(0, Qt::UserRole, line);
    return item;
}

// The checked descendants' lines, depth first; an unchecked item's children
// are never taken.
void gather_checked(const QTreeWidgetItem* item, QVector<QString>& lines) {
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem* child = item->child(i);
        if (child->checkState(0) != Qt::Checked) continue;
        const QString line = child->data(0, Qt::UserRole).toString();
        // Group, date and Recipe items hold no line and add nothing themselves, but their checked
        // children are still taken.
        if (!line.isEmpty()) lines.append(line);
        if (child->childCount() > 0) gather_checked(child, lines);
    }
}

}  // namespace

recipeCreateDlg::recipeCreateDlg(QWidget* parent, QObject* recipe_menu)
    : CustomDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      recipe_menu_(recipe_menu) {
    // The main window answers the file history as this type, by this name.
    qRegisterMetaType<zel::image::_meta_collection>("zel::image::_meta_collection");
    setupUi(this);
    setWindowTitle(QDialog::windowTitle());
    setFixedSize(600, 560);
    // Long history lines are shown whole, with a horizontal scroll bar.
    treeWidget->header()->setStretchLastSection(false);
    treeWidget->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Current History is filled first, so it is the first top-level item and its lines come first
    // on Save As.
    fillCurrentHistory();
    fillFileHistory();
    connect(treeWidget, &QTreeWidget::itemClicked, this, &recipeCreateDlg::itemChanged);
}

void recipeCreateDlg::addHistoryLine(QTreeWidgetItem* parent, const QString& line) {
    QStringList steps;
    // A line that recipe_history_steps does not split becomes one operation. Otherwise its steps
    // become children of a Recipe item, whose check only gates them.
    if (!recipe_history_steps(line, steps)) {
        make_operation_item(parent, line);
        return;
    }
    QTreeWidgetItem* recipe = make_item(parent, QStringLiteral("Recipe"));
    for (const QString& step : steps) make_operation_item(recipe, step);
    recipe->setExpanded(true);
}

void recipeCreateDlg::fillCurrentHistory() {
    QStringList lines;
    // The history is asked for by method name. When the parent does not answer, lines stays empty
    // and no group is made.
    if (QObject* window = frameParent())
        QMetaObject::invokeMethod(window, "getCurrentHistory", Qt::DirectConnection,
                                  Q_RETURN_ARG(QStringList, lines));
    if (lines.isEmpty()) return;
    auto* group = new QTreeWidgetItem(treeWidget, QStringList{QStringLiteral("Current History")});
    group->setCheckState(0, Qt::Checked);
    for (const QString& line : lines) addHistoryLine(group, line);
    group->setExpanded(true);
}

void recipeCreateDlg::fillFileHistory() {
    zel::image::_meta_collection history;
    if (QObject* window = frameParent())
        QMetaObject::invokeMethod(window, "getOperationsHistory", Qt::DirectConnection,
                                  Q_RETURN_ARG(zel::image::_meta_collection, history));
    // With no stored history, or no answer from the parent, the File History group is left out.
    if (history.get_tag_map().empty()) return;
    auto* group = new QTreeWidgetItem(treeWidget, QStringList{QStringLiteral("File History")});
    group->setCheckState(0, Qt::Checked);
    for (const recipe_history_record& record : recipe_history_records(history)) {
        // An entry without lines would be an empty date item, so it is skipped.
        if (record.lines.isEmpty()) continue;
        QTreeWidgetItem* entry = make_item(group, record.date_time);
        for (const QString& line : record.lines) addHistoryLine(entry, line);
        entry->setExpanded(true);
    }
    group->setExpanded(true);
}

// Only top-level groups are counted, through the tree widget's checkedTopLevelCount.
void recipeCreateDlg::updateSaveAs() { pushButtonSaveAs->setEnabled(treeWidget->checkedTopLevelCount() > 0); }

void recipeCreateDlg::itemChanged(QTreeWidgetItem*, int) { updateSaveAs(); }

void recipeCreateDlg::on_pushButtonSelectAll_clicked() {
    for (int i = 0; i < treeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = treeWidget->topLevelItem(i);
        item->setCheckState(0, Qt::Checked);
        QTreeWidgetRecipe::checkAllChildren(item);
    }
    updateSaveAs();
}

void recipeCreateDlg::on_pushButtonDeselectAll_clicked() {
    for (int i = 0; i < treeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = treeWidget->topLevelItem(i);
        item->setCheckState(0, Qt::Unchecked);
        QTreeWidgetRecipe::uncheckAllChildren(item);
    }
    updateSaveAs();
}

void recipeCreateDlg::on_pushButtonSaveAs_clicked() {
    // The list is cleared first so that a second Save As after a cancel does not append to the
    // first. Lines are gathered in tree order: for example, a checked Recipe with steps A and B,
    // where B is unchecked, gives only A.
    recipe_lines_.clear();
    for (int i = 0; i < treeWidget->topLevelItemCount(); ++i) gather_checked(treeWidget->topLevelItem(i), recipe_lines_);

    auto* menu = qobject_cast<_recent_recipe*>(recipe_menu_.data());
    // Without a live _recent_recipe nothing is saved and the dialog stays open, although
    // recipeLines() already holds the gathered lines.
    if (!menu) return;
    try {
        if (menu->save_recipe(recipe_lines_)) accept();
    } catch (const std::exception& e) {
        // The file was not written: the dialog stays open with its choice.
        CustomMessageBox::critical(this, tr("Error"), QString::fromUtf8(e.what()));
    }
}
