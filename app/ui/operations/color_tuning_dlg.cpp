/*
 * Edits up to kColorTuningMaxPairs source/target colour pairs, one colorSamplesWidget row each,
 * and keeps them in model_ under the row's index, so row k can hold a pair only once rows 0 to k-1
 * do. The current row's pipette picks its source from the image; the gamut view then renders how
 * that pair acts, and dragging its marker picks the target. A source the model refuses sets
 * too_close_, a refused target sets out_of_range_; either makes isInputValid false, which locks
 * the other rows and drives the status message. Presets and the default go through applyLists,
 * which rebuilds the rows and the model from two lists.
 */
#include "ui/operations/color_tuning_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <exception>

#include <zel/errors.h>

#include "core/preset_item.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/operations/dialog_placement.h"
#include "core/zelinstance.h"
#include "helpers/image/image_converter.h"
#include "qtbridge/qimage_bridge.h"
#include "ui/widgets/color_samples_widget.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/gamut_widget.h"

namespace {

_image_converter* tuning_converter() { return _zelinstance::get_instance()->get_image_converter(); }

// A widget's own enabled state (its ancestors aside) changes only when it
// differs: the button check runs ten times a second.
void set_enabled(QWidget* widget, bool enabled, QWidget* dialog) {
    if (widget->isEnabledTo(dialog) != enabled) widget->setEnabled(enabled);
}

// The reference brightness of a row's pictures: its source's brightness,
// or the neutral reference for a source without one (a black pixel).
float picture_brightness(const colorSamplesWidget* row) {
    const float b = row->sourceBrightness();
    return std::isfinite(b) && b > 0.0f ? b : kColorTuningReferenceBrightness;
}

// A wait cursor while the view renders.
struct waitCursor {
    waitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~waitCursor() { QApplication::restoreOverrideCursor(); }
};

// The chroma behind the neutral grey swatches and the solid fill of the blank view.
const zel::color::_color kNeutralChroma(zel::color::CCS_qor, 1.0f, 0.0f, 0.0f);

}  // namespace

colorTuningDlg::colorTuningDlg(QWidget* parent) : operationBaseDlg(parent, kColorTuningType) {
    add_new_ = new QPushButton(tr("Add new"), this);
    add_new_->setObjectName(QStringLiteral("buttonAddNew"));
    add_new_->setEnabled(false);
    add_new_->setMinimumSize(85, 25);
    zoom_in_ = new QPushButton(QStringLiteral("+"), this);
    zoom_in_->setObjectName(QStringLiteral("buttonZoomIn"));
    zoom_in_->setFixedSize(25, 25);
    zoom_label_ = new QLabel(QStringLiteral("100%"), this);
    zoom_label_->setAlignment(Qt::AlignCenter);
    zoom_out_ = new QPushButton(QStringLiteral("-"), this);
    zoom_out_->setObjectName(QStringLiteral("buttonZoomOut"));
    zoom_out_->setFixedSize(25, 25);
    remove_last_ = new QPushButton(tr("Remove last"), this);
    remove_last_->setObjectName(QStringLiteral("buttonRemoveLast"));
    remove_last_->setEnabled(false);
    remove_last_->setMinimumSize(85, 25);

    // The view stays disabled until a rendered pair gives its marker a place (placeTarget), so
    // nothing can be dragged before that.
    gamut_ = new _gamut_widget(this);
    gamut_->setObjectName(QStringLiteral("Gamut"));
    gamut_->setZoomLimits(zoomMinimum, zoomMaximum);
    gamut_->setZoomStep(zoomStep);
    gamut_->scrollArea()->setMinimumSize(270, 270);
    gamut_->setEnabled(false);

    // Sample rows take the grid row of their index from 0 upward; the zoom and add/remove buttons
    // sit in row 3 and the view below them in row 4.
    gridLayout->addWidget(add_new_, 3, 0, Qt::AlignCenter);
    gridLayout->addWidget(zoom_in_, 3, 1, Qt::AlignCenter);
    gridLayout->addWidget(zoom_label_, 3, 2, Qt::AlignCenter);
    gridLayout->addWidget(zoom_out_, 3, 3, Qt::AlignCenter);
    gridLayout->addWidget(remove_last_, 3, 4, Qt::AlignCenter);
    gridLayout->addWidget(gamut_->scrollArea(), 4, 0, 1, 5, Qt::AlignCenter);

    connect(gamut_, &_gamut_widget::markerChanging, this, &colorTuningDlg::markerGamutChanging);
    connect(gamut_, &_gamut_widget::markerChanged, this, &colorTuningDlg::markerGamutChanged);
    connect(gamut_, &_gamut_widget::zoomFactorChanged, this, &colorTuningDlg::zoomGamutChanged);
    connect(zoom_in_, &QPushButton::clicked, this, &colorTuningDlg::zoom_in_slot);
    connect(zoom_out_, &QPushButton::clicked, this, &colorTuningDlg::zoom_out_slot);
    // The base's single OK signal drives both OK and Preview, so neither can start from invalid
    // input.
    connect(this, &operationBaseDlg::setEnabledOk, okButton, &QWidget::setEnabled);
    connect(this, &operationBaseDlg::setEnabledOk, previewButton, &QWidget::setEnabled);
    connect(add_new_, &QPushButton::clicked, this, &colorTuningDlg::buttonAddNewClicked);
    connect(remove_last_, &QPushButton::clicked, this, qOverload<>(&colorTuningDlg::buttonRemoveLastClicked));
    // Typing in any row's edits reaches the base through this signal.
    connect(this, &colorTuningDlg::textEdited, this, &operationBaseDlg::textEdited);
    // The main window asks for new pictures when the display changed.
    QObject* window = frameParent();
    // The string-based connection is made only when the window declares this signal, so a frame
    // without it gets no connection.
    if (window && window->metaObject()->indexOfSignal("updateImages()") >= 0)
        connect(window, SIGNAL(updateImages()), this, SLOT(updateImages()));
}

