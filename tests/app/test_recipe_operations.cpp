// Recipe steps turned into library operations: the value conversions of each
// transformation, the recipe versions that choose them, and the refusals.
#include <QDir>
#include <QObject>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <zel/color/color.h>

#include "app/app_test_support.h"
#include "core/zelinstance.h"
#include "helpers/image/power.h"
#include "core/recipe_file.h"
#include "core/recipe_operations.h"
#include "core/recipe_translation.h"
#include "core/shadow_highlight_operation.h"

namespace {

class RecipeOperations : public ::testing::Test {
protected:
    void SetUp() override { start_library_for_tests(); }
};

// Translates one recipe of the given version and converts it for the size.
QVector<_operation_lib> convert_lines(const QString& version, const QVector<QString>& lines, int width, int height) {
    _recipe_file recipe(QStringLiteral("t"), lines);
    recipe.set_version(version);
    _recipe_operations operations;
    // The version passed here, and not the one inside the recipe, chooses the conversions and is
    // the version stamped on each operation. The image size drives conversions such as
    // percent-to-pixel resizing.
    operations.add_entries(nullptr, translate_recipe(recipe), width, height, version);
    return operations.operations();
}

// One conversion case: a recipe line, its version and image size, and the
// expected values (nullopt: the key must be absent) or the error text.
struct Expect {
    // Parameter key to check in the converted step.
    const char* key;
    // Empty means the key must be absent after conversion. Otherwise it must be a float close to
    // this value.
    std::optional<double> value;
};
struct ConversionCase {
    const char* label;
    const char* version;
    const char* line;
    int width;
    int height;
    std::vector<Expect> expect;
    const char* error;  // part of the message, or null
};

// Tolerance is one millionth of the expected value, but never below 1e-6, so values near zero
// still get a usable margin. For example, 2000 allows 0.002 and 0.2 allows 1e-6.
double approx_tolerance(double value) { return std::max(1e-6, std::abs(value) * 1e-6); }

}  // namespace

