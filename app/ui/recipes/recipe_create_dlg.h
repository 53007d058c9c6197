// "Create recipe": the operations of the open document ("Current History",
// from the main window's "getCurrentHistory") and those stored in the image
// ("File History", one item per entry of "getOperationsHistory") in a check
// tree; Save As writes the checked ones as a recipe through the Recipe menu.
// A line of an applied recipe shows as a "Recipe" item over its steps.
#pragma once

#include <QPointer>
#include <QVector>

#include "ui/chrome/custom_dialog.h"
#include "ui_recipe_create_dlg.h"

class QTreeWidgetItem;

class recipeCreateDlg : public CustomDialog, public Ui::createRecipe {
    Q_OBJECT
public:
    // `parent` is the main window that answers the two history queries;
    // `recipe_menu` the _recent_recipe that saves the recipe (not owned).
    recipeCreateDlg(QWidget* parent, QObject* recipe_menu);

    // The lines the last Save As gathered.
    const QVector<QString>& recipeLines() const { return recipe_lines_; }

public slots:
    // After a click: Save As is enabled while a top-level item is checked.
    void itemChanged(QTreeWidgetItem* item, int column);
    void on_pushButtonSelectAll_clicked();
    void on_pushButtonDeselectAll_clicked();
    // Gathers the checked operations and saves them through the menu; the
    // dialog closes once a file was written. A cancelled file question keeps
    // it open; a failed write is shown in a box titled "Error".
    void on_pushButtonSaveAs_clicked();

private:
    void addHistoryLine(QTreeWidgetItem* parent, const QString& line);
    void fillCurrentHistory();
    void fillFileHistory();
    void updateSaveAs();

    QVector<QString> recipe_lines_;
    QPointer<QObject> recipe_menu_;
};
