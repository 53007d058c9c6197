/*
 * Runs the Crop dialog around the view's crop tool, keeping the tool, the edits and the
 * cropOperation record in step. The tool reports its rectangle through changingQuadArea, which
 * copies the edges into the record and, when asked, into the width and height edits. Typing a size
 * or choosing a mode or ratio goes the other way: it sets the tool's fixed size or ratio
 * constraint, then refreshes the record. The tool and the current rectangle are QPointers, so
 * every path checks them for null. makeOperation reads the edits and combos into the record, and
 * presets store its edges, mode and ratio index.
 */
#include "ui/operations/crop_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "ui/view/tool_crop.h"
#include "ui/widgets/edit_validator.h"

namespace {

// One entry of the ratio combo: the text it shows, and the width and height stored as the item's
// QSize data.
struct aspect_ratio {
    const char* text;
    int width, height;
};

// The combo keeps this order, and presets store a ratio by its position, so reordering the list
// changes the ratio a stored preset selects.
const aspect_ratio aspect_ratios[] = {
    {"3:2", 3, 2}, {"2:3", 2, 3}, {"4:3", 4, 3}, {"3:4", 3, 4},   {"16:9", 16, 9}, {"9:16", 9, 16},
    {"5:4", 5, 4}, {"4:5", 4, 5}, {"1:1", 1, 1}, {"5:7", 5, 7}, {"7:5", 7, 5},
};

constexpr int dialog_width = 300;

}  // namespace

cropDlg::cropDlg(QWidget* parent) : operationBaseDlg(parent, 1), cropOperation() {
    // Fills imageWidth and imageHeight; the crop size starts as the whole image.
    imageSize(imageWidth, imageHeight);
    cropWidth = imageWidth;
    cropHeight = imageHeight;

    comboMode = new QComboBox(this);
    comboMode->setObjectName(QStringLiteral("comboMode"));
    comboMode->addItem(tr("Free Select"));
    comboMode->addItem(tr("Fixed Size"));
    comboMode->addItem(tr("Aspect Ratio"));
    labelSize = new QLabel(tr("Width x Height:"), this);
    // The upper bound is at least 1, so a zero-sized image still gives the range 1 to 1.
    editWidth = new editValidatorInt(1, std::max(1, imageWidth), this);
    editWidth->setObjectName(QStringLiteral("editWidth"));
    editWidth->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    editWidth->setMaximumWidth(100);
    labelColon = new QLabel(QStringLiteral(":"), this);
    editHeight = new editValidatorInt(1, std::max(1, imageHeight), this);
    editHeight->setObjectName(QStringLiteral("editHeight"));
    editHeight->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    editHeight->setMaximumWidth(100);
    labelAspect = new QLabel(tr("Aspect Ratio:"), this);
    comboAspect = new QComboBox(this);
    comboAspect->setObjectName(QStringLiteral("comboAspect"));
    for (const aspect_ratio& r : aspect_ratios)
        comboAspect->addItem(QString::fromLatin1(r.text), QSize(r.width, r.height));
    // Kept so that presetApply can clamp a stored ratio index into the combo's range.
    aspectCount = comboAspect->count();
    // Only the Aspect Ratio mode enables this combo, and the dialog opens in Free Select.
    comboAspect->setEnabled(false);

    gridLayout->addWidget(comboMode, 0, 0, 1, 4);
    gridLayout->addWidget(labelSize, 1, 0);
    gridLayout->addWidget(editWidth, 1, 1);
    gridLayout->addWidget(labelColon, 1, 2, Qt::AlignCenter);
    gridLayout->addWidget(editHeight, 1, 3);
    gridLayout->addWidget(labelAspect, 2, 0);
    gridLayout->addWidget(comboAspect, 2, 1, 1, 3);
    // The edits start at 0, below their minimum of 1, until a rectangle fills them; isValidInput
    // keeps the status line quiet for that case.
    editWidth->setText(QStringLiteral("0"));
    editHeight->setText(QStringLiteral("0"));

    connect(editWidth, SIGNAL(textChanged(QString)), this, SLOT(editWidthTextChanged(QString)));
    connect(editHeight, SIGNAL(textChanged(QString)), this, SLOT(editHeightTextChanged(QString)));
    connect(comboAspect, SIGNAL(activated(int)), this, SLOT(comboAspectActivated(int)));
    connect(comboMode, SIGNAL(activated(int)), this, SLOT(comboTypeActivated(int)));

    previewButton->hide();
    // 300 pixels wide, the edits sharing what the row leaves them, as high
    // as the rows ask.
    mainLayout->setSizeConstraint(QLayout::SetNoConstraint);
    setFixedSize(dialog_width, sizeHint().height());
}