colorTuningDlg::~colorTuningDlg() = default;

// The colour that stands in wherever a swatch has no usable colour: outside the view, a blank view
// or a refused target.
QColor colorTuningDlg::neutralGrey() { return tuning_converter()->chroma_to_color(kNeutralChroma, kColorTuningReferenceBrightness); }

void colorTuningDlg::showDialog() {
    operationBaseDlg::showDialog();
    // Opens with one empty row as the current one.
    buttonAddNewClicked();
}

// ---- rows -----------------------------------------------------------------

void colorTuningDlg::buttonAddNewClicked() {
    // Repaints stay off while a row is added and the dialog resized, and are turned back on at the
    // end.
    setUpdatesEnabled(false);
    int last = -1;
    // last is the index of the last row, or -1 with none, so the first call makes row 0; Remove is
    // enabled only when a row existed before, so the single row 0 cannot be removed.
    if (!sampleRows.isEmpty()) {
        remove_last_->setEnabled(true);
        last = sampleRows.last()->index();
    }
    // A full set of rows adds nothing, which is what ends the adding loop in applyLists.
    if (last < kColorTuningMaxPairs - 1) {
        auto* row = new colorSamplesWidget(this, last + 1);
        gridLayout->addWidget(row, last + 1, 0, 1, 5, Qt::AlignCenter);
        connect(row, &colorSamplesWidget::setCurrentPipetteTool, this, &operationBaseDlg::setCurrentPipetteTool);
        connect(row, &colorSamplesWidget::sourceColorChanged, this, &colorTuningDlg::sourceColorChanged);
        connect(row, &colorSamplesWidget::targetColorChanged, this, &colorTuningDlg::targetColorChanged);
        connect(row, &colorSamplesWidget::setCurrentColorSamplesWidget, this,
                qOverload<colorSamplesWidget*>(&colorTuningDlg::setCurrentColorSamplesWidget));
        sampleRows.append(row);
        // The new row becomes current and the images refresh; with no pair in the model yet this
        // shows the blank view.
        setCurrentColorSamplesWidget(row, true);
        row->show();
        fitToRows();
    }
    setUpdatesEnabled(true);
}