TEST_F(RecipeOperations, ConversionTable) {
    // The display white brightness scales the veiling glare amount: 30 % is expected to give 30 *
    // 2 * w / 100.
    const float w = _zelinstance::get_instance()->display_white_brightness();
    // Resize rows: 50 % of 4000 x 3000 gives 2000 x 1500. A pixel width above three times the
    // image's width is replaced to keep the image's aspect from the height, so 100 high on 1000 x
    // 800 gives 125. Percentages above three times on both axes end at three times the image, so
    // 3000 x 2400. A zero width, or pixels on a 0 x 0 image, stay as written, while percent on 0 x
    // 0 gives 0.
    const std::vector<ConversionCase> cases = {
        {"percent resize", "2.15.0", "Resize(50, 50, %)", 4000, 3000,
         {{"resize.width", 2000}, {"resize.height", 1500}}, nullptr},
        {"pixel width above three times", "2.15.0", "Resize(20000, 100, px)", 1000, 800,
         {{"resize.width", 125}, {"resize.height", 100}}, nullptr},
        {"pixel height above three times", "2.15.0", "Resize(100, 20000, px)", 1000, 800,
         {{"resize.width", 100}, {"resize.height", 80}}, nullptr},
        {"both above, wide image", "2.15.0", "Resize(500, 500, %)", 1000, 800,
         {{"resize.width", 3000}, {"resize.height", 2400}}, nullptr},
        {"both above, tall image", "2.15.0", "Resize(500, 500, %)", 800, 1000,
         {{"resize.width", 2400}, {"resize.height", 3000}}, nullptr},
        {"zero width leaves resize alone", "2.15.0", "Resize(0, 50, %)", 1000, 800,
         {{"resize.width", 0}, {"resize.height", 50}}, nullptr},
        {"counting pass on 0 x 0 keeps pixels", "2.15.0", "Resize(640, 480, px)", 0, 0,
         {{"resize.width", 640}, {"resize.height", 480}}, nullptr},
        {"counting pass on 0 x 0 with percent", "2.15.0", "Resize(50, 50, %)", 0, 0,
         {{"resize.width", 0}, {"resize.height", 0}}, nullptr},
        {"resize without its unit", "2.15.0", "Resize(50, 50)", 1000, 800, {}, "percent"},
        // Plain "local-contrast" (the Gaussian kernel): the radius in pixels,
        // no minimum, no halo parameters.
        {"local contrast, quality 2, no minimum radius", "2.15.0", "Local Contrast(1.5, 1, 2)", 600, 400,
         {{"local-contrast.radius", 3}, {"local-contrast.maskthreshold", std::nullopt},
          {"local-contrast.gridradius", std::nullopt}},
         nullptr},
        {"halo kernel quality 2, low gamma", "2.15.0", "Local Contrast 2(1.5, 1, 2)", 600, 400,
         {{"3local-contrast.maskthreshold", 0.2}, {"3local-contrast.gridradius", 7},
          {"3local-contrast.radius", 10}},
         nullptr},
        {"halo kernel quality 2, high gamma", "2.15.0", "Local Contrast 2(3, 5, 2)", 600, 400,
         {{"3local-contrast.maskthreshold", 0.1}, {"3local-contrast.gridradius", 7},
          {"3local-contrast.radius", 19}},
         nullptr},
        {"halo kernel quality 1", "2.15.0", "Local Contrast 2(3, 5, 1)", 600, 400,
         {{"3local-contrast.maskthreshold", 1}, {"3local-contrast.gridradius", 5}, {"3local-contrast.radius", 19}},
         nullptr},
        // Quality 3 takes 0.1 / (gamma^2 - 1.25), as the dialog does.
        {"halo kernel quality 3", "2.15.0", "Local Contrast 2(2, 5, 3)", 600, 400,
         {{"3local-contrast.maskthreshold", 0.1 / 2.75}, {"3local-contrast.gridradius", 10},
          {"3local-contrast.radius", 19}},
         nullptr},
        {"halo kernel quality 3, low gamma", "2.15.0", "Local Contrast 2(1.5, 5, 3)", 600, 400,
         {{"3local-contrast.maskthreshold", 0.1}, {"3local-contrast.gridradius", 10}}, nullptr},
        {"local contrast halo 0 keeps the radius", "2.15.0", "Local Contrast(2, 5, 0)", 600, 400,
         {{"local-contrast.radius", 5}, {"local-contrast.maskthreshold", std::nullopt},
          {"local-contrast.gridradius", std::nullopt}},
         nullptr},
        {"halo kernel quality 4 converts the radius only", "2.15.0", "Local Contrast 2(2, 1, 4)", 600, 400,
         {{"3local-contrast.radius", 3}, {"3local-contrast.maskthreshold", std::nullopt}}, nullptr},
        {"local contrast with a huge radius stays in range", "2.15.0",
         "Local Contrast(2, 99999999999999999999, 1)", 600, 400, {{"local-contrast.radius", 2147483647.0}}, nullptr},
        {"local contrast without gamma", "2.15.0", "Local Contrast", 600, 400, {}, "was not set"},
        {"contrast invariant", "2.0.0", "Contrast(1.2)", 100, 100, {{"contrast.Binvariant", 0.25494695}}, nullptr},
        {"veiling glare EV only", "2.15.0", "Veiling Glare(0.5EV)", 100, 100,
         {{"bleaching-absolute.white", 0.5}, {"bleaching-absolute.ev", std::nullopt}}, nullptr},
        {"veiling glare EV and amount", "2.15.0", "Veiling Glare(1EV, 30%)", 100, 100,
         {{"bleaching-absolute.white", 30.0 * 2.0 * w / 100.0}, {"bleaching-absolute.ev", std::nullopt},
          {"bleaching-absolute.amount", std::nullopt}},
         nullptr},
        {"highlights priority default", "2.15.0", "Dynamic Range Mapping Highlights Priority", 100, 100,
         {{"wand-highlights.Bavg", -1}}, nullptr},
    };
    // Error rows must throw a std::exception whose text holds the expected part. Other rows must
    // give exactly one step, whose parameters are checked key by key.
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.error) {
            try {
                convert_lines(QString::fromLatin1(c.version), {QString::fromLatin1(c.line)}, c.width, c.height);
                ADD_FAILURE() << "no error";
            } catch (const std::exception& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
            continue;
        }
        const auto ops =
            convert_lines(QString::fromLatin1(c.version), {QString::fromLatin1(c.line)}, c.width, c.height);
        ASSERT_EQ(ops.size(), 1);
        const zel::_config_params p = ops[0].get_params();
        for (const Expect& e : c.expect) {
            SCOPED_TRACE(e.key);
            if (!e.value) {
                EXPECT_FALSE(p.has(e.key));
            } else {
                // An ASSERT failure here ends the whole test, not just this case, so later rows
                // are not checked.
                ASSERT_TRUE(p.has_float(e.key));
                EXPECT_NEAR(p.get_float(e.key), *e.value, approx_tolerance(*e.value));
            }
        }
    }
}

