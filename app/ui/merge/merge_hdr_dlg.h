// "Merge to HDR": gathers the source images of a merge and its settings. The
// tab "Custom merge" holds one bracket of exposures, the tab "Batch merge"
// the scenes found in folders, each merged into a file of its own. The
// dialog is itself the merge record: it fills the record as the user works
// and, on Merge, closes and hands the record to the main window through
// mergeImage.
//
// Settings: "Settings/CustomMergeWBType" (default 1), "Settings/MergeAlign"
// (default true), "Settings/MergeDynamicRangeMapping" (0 None .. 3 Quality,
// default 0), "Settings/BatchMergePath" (where the file chooser starts),
// "Settings/MergeLastFolder" (where the folder picker starts),
// "Settings/MergeShotsPerScene" (images per scene, written by the picker).
#pragma once

#include <QMetaType>
#include <QStringList>

#include "core/merge_hdr_operation.h"
#include "ui/chrome/custom_dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidgetItem;
class QTreeWidgetRecipe;

Q_DECLARE_METATYPE(mergeHDROperation)

class MergeHDRDlg : public CustomDialog, public mergeHDROperation {
    Q_OBJECT
public:
    explicit MergeHDRDlg(QWidget* parent);

    // Adds images to the bracket (dropped on the main window or named on
    // the command line); only merge sources of one kind are taken.
    void addImages(const QStringList& images);
    // Command-line options: "/align_source_off", "/align_source_on",
    // "/wb_default", "/wb_as_shot", "/wb_manual"; others are ignored. An
    // applied option keeps showing from loading the stored choices.
    void applyOptions(const QStringList& options);
    // Files found in a folder: grouped into scenes of the stored number of
    // images per scene and appended to the batch tree.
    void addFoundImages(const QStringList& files);

    int sceneCounter() const { return m_sceneCounter; }

    QGroupBox* groupBox = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* customMergeTab = nullptr;
    QWidget* batchMergeTab = nullptr;
    QListWidget* customMergeList = nullptr;
    QTreeWidgetRecipe* batchMergeTree = nullptr;
    QCheckBox* alignCheck = nullptr;
    QLabel* label = nullptr;
    QComboBox* comboWBType = nullptr;
    QLabel* labelDynamicRangeMapping = nullptr;
    QComboBox* comboDynamicRangeMapping = nullptr;
    QPushButton* addImagesButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* removeAllButton = nullptr;
    QPushButton* settingsButton = nullptr;
    QPushButton* mergeButton = nullptr;
    QPushButton* cancelButton = nullptr;

signals:
    void mergeImage(const mergeHDROperation& operation);
    // Connected by the main window; the dialog does not emit it.
    void showBatchOptions();

public slots:
    void on_addImagesButton_clicked();
    void on_removeButton_clicked();
    void on_removeAllButton_clicked();
    void on_settingsButton_clicked();
    void on_mergeButton_clicked();
    void on_cancelButton_clicked();
    void on_tabWidget_currentChanged(int index);
    void on_comboWBType_currentIndexChanged(int index);
    void on_comboDynamicRangeMapping_currentIndexChanged(int index);
    void on_alignCheck_stateChanged(int state);
    void itemChanged(QTreeWidgetItem* item, int column);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void fillWhiteBalanceTypes(bool withManual);
    void updateMergeButton();
    QStringList askSourceImages();
    // Every image must be a merge source and, when `sameExtension`, carry
    // the bracket extension; with messages a failure is explained.
    bool checkSourceFiles(const QStringList& images, bool showMessages, bool sameExtension);
    void addToBracket(const QStringList& images);
    void addFolder();
    void addScenesFromFolder(const QString& folder);
    void removeScene(QTreeWidgetItem* scene);
    bool checkScenes();
    QList<QList<QFileInfo>> checkedScenes(QStringList& names) const;
    QString bracketName() const;

    int m_sceneCounter = 1;
    QString m_bracketExtension;
    bool m_optionsApplied = false;
};