void colorTuningDlg::fitToRows() {
    // The layout is activated first so that sizeHint already counts the added or removed row.
    layout()->activate();
    // A shown dialog sits in its frame, which keeps the size it took over:
    // it follows the dialog's new size, and moves up when a new row would
    // take Preview, OK and Cancel below the screen's edge.
    if (frame() && parentWidget() == frame()) {
        CustomDialog::setFixedSize(sizeHint());
        QWidget* window = frame();
        if (const QScreen* screen = window->screen())
            window->move(position_kept_on_screen(window->frameGeometry(), screen->availableGeometry()));
    }
}

void colorTuningDlg::buttonRemoveLastClicked() { buttonRemoveLastClicked(true); }

// refresh false skips both the view update and the preview; applyLists uses it while it rebuilds
// the rows and refreshes once at the end.
void colorTuningDlg::buttonRemoveLastClicked(bool refresh) {
    setUpdatesEnabled(false);
    // Row 0 is never removed.
    if (sampleRows.size() > 1) {
        colorSamplesWidget* row = sampleRows.takeLast();
        const int k = row->index();
        // Only a row that had a pair removes one; a row whose source was refused has nothing in
        // the model.
        if (k < model_.size()) model_.remove_point(k);
        // A surviving current row that holds a refused colour gets back the
        // pair the model keeps: the flags go, so must what they stood for.
        if ((out_of_range_ || too_close_) && current_ && current_ != row) {
            const int c = current_->index();
            if (c < model_.size()) {
                // The source keeps its own brightness component with the model's a and b; the
                // target gets brightness 1.
                current_->setSourceColor(zel::color::_color(zel::color::CCS_bch, current_->sourceSample().color.components[0],
                                                            model_.get_source(c).a, model_.get_source(c).b));
                current_->setTargetColor(zel::color::_color(zel::color::CCS_bch, 1.0f, model_.get_destination(c).a,
                                                            model_.get_destination(c).b));
                current_->setTargetEditable(true);
            }
        }
        out_of_range_ = false;
        too_close_ = false;
        // The new current row is set before the old one is deleted, so current_ never points at a
        // deleted widget.
        setCurrentColorSamplesWidget(sampleRows.last(), refresh);
        row->hide();
        gridLayout->removeWidget(row);
        delete row;
        fitToRows();
    }
    // The current row is now the last, so index 0 means one row is left and Remove goes off.
    if (current_ && current_->index() == 0) remove_last_->setEnabled(false);
    setUpdatesEnabled(true);
    if (refresh) requestPreview();
}

void colorTuningDlg::setCurrentColorSamplesWidget(colorSamplesWidget* row) { setCurrentColorSamplesWidget(row, true); }

void colorTuningDlg::setCurrentColorSamplesWidget(colorSamplesWidget* row, bool update) {
    // A null row or the current one changes nothing, so no pipette toggles and no re-render.
    if (!row || row == current_) return;
    if (current_) current_->setPipetteChecked(false);
    current_ = row;
    row->setPipetteChecked(true);
    if (update) updateImages();
}

void colorTuningDlg::releasePipettes() {
    for (colorSamplesWidget* row : sampleRows) row->setPipetteChecked(false);
}

// ---- colours ----------------------------------------------------------------

void colorTuningDlg::setPipettePoint(QPoint point) {
    if (!current_) return;
    // The picked colour is brought to the reference brightness before it becomes the source, and
    // its own brightness is kept apart as the row's source brightness, which picture_brightness
    // later uses for the swatches and the view.
    const zel::color::_color picked = pixelValueAt(point);
    const zel::color::_color qor = zel::color::_color::init_qor(picked, kColorTuningReferenceBrightness);
    current_->setSourceColor(zel::color::_color::init_bch(qor, -1.0f));
    current_->setSourceBrightness(picked.components[0]);
    sourceColorChanged(current_);
    checkButtons();
    // A pair the operation reads has changed: a kept preview no longer shows
    // it. (Before any preview there is nothing to refresh.)
    if (previewStatus() == previewShown || previewStatus() == previewHide) {
        if (isInputValid())
            requestPreview();
        else
            invalidatePreview();
    }
}

