/*
 * Provides range validators for the numeric edits that read only C-locale numbers without group
 * separators and refuse a lone exponent letter.
 */
#include "ui/widgets/double_validator.h"

QLocale edit_number_locale() {
    QLocale locale = QLocale::c();
    // With this setting "1,000" is refused rather than read as a thousand.
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

doubleValidator::doubleValidator(double bottom, double top, int decimals, QObject* parent)
    : QDoubleValidator(bottom, top, decimals, parent) {
    setLocale(edit_number_locale());
}

QValidator::State doubleValidator::validate(QString& input, int& pos) const {
    if (input == QLatin1String("e") || input == QLatin1String("E")) return Invalid;
    return QDoubleValidator::validate(input, pos);
}
