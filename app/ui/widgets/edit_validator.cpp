/*
 * Implements line edits that validate their text on every change against a range validator they
 * own, report the result through isValidInput, and can cut a recorded parent connection while code
 * sets their text. The double and int subclasses build validators for their range and write
 * matching tooltips.
 */
#include "ui/widgets/edit_validator.h"

#include <QByteArray>
#include <QIntValidator>
#include <QString>
#include <QVariant>

#include <climits>

#include "ui/widgets/double_validator.h"

namespace {

// These are the property names under which connectToParent stores the SLOT() and SIGNAL() strings,
// so setTextWithoutParentSlot can find the connection again.
const char* const edit_slot_property = "slotValueChanged";
const char* const edit_signal_property = "signalValueChanged";

bool has_slot(const QObject* object, const char* slot) {
    // slot + 1 skips the code digit that the SLOT() macro puts in front of the signature.
    return object && object->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slot + 1)) >= 0;
}

QIntValidator* int_validator(int minimum, int maximum, QObject* parent) {
    auto* validator = new QIntValidator(minimum, maximum, parent);
    validator->setLocale(edit_number_locale());
    return validator;
}

QString range_tooltip(const QString& minimum, const QString& maximum) {
    return editValidator::tr("Min %1\nMax %2").arg(minimum, maximum);
}

}  // namespace

editValidator::editValidator(QWidget* parent) : QLineEdit(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedWidth(50);
    // Every text change, whether typed or set by code, runs the validation slot.
    connect(this, &QLineEdit::textChanged, this, &editValidator::textEdited);
    // The dialog hears user edits and the validity; a parent without the
    // slots simply does not.
    if (has_slot(parent, SLOT(textEdited(QString))))
        connect(this, SIGNAL(textEdited(QString)), parent, SLOT(textEdited(QString)));
    if (has_slot(parent, SLOT(isValidInput(bool))))
        connect(this, SIGNAL(isValidInput(bool)), parent, SLOT(isValidInput(bool)));
}

// The range validators are created without a parent, so they are owned here; QPointer yields null
// if the validator is already gone.
editValidator::~editValidator() { delete range_validator_.data(); }

bool editValidator::textEdited(const QString& text) {
    if (!range_validator_) return valid_;
    QString copy = text;
    int pos = 0;
    // Any state but Acceptable, Intermediate included, makes the text invalid; validating a copy
    // keeps the validator from changing the edit's own text.
    valid_ = !copy.isEmpty() && range_validator_->validate(copy, pos) == QValidator::Acceptable;
    emit isValidInput(valid_);
    return valid_;
}

void editValidator::forceValid() {
    valid_ = true;
    emit isValidInput(true);
}

bool editValidator::revalidate() { return textEdited(text()); }

bool editValidator::connectToParent(const char* slot, const char* signal) {
    if (!slot || !signal) return false;
    // connect returns false when the edit has no parent or the names do not match, and nothing is
    // recorded in that case.
    const bool connected = connect(this, signal, parent(), slot);
    if (connected) {
        setProperty(edit_slot_property, QString::fromLatin1(slot));
        setProperty(edit_signal_property, QString::fromLatin1(signal));
    }
    return connected;
}

void editValidator::setRangeValidator(QValidator* validator) {
    delete range_validator_.data();
    range_validator_ = validator;
}

void editValidator::setTextWithoutParentSlot(const QString& text) {
    const QByteArray slot = property(edit_slot_property).toString().toLatin1();
    const QByteArray signal = property(edit_signal_property).toString().toLatin1();
    bool disconnected = false;
    // Only a connection that was really cut is made again, so this call never creates a connection
    // that was missing.
    if (parent() && !slot.isEmpty() && !signal.isEmpty())
        disconnected = disconnect(this, signal.constData(), parent(), slot.constData());
    setText(text);
    if (disconnected) connect(this, signal.constData(), parent(), slot.constData());
}

editValidatorDouble::editValidatorDouble(QWidget* parent) : editValidator(parent) { install(-1000, 1000, 2); }

editValidatorDouble::editValidatorDouble(double minimum, double maximum, QWidget* parent, int decimals)
    : editValidator(parent) {
    install(minimum, maximum, decimals);
}

void editValidatorDouble::install(double minimum, double maximum, int decimals) {
    minimum_ = minimum;
    maximum_ = maximum;
    decimals_ = decimals;
    auto* validator = new doubleValidator(minimum, maximum, decimals);
    setRangeValidator(validator);
    // The same validator refuses keys that cannot make a number.
    setValidator(validator);
    // The tooltip uses fixed decimals, so a range of 0 to 100 with 2 decimals shows "Min 0.00\nMax
    // 100.00".
    setToolTip(range_tooltip(QString::number(minimum, 'f', decimals), QString::number(maximum, 'f', decimals)));
}

void editValidatorDouble::setRange(double minimum, double maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // Deleting the old validator also takes it out of the edit.
    setRangeValidator(new doubleValidator(minimum, maximum, decimals_));
    // Unlike install, the tooltip here uses the shortest form, such as "Min 0\nMax 100".
    setToolTip(range_tooltip(QString::number(minimum, 'g', QLocale::FloatingPointShortest),
                             QString::number(maximum, 'g', QLocale::FloatingPointShortest)));
}

void editValidatorDouble::setValue(double value, bool notify) {
    // For example, 3.14159 with 2 decimals becomes "3.14".
    const QString text = QStringLiteral("%1").arg(value, 0, 'f', decimals_);
    if (notify)
        setText(text);
    else
        setTextWithoutParentSlot(text);
    // A value set by code counts as valid.
    if (!isInputValid()) forceValid();
}

editValidatorInt::editValidatorInt(int minimum, int maximum, QWidget* parent)
    : editValidator(parent), minimum_(minimum), maximum_(maximum) {
    // The range validator needs no parent because setRangeValidator or the destructor deletes it.
    setRangeValidator(int_validator(minimum, maximum, nullptr));
    // Only integers can be typed; the range is checked by the range
    // validator.
    setValidator(int_validator(INT_MIN, INT_MAX, this));
    setToolTip(range_tooltip(QString::number(minimum), QString::number(maximum)));
}

void editValidatorInt::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    setRangeValidator(int_validator(minimum, maximum, nullptr));
    setToolTip(range_tooltip(QString::number(minimum), QString::number(maximum)));
}

void editValidatorInt::setValue(int value) {
    QObject* owner = parent();
    // The parent's textEdited connection is cut only if it existed and is restored afterwards;
    // isValidInput is still sent through textChanged.
    const bool disconnected =
        owner && disconnect(this, SIGNAL(textEdited(QString)), owner, SLOT(textEdited(QString)));
    setText(QString::number(value));
    if (disconnected) connect(this, SIGNAL(textEdited(QString)), owner, SLOT(textEdited(QString)));
}
