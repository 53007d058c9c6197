// A tree that shows the whole text of a cell as a tooltip when its column is
// too narrow for it.
#pragma once

#include <QTreeWidget>

class QTreeWidgetToolTip : public QTreeWidget {
    Q_OBJECT
public:
    explicit QTreeWidgetToolTip(QWidget* parent = nullptr);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};
