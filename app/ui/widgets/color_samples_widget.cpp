/*
 * Builds one row of source and target chroma/hue edits with swatches under a pipette button, and
 * keeps the two colorSample values in step with the edits. User typing runs the textChanged…
 * slots, which rebuild the sample from its display values and emit sourceColorChanged or
 * targetColorChanged. Code sets colours through setSourceColor and setTargetColor, which write the
 * edits' texts without running those slots. The validity of the source edits decides whether the
 * target edits are enabled.
 */
#include "ui/widgets/color_samples_widget.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

#include "ui/widgets/color_rect.h"
#include "ui/widgets/edit_validator.h"

namespace {

// Makes an edit accepting 0 to maximum with two decimals, starting at "0". Because the parent is
// passed, the editValidator constructor connects it to this row's isValidInput and textEdited
// slots.
editValidatorDouble* number_edit(double maximum, QWidget* parent) {
    auto* edit = new editValidatorDouble(0.0, maximum, parent, 2);
    edit->setText(QStringLiteral("0"));
    return edit;
}

// Makes a 50 by 50 swatch that stays mid grey until a dialog sets its colour.
_color_rect* swatch(QWidget* parent) {
    auto* rect = new _color_rect(parent);
    rect->setFixedSize(50, 50);
    rect->setColor(QColor(125, 125, 125));
    return rect;
}

QFormLayout* form(QWidget* c, QWidget* h, QWidget* parent) {
    auto* layout = new QFormLayout();
    layout->setSpacing(6);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addRow(new QLabel(QStringLiteral("c:"), parent), c);
    layout->addRow(new QLabel(QStringLiteral("h:"), parent), h);
    return layout;
}

}  // namespace

colorSamplesWidget::colorSamplesWidget(QWidget* parent, int index)
    : QWidget(parent), index_(index) {
    setFixedSize(274, 88);

    pipette_ = new QToolButton(this);
    pipette_->setCheckable(true);
    pipette_->setIcon(QIcon(QStringLiteral(":/cursor/res/pipette_midtone.png")));
    pipette_->setToolTip(tr("Select source color point"));
    source_title_ = new QLabel(tr("Source Color"), this);
    target_title_ = new QLabel(tr("Target Color"), this);

    // The edits are made with this row as parent: they report their validity
    // to isValidInput and user typing to textEdited.
    source_c_ = number_edit(100.0, this);
    source_h_ = number_edit(360.0, this);
    source_swatch_ = swatch(this);
    target_c_ = number_edit(100.0, this);
    target_h_ = number_edit(360.0, this);
    target_swatch_ = swatch(this);

    grid_ = new QGridLayout(this);
    grid_->setSpacing(6);
    grid_->setContentsMargins(0, 0, 0, 0);
    row_ = new QHBoxLayout();
    row_->setSpacing(0);
    row_->setContentsMargins(0, 0, 0, 0);
    source_form_ = form(source_c_, source_h_, this);
    target_form_ = form(target_c_, target_h_, this);
    row_->addLayout(source_form_);
    row_->addWidget(source_swatch_);
    row_->addWidget(target_swatch_);
    row_->addLayout(target_form_);
    grid_->addWidget(source_title_, 0, 0, Qt::AlignRight);
    grid_->addWidget(pipette_, 0, 1, Qt::AlignHCenter);
    grid_->addWidget(target_title_, 0, 2, Qt::AlignLeft);
    grid_->addLayout(row_, 1, 0, 1, 3, Qt::AlignCenter);
    if (index_ != 0) {
        source_title_->hide();
        target_title_->hide();
    }

    // QLineEdit::textEdited fires only on user typing, so the setText calls in setSourceColor,
    // setTargetColor and copy_source_to_target do not run these four slots.
    connect(source_c_, &QLineEdit::textEdited, this, &colorSamplesWidget::textChangedSourceColorC);
    connect(source_h_, &QLineEdit::textEdited, this, &colorSamplesWidget::textChangedSourceColorH);
    connect(target_c_, &QLineEdit::textEdited, this, &colorSamplesWidget::textChangedTargetColorC);
    connect(target_h_, &QLineEdit::textEdited, this, &colorSamplesWidget::textChangedTargetColorH);
    // The dialogs declare a textEdited signal of their own and hear typing
    // in any row through it.
    if (parent && parent->metaObject()->indexOfSignal("textEdited(QString)") >= 0)
        for (QLineEdit* edit :
             {static_cast<QLineEdit*>(source_c_), static_cast<QLineEdit*>(source_h_),
              static_cast<QLineEdit*>(target_c_), static_cast<QLineEdit*>(target_h_)})
            connect(edit, SIGNAL(textEdited(QString)), parent, SIGNAL(textEdited(QString)));
    // textChanged also fires for text set by code, so the editChanged… signals forward every
    // change from either source.
    connect(source_c_, &QLineEdit::textChanged, this, &colorSamplesWidget::editChangedSrcC);
    connect(source_h_, &QLineEdit::textChanged, this, &colorSamplesWidget::editChangedSrcH);
    connect(target_c_, &QLineEdit::textChanged, this, &colorSamplesWidget::editChangedDestC);
    connect(target_h_, &QLineEdit::textChanged, this, &colorSamplesWidget::editChangedDestH);
    connect(pipette_, &QToolButton::clicked, this, &colorSamplesWidget::clickedPipette);
    // The target edits start disabled; isValidInput enables them later only after
    // setTargetEditable(true).
    setTargetEditsEnabled(false);
}

