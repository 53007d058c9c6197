// Colour tuning's pairs as an operation and a preset: the caption, the one
// "color-correction" step with every pair's keys, the preset keys read back
// up to the first gap, and the promise the point model makes to the
// transformation: a destination the model accepts is a move the library
// accepts once the parameters are written.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include "app/app_test_support.h"
#include "core/color_tuning.h"
#include "core/recipe_file.h"
#include "core/recipe_operations.h"
#include "core/recipe_translation.h"
#include "core/zelinstance.h"
#include "helpers/image/point_mapping.h"

namespace {

class ColorTuning : public ::testing::Test {
protected:
    void SetUp() override { start_library_for_tests(); }
};

// A colour as a row holds it after the user typed chroma x 100 and degrees.
colorTuningColor typed(float chroma, float hue) {
    colorTuningColor c;
    c.display_chroma = chroma;
    c.display_hue = hue;
    c.point = {chroma / 100.0f, float(double(hue) * std::numbers::pi / 180.0)};
    return c;
}

colorTuningColor polar(zel::ccol::_point p) {
    colorTuningColor c;
    c.display_chroma = p.a * 100.0f;
    c.display_hue = float(double(p.b) * 180.0 / std::numbers::pi);
    c.point = p;
    return c;
}

TEST_F(ColorTuning, CaptionNamesThreePairsTargetFirst) {
    const QString zeros = QStringLiteral("0.000, 0.000, 0.000, 0.000");
    struct row {
        QVector<colorTuningPair> pairs;
        QString caption;
    };
    const std::vector<row> rows = {
        {{}, QStringLiteral("Color Tuning(%1, %1, %1)").arg(zeros)},
        {{{typed(20, 40), typed(25, 40)}},
         QStringLiteral("Color Tuning(25.000, 40.000, 20.000, 40.000, %1, %1)").arg(zeros)},
        {{{typed(20, 40), typed(25, 40)}, {typed(30.5f, 200.25f), typed(28.125f, 190)}, {typed(60, 310), typed(62, 300)}},
         QStringLiteral("Color Tuning(25.000, 40.000, 20.000, 40.000, 28.125, 190.000, 30.500, 200.250, "
                        "62.000, 300.000, 60.000, 310.000)")},
    };
    for (const row& r : rows) EXPECT_EQ(color_tuning_caption(r.pairs), r.caption);
}

TEST_F(ColorTuning, OneStepHoldsEveryPairsKeys) {
    const QVector<colorTuningPair> all = {
        {typed(20, 40), typed(25, 40)}, {typed(50, 200), typed(48, 205)}, {typed(40, 300), typed(40, 300)}};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const QVector<colorTuningPair> pairs = all.mid(0, n);
        const _operation_lib step = color_tuning_step(pairs);
        EXPECT_EQ(step.get_name(), "color-correction");
        const zel::_config_params p = step.get_params();
        EXPECT_EQ(p.size(), size_t(4 * n));
        for (int k = 0; k < n; ++k) {
            const std::string i = std::to_string(k);
            const zel::ccol::_point s = zel::ccol::to_cartesian(pairs[k].source.point);
            const zel::ccol::_point t = zel::ccol::to_cartesian(pairs[k].target.point);
            // The floats travel exactly.
            EXPECT_EQ(p.get_float("color-correction.e" + i), s.a);
            EXPECT_EQ(p.get_float("color-correction.f" + i), s.b);
            EXPECT_EQ(p.get_float("color-correction.e" + i + "n"), t.a);
            EXPECT_EQ(p.get_float("color-correction.f" + i + "n"), t.b);
        }
    }
    // Chroma 0.2 at 40 degrees lies in the direction of its hue.
    const zel::ccol::_point ef = color_tuning_ef(typed(20, 40));
    EXPECT_NEAR(std::atan2(ef.b, ef.a), 40.0 * std::numbers::pi / 180.0, 1e-5);
    EXPECT_GT(std::hypot(ef.a, ef.b), 0.1);
}

TEST_F(ColorTuning, MovesWellInsideTheirLimitAreRecordedUnchanged) {
    const QVector<colorTuningPair> pairs = {{typed(20, 40), typed(25, 40)}, {typed(50, 200), typed(48, 205)}};
    const QVector<colorTuningPair> recorded = color_tuning_recorded_pairs(pairs);
    ASSERT_EQ(recorded.size(), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(recorded[k].target.point.a, pairs[k].target.point.a);
        EXPECT_EQ(recorded[k].target.point.b, pairs[k].target.point.b);
        EXPECT_EQ(recorded[k].target.display_chroma, pairs[k].target.display_chroma);
    }
    EXPECT_EQ(color_tuning_caption(recorded), color_tuning_caption(pairs));
}

