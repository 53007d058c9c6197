// The shadow/highlight record: the minimum midtone from the image's
// reference brightness, and recorded recipe steps brought into the
// transformation's parameters.
#include <QObject>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/app_test_support.h"
#include "core/zelinstance.h"
#include "helpers/image/power.h"
#include "core/recipe_file.h"
#include "core/recipe_operations.h"
#include "core/recipe_translation.h"
#include "core/shadow_highlight_operation.h"

// Stands in for the main window: answers "getImageB0".
class FakeMainWindow : public QObject {
    Q_OBJECT
public:
    // Keeps the B0 that getImageB0 hands back, so each test can pick the reference brightness the
    // recipe code sees.
    explicit FakeMainWindow(float b0) : b0_(b0) {}
    // Q_INVOKABLE registers the method with Qt's meta-object system, so it can be called by name
    // through a plain QObject pointer. The bare QObject case further down shows what a window
    // without it yields: a B0 of 0.
    Q_INVOKABLE float getImageB0() const { return b0_; }

private:
    float b0_;
};

namespace {

// Starts the library before every test, since the conversions below read the display white
// brightness from the instance.
class ShadowHighlightRecipe : public ::testing::Test {
protected:
    void SetUp() override { start_library_for_tests(); }
};

// Builds a recipe of one line, translates it, adds its entries for an image of the given size,
// window, version and B0, and returns the first operation. The default version 2.15.0 lies past
// 2.11.0, so the step is converted; no window and a B0 of 0 are the batch-like defaults.
_operation_lib convert_line(const QString& line, int width, int height, QObject* window = nullptr,
                            float b0 = 0.0f, const QString& version = QStringLiteral("2.15.0")) {
    _recipe_file recipe(QStringLiteral("t"), {line});
    // The version is set on the recipe as well as passed to add_entries; both carry the same value
    // here.
    recipe.set_version(version);
    _recipe_operations operations;
    operations.add_entries(window, translate_recipe(recipe), width, height, version, b0);
    return operations.operations().at(0);
}

}  // namespace

// With B0 = W/8, log2(B0/W) is -3 and the expected minimum midtone is -2.99. A B0 of 0 gives the
// floor of -10, whether it comes from a window or from the default argument.
TEST_F(ShadowHighlightRecipe, MinimumMidtoneFromTheMainWindow) {
    const float w = _zelinstance::get_instance()->display_white_brightness();
    FakeMainWindow eighth(w / 8);
    EXPECT_NEAR(shadowHighlightOperationRecipe(&eighth).minimumMidtone(), -2.99, 1e-9);
    FakeMainWindow dark(0.0f);
    EXPECT_DOUBLE_EQ(shadowHighlightOperationRecipe(&dark).minimumMidtone(), -10.0);
    // No main window: the B0 given, 0 by default.
    EXPECT_DOUBLE_EQ(shadowHighlightOperationRecipe(nullptr).minimumMidtone(), -10.0);
    EXPECT_NEAR(shadowHighlightOperationRecipe(nullptr, w / 8).minimumMidtone(), -2.99, 1e-9);
    // A window without the method answers 0.
    QObject plain;
    EXPECT_FLOAT_EQ(shadowHighlightOperationRecipe(&plain).imageB0(), 0.0f);
    EXPECT_EQ(shadowHighlightOperationRecipe(nullptr).get_type(), 24);
}