cropDlg::~cropDlg() = default;

// An index whose item has no valid size, such as -1, falls back to the first ratio, 3:2.
QSize cropDlg::aspectOf(int index) const {
    const QSize size = comboAspect->itemData(index).toSize();
    return size.isValid() ? size : QSize(aspect_ratios[0].width, aspect_ratios[0].height);
}

void cropDlg::setToolCrop(toolCrop* tool) {
    // The old tool is disconnected first, so a replaced tool's double click no longer presses OK.
    if (tool_) disconnect(tool_, SIGNAL(areaTriggered()), this, SLOT(pressOk()));
    tool_ = tool;
    if (!tool_) return;
    tool_->setHandlesVisible(true);
    tool_->setThirdsGridVisible(true);
    tool_->setArea(cQuad());
    // A double click in the rectangle is OK, when OK may be pressed.
    connect(tool_, SIGNAL(areaTriggered()), this, SLOT(pressOk()));
}

// The one-argument form always updates the edits.
void cropDlg::changingQuadArea(cQuad* area) { changingQuadArea(area, true); }

void cropDlg::changingQuadArea(cQuad* area, bool updateEdits) {
    if (!area) return;
    // An empty rectangle leaves the edits and the record unchanged, but it still becomes the
    // current area.
    if (!area->isEmpty()) {
        if (updateEdits) {
            // Bounded by the image, whatever the record's size holds.
            editWidth->setRange(1, imageWidth - area->x());
            editHeight->setRange(1, imageHeight - area->y());
            editWidth->revalidate();
            editHeight->revalidate();
            // The values come after the ranges: at x = 100 in a 1000-pixel-wide image, the width
            // edit accepts 1 to 900.
            editWidth->setValue(area->width());
            editHeight->setValue(area->height());
        }
        // The rectangle the tool holds (kept inside the image): what OK
        // crops is what the view shows.
        cropLeft = area->x();
        cropTop = area->y();
        cropRight = area->right();
        cropBottom = area->bottom();
    }
    // Stored even when empty, so later mode and ratio changes refresh against this area.
    area_ = area;
}

void cropDlg::editWidthTextChanged(QString text) {
    if (!tool_) return;
    // The typed width becomes the tool's fixed width and the height is kept; text that is not a
    // number gives 0.
    tool_->setFixedSize(text.toInt(), tool_->fixedSize().height());
    area_ = tool_->area();
    if (!area_) return;
    area_->setWidth(text.toInt());
    // updateEdits is false, so the edit being typed in is not rewritten.
    changingQuadArea(area_, false);
}

void cropDlg::editHeightTextChanged(QString text) {
    if (!tool_) return;
    tool_->setFixedSize(tool_->fixedSize().width(), text.toInt());
    area_ = tool_->area();
    if (!area_) return;
    // Mirrors the width slot for the height.
    area_->setHeight(text.toInt());
    changingQuadArea(area_, false);
}

void cropDlg::comboAspectActivated(int index) {
    if (tool_) {
        const QSize ratio = aspectOf(index);
        tool_->setAspectRatio(ratio.width(), ratio.height());
    }
    // The record and edits are refreshed from the current area; nothing changes when there is
    // none.
    changingQuadArea(area_, true);
}

void cropDlg::comboTypeActivated(int mode) {
    // Every mode first re-enables the edits and turns off fixed-size mode, so only the chosen
    // case's constraints are left.
    editWidth->setEnabled(true);
    editHeight->setEnabled(true);
    if (tool_) tool_->setFixedSizeMode(false);
    switch (mode) {
    case 0:
        comboAspect->setEnabled(false);
        if (tool_) {
            tool_->setKeepAspectRatio(false);
            tool_->setFixedSizeMode(false);
        }
        break;
    case 1:
        comboAspect->setEnabled(false);
        if (tool_) {
            // Fixed Size takes the numbers now in the edits as the tool's size.
            tool_->setFixedSize(editWidth->text().toInt(), editHeight->text().toInt());
            tool_->setFixedSizeMode(true);
        }
        break;
    case 2: {
        // The edits are disabled because the ratio drives the size; the combo's current ratio is
        // applied.
        editWidth->setEnabled(false);
        editHeight->setEnabled(false);
        comboAspect->setEnabled(true);
        if (tool_) {
            const QSize ratio = aspectOf(comboAspect->currentIndex());
            tool_->setAspectRatio(ratio.width(), ratio.height());
            tool_->setKeepAspectRatio(true);
        }
        break;
    }
    default: break;
    }
    changingQuadArea(area_, true);
}

void cropDlg::showDialog() {
    operationBaseDlg::showDialog();
    // Each time the dialog is shown, an existing rectangle is read back into the edits.
    if (area_) changingQuadArea(area_, true);
}

