// The list of the files a batch run could not turn into outputs: the source
// file and the error's text, one row each, in the order they failed. A plain
// QDialog (no application frame); the batch merge shows it retitled.
#pragma once

#include <QDialog>
#include <QList>

#include "core/batch_error.h"

class QPushButton;
class QTreeWidget;

class batchProcessingError : public QDialog {
    Q_OBJECT
public:
    batchProcessingError(QWidget* parent, const QList<_batch_error>& errors);

    QTreeWidget* treeWidget = nullptr;
    QPushButton* pushButtonOk = nullptr;
};