TEST_F(ShadowHighlightRecipe, RadiusFromTranslatedSteps) {
    struct Case {
        const char* line;
        const char* key;
        int radius;
    };
    // Midtone, highlight, shadow, radius %, reduce-halo quality.
    const Case cases[] = {
        {"Shadow Highlight 2(-2, 1, 1, 5, 1)", "3shadow-highlight.radius", 15},
        {"Shadow Highlight 2(-2, 1, 1, 2, 1)", "3shadow-highlight.radius", 10},
        {"Shadow Highlight(-2, 1, 1, 0.1)", "shadow-highlight.radius", 1},
        {"Shadow Highlight(-2, 1, 1, 10)", "shadow-highlight.radius", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The key prefix follows the line form: "3shadow-highlight" for "Shadow Highlight 2",
        // "shadow-highlight" for the older form. The expected radii for 5 % and 10 % match that
        // share of 300, the shorter side of the 400 x 300 image; 0.1 % still yields 1.
        const zel::_config_params p = convert_line(QString::fromLatin1(c.line), 400, 300).get_params();
        EXPECT_EQ(p.get(c.key), std::to_wstring(c.radius));
        // Conversion leaves no "name" entry behind.
        EXPECT_FALSE(p.has("name"));
    }
}

// -2 lies above the minimum, so Binvariant is W x 2^-2 = W/4. -5 lies below the -2.99 minimum of a
// W/8 image and is raised to it, whether B0 arrives through a window or as an argument.
TEST_F(ShadowHighlightRecipe, MidtoneBecomesInvariantBrightness) {
    const float w = _zelinstance::get_instance()->display_white_brightness();
    // Above the minimum: W x 2^-2.
    zel::_config_params p = convert_line(QStringLiteral("Shadow Highlight(-2, 1, 1, 5)"), 400, 300).get_params();
    EXPECT_NEAR(p.get_float("shadow-highlight.Binvariant"), w * 0.25f, 1e-6);
    // Below the minimum of an image whose B0 is W / 8: raised to -2.99.
    FakeMainWindow eighth(w / 8);
    p = convert_line(QStringLiteral("Shadow Highlight(-5, 1, 1, 5)"), 400, 300, &eighth).get_params();
    EXPECT_NEAR(p.get_float("shadow-highlight.Binvariant"), w * std::exp2(-2.99f), 1e-6);
    // The batch passes the loaded image's B0 without a window.
    p = convert_line(QStringLiteral("Shadow Highlight(-5, 1, 1, 5)"), 400, 300, nullptr, w / 8).get_params();
    EXPECT_NEAR(p.get_float("shadow-highlight.Binvariant"), w * std::exp2(-2.99f), 1e-6);
}

// In these cases the grid radius depends only on the quality (5, 7, 10). For qualities 2 and 3 the
// mask threshold also shrinks as the second argument drops below 1. Qualities 0 and 7 fall back to
// the settings of quality 1.
TEST_F(ShadowHighlightRecipe, HaloSettingsByQuality) {
    struct Case {
        const char* line;
        double mask;
        double grid;
    };
    const Case cases[] = {
        {"Shadow Highlight 2(-2, 1, 1, 5, 1)", 1.0, 5.0},
        {"Shadow Highlight 2(-2, 0.25, 1, 5, 2)", 0.2 / 3.0, 7.0},  // d = 4
        {"Shadow Highlight 2(-2, 1, 1, 5, 2)", 0.2, 7.0},
        {"Shadow Highlight 2(-2, 0.5, 1, 5, 3)", 0.1 / 2.75, 10.0},  // d = 2
        {"Shadow Highlight 2(-2, 1, 1, 5, 3)", 0.1, 10.0},
        // Outside 1..3: the settings of quality 1.
        {"Shadow Highlight 2(-2, 1, 1, 5, 0)", 1.0, 5.0},
        {"Shadow Highlight 2(-2, 1, 1, 5, 7)", 1.0, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const zel::_config_params p = convert_line(QString::fromLatin1(c.line), 400, 300).get_params();
        EXPECT_NEAR(p.get_float("3shadow-highlight.maskthreshold"), c.mask, 1e-6);
        EXPECT_NEAR(p.get_float("3shadow-highlight.gridradius"), c.grid, 1e-6);
    }
}

// A 2.0.0 recipe keeps its raw arguments under the old keys. Its argument order also differs: the
// radius 5 is third and the midtone -2 fourth.
TEST_F(ShadowHighlightRecipe, OlderStepsStayAndNamedPrefixesConvert) {
    // Before 2.11.0 the step is not converted.
    const zel::_config_params old =
        convert_line(QStringLiteral("Shadow Highlight(1, 1, 5, -2)"), 400, 300, nullptr, 0.0f,
                     QStringLiteral("2.0.0"))
            .get_params();
    EXPECT_EQ(old.get("shadow-highlight.radius"), L"5");
    EXPECT_EQ(old.get("shadow-highlight.Binvariant"), L"-2");

    // A step carrying its prefix in "name".
    zel::_config_params p;
    // The step names its own prefix "sh". Conversion reads the keys under that prefix, drops
    // "name" and turns the 5 % radius into 15 pixels, as for a translated step.
    p.set("name", L"sh");
    p.set_float("sh.Binvariant", -1.0f);
    p.set_float("sh.radius", 5.0f);
    _operation_lib step("shadow-highlight", p);
    shadowHighlightOperationRecipe(nullptr).convertParameters(step, 400, 300);
    EXPECT_FALSE(step.get_params().has("name"));
    EXPECT_EQ(step.get_params().get("sh.radius"), L"15");

    // Missing radius: the library's parameter error.
    zel::_config_params no_radius;
    // Only Binvariant is present. The test requires only that some std::exception escapes
    // convertParameters.
    no_radius.set_float("shadow-highlight.Binvariant", -1.0f);
    _operation_lib bad("shadow-highlight", no_radius);
    EXPECT_THROW(shadowHighlightOperationRecipe(nullptr).convertParameters(bad, 400, 300), std::exception);
}

#include "test_shadow_highlight_recipe.moc"