// A Bavg already given (0.25) must survive conversion, unlike the argument-less table row that
// expects -1.
TEST_F(RecipeOperations, HighlightsPriorityKeepsAGivenAverage) {
    _operation_lib op("wand-highlights", [] {
        zel::_config_params p;
        p.set_float("wand-highlights.Bavg", 0.25f);
        return p;
    }());
    // convert changes the operation in place. Here it gets a null first argument and a 10 x 10
    // size.
    _recipe_item::convert(nullptr, op, 10, 10);
    EXPECT_FLOAT_EQ(op.get_params().get_float("wand-highlights.Bavg"), 0.25f);
}

TEST_F(RecipeOperations, StepsTakeTheRecipeVersionAndSplitAtSingleBlanks) {
    // The command is split at single blanks: the name, then key/value pairs. The double blank
    // after "crop.top" yields an empty value, and the unpaired "crop.right" at the end is dropped,
    // leaving two parameters.
    _recipe_entry entry{QStringLiteral("Crop"), QStringLiteral("crop crop.left 1 crop.top  crop.right"), {}};
    _recipe_operations operations;
    operations.add_entries(nullptr, {entry}, 10, 10, QStringLiteral("2.12.0"));
    const _operation_lib op = operations.operations().at(0);
    EXPECT_EQ(op.get_version(), QStringLiteral("2.12.0"));
    const zel::_config_params p = op.get_params();
    EXPECT_EQ(p.get("crop.left"), L"1");
    EXPECT_EQ(p.get("crop.top"), L"");  // an empty value stays an empty part
    EXPECT_FALSE(p.has("crop.right"));  // an odd last part is dropped
    EXPECT_EQ(p.size(), 2u);
}

TEST_F(RecipeOperations, ParamKey) {
    // The key is the transformation name and the parameter name joined by a dot.
    EXPECT_EQ(_recipe_item::param_key(QStringLiteral("local-contrast"), QStringLiteral("radius")),
              "local-contrast.radius");
}

TEST_F(RecipeOperations, UnregisteredTransformationIsRefusedNamingTheStep) {
    // Each call follows an accepted Brightness step, so the message must name the refused call and
    // not the first one in the line.
    for (const char* line : {"Noise Elimination(1, 2, 3)", "Magic Wand", "Dynamic Range Mapping"}) {
        SCOPED_TRACE(line);
        try {
            convert_lines(QStringLiteral("2.0.0"), {QStringLiteral("Brightness(1EV)/") + QString::fromLatin1(line)},
                          100, 100);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("Transformation not found"), std::string::npos) << text;
            EXPECT_NE(text.find(line), std::string::npos) << text;
        }
    }
}

// A pipette step whose picked brightness is 0 or below (or, for the black
// pipette, missing or unreadable: it reads as 0) cannot run: the recipe is
// refused when it is read, naming the step, as a recipe error and not as the
// pipettes' failed assertion. A positive brightness, or none for the grey
// and bright pipettes (they read it as 1), is taken.
TEST_F(RecipeOperations, PipetteStepsNeedAPositiveBrightness) {
    struct pipette_case {
        const char* line;
        const char* refused_step;  // null: accepted
    };
    const pipette_case cases[] = {
        {"GrayPt(0, 0.01, 0.02)", "GrayPt(0, 0.01, 0.02)"},
        {"GrayPt(-0.5, 0, 0)", "GrayPt(-0.5, 0, 0)"},
        {"Brightness(1EV)/BlackPt(0, 0, 0)", "BlackPt(0, 0, 0)"},
        {"BlackPt(-2, 0.1, 0)", "BlackPt(-2, 0.1, 0)"},
        {"BlackPt", "BlackPt"},
        {"BlackPt(8-.25, 0.01, 0.02)", "BlackPt(8-.25, 0.01, 0.02)"},  // unreadable: read as 0
        {"BrightPt(0.0, 0, 0)", "BrightPt(0.0, 0, 0)"},
        {"GrayPt(0.25, 0.01, 0.02)", nullptr},
        {"BlackPt(0.001, 0, 0)", nullptr},
        {"BrightPt(3, 0, 0)", nullptr},
        {"GrayPt", nullptr},
        {"BrightPt", nullptr},
        {"GrayPt(8-.25, 0, 0)", nullptr},  // unreadable: read as 1
    };
    for (const pipette_case& c : cases) {
        SCOPED_TRACE(c.line);
        if (!c.refused_step) {
            EXPECT_NO_THROW(convert_lines(QStringLiteral("2.15.0"), {QString::fromLatin1(c.line)}, 100, 100));
            continue;
        }
        // The refusal must be a std::runtime_error mentioning brightness and quoting the step. Any
        // other std::exception, caught after it, counts as a failure.
        try {
            convert_lines(QStringLiteral("2.15.0"), {QString::fromLatin1(c.line)}, 100, 100);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("brightness"), std::string::npos) << text;
            EXPECT_NE(text.find(std::string("\"") + c.refused_step + "\""), std::string::npos) << text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not the recipe's own error: " << e.what();
        }
    }
}

