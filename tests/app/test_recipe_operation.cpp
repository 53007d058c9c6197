// A recipe file loaded as one operation: caption, name, steps, the errors
// that refuse a recipe, and the loaded steps applied to an image.
#include <QDir>
#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include "app/app_test_support.h"
#include "core/batch_job.h"
#include "core/recipe_file.h"
#include "core/recipe_operation.h"
#include "transform/transform_support.h"

namespace {

// Fixture whose SetUp starts the library before each test, since loading a recipe translates its
// steps and converts them through the library.
class RecipeOperation : public ::testing::Test {
protected:
    void SetUp() override { start_library_for_tests(); }

    // Creates the recipes folder under the test root if it is missing, writes a recipe with the
    // given name, version and lines to "<root>/recipes/<name>.recipe" and returns that path. Two
    // calls with the same name write to the same file.
    QString write_recipe(const QString& name, const QString& version, const QVector<QString>& lines) {
        const QString dir = QString::fromStdString(app_test_root()) + QStringLiteral("/recipes");
        QDir().mkpath(dir);
        _recipe_file recipe(name, lines);
        recipe.set_version(version);
        const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".recipe");
        recipe.write(path);
        return path;
    }
};

// Loads the recipe at path for a 100 x 100 image with a null first argument and returns the
// message of any std::exception thrown, or "no error" when loading succeeds. Tests search this
// text, so a successful load fails every expected part.
std::string load_error(const QString& path) {
    try {
        recipeOperation op;
        op.loadRecipe(nullptr, 100, 100, path);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

// One recipe line holding two calls joined by "/" must give two steps in that order. The caption
// wraps the whole line in "Recipe (...)" and the name is "Recipe - " followed by the file name.
TEST_F(RecipeOperation, TwoStepsOnOneLine) {
    const QString path = write_recipe(QStringLiteral("two"), QStringLiteral("2.15.0"),
                                      {QStringLiteral("Resize(50, 50, %)/Brightness(1EV)")});
    recipeOperation op;
    op.loadRecipe(nullptr, 4000, 3000, path);
    EXPECT_EQ(op.get_type(), 23);
    EXPECT_EQ(op.get_caption(), QStringLiteral("Recipe (Resize(50, 50, %)/Brightness(1EV))"));
    EXPECT_EQ(op.get_name(), QStringLiteral("Recipe - two"));
    ASSERT_EQ(op.get_operations().size(), 2);
    EXPECT_EQ(op.get_operations()[0].get_name(), "resize");
    EXPECT_EQ(op.get_operations()[1].get_name(), "brightness");

    // The plain operation must keep the type, caption, name and step count of the loaded recipe
    // operation.
    const _operation_ui plain = op.toOperationUi();
    EXPECT_EQ(plain.get_type(), 23);
    EXPECT_EQ(plain.get_caption(), op.get_caption());
    EXPECT_EQ(plain.get_name(), op.get_name());
    EXPECT_EQ(plain.get_operations().size(), 2);
}

// A recipe with no lines still loads: the caption keeps empty parentheses and there are no steps.
TEST_F(RecipeOperation, EmptyRecipe) {
    const QString path = write_recipe(QStringLiteral("empty"), QStringLiteral("2.15.0"), {});
    recipeOperation op;
    op.loadRecipe(nullptr, 100, 100, path);
    EXPECT_EQ(op.get_caption(), QStringLiteral("Recipe ()"));
    EXPECT_EQ(op.get_name(), QStringLiteral("Recipe - empty"));
    EXPECT_TRUE(op.get_operations().isEmpty());
}

// Each case needs both expected parts in the error text. An empty part always matches, because
// std::string::find("") returns 0, so one-part cases need only their first part.
TEST_F(RecipeOperation, RefusedRecipes) {
    struct Case {
        const char* label;
        QString path;
        const char* expected[2];
    };
    // The missing file is never written. The unregistered step follows an accepted Brightness
    // step, so the message must name the failing call. "Resize(50, 50)" lacks its unit value, and
    // the message must mention the missing "percent".
    const Case cases[] = {
        {"missing file", QString::fromStdString(app_test_root()) + QStringLiteral("/none.recipe"),
         {"Can't open recipe file", "none.recipe"}},
        {"unregistered step", write_recipe(QStringLiteral("nr"), QStringLiteral("2.0.0"),
                                           {QStringLiteral("Brightness(1EV)"),
                                            QStringLiteral("Noise Elimination(1, 2, 3)")}),
         {"Transformation not found", "Noise Elimination(1, 2, 3)"}},
        {"unsupported version", write_recipe(QStringLiteral("old"), QStringLiteral("1.0.0"),
                                             {QStringLiteral("Brightness(1EV)")}),
         {"Unsupported recipe version", ""}},
        {"unknown name", write_recipe(QStringLiteral("unknown"), QStringLiteral("2.15.0"),
                                      {QStringLiteral("Sparkle(3)")}),
         {"Unknown operation name", ""}},
        {"missing value", write_recipe(QStringLiteral("short"), QStringLiteral("2.15.0"),
                                       {QStringLiteral("Resize(50, 50)")}),
         {"percent", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string text = load_error(c.path);
        for (const char* part : c.expected) EXPECT_NE(text.find(part), std::string::npos) << text;
    }
}

// Written, read back, loaded and applied: the same result as the steps built
// by hand.
TEST_F(RecipeOperation, LoadedRecipeAppliesLikeHandBuiltSteps) {
    // Worked numbers: 50 % of a 40 x 30 image is 20 x 15, which are the pixel values the
    // hand-built resize parameters below use.
    const QString path = write_recipe(QStringLiteral("apply"), QStringLiteral("2.15.0"),
                                      {QStringLiteral("Resize(50, 50, %)"), QStringLiteral("Brightness(1EV)")});
    recipeOperation loaded;
    // The size passed here, not the image used later, turns the percentages into pixels.
    loaded.loadRecipe(nullptr, 40, 30, path);

    zel::_config_params resize;
    resize.set_int("resize.width", 20);
    resize.set_int("resize.height", 15);
    resize.set("percent", L"%");
    zel::_config_params brightness;
    brightness.set("brightness.EV", L"1");
    const QList<_operation_lib> by_hand{_operation_lib("resize", resize), _operation_lib("brightness", brightness)};

    const QList<_operation_lib> steps = loaded.get_operations();
    ASSERT_EQ(steps.size(), by_hand.size());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].get_name(), by_hand[i].get_name());
        EXPECT_EQ(steps[i].get_params(), by_hand[i].get_params());
        // Each loaded step carries the version written in the recipe file.
        EXPECT_EQ(steps[i].get_version(), QStringLiteral("2.15.0"));
    }

    // Builds a fresh 40 x 30 image with the same gradient (first component 0.01 * (1 + x + y), the
    // other two fixed), so both step lists start from identical input. Each step then runs by name
    // with its parameters through the driver and a dummy controller.
    const auto apply = [](const QList<_operation_lib>& list) {
        auto image = transform_test::make_image(40, 30, 1.0f);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) transform_test::set_Qor(*image, x, y, 0.01 * (1 + x + y), 0.1, -0.05);
        zel::_task_controller_dummy controller;
        const zel::transformation::_transform_driver driver;
        for (const _operation_lib& step : list) driver.run(step.get_name(), image.get(), step.get_params(), &controller);
        return image;
    };
    const auto a = apply(steps);
    const auto b = apply(by_hand);
    // A 20 x 15 result shows the resize step ran. Equal images show that the loaded parameters act
    // exactly like the hand-built ones.
    EXPECT_EQ(a->get_width(), 20);
    EXPECT_EQ(a->get_height(), 15);
    EXPECT_TRUE(transform_test::same_image(*a, *b));
}

// The copy must own its image list: appending to the copy leaves the original with one image,
// while the scalar and string fields match.
TEST(BatchJob, CopyIsIndependent) {
    _batch_job job;
    job.append_number = true;
    job.output_folder = QStringLiteral("/out");
    job.recipe = QStringLiteral("/r.recipe");
    job.images = {QStringLiteral("/a.jpg")};
    _batch_job copy = job;
    copy.images.append(QStringLiteral("/b.jpg"));
    EXPECT_EQ(job.images.size(), 1);
    EXPECT_EQ(copy.images.size(), 2);
    EXPECT_TRUE(copy.append_number);
    EXPECT_EQ(copy.output_folder, job.output_folder);
    EXPECT_EQ(copy.recipe, job.recipe);
}