void colorSamplesWidget::setSourceColor(const zel::color::_color& value) {
    source_.setColor(value);
    // The display values made by setColor are turned back into C and h, so the point takes the
    // wrapped hue, not the one passed in; h = 7 becomes about 0.717 in both.
    source_.updateFromDisplay();
    // setText emits textChanged, which revalidates the edit and emits editChangedSrcC/SrcH, but it
    // does not emit textEdited.
    source_c_->setText(source_.chromaText());
    source_h_->setText(source_.hueText());
    // In the colour-sample tool the target takes the very same value.
    if (tool_type_ == toolColorSample) setTargetColor(value);
}

void colorSamplesWidget::setTargetColor(const zel::color::_color& value) {
    target_.setColor(value);
    target_.updateFromDisplay();
    target_c_->setText(target_.chromaText());
    target_h_->setText(target_.hueText());
}

void colorSamplesWidget::setSourceSwatchColor(const QColor& color) {
    source_swatch_->setColor(color);
    source_swatch_->update();
}

void colorSamplesWidget::setTargetSwatchColor(const QColor& color) {
    target_swatch_->setColor(color);
    target_swatch_->update();
}

void colorSamplesWidget::setPipetteChecked(bool checked) {
    pipette_->setChecked(checked);
    // The signal is sent even when the checked state did not change.
    emit setCurrentPipetteTool(enumToolType(tool_type_), pipette_->isChecked());
}

void colorSamplesWidget::setPipetteEnabled(bool enabled) { pipette_->setEnabled(enabled); }

void colorSamplesWidget::setSourceEditsEnabled(bool enabled) {
    source_c_->setEnabled(enabled);
    source_h_->setEnabled(enabled);
}

void colorSamplesWidget::setTargetEditsEnabled(bool enabled) {
    target_c_->setEnabled(enabled);
    target_h_->setEnabled(enabled);
}

void colorSamplesWidget::setEditingEnabled(bool enabled) {
    setSourceEditsEnabled(enabled);
    setTargetEditsEnabled(enabled);
    setPipetteEnabled(enabled);
}

void colorSamplesWidget::setTargetEditable(bool editable) {
    target_editable_ = editable;
    setTargetEditsEnabled(editable);
}

bool colorSamplesWidget::isInputValid() const {
    return source_c_->isInputValid() && source_h_->isInputValid() && target_c_->isInputValid() &&
           target_h_->isInputValid();
}

void colorSamplesWidget::copy_source_to_target() {
    // The target takes the source edits' texts, not source_'s numbers: "12.50" gives display 12.5
    // and chroma 0.125. Setting the target texts by code emits no targetColorChanged.
    target_.display_chroma = source_c_->text().toFloat();
    target_c_->setText(source_c_->text());
    target_.updateFromDisplay();
    target_.display_hue = source_h_->text().toFloat();
    target_h_->setText(source_h_->text());
    target_.updateFromDisplay();
}

void colorSamplesWidget::textChangedSourceColorC(const QString& text) {
    // An emptied source edit leaves the sample at its last value; the target slots below have no
    // such check, so an empty target text becomes 0.
    if (text.isEmpty()) return;
    source_.display_chroma = text.toFloat();
    source_.updateFromDisplay();
    // The target is copied before the source change is announced, so listeners see both values
    // already updated.
    if (tool_type_ == toolColorSample) copy_source_to_target();
    emit sourceColorChanged(this);
}

void colorSamplesWidget::textChangedSourceColorH(const QString& text) {
    if (text.isEmpty()) return;
    source_.display_hue = text.toFloat();
    source_.updateFromDisplay();
    if (tool_type_ == toolColorSample) copy_source_to_target();
    emit sourceColorChanged(this);
}

void colorSamplesWidget::textChangedTargetColorC(const QString& text) {
    target_.display_chroma = text.toFloat();
    target_.updateFromDisplay();
    emit targetColorChanged(this);
}

void colorSamplesWidget::textChangedTargetColorH(const QString& text) {
    target_.display_hue = text.toFloat();
    target_.updateFromDisplay();
    emit targetColorChanged(this);
}

void colorSamplesWidget::clickedPipette() {
    // The button is checkable, so isChecked already holds the state the click produced.
    emit setCurrentPipetteTool(enumToolType(tool_type_), pipette_->isChecked());
    emit setCurrentColorSamplesWidget(this);
}

void colorSamplesWidget::isValidInput(bool) {
    QObject* from = sender();
    // Only source edits decide, and only when the target is editable; reports from target edits,
    // or from a row whose target is not editable, are ignored.
    if (!target_editable_ || (from != source_c_ && from != source_h_)) return;
    // The target edits are enabled just while both source texts pass their range validators.
    setTargetEditsEnabled(source_c_->isInputValid() && source_h_->isInputValid());
}

void colorSamplesWidget::textEdited(const QString&) {}
