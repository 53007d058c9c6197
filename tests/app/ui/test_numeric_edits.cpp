// The numeric edits: what typing leaves in them and whether they call it
// valid, the same in the C locale and in a locale with a decimal comma;
// values set by code without the dialog's slot; the "e" refusal.
#include <QApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ui/gui_test_support.h"
#include "ui/widgets/double_validator.h"
#include "ui/widgets/edit_validator.h"

namespace {

// The dialog that owns the edits: its slot for the text and the validity.
class EditOwner : public QWidget {
    Q_OBJECT
public:
    int text_calls = 0;
    int edited_calls = 0;
    QList<bool> validity;
public slots:
    void textSlot(const QString&) { ++text_calls; }
    void textEdited(const QString&) { ++edited_calls; }
    void isValidInput(bool valid) { validity.append(valid); }
};

class NumericEdits : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        QApplication::setStyle(QStringLiteral("Fusion"));
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
        owner_.resize(200, 60);
        owner_.show();
    }
    void TearDown() override { QLocale::setDefault(saved_); }

    // Replaces the edit's text by typing `keys` (an empty string clears it).
    static void type_over(QLineEdit* edit, const QString& keys) {
        edit->setFocus();
        edit->selectAll();
        if (keys.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, keys);
    }

    QLocale saved_;
    EditOwner owner_;
};

TEST_P(NumericEdits, TypedTextAndItsValidity) {
    auto* edit = new editValidatorDouble(0, 10, &owner_, 2);
    edit->move(10, 10);
    edit->show();
    EXPECT_EQ(edit->width(), 50);
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Min 0.00\nMax 10.00"));
    const struct {
        const char* keys;
        const char* text;  // what the edit holds afterwards
        bool valid;
    } cases[] = {
        {"11", "11", false},   // above the range
        {"5", "5", true},      //
        {"", "", false},       // empty is never valid
        {"e", "7.00", true},   // refused: the text stays
        {"1,5", "15", false},  // the comma is refused in every locale
        {"1.5", "1.5", true},  // the point is the decimal point in every locale
        {"2.345", "2.34", true},  // the third decimal is refused
    };
    for (const auto& c : cases) {
        edit->setValue(7, true);
        owner_.validity.clear();
        type_over(edit, QString::fromLatin1(c.keys));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text)) << c.keys;
        EXPECT_EQ(edit->isInputValid(), c.valid) << c.keys;
        if (std::string(c.keys) != "e") {
            ASSERT_FALSE(owner_.validity.isEmpty()) << c.keys;
            EXPECT_EQ(owner_.validity.last(), c.valid) << c.keys;
        }
        if (c.valid) {
            EXPECT_NEAR(edit->text().toDouble(), QString::fromLatin1(c.text).toDouble(), 0) << c.keys;
        }
    }
    // Texts set by code (pasted, restored) are checked the same way.
    for (const char* text : {"1,5", "e", "E", "", "-1"}) {
        edit->setText(QString::fromLatin1(text));
        EXPECT_FALSE(edit->isInputValid()) << text;
    }
    edit->setText(QStringLiteral("9.5"));
    EXPECT_TRUE(edit->isInputValid());
    edit->setValue(3.14159, false);
    save_screenshot(&owner_, QStringLiteral("numeric_edit_") + QString::fromLatin1(GetParam()));
}

TEST_P(NumericEdits, ValueSetByCodeSkipsTheDialogSlot) {
    auto* edit = new editValidatorDouble(0, 10, &owner_, 2);
    ASSERT_TRUE(edit->connectToParent(SLOT(textSlot(QString)), SIGNAL(textChanged(QString))));
    EXPECT_EQ(edit->property("slotValueChanged").toString(), QString::fromLatin1(SLOT(textSlot(QString))));

    edit->setText(QStringLiteral("20"));  // invalid
    ASSERT_FALSE(edit->isInputValid());
    owner_.text_calls = 0;
    owner_.validity.clear();
    edit->setValue(3.14159, false);
    EXPECT_EQ(edit->text(), QStringLiteral("3.14"));
    EXPECT_EQ(owner_.text_calls, 0);
    EXPECT_TRUE(edit->isInputValid());
    ASSERT_FALSE(owner_.validity.isEmpty());
    EXPECT_TRUE(owner_.validity.last());

    edit->setValue(2.5, true);
    EXPECT_EQ(edit->text(), QStringLiteral("2.50"));
    EXPECT_EQ(owner_.text_calls, 1);

    // The user's typing reaches both slots again.
    owner_.edited_calls = 0;
    type_over(edit, QStringLiteral("4"));
    EXPECT_EQ(owner_.text_calls, 2);  // "4" replaces the selection in one change
    EXPECT_EQ(owner_.edited_calls, 1);
}

TEST_P(NumericEdits, RangeChanges) {
    auto* edit = new editValidatorDouble(0, 10, &owner_, 2);
    edit->setRange(0, 2.5);
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Min 0\nMax 2.5"));
    edit->setText(QStringLiteral("5"));
    EXPECT_FALSE(edit->isInputValid());
    edit->setRange(0, 6);
    EXPECT_TRUE(edit->revalidate());
}

TEST_P(NumericEdits, IntegerEdits) {
    auto* edit = new editValidatorInt(0, 100, &owner_);
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Min 0\nMax 100"));
    const struct {
        const char* keys;
        const char* text;
        bool valid;
    } cases[] = {{"42", "42", true}, {"150", "150", false}, {"4.5", "45", true}, {"1,5", "15", true},
                 {"x", "7", true},   {"", "", false},       {"-3", "-3", false}};
    for (const auto& c : cases) {
        edit->setValue(7);
        type_over(edit, QString::fromLatin1(c.keys));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text)) << c.keys;
        EXPECT_EQ(edit->isInputValid(), c.valid) << c.keys;
    }
    owner_.edited_calls = 0;
    edit->setValue(12);
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    EXPECT_EQ(owner_.edited_calls, 0);
    edit->setRange(0, 10);
    EXPECT_FALSE(edit->revalidate());
}

TEST(DoubleValidator, RefusesALoneExponent) {
    doubleValidator validator(-100, 100, 2);
    const struct {
        const char* text;
        QValidator::State state;
    } cases[] = {{"e", QValidator::Invalid}, {"E", QValidator::Invalid}, {"1e1", QValidator::Acceptable},
                 {"12.5", QValidator::Acceptable}, {"1,5", QValidator::Invalid}};
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.text);
        int pos = 0;
        EXPECT_EQ(validator.validate(text, pos), c.state) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, NumericEdits, ::testing::Values("C", "de_DE"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "C" ? std::string("C") : std::string("de_DE");
                         });

}  // namespace

#include "test_numeric_edits.moc"