// Toning, white balance and colour tuning: the recipe's (chroma, hue) pairs
// against the library's own bch -> qor conversion.
namespace {
// Converts (b, chroma, hue) from bch to qor with the library and compares the expected e and f
// parameters with its second and third components within 1e-6.
void expect_ef(const zel::_config_params& p, const std::string& e_key, const std::string& f_key, float b,
               double chroma, double hue) {
    const zel::color::_color q = zel::color::_color::init_qor(
        zel::color::_color(zel::color::CCS_bch, b, static_cast<float>(chroma), static_cast<float>(hue)), -1.0f);
    EXPECT_NEAR(p.get_float(e_key), q.components[1], 1e-6) << e_key;
    EXPECT_NEAR(p.get_float(f_key), q.components[2], 1e-6) << f_key;
}
constexpr double k_pi = 3.141592653589793;
}  // namespace

// Version 2.0.0 leaves e untouched. Version 2.11.5 expects chroma 20 * 89 / 100 degrees in
// radians, while 2.12.0 and later expect 20 / 100 = 0.2. Both read f = 90 as a hue of pi / 2.
TEST_F(RecipeOperations, ToningByVersion) {
    const auto make = [](const char* version) {
        zel::_config_params p;
        p.set_float("toning.e", 20.0f);
        p.set_float("toning.f", 90.0f);
        _operation_lib op("toning", p);
        op.set_version(QString::fromLatin1(version));
        _recipe_item::convert(nullptr, op, 10, 10);
        return op.get_params();
    };
    const zel::_config_params old = make("2.0.0");
    EXPECT_FLOAT_EQ(old.get_float("toning.e"), 20.0f);
    expect_ef(make("2.11.5"), "toning.e", "toning.f", 1.0f, 20.0 * 89 / 100 * k_pi / 180, k_pi / 2);
    expect_ef(make("2.12.0"), "toning.e", "toning.f", 1.0f, 0.2, k_pi / 2);
    // Fewer than three parts compares equal to every version.
    expect_ef(make("2.11"), "toning.e", "toning.f", 1.0f, 0.2, k_pi / 2);
}

// Both white balance kinds convert in version 2.0.0 too. dste 10 gives chroma 0.1, and dstf -90
// gives a hue of 1.5 * pi (270 degrees). srcf 400 gives 40 degrees.
TEST_F(RecipeOperations, WhiteBalancePairsInEveryVersion) {
    for (const char* name : {"wb-bradford", "wb-locus"}) {
        const std::string n = name;
        zel::_config_params p;
        p.set_float(n + ".dste", 10.0f);
        p.set_float(n + ".dstf", -90.0f);
        p.set_float(n + ".srce", 5.0f);
        p.set_float(n + ".srcf", 400.0f);
        _operation_lib op(n, p);
        op.set_version(QStringLiteral("2.0.0"));
        _recipe_item::convert(nullptr, op, 10, 10);
        expect_ef(op.get_params(), n + ".dste", n + ".dstf", 0.0f, 0.1, 1.5 * k_pi);
        expect_ef(op.get_params(), n + ".srce", n + ".srcf", 0.0f, 0.05, 40.0 * k_pi / 180);
    }
}

// Each index trades places with its "n" pair: e0 and f0 are expected to hold the converted e0n and
// f0n (chroma / 100, degrees to radians), and the reverse.
TEST_F(RecipeOperations, ColorTuningPairsChangePlaces) {
    zel::_config_params p;
    for (int k = 0; k < 3; ++k) {
        const std::string s = std::to_string(k);
        p.set_float("color-correction.e" + s, 10.0f + k);
        p.set_float("color-correction.f" + s, 30.0f * k);
        p.set_float("color-correction.e" + s + "n", 20.0f + k);
        p.set_float("color-correction.f" + s + "n", 200.0f + k);
    }
    _operation_lib op("color-correction", p);
    _recipe_item::convert(nullptr, op, 10, 10);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const std::string s = std::to_string(k);
        expect_ef(op.get_params(), "color-correction.e" + s, "color-correction.f" + s, 0.0f, (20.0 + k) / 100,
                  (200.0 + k) * k_pi / 180);
        expect_ef(op.get_params(), "color-correction.e" + s + "n", "color-correction.f" + s + "n", 0.0f,
                  (10.0 + k) / 100, 30.0 * k * k_pi / 180);
    }
    // Without one member of a pair, convert must throw.
    p.erase("color-correction.f2n");
    _operation_lib missing("color-correction", p);
    EXPECT_THROW(_recipe_item::convert(nullptr, missing, 10, 10), std::exception);
}