// With a model of 1 pair, row 0 replaces its source, row 1 appends a new pair and row 2 is
// refused. The destination is reset to the new source, so the pair starts with no shift; a model
// error (the status line reads it as too close to the previous source) returns false.
bool colorTuningDlg::acceptSource(colorSamplesWidget* row) {
    const int k = row->index();
    const zel::ccol::_point source = row->sourceSample().point;
    try {
        if (k == model_.size())
            model_.add_point(source);
        else if (k < model_.size())
            model_.set_source(k, source);
        else
            return false;  // an earlier row has no pair: this one cannot have one
        row->setTargetEditable(true);
        model_.set_destination(k, source);
    } catch (const zel::_nvserror_runtime&) {
        return false;
    }
    return true;
}

void colorTuningDlg::sourceColorChanged(colorSamplesWidget* row) {
    if (!row) return;
    setCurrentColorSamplesWidget(row, true);
    // A refused source leaves the view as it is; updateStatusMessage blanks it and locks the
    // target.
    if (!acceptSource(row)) {
        too_close_ = true;
        return;
    }
    out_of_range_ = false;
    too_close_ = false;
    renderView();
}

void colorTuningDlg::placeTarget(colorSamplesWidget* row) {
    const int k = row->index();
    // Nothing is placed for a row without a pair or on the blank view.
    if (k >= model_.size() || view_blank_) return;
    int x = 0, y = 0;
    model_.destination_pixel(k, viewSize, row->targetSample().point, x, y);
    gamut_->setMarker(QPoint(x, y));
    gamut_->setEnabled(true);
    gamut_->update();
    row->setTargetSwatchColor(viewColorAt(x, y));
}

void colorTuningDlg::targetColorChanged(colorSamplesWidget* row) {
    if (!row) return;
    setCurrentColorSamplesWidget(row, true);
    const int k = row->index();
    if (k >= model_.size()) return;
    // The marker follows the row's target before the model judges it, so even a refused target
    // shows where it is; its swatch then turns grey.
    placeTarget(row);
    try {
        model_.set_destination(k, row->targetSample().point);
        out_of_range_ = false;
    } catch (const zel::_nvserror_runtime&) {
        out_of_range_ = true;
        row->setTargetSwatchColor(neutralGrey());
    }
}

void colorTuningDlg::markerGamutChanging(QPoint point) {
    // The point is checked against the view image because its channels are read at [y][x] below.
    if (!view_bitmap_ || !view_image_ || view_blank_ || !current_) return;
    if (point.x() < 0 || point.y() < 0 || point.x() >= view_image_->get_width() ||
        point.y() >= view_image_->get_height())
        return;
    current_->setTargetSwatchColor(viewColorAt(point.x(), point.y()));
    try {
        const int x = point.x(), y = point.y();
        const zel::color::_color qor(zel::color::CCS_qor, view_image_->get_channel_B()[y][x],
                                     view_image_->get_channel_e()[y][x], view_image_->get_channel_f()[y][x]);
        const zel::color::_color bch = zel::color::_color::init_bch(qor, -1.0f);
        // A view pixel whose brightness component is under 0.18 is refused: out_of_range_ is set
        // and the swatch goes grey while the row's target stays as it was.
        if (bch.components[0] < 0.18f) {
            // A place the target may not take.
            out_of_range_ = true;
            current_->setTargetSwatchColor(neutralGrey());
        } else {
            current_->setTargetColor(bch);
            out_of_range_ = false;
        }
    } catch (const std::exception&) {
    }
}

void colorTuningDlg::markerGamutChanged(QPoint) {
    // The status line follows the flags of the drag before its end is
    // judged (the button check may not have run since).
    checkButtons();
    // While any status message shows, the drop is not given to the model and no preview is asked
    // for.
    if (hasStatusMessage() || !current_) return;
    targetColorChanged(current_);
    if (!out_of_range_) requestPreview();
}

// ---- the view -----------------------------------------------------------------

QColor colorTuningDlg::viewColorAt(int x, int y) const {
    // Out-of-view points, such as a marker at (-1, -1), give the neutral grey.
    if (!view_bitmap_ || x < 0 || y < 0 || x >= view_bitmap_->get_width() || y >= view_bitmap_->get_height())
        return neutralGrey();
    unsigned char r = 0, g = 0, b = 0;
    view_bitmap_->get_pixel(x, y, r, g, b);
    return QColor(r, g, b);
}

