/*
 * Lays out one value of an adjustment dialog over two grid rows and connects its edit and slider
 * to the dialog's base slots. The caption spans columns 0 and 1, above the low label and the
 * slider, so the edit in column 2 sits over the high label.
 */
#include "ui/operations/slider_edit_rows.h"

#include <QGridLayout>
#include <QLabel>

#include "ui/operations/operation_base_dlg.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/slider_dblclk.h"

namespace {

QLabel* row_end_label(const QString& text, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

}  // namespace

void add_slider_edit_rows(operationBaseDlg* dialog, QGridLayout* grid, int row, const QString& caption,
                          editValidatorDouble* edit, const QString& unit, sliderDblclk* slider,
                          const QString& low, const QString& high) {
    grid->addWidget(new QLabel(caption, dialog), row, 0, 1, 2);
    grid->addWidget(edit, row, 2);
    // Column 3 stays empty when no unit is given.
    if (!unit.isEmpty()) grid->addWidget(new QLabel(unit, dialog), row, 3);
    grid->addWidget(row_end_label(low, Qt::AlignRight, dialog), row + 1, 0);
    grid->addWidget(slider, row + 1, 1);
    grid->addWidget(row_end_label(high, Qt::AlignLeft, dialog), row + 1, 2);
    // String-based connections are matched by name at run time, so the dialog must have slots with
    // these signatures.
    QObject::connect(edit, SIGNAL(textEdited(QString)), dialog, SLOT(textEdited(QString)));
    QObject::connect(edit, SIGNAL(isValidInput(bool)), dialog, SLOT(isValidInput(bool)));
    QObject::connect(slider, SIGNAL(sliderDblclkReleased()), dialog, SLOT(sliderDblclkReleased()));
}
