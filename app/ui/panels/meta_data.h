// The metadata panel: the blocks of the current image's metadata as a tree,
// one branch per block with a row per tag (name and value as text), and for
// the "Operations History" block one branch per saved entry with its
// operation lines (recipe lines split into their steps). Every text comes
// from the file and is shown as plain text, tooltips included.
#pragma once

#include <QStandardItemModel>
#include <QString>
#include <QWidget>

namespace Ui {
class Metadata;
}
namespace zel::image {
class _meta_tag;
class _generic_image_meta;
}
class _historic_image;
class QGridLayout;
class QTreeView;

class cMetaData : public QWidget {
    Q_OBJECT
public:
    explicit cMetaData(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~cMetaData() override;

    // Shows the metadata blocks of the image state; nothing changes when the
    // state is null or holds no working image.
    void showImageMetadata(const _historic_image* image);
    // Empties the tree.
    void clear();

    // A tag's value as text, through the typed readers in the order integer,
    // float (shortest form), string, rational ("n/d"); empty when none fits.
    static QString tagValueText(const zel::image::_meta_tag& tag);

    QTreeView* treeView() const;
    QStandardItemModel* model() { return &m_model; }

public slots:
    void sectionResized(int logicalIndex, int oldSize, int newSize);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Fills the tree from a metadata object's external blocks.
    void showMetadata(const zel::image::_generic_image_meta& meta);
    void fitColumns();
    void spanRowsWithoutValue(const QModelIndex& parent);
    void connectHeader();
    void disconnectHeader();

    Ui::Metadata* m_ui;
    QStandardItemModel m_model;
    int m_treeViewWidth = 0;
};
