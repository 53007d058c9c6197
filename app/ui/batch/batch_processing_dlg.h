// The batch-processing dialog: a tree of recipes, each with the source
// images it is to be applied to, and the commands Add Folder, Add Images,
// Save Options, Execute and Cancel. Accepted by Execute, it yields one job
// per checked recipe and the save options of the chosen output type.
//
// Settings: "Settings/BatchProcessingFolder" (the folder Add Folder starts
// in and stores), "Settings/BatchProcessingImagesFolder" (the folder Add
// Images starts in; the folder of the first chosen image is stored); the
// output choices are the options dialog's (batch_processing_options.h).
#pragma once

#include <QList>
#include <QStringList>

#include <zel/config_params.h>

#include "core/batch_job.h"
#include "ui/chrome/custom_dialog.h"

class QGroupBox;
class QPushButton;
class QTreeWidgetItem;
class QTreeWidgetBatchProcessing;

class batchProcessingDlg : public CustomDialog {
    Q_OBJECT
public:
    // One recipe item per recipe file, in order; the first one selected.
    batchProcessingDlg(QWidget* parent, const QStringList& recipes);

    // One job per checked recipe item, in tree order, with the checked
    // images below it (none is a job with an empty list); the output folder
    // and append number that Execute read.
    QList<_batch_job> jobs() const;
    // The save options that Execute read ("format" and the format's keys).
    zel::_config_params outputOptions() const { return m_outputOptions; }

    QGroupBox* groupBox = nullptr;
    QTreeWidgetBatchProcessing* treeWidget = nullptr;
    QPushButton* pushButtonAddFolder = nullptr;
    QPushButton* pushButtonAddImages = nullptr;
    QPushButton* pushButtonSaveOptions = nullptr;
    QPushButton* pushButtonExecute = nullptr;
    QPushButton* pushButtonCancel = nullptr;

public slots:
    void on_pushButtonAddFolder_clicked();
    void on_pushButtonAddImages_clicked();
    void on_pushButtonSaveOptions_clicked();
    void on_pushButtonExecute_clicked();
    void itemChanged(QTreeWidgetItem* item, int column);

private:
    void buildForm();
    void addRecipes(const QStringList& recipes);
    // Appends the paths under the recipe of every selected item (the item
    // itself when top-level, else its parent), which becomes checked.
    void addImagesToRecipes(const QList<QTreeWidgetItem*>& selected, const QStringList& paths);
    // Execute is enabled exactly when a checked recipe has a child.
    void updateExecute();
    // The "Please select at first recipe" box; true when something is
    // selected.
    bool hasSelection();

    zel::_config_params m_outputOptions;
    QString m_outputFolder;
    bool m_appendNumber = false;
};
