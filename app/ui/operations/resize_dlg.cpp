/*
 * The resize dialog: width and height edits in pixels or percent, a unit combo and a constrain
 * box, with the original image size read from the main window at construction. Typing into one
 * edit updates the record and, while constrained, the other side through the original aspect
 * ratio. Switching the unit or ticking constrain resets the values to 100 percent or the original
 * size. In percent mode a label shows the resulting pixels. makeOperation reads the edits back and
 * converts them to pixels; presets keep the dialog's unit.
 */
#include "ui/operations/resize_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include <exception>

#include "ui/widgets/edit_validator.h"

namespace {

// These keys are what presetCreate writes under "unit"; presetApply compares against the same
// literals, so they must stay equal.
const char* const unit_pixels_key = "px";
const char* const unit_percent_key = "pc";

}  // namespace

resizeDlg::resizeDlg(QWidget* parent) : operationBaseDlg(parent, 4), resizeOperation() {
    // The original size is read before any control exists, so every later ratio, range and pixel
    // conversion refers to it.
    imageSize(imageWidth0, imageHeight0);

    labelSize = new QLabel(this);
    labelSize->setObjectName(QStringLiteral("labelSize"));
    labelSize->setAlignment(Qt::AlignCenter);
    editWidth = new editValidatorInt(1, 1, this);
    editWidth->setObjectName(QStringLiteral("editWidth"));
    editHeight = new editValidatorInt(1, 1, this);
    editHeight->setObjectName(QStringLiteral("editHeight"));
    comboUnit = new QComboBox(this);
    comboUnit->setObjectName(QStringLiteral("comboUnit"));
    comboUnit->addItem(tr("px"));
    comboUnit->addItem(tr("%"));
    checkConstrain = new QCheckBox(tr("Constrain proportions"), this);
    checkConstrain->setObjectName(QStringLiteral("checkConstrain"));

    gridLayout->addWidget(labelSize, 0, 0, 1, 3, Qt::AlignCenter);
    gridLayout->addWidget(new QLabel(tr("Width:"), this), 1, 0);
    gridLayout->addWidget(editWidth, 1, 1);
    // The unit combo spans both edit rows because it applies to both sides.
    gridLayout->addWidget(comboUnit, 1, 2, 2, 1, Qt::AlignVCenter);
    gridLayout->addWidget(new QLabel(tr("Height:"), this), 2, 0);
    gridLayout->addWidget(editHeight, 2, 1);
    gridLayout->addWidget(checkConstrain, 3, 0, 1, 3);
    // The size label keeps its line while empty, so percent mode does not
    // make the dialog grow.
    labelSize->setMinimumHeight(labelSize->fontMetrics().height());

    // textEdited reports only the user's typing, so these handlers keep the record in step with
    // the edits.
    connect(editWidth, SIGNAL(textEdited(QString)), this, SLOT(editChangedWidth(QString)));
    connect(editHeight, SIGNAL(textEdited(QString)), this, SLOT(editChangedHeight(QString)));
    connect(checkConstrain, SIGNAL(clicked()), this, SLOT(clickedConstrainProportions()));
    connect(comboUnit, SIGNAL(activated(int)), this, SLOT(changeComboType(int)));

    // The dialog starts at the original size in pixels, constrained; ranges are set before the
    // label, which reads the record.
    resizeWidth = imageWidth0;
    resizeHeight = imageHeight0;
    unit = unitPixels;
    constrain = true;
    checkConstrain->setChecked(true);
    setImageSize(imageWidth0, imageHeight0);
    updateRanges();
    updateSizeLabel();

    // The resize has no preview: the status stays none and the operation reaches the main window
    // only through OK.
    previewButton->hide();
    m_previewStatus = previewNone;
}

resizeDlg::~resizeDlg() = default;

// The combo's item order must match the unit values, since the index is compared with unitPercent
// here and presetApply sets the index from `unit`.
bool resizeDlg::percentMode() const { return comboUnit->currentIndex() == unitPercent; }

void resizeDlg::showValues(int width, int height) {
    editWidth->setValue(width);
    editHeight->setValue(height);
}

// Shows the original size in the edits and recomputes the ratios but leaves resizeWidth and
// resizeHeight alone, so callers set them.
void resizeDlg::setImageSize(int width, int height) {
    imageWidth0 = width;
    imageHeight0 = height;
    showValues(width, height);
    updateRatios();
}

void resizeDlg::updateRatios() {
    // A zero side gives a ratio of 0 instead of a division by zero; 4000 x 3000 gives 1.333 and
    // 0.75.
    ratioWidthHeight = imageHeight0 > 0 ? float(imageWidth0) / float(imageHeight0) : 0.0f;
    ratioHeightWidth = imageWidth0 > 0 ? float(imageHeight0) / float(imageWidth0) : 0.0f;
}

void resizeDlg::updateRanges() {
    const bool percent = percentMode();
    // Percent allows 1 to 300; pixels allow 1 up to the pixel count sideInPixels gives for 300
    // percent of that side. revalidate rechecks the text already shown against the new range.
    editWidth->setRange(1, percent ? 300 : sideInPixels(300, unitPercent, imageWidth0));
    editHeight->setRange(1, percent ? 300 : sideInPixels(300, unitPercent, imageHeight0));
    editWidth->revalidate();
    editHeight->revalidate();
}

void resizeDlg::updateSizeLabel() {
    // In pixel mode the edits already show pixels, so the label is emptied.
    if (!percentMode()) {
        labelSize->clear();
        return;
    }
    labelSize->setText(QStringLiteral("%1 x %2 %3")
                           .arg(sideInPixels(resizeWidth, unitPercent, imageWidth0))
                           .arg(sideInPixels(resizeHeight, unitPercent, imageHeight0))
                           .arg(tr("px")));
}

