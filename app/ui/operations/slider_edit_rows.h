// The two grid rows of a value of the adjustment dialogs: the caption, the
// edit and its unit above; the slider between its end labels below. The
// edit's textEdited and isValidInput and the slider's release reach the
// dialog's base slots.
#pragma once

#include <QString>

class QGridLayout;
class editValidatorDouble;
class operationBaseDlg;
class sliderDblclk;

void add_slider_edit_rows(operationBaseDlg* dialog, QGridLayout* grid, int row, const QString& caption,
                          editValidatorDouble* edit, const QString& unit, sliderDblclk* slider,
                          const QString& low, const QString& high);
