// The question asked before a camera RAW file is opened: which white balance
// to develop it with (0 Default, 1 As shot, 2 Manual).
#pragma once

#include "ui/chrome/custom_dialog.h"
#include "ui_select_wb_type.h"

class SelectWbType : public CustomDialog, public Ui::selectWbType {
    Q_OBJECT
public:
    explicit SelectWbType(QWidget* parent = nullptr);

    // The mode of the item the user last activated; 0 until then.
    int chosenMode() const { return m_mode; }

private slots:
    void on_comboBox_activated(int index);

private:
    int m_mode = 0;
};

// Runs the question modally in a parentless dialog. Accepted: writes the
// chosen mode and returns true; otherwise returns false and leaves `mode`
// as it was.
bool askWhiteBalanceMode(int& mode);