void resizeDlg::editChangedWidth(QString text) {
    // toInt yields 0 for empty or non-numeric text; the edit's own validation reports such input
    // through isInputValid.
    resizeWidth = text.toInt();
    if (checkConstrain->isChecked()) {
        resizeHeight = constrainedSide(resizeWidth, percentMode() ? unitPercent : unitPixels, ratioHeightWidth);
        editHeight->setValue(resizeHeight);
    }
    updateSizeLabel();
}

void resizeDlg::editChangedHeight(QString text) {
    resizeHeight = text.toInt();
    if (checkConstrain->isChecked()) {
        resizeWidth = constrainedSide(resizeHeight, percentMode() ? unitPercent : unitPixels, ratioWidthHeight);
        editWidth->setValue(resizeWidth);
    }
    updateSizeLabel();
}

void resizeDlg::clickedConstrainProportions() {
    // Ticking resets both sides so they match the ratio; unticking keeps what is shown.
    if (checkConstrain->isChecked()) {
        // The record follows the edits, so that OK runs what they show.
        if (percentMode()) {
            resizeWidth = resizeHeight = 100;
            showValues(100, 100);
            updateRatios();
        } else {
            setImageSize(imageWidth0, imageHeight0);
            resizeWidth = imageWidth0;
            resizeHeight = imageHeight0;
        }
    }
    constrain = checkConstrain->isChecked();
    updateSizeLabel();
}

void resizeDlg::changeComboType(int index) {
    // updateRanges reads the combo, not `unit`, so it may run first. Any unit change discards the
    // typed values.
    updateRanges();
    unit = index == unitPercent ? unitPercent : unitPixels;
    if (unit == unitPercent) {
        resizeWidth = resizeHeight = 100;
        showValues(100, 100);
    } else {
        setImageSize(imageWidth0, imageHeight0);
        resizeWidth = imageWidth0;
        resizeHeight = imageHeight0;
    }
    updateSizeLabel();
}

bool resizeDlg::isNeutral() {
    // Neutral means 100 by 100 in percent, or exactly the original size in pixels.
    if (unit == unitPercent) return resizeWidth == 100 && resizeHeight == 100;
    return resizeWidth == imageWidth0 && resizeHeight == imageHeight0;
}

bool resizeDlg::isInputValid() { return editWidth->isInputValid() && editHeight->isInputValid(); }

_operation_ui resizeDlg::makeOperation() {
    if (QWidget* window = qobject_cast<QWidget*>(frameParent())) {
        window->repaint();
        window->update();
    }
    // The record keeps the values in the dialog's unit (a recent preset of
    // percent mode holds percentages); the operation gets pixels.
    resizeWidth = editWidth->text().toInt();
    resizeHeight = editHeight->text().toInt();
    constrain = checkConstrain->isChecked();
    unit = comboUnit->currentIndex() == unitPercent ? unitPercent : unitPixels;
    return buildOperation(sideInPixels(resizeWidth, unit, imageWidth0), sideInPixels(resizeHeight, unit, imageHeight0));
}

void resizeDlg::presetCreate(_preset_item& preset) {
    // The record follows typing through the edit handlers, so width and height are stored as
    // shown, in the current unit.
    unit = comboUnit->currentIndex() == unitPercent ? unitPercent : unitPixels;
    buildOperation(sideInPixels(resizeWidth, unit, imageWidth0), sideInPixels(resizeHeight, unit, imageHeight0));
    zel::_config_params params = preset.parameters();
    params.set_int("width", resizeWidth);
    params.set_int("height", resizeHeight);
    params.set("unit", QString::fromLatin1(unit == unitPercent ? unit_percent_key : unit_pixels_key).toStdWString());
    params.set_bool("constrain", constrain);
    preset.set_parameters(params);
}

void resizeDlg::presetApply(_preset_item preset) {
    const zel::_config_params params = preset.parameters();
    // Any exception stops the reading: fields read before it keep their new values and the rest
    // stay as they were. Unknown constrain or unit text leaves that field unchanged.
    try {
        resizeWidth = params.get_int("width");
        resizeHeight = params.get_int("height");
        const std::wstring constrainText = params.get_or("constrain", L"true");
        if (constrainText == L"true")
            constrain = true;
        else if (constrainText == L"false")
            constrain = false;
        const std::wstring unitText = params.get_or("unit", L"px");
        if (unitText == L"px")
            unit = unitPixels;
        else if (unitText == L"pc")
            unit = unitPercent;
    } catch (const std::exception&) {
    }
    checkConstrain->setChecked(constrain);
    // setCurrentIndex does not emit activated, so changeComboType does not run and the preset's
    // values are not reset to defaults.
    comboUnit->setCurrentIndex(unit);
    updateRanges();
    // Each side within its edit's range, as a typed one must be.
    clearNotice();
    // Values are limited to the ranges of the new unit, with a notice; for example, 500 in percent
    // mode becomes 300.
    resizeWidth = setEditValueInRange(editWidth, double(resizeWidth));
    resizeHeight = setEditValueInRange(editHeight, double(resizeHeight));
    updateSizeLabel();
}

void resizeDlg::presetDefault() {
    unit = unitPixels;
    comboUnit->setCurrentIndex(unitPixels);
    // Called directly because setting the index emits no activated; it restores the original size
    // in pixels to both the edits and the record.
    changeComboType(unitPixels);
    checkConstrain->setChecked(true);
    constrain = true;
}
