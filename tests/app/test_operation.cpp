// The operation model: type names, translated captions, shared step lists
// and the version each step records.
#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include "core/operation.h"

namespace {

// Translates every "MainWindow" text to "<text> (tr)".
class _suffix_translator : public QTranslator {
public:
    // Reports non-empty because this translator loads no file, and Qt's installTranslator answers
    // false for an empty translator, while the test asserts that installing succeeds.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        // A null QString means no translation, so Qt falls back to the source text. Only non-empty
        // MainWindow texts get the suffix, e.g. "Brightness/Contrast" becomes "Brightness/Contrast
        // (tr)".
        if (QByteArray(context) != "MainWindow" || source == nullptr || *source == 0) return {};
        return QString::fromLatin1(source) + QStringLiteral(" (tr)");
    }
};

}  // namespace

TEST(OperationModel, TypeNames) {
    struct Row {
        int id;
        const char* name;
    };
    // Ids 13 and 14 share one name. Gaps inside the range (8, 12, 16, 20, 21) and ids outside it
    // (-1, 37) give an empty name.
    const Row rows[] = {
        {0, "None"}, {1, "Crop"}, {6, "Brightness/Contrast"}, {13, "Sharpness"}, {14, "Sharpness"},
        {17, "Auto-enchancement"}, {19, "Unsharp Mask"}, {22, "Free Rotate"}, {28, "White Balance Manual"},
        {33, "Dynamic Range Mapping Highlights Priority"}, {36, "Automatic Dynamic Range Mapping"},
        {8, ""}, {12, ""}, {16, ""}, {20, ""}, {21, ""}, {-1, ""}, {37, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(operation_type_name(row.id), QString::fromLatin1(row.name)) << row.id;
        _operation_ui op(row.id);
        // get_name stays empty until a caption is set, so the caption comes first; its text has no
        // bearing on the name.
        op.set_caption(QStringLiteral("c"));
        EXPECT_EQ(op.get_name(), QString::fromLatin1(row.name)) << row.id;
    }
    int named = 0;
    // Counts named ids over a span wider than the table on both sides, so adding or dropping any
    // name in -5..59 changes the total of 32.
    for (int id = -5; id < 60; ++id) named += operation_type_name(id).isEmpty() ? 0 : 1;
    EXPECT_EQ(named, 32);
}

TEST(OperationModel, SetCaptionTranslatesInMainWindowContext) {
    _suffix_translator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    _operation_ui op(_operation_lib("brightness"), 6);
    // The name is only filled in by set_caption, so it is empty right after construction.
    EXPECT_TRUE(op.get_name().isEmpty());
    op.set_caption(QStringLiteral("Brightness 0.5EV"));
    EXPECT_EQ(op.get_caption(), QStringLiteral("Brightness 0.5EV"));
    // The caption is kept as given, while the name is looked up through the installed translator
    // in the MainWindow context.
    EXPECT_EQ(op.get_name(), QStringLiteral("Brightness/Contrast (tr)"));
    _operation_ui unnamed(21);
    unnamed.set_caption(QStringLiteral("x"));
    // Id 21 has no name, and the translator returns nothing for an empty source, so the name stays
    // empty.
    EXPECT_TRUE(unnamed.get_name().isEmpty());
    QCoreApplication::removeTranslator(&translator);
    // The name is worked out again on each set_caption, so with the translator removed it comes
    // back untranslated.
    op.set_caption(QStringLiteral("Brightness 0.5EV"));
    EXPECT_EQ(op.get_name(), QStringLiteral("Brightness/Contrast"));
}

TEST(OperationModel, CopiesShareListUntilOneAppends) {
    zel::_config_params params;
    params.set_float("brightness.EV", 0.5f);
    _operation_ui a(_operation_lib("brightness", params), 6);
    a.set_caption(QStringLiteral("cap"));
    _operation_ui b(a);
    EXPECT_EQ(b.get_type(), 6);
    EXPECT_EQ(b.get_caption(), QStringLiteral("cap"));
    EXPECT_EQ(b.get_name(), a.get_name());
    // A copy shares the step list with its source; isSharedWith checks Qt's implicit sharing, not
    // equal contents.
    EXPECT_TRUE(a.get_operations().isSharedWith(b.get_operations()));

    // Appending detaches b's list, so a still holds only its one brightness step.
    b.append_operation(_operation_lib("contrast"));
    EXPECT_EQ(a.get_operations().size(), 1);
    EXPECT_EQ(b.get_operations().size(), 2);
    EXPECT_EQ(b.get_operations().at(1).get_name(), "contrast");
    // The float 0.5 set earlier reads back as the text L"0.5".
    EXPECT_EQ(a.get_operations().at(0).get_params().get("brightness.EV"), L"0.5");

    _operation_ui c(0);
    // Assignment carries the type as well as the list, replacing c's type 0.
    c = b;
    EXPECT_EQ(c.get_operations().size(), 2);
    EXPECT_EQ(c.get_type(), 6);
}

TEST(OperationModel, StepKeepsVersionItWasMadeWith) {
    const QString running = QCoreApplication::applicationVersion();
    // A step takes the application version that is current when it is constructed, whether it is
    // built with a name or by default. The running version is put back right after, so later
    // checks compare against it.
    QCoreApplication::setApplicationVersion(QStringLiteral("0.9.1.7"));
    const _operation_lib old("crop");
    const _operation_lib old_default;
    QCoreApplication::setApplicationVersion(running);

    // Copying keeps the stored version rather than reading the current one.
    const _operation_lib copy(old);
    EXPECT_EQ(copy.get_version(), QStringLiteral("0.9.1.7"));
    EXPECT_EQ(old_default.get_version(), QStringLiteral("0.9.1.7"));
    _operation_lib assigned("resize");
    EXPECT_EQ(assigned.get_version(), running);
    // Assignment overwrites both name and version, so the resize step becomes the crop step made
    // under 0.9.1.7.
    assigned = old;
    EXPECT_EQ(assigned.get_version(), QStringLiteral("0.9.1.7"));
    EXPECT_EQ(assigned.get_name(), "crop");

    zel::_config_params params;
    params.set_int("crop.left", 3);
    assigned.set_params(params);
    EXPECT_EQ(assigned.get_params().get_int("crop.left"), 3);
    // Setting params on the assigned step leaves old's params empty, so the two steps hold
    // separate parameter sets.
    EXPECT_TRUE(old.get_params().empty());
    EXPECT_TRUE(_operation_lib().get_name().empty());
}
