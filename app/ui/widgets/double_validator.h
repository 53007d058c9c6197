// The range validator of the numeric edits. It reads and writes numbers in
// the C locale ("." as the decimal point, no group separators), whatever the
// user's locale, because the edits' texts are written with QString::arg and
// read back with QString::toDouble, both of which use the C locale.
#pragma once

#include <QDoubleValidator>

class doubleValidator : public QDoubleValidator {
    Q_OBJECT
public:
    doubleValidator(double bottom, double top, int decimals, QObject* parent = nullptr);

    // "e" or "E" alone is Invalid (the base calls it Intermediate); the rest
    // as the base.
    State validate(QString& input, int& pos) const override;
};

// The C locale without group separators, for every validator of the edits.
QLocale edit_number_locale();
