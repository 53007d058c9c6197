/*
 * Offers three white-balance modes carrying 0, 1 and 2 as item data, records the mode of the item
 * the user activates, and wraps the dialog in a modal question.
 */
#include "ui/dialogs/select_wb_type.h"

SelectWbType::SelectWbType(QWidget* parent) : CustomDialog(parent) {
    setupUi(this);
    // The mode names are the library's own words, shown as they stand.
    comboBox->addItem(QStringLiteral("Default"), 0);
    comboBox->addItem(QStringLiteral("As shot"), 1);
    comboBox->addItem(QStringLiteral("Manual"), 2);
}

void SelectWbType::on_comboBox_activated(int index) {
    const QVariant data = comboBox->itemData(index);
    if (data.isValid()) m_mode = data.toInt();
}

bool askWhiteBalanceMode(int& mode) {
    SelectWbType dialog(nullptr);
    if (dialog.exec() != QDialog::Accepted) return false;
    mode = dialog.chosenMode();
    return true;
}