TEST_F(ColorTuning, PresetKeysRoundTripAndStopAtTheFirstGap) {
    const QVector<colorTuningPair> pairs = {
        {typed(20, 40), typed(25, 40)}, {typed(50, 200), typed(48, 205)}, {typed(40, 300), typed(41, 301)}};
    const zel::_config_params preset = color_tuning_preset(pairs);
    EXPECT_EQ(preset.size(), 12u);
    QVector<zel::color::_color> sources, targets;
    color_tuning_read_preset(preset, sources, targets);
    ASSERT_EQ(sources.size(), 3);
    ASSERT_EQ(targets.size(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(sources[k].system, zel::color::CCS_bch);
        EXPECT_NEAR(sources[k].components[1], pairs[k].source.point.a, 1e-5);
        EXPECT_NEAR(targets[k].components[1], pairs[k].target.point.a, 1e-5);
        EXPECT_NEAR(std::remainder(targets[k].components[2] - pairs[k].target.point.b, 2 * std::numbers::pi), 0.0, 1e-5);
    }

    struct gap {
        const char* key;   // removed or spoilt
        bool spoil;        // not a number instead of missing
        int sources, targets;
    };
    for (const gap& g : {gap{"e1n", false, 2, 1}, gap{"f0", false, 0, 0}, gap{"e2", true, 2, 2}, gap{"f2n", false, 3, 2},
                         gap{"e0n", true, 1, 0}}) {
        SCOPED_TRACE(g.key);
        zel::_config_params p = preset;
        if (g.spoil)
            p.set(g.key, L"x1");
        else
            p.erase(g.key);
        color_tuning_read_preset(p, sources, targets);
        EXPECT_EQ(sources.size(), g.sources);
        EXPECT_EQ(targets.size(), g.targets);
    }
}

// Runs "color-correction" on a small image; the error text, empty when the
// library accepted the moves.
std::string run_library(const zel::_config_params& params) {
    zel::image::_internal_image image(std::make_unique<zel::image::_internal_image_meta>(2, 2, 1.0f));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            image.get_channel_B()[y][x] = 1.0f;
            image.get_channel_e()[y][x] = 0.05f * float(x);
            image.get_channel_f()[y][x] = 0.05f * float(y);
        }
    zel::_task_controller_dummy none;
    try {
        _zelinstance::get_instance()->get_transform_driver()->run("color-correction", &image, params, &none);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// A caption as a recipe line: the parameters of its one converted step.
zel::_config_params replayed(const QString& caption) {
    _recipe_file recipe(QVector<QString>{caption});
    _recipe_operations converted;
    converted.add_entries(nullptr, translate_recipe(recipe), 16, 16, recipe.version());
    return converted.operations().value(0).get_params();
}

// The farthest destination the model still accepts from source k in the
// direction `angle`, found to the float.
zel::ccol::_point farthest_accepted(const zel::ccol::_point_mapping& model, int k, double angle) {
    const zel::ccol::_point s = zel::ccol::to_cartesian(model.get_source(k));
    const auto at = [&](float t) {
        return zel::ccol::to_polar({s.a + t * float(std::cos(angle)), s.b + t * float(std::sin(angle))});
    };
    float lo = 0.0f, hi = 1.0f;
    while (true) {
        const float mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) break;
        (model.is_allowable_destination(at(mid), k) ? lo : hi) = mid;
    }
    return at(lo);
}

TEST_F(ColorTuning, EveryDestinationTheModelAcceptsIsAMoveTheLibraryAccepts) {
    std::mt19937 random(81);
    std::uniform_real_distribution<float> chroma(0.05f, 0.9f), hue(0.0f, 6.28f), angle(0.0f, 6.2831853f);
    int checked = 0;
    for (int trial = 0; trial < 60; ++trial) {
        zel::ccol::_point_mapping model;
        const int n = 1 + trial % 3;
        for (int attempt = 0; model.size() < n && attempt < 50; ++attempt) {
            const zel::ccol::_point p{chroma(random), hue(random)};
            if (model.is_allowable_new_source(p)) model.add_point(p);
        }
        QVector<colorTuningPair> pairs;
        for (int k = 0; k < model.size(); ++k) pairs.append({polar(model.get_source(k)), polar(model.get_source(k))});
        for (int k = 0; k < model.size(); ++k) {
            const zel::ccol::_point edge = farthest_accepted(model, k, angle(random));
            model.set_destination(k, edge);
            pairs[k].target = polar(edge);
        }
        const std::string error = run_library(color_tuning_step(pairs).get_params());
        EXPECT_EQ(error, "") << "trial " << trial;
        // As recorded, the caption's rounded numbers replay as a recipe line
        // that the library accepts as well, and the recorded moves differ
        // from the model's by the margin at most.
        const QVector<colorTuningPair> recorded = color_tuning_recorded_pairs(pairs);
        EXPECT_EQ(run_library(color_tuning_step(recorded).get_params()), "") << "trial " << trial;
        EXPECT_EQ(run_library(replayed(color_tuning_caption(recorded))), "") << "trial " << trial;
        for (int k = 0; k < model.size(); ++k) {
            const zel::ccol::_point a = color_tuning_ef(pairs[k].target), b = color_tuning_ef(recorded[k].target);
            EXPECT_LE(std::hypot(a.a - b.a, a.b - b.b), 1.5 * kColorTuningReplayMargin) << "trial " << trial;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 60);

    // And a move beyond the model's limit is the library's error too.
    zel::ccol::_point_mapping model;
    model.add_point({0.2f, 0.0f});
    const QVector<colorTuningPair> far = {{polar({0.2f, 0.0f}), polar({0.35f, 0.0f})}};
    EXPECT_THROW(model.set_destination(0, {0.35f, 0.0f}), zel::_nvserror_runtime);
    EXPECT_EQ(run_library(color_tuning_step(far).get_params()), "Point 0 movement is too big ");
}

}  // namespace
