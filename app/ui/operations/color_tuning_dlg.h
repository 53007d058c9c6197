// The colour-tuning dialog: up to three sample rows, each a source colour
// picked in the image with the pipette and the target it moves to. The
// target is placed on the displacement view, the chroma plane around the
// current row's source drawn bright where the point model lets its target go
// and dim where it does not; the point model checks every source and target.
// Row 0 exists from the moment the dialog is shown and is never removed.
#pragma once

#include <QPoint>

#include <memory>

#include <zel/color/color.h>
#include <zel/image/internal_image.h>

#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/point_mapping.h"
#include "ui/operations/color_tuning_operation.h"
#include "ui/operations/operation_base_dlg.h"

class QLabel;
class QPushButton;
class _gamut_widget;
class colorSamplesWidget;

class colorTuningDlg : public operationBaseDlg, public colorTuningOperation {
    Q_OBJECT
public:
    // The displacement view's size in pixels, and its zoom.
    static constexpr int viewSize = 401;
    static constexpr float zoomMinimum = 1.0f;
    static constexpr float zoomMaximum = 3.0f;
    static constexpr float zoomStep = 0.5f;

    explicit colorTuningDlg(QWidget* parent);
    ~colorTuningDlg() override;

    void showDialog() override;
    // A click of the pipette on the image: the pixel of the image without
    // preview becomes the current row's source (and target).
    void setPipettePoint(QPoint point) override;
    // True while the current row has no pair yet.
    bool isNeutral() override;
    void updateStatusMessage() override;
    // Valid when no target is out of range, every row's edits can be read
    // and no source was refused. Sets the rows' and "Add new"'s enabled
    // states, changing a widget only when its state changes.
    bool isInputValid() override;
    void presetDefault() override;
    void presetCreate(_preset_item& preset) override;
    void presetApply(_preset_item preset) override;
    void releasePipettes() override;
    _operation_ui makeOperation() override;

    // The parts, for tests.
    const QList<colorSamplesWidget*>& rows() const { return sampleRows; }
    colorSamplesWidget* currentRow() const { return current_; }
    _gamut_widget* gamut() const { return gamut_; }
    QPushButton* addNewButton() const { return add_new_; }
    QPushButton* removeLastButton() const { return remove_last_; }
    QPushButton* zoomInButton() const { return zoom_in_; }
    QPushButton* zoomOutButton() const { return zoom_out_; }
    QLabel* zoomLabel() const { return zoom_label_; }
    QPushButton* ok() const { return okButton; }
    QCheckBox* previewBox() const { return previewButton; }
    const zel::ccol::_point_mapping& model() const { return model_; }
    const _bitmap_image_rgb32* viewBitmap() const { return view_bitmap_.get(); }
    const zel::image::_internal_image* viewImage() const { return view_image_.get(); }
    bool outOfRange() const { return out_of_range_; }
    bool tooClose() const { return too_close_; }
    // The swatch colour of neutral grey: {qor: 1, 0, 0} at the reference
    // brightness.
    static QColor neutralGrey();

public slots:
    void sourceColorChanged(colorSamplesWidget* row);
    void targetColorChanged(colorSamplesWidget* row);
    void zoom_in_slot();
    void zoom_out_slot();
    void markerGamutChanged(QPoint point);
    void markerGamutChanging(QPoint point);
    void zoomGamutChanged(float zoom);
    void updateImages();
    void setCurrentColorSamplesWidget(colorSamplesWidget* row, bool update);
    void setCurrentColorSamplesWidget(colorSamplesWidget* row);
    void buttonAddNewClicked();
    void buttonRemoveLastClicked(bool refresh);
    void buttonRemoveLastClicked();

signals:
    // The rows' edits report typing here; it reaches the base's textEdited.
    void textEdited(QString text);

private:
    // The current row's influence view, when the input is valid and the row
    // has a pair.
    void renderView();
    // The uniform grey view, swatches grey, marks off the picture, the
    // picker disabled.
    void blankView();
    // The view's bitmap as the picker's picture.
    void showViewBitmap();
    // The target marker and swatch of the row from its target.
    void placeTarget(colorSamplesWidget* row);
    // Takes the row's source into the model (added or moved) with its
    // destination at the source; false when the model refuses it.
    bool acceptSource(colorSamplesWidget* row);
    // Sets the sources and targets of as many rows as there are pairs.
    void applyLists(const QVector<zel::color::_color>& sources, const QVector<zel::color::_color>& targets);
    QColor viewColorAt(int x, int y) const;
    // The dialog and its frame take the size of the rows there are.
    void fitToRows();

    QPushButton* add_new_ = nullptr;
    QPushButton* zoom_in_ = nullptr;
    QLabel* zoom_label_ = nullptr;
    QPushButton* zoom_out_ = nullptr;
    QPushButton* remove_last_ = nullptr;
    _gamut_widget* gamut_ = nullptr;
    colorSamplesWidget* current_ = nullptr;
    zel::ccol::_point_mapping model_;
    std::unique_ptr<_bitmap_image_rgb32> view_bitmap_;
    std::unique_ptr<zel::image::_internal_image> view_image_;
    bool view_blank_ = false;
    bool out_of_range_ = false;
    bool too_close_ = false;
};
