// The numeric edits of the adjustment dialogs: 50 pixels wide, they check
// their text against a range validator, report the result with
// isValidInput(bool) and can be set by code without running the dialog's
// slot for the text (connectToParent records which connection to cut).
//
// Numbers are written with "." and read with QString::toDouble/toInt in
// every locale (the validators use the C locale).
//
// The slot textEdited(QString) hides the signal QLineEdit::textEdited: both
// are connected with member pointers or SIGNAL/SLOT strings, which name one
// of them unambiguously.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QValidator>

class editValidator : public QLineEdit {
    Q_OBJECT
public:
    explicit editValidator(QWidget* parent = nullptr);
    ~editValidator() override;

    // Checks the current text again (after a range change).
    bool revalidate();
    bool isInputValid() const { return valid_; }

    // Connects the edit's signal to the slot of its parent (SIGNAL()/SLOT()
    // strings) and records both names in "signalValueChanged" and
    // "slotValueChanged"; returns the connect result.
    bool connectToParent(const char* slot, const char* signal);

    const QValidator* rangeValidator() const { return range_validator_; }

signals:
    void isValidInput(bool valid);

public slots:
    // Without a range validator nothing changes and the stored flag is
    // returned; otherwise the text is valid when it is not empty and the
    // validator accepts it; the flag is stored and isValidInput sent.
    bool textEdited(const QString& text);

protected:
    // Marks the input valid and reports it.
    void forceValid();
    // Replaces the range validator (the old one is deleted).
    void setRangeValidator(QValidator* validator);
    // Sets the text while the recorded parent connection is cut (when it
    // was there), then restores it.
    void setTextWithoutParentSlot(const QString& text);

private:
    bool valid_ = true;
    QPointer<QValidator> range_validator_;
};

class editValidatorDouble : public editValidator {
    Q_OBJECT
public:
    // Range -1000 to 1000, 2 decimals.
    explicit editValidatorDouble(QWidget* parent = nullptr);
    editValidatorDouble(double minimum, double maximum, QWidget* parent = nullptr, int decimals = 2);

    // A new range validator; the edit keeps no input validator of its own
    // from then on.
    void setRange(double minimum, double maximum);
    // Shows the value with the edit's decimals; unless `notify`, the
    // recorded parent slot does not run. The edit becomes valid.
    void setValue(double value, bool notify);

    int decimals() const { return decimals_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }

private:
    void install(double minimum, double maximum, int decimals);

    int decimals_ = 2;
    double minimum_ = -1000;
    double maximum_ = 1000;
};

class editValidatorInt : public editValidator {
    Q_OBJECT
public:
    editValidatorInt(int minimum, int maximum, QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    // Shows the value; the parent's textEdited slot does not run.
    void setValue(int value);

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }

private:
    int minimum_;
    int maximum_;
};
