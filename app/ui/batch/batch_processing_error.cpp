/*
 * Builds the fixed-size modal list of batch errors, all in the constructor: a two-column tree of
 * source file and message, and an OK button that accepts the dialog. The rows are added once,
 * after the layout, one per error in the order given, and nothing changes them afterwards.
 */
#include "ui/batch/batch_processing_error.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

batchProcessingError::batchProcessingError(QWidget* parent, const QList<_batch_error>& errors)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("batchProcessingError"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setSizeGripEnabled(false);
    setModal(true);
    setFixedSize(484, 313);
    setWindowTitle(tr("Batch Processing"));

    treeWidget = new QTreeWidget(this);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    treeWidget->setColumnCount(2);
    treeWidget->setHeaderLabels({tr("Source filename"), tr("Error message")});
    treeWidget->header()->setVisible(true);
    treeWidget->header()->setDefaultSectionSize(233);
    treeWidget->header()->setHighlightSections(true);
    // Rows are flat, with no children, so no branch decoration or expanding is wanted.
    treeWidget->setRootIsDecorated(false);
    treeWidget->setItemsExpandable(false);
    treeWidget->setAllColumnsShowFocus(true);
    // One line a row, cut in the middle: a long path keeps its file name in
    // view (wrapped into rows of one line's height, only its folder showed).
    // The whole texts are the rows' tool tips.
    treeWidget->setWordWrap(false);
    treeWidget->setDropIndicatorShown(false);
    treeWidget->setTextElideMode(Qt::ElideMiddle);

    pushButtonOk = new QPushButton(tr("OK"), this);
    pushButtonOk->setObjectName(QStringLiteral("pushButtonOk"));
    pushButtonOk->setDefault(true);
    pushButtonOk->setMinimumSize(77, 25);
    // OK is the only button, and it only accepts.
    connect(pushButtonOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(pushButtonOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(treeWidget);
    layout->addLayout(buttons);

    // An empty error list leaves the tree with its headers only.
    for (const _batch_error& error : errors) {
        auto* item = new QTreeWidgetItem(treeWidget);
        item->setText(0, error.file);
        item->setText(1, error.message);
        item->setToolTip(0, error.file);
        item->setToolTip(1, error.message);
    }
}