void cropDlg::closeEvent(QCloseEvent* event) {
    operationBaseDlg::closeEvent(event);
    // A close the main window refused keeps everything.
    if (!event->isAccepted()) return;
    // The tool's constraints and the rectangle are cleared, so they do not carry into the tool's
    // next use, and the tool is then asked to redraw.
    if (tool_) {
        tool_->setKeepAspectRatio(false);
        tool_->setFixedSizeMode(false);
    }
    if (area_) area_->clear();
    if (tool_) emit tool_->updateImage();
}

// Neutral when there is no rectangle or when it has zero width or height.
bool cropDlg::isNeutral() { return !(area_ && area_->width() != 0 && area_->height() != 0); }

bool cropDlg::isInputValid() { return editWidth->isInputValid() && editHeight->isInputValid(); }

void cropDlg::isValidInput(bool valid) {
    // Without a rectangle the edits' "0" is no mistake of the user's.
    if (isNeutral()) {
        clearStatusMessage();
        return;
    }
    operationBaseDlg::isValidInput(valid);
}

_operation_ui cropDlg::makeOperation() {
    // After this, cropWidth and cropHeight hold the typed size instead of the image size.
    cropWidth = editWidth->text().toInt();
    cropHeight = editHeight->text().toInt();
    cropMode = comboMode->currentIndex();
    aspectIndex = comboAspect->currentIndex();
    return buildOperation();
}

void cropDlg::presetCreate(_preset_item& preset) {
    // The record is rebuilt first, so the preset stores the current edges, mode and ratio index.
    makeOperation();
    zel::_config_params params = preset.parameters();
    params.set_int("bottom", cropBottom);
    params.set_int("left", cropLeft);
    params.set_int("top", cropTop);
    params.set_int("right", cropRight);
    params.set_int("mode", cropMode);
    params.set_int("aspect_ratio", aspectIndex);
    preset.set_parameters(params);
}

void cropDlg::presetApply(_preset_item preset) {
    const zel::_config_params params = preset.parameters();
    // The edges read so far stay in the record when a key is missing.
    try {
        cropBottom = params.get_int("bottom");
        cropTop = params.get_int("top");
        cropLeft = params.get_int("left");
        cropRight = params.get_int("right");
        cropMode = params.get_int("mode");
    } catch (const std::exception&) {
        return;
    }
    // The ratio key is optional: when it is missing the index is 0 (3:2), and an out-of-range
    // value is clamped, so 20 becomes 10 (7:5).
    aspectIndex = std::clamp(params.get_int_or("aspect_ratio", 0), 0, std::max(0, aspectCount - 1));
    cropMode = std::clamp(cropMode, 0, comboMode->count() - 1);
    // The edits' slots below take the record from the tool's rectangle.
    const int left = cropLeft, top = cropTop, mode = cropMode, aspect = aspectIndex;
    // Right and bottom lie just outside the rectangle, so the differences are the size: left 10
    // and right 310 give a width of 300.
    cropWidth = cropRight - cropLeft;
    cropHeight = cropBottom - cropTop;
    const int width = cropWidth, height = cropHeight;

    // The constraints of the mode before, and the preset's ratio, act on
    // the old rectangle, not on the preset's (turning 3:2 into 2:3 swaps the
    // sides of the rectangle it meets); the preset's mode sets its own below.
    comboAspect->setCurrentIndex(aspect);
    if (tool_) {
        tool_->setKeepAspectRatio(false);
        tool_->setFixedSizeMode(false);
        const QSize ratio = aspectOf(aspect);
        tool_->setAspectRatio(ratio.width(), ratio.height());
    }
    editWidth->setValue(width);
    editHeight->setValue(height);
    cQuad area;
    area.setX(left);
    area.setY(top);
    area.setWidth(width);
    area.setHeight(height);
    if (tool_) tool_->setArea(area);
    // Each slot runs before its combo's index is set, since setCurrentIndex does not emit
    // activated.
    comboTypeActivated(mode);
    comboMode->setCurrentIndex(mode);
    comboAspectActivated(aspect);
    comboAspect->setCurrentIndex(aspect);
}

void cropDlg::presetDefault() {
    cropMode = 0;
    // The rectangle is cleared and redrawn, the edits go back to 0, and the dialog returns to Free
    // Select with the first ratio selected.
    if (area_) area_->clear();
    if (tool_) emit tool_->updateImage();
    editWidth->setText(QStringLiteral("0"));
    editHeight->setText(QStringLiteral("0"));
    comboTypeActivated(0);
    comboMode->setCurrentIndex(0);
    comboAspectActivated(0);
    comboAspect->setCurrentIndex(0);
}