void colorTuningDlg::showViewBitmap() {
    gamut_->setPixmap(QPixmap::fromImage(qimage_from_display_bitmap(*view_bitmap_)));
}

void colorTuningDlg::renderView() {
    if (!current_ || too_close_) return;
    const int k = current_->index();
    // A refused target does not change the view: it shows the sources.
    const bool outOfRange = out_of_range_;
    out_of_range_ = false;
    const bool valid = isInputValid();
    out_of_range_ = outOfRange;
    if (!valid || model_.size() <= k) return;
    {
        waitCursor wait;
        // Renders how pair k acts at the current row's picture brightness; view_image_ is filled
        // too, and markerGamutChanging reads colours from it.
        view_bitmap_ = tuning_converter()->render_tuning_influence(model_, k, &view_image_, picture_brightness(current_),
                                                            viewSize);
    }
    view_blank_ = false;
    showViewBitmap();
    // The source sits at the centre of the view, so the cross marks it and the source swatch takes
    // the centre pixel; a view size of 271 gives 135.
    const int centre = viewSize / 2;
    gamut_->setCrossMark(QPoint(centre, centre));
    placeTarget(current_);
    if (out_of_range_) current_->setTargetSwatchColor(neutralGrey());
    current_->setSourceSwatchColor(viewColorAt(centre, centre));
}

void colorTuningDlg::blankView() {
    view_bitmap_ = tuning_converter()->render_solid_color(kNeutralChroma, kColorTuningReferenceBrightness, viewSize, &view_image_);
    view_blank_ = true;
    showViewBitmap();
    if (current_) {
        const QColor grey = neutralGrey();
        current_->setSourceSwatchColor(grey);
        current_->setTargetSwatchColor(grey);
    }
    // Marker and cross move off the view and the view is disabled, so no target can be dragged
    // from a blank view.
    gamut_->setMarker(QPoint(-1, -1));
    gamut_->setCrossMark(QPoint(-1, -1));
    gamut_->setEnabled(false);
    gamut_->update();
}

void colorTuningDlg::updateImages() {
    _image_converter* display = tuning_converter();
    // Every row's swatches are recoloured for the present display, each at its own picture
    // brightness.
    for (colorSamplesWidget* row : sampleRows) {
        const float b0 = picture_brightness(row);
        row->setSourceSwatchColor(
            display->chroma_to_color(zel::color::_color::init_qor(row->sourceSample().color, -1.0f), b0));
        row->setTargetSwatchColor(
            display->chroma_to_color(zel::color::_color::init_qor(row->targetSample().color, -1.0f), b0));
    }
    if (!current_) return;
    // The current row gets the blank view when it has no pair yet or its source was refused, and
    // otherwise its rendered pair.
    if (model_.size() <= current_->index() || too_close_)
        blankView();
    else
        renderView();
}

void colorTuningDlg::zoom_in_slot() {
    gamut_->zoomIn();
    gamut_->update();
}

void colorTuningDlg::zoom_out_slot() {
    gamut_->zoomOut();
    gamut_->update();
}

void colorTuningDlg::zoomGamutChanged(float zoom) {
    // A zoom of 1.5 shows as "150%".
    zoom_label_->setText(QStringLiteral("%1%").arg(QString::number(double(zoom) * 100.0)));
}

// ---- state ----------------------------------------------------------------------

bool colorTuningDlg::isNeutral() { return current_ && model_.size() <= current_->index(); }

// Besides its answer, this sets which widgets are enabled: the current row's source edits and
// pipette stay usable, so a refused colour can be replaced, while every other row's edits and
// pipette follow validity.
bool colorTuningDlg::isInputValid() {
    bool valid = !out_of_range_;
    for (const colorSamplesWidget* row : sampleRows) valid = valid && row->isInputValid();
    valid = valid && !too_close_;
    for (colorSamplesWidget* row : sampleRows) {
        if (row == current_) {
            set_enabled(row->sourceChromaEdit(), true, this);
            set_enabled(row->sourceHueEdit(), true, this);
            set_enabled(row->pipetteButton(), true, this);
        } else {
            for (QWidget* w : {static_cast<QWidget*>(row->sourceChromaEdit()), static_cast<QWidget*>(row->sourceHueEdit()),
                               static_cast<QWidget*>(row->targetChromaEdit()), static_cast<QWidget*>(row->targetHueEdit()),
                               static_cast<QWidget*>(row->pipetteButton())})
                set_enabled(w, valid, this);
        }
    }
    // A new row only after every row has its pair, and three at most.
    if (current_)
        set_enabled(add_new_,
                    valid && sampleRows.size() < kColorTuningMaxPairs && model_.size() == int(sampleRows.size()),
                    this);
    return valid;
}

void colorTuningDlg::updateStatusMessage() {
    // Too close comes first: its message replaces the rest, the target edits are locked and the
    // view blanked, each only while not done already.
    if (too_close_) {
        showStatusMessage(tr("This color is too close to the previous source."));
        if (current_ && current_->targetChromaEdit()->isEnabledTo(this)) current_->setTargetEditable(false);
        if (!view_blank_) blankView();
    } else if (isInputValid()) {
        clearStatusMessage();
    } else {
        showIncorrectInput();
    }
}

_operation_ui colorTuningDlg::makeOperation() {
    // The operation is built from the current pairs before it is handed out.
    buildOperation();
    return _operation_ui(*this);
}

// ---- presets ----------------------------------------------------------------------

void colorTuningDlg::presetCreate(_preset_item& preset) { preset.set_parameters(color_tuning_preset(pairs())); }

void colorTuningDlg::presetApply(_preset_item preset) {
    QVector<zel::color::_color> sources, targets;
    color_tuning_read_preset(preset.parameters(), sources, targets);
    applyLists(sources, targets);
}

void colorTuningDlg::presetDefault() {
    // An already neutral dialog is left as it is; otherwise one pair with equal source and target
    // replaces all rows.
    if (isNeutral()) return;
    setPreviewStatus(previewHide);
    const QVector<zel::color::_color> neutral{zel::color::_color(zel::color::CCS_bch, 1.0f, 0.0f, 0.0f)};
    applyLists(neutral, neutral);
}

void colorTuningDlg::applyLists(const QVector<zel::color::_color>& sources,
                                const QVector<zel::color::_color>& targets) {
    // Lists of different lengths, or empty ones, change nothing; longer lists are cut to
    // kColorTuningMaxPairs.
    if (sources.size() != targets.size() || sources.isEmpty()) return;
    const int n = std::min(int(sources.size()), kColorTuningMaxPairs);
    // The model is emptied first, so the removals below find no pairs to remove and each row is
    // added again in index order.
    model_ = zel::ccol::_point_mapping();
    out_of_range_ = false;
    too_close_ = false;
    setUpdatesEnabled(false);
    while (sampleRows.size() > n) buttonRemoveLastClicked(false);
    while (sampleRows.size() < n) {
        const qsizetype before = sampleRows.size();
        buttonAddNewClicked();
        // Stops if a row could not be added, so the loop cannot run forever.
        if (sampleRows.size() == before) break;
    }
    setUpdatesEnabled(true);
    for (int k = 0; k < int(sampleRows.size()); ++k) {
        colorSamplesWidget* row = sampleRows[k];
        row->setSourceColor(sources[k]);
        row->setTargetColor(targets[k]);
        row->setSourceBrightness(1.0f);
        // Once a source is refused, later rows are refused too: with sources at rows 0, 1 and 2
        // and row 1 too close, row 2 has index 2 while the model holds 1 pair.
        if (!acceptSource(row)) {
            too_close_ = true;
            continue;
        }
        // The stored move must be one the model allows, as a dragged one.
        try {
            model_.set_destination(k, row->targetSample().point);
        } catch (const zel::_nvserror_runtime&) {
            out_of_range_ = true;
        }
    }
    // The view and the preview refresh once, after all rows are set.
    updateImages();
    requestPreview();
}
