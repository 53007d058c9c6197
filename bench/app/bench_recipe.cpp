// Recipes: loading a 20-line recipe file as one operation (read, translate,
// convert for a 6000 x 4000 image; the budget is 1 ms), and a three-step
// recipe applied to a 24 Mpx image through the image processor (the recipe
// loaded for every run, as the recipe command does) beside the same three
// steps handed to the processor as a plain operation (the budget: within 2 %)
// and run directly by the transformation driver (steps only, for reference).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>
#include <QVector>

#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include <memory>

#include "core/historic_image.h"
#include "core/image_processor.h"
#include "core/operation.h"
#include "core/recipe_file.h"
#include "core/recipe_operation.h"
#include "core/recipe_translation.h"
#include "core/zelinstance.h"
#include "support/brackets.h"
#include "task/progress_reporter.h"

namespace {

const QString k_tone = QStringLiteral("Brightness(0.500EV)/Contrast(1.200)/Local Contrast(1.000, 2.500%, 1)");

struct recipe_files {
    zel_test::temp_folder dir;
    QString twenty = QString::fromStdString(dir.file("twenty.recipe"));
    QString three = QString::fromStdString(dir.file("three.recipe"));

    recipe_files() {
        _zelinstance::get_instance();
        const QVector<QString> kinds{k_tone, QStringLiteral("Shadow Highlight(-1.000EV, 0.250, 1.000, 2.500%, 1)"),
                                     QStringLiteral("Resize(50, 50, %)"),
                                     QStringLiteral("Crop(10, 20, 110, 220, 1000, 800)"),
                                     QStringLiteral("Shadow Highlight 2(-1.000EV, 0.250, 1.000, 2.500%, 2)")};
        QVector<QString> lines;
        for (int i = 0; i < 20; ++i) lines << kinds[i % kinds.size()];
        _recipe_file many(QStringLiteral("twenty"), lines);
        many.set_version(QStringLiteral("2.15.0"));
        many.write(twenty);
        _recipe_file tone(QStringLiteral("three"), {k_tone});
        tone.set_version(QStringLiteral("2.15.0"));
        tone.write(three);
    }
};

recipe_files& files() {
    static recipe_files f;
    return f;
}

void BM_recipe_load_20_lines(benchmark::State& state) {
    const QString path = files().twenty;
    int steps = 0;
    for (auto _ : state) {
        recipeOperation recipe;
        recipe.loadRecipe(nullptr, 6000, 4000, path, 0.2f);
        steps = int(recipe.get_operations().size());
        benchmark::DoNotOptimize(steps);
    }
    state.counters["steps"] = steps;
}

// The parts of the load: reading the file (which checks it by translating
// it once) and translating the read recipe.
void BM_recipe_read_20_lines(benchmark::State& state) {
    const QString path = files().twenty;
    for (auto _ : state) {
        const _recipe_file recipe = _recipe_file::read_checked(path);
        benchmark::DoNotOptimize(recipe.operations().size());
    }
}

void BM_recipe_translate_20_lines(benchmark::State& state) {
    const _recipe_file recipe = _recipe_file::read_checked(files().twenty);
    for (auto _ : state) {
        const QVector<_recipe_entry> entries = translate_recipe(recipe);
        benchmark::DoNotOptimize(entries.size());
    }
}

// The display's white, which every shadow/highlight step of a recipe asks for.
void BM_display_white_brightness(benchmark::State& state) {
    _zelinstance::get_instance();
    for (auto _ : state) benchmark::DoNotOptimize(_zelinstance::get_instance()->display_white_brightness());
}

// 6000 x 4000: a brightness ramp with a fine texture.
const _historic_image& source_24mpx() {
    static const std::unique_ptr<_historic_image> state = [] {
        _zelinstance::get_instance();
        auto image = std::make_unique<zel::image::_internal_image>(
            std::make_unique<zel::image::_internal_image_meta>(6000, 4000, 0.2f));
        for (int y = 0; y < 4000; ++y)
            for (int x = 0; x < 6000; ++x) {
                image->get_channel_B()[y][x] = 0.05f + 2.0f * float(x) / 6000.0f + 0.05f * float((x / 3 + y / 5) % 4);
                image->get_channel_e()[y][x] = 0.002f * float((x - y) % 20);
                image->get_channel_f()[y][x] = -0.001f * float((x + 2 * y) % 20);
            }
        zel::_task_controller_dummy none;
        auto made = _historic_image::from_working_image(*image, none);
        // One run before any is timed: the first run of a process pays for
        // the worker threads and fresh pages, whichever benchmark comes first.
        std::unique_ptr<_historic_image> warm;
        zel::_config_params ev;
        ev.set_float("brightness.EV", 0.5f);
        _image_processor().process(made.get(), warm, _operation_ui(_operation_lib("brightness", ev), 6));
        return made;
    }();
    return *state;
}

std::unique_ptr<zel::image::_internal_image> copy_of(const zel::image::_internal_image& source) {
    auto image = std::make_unique<zel::image::_internal_image>(std::make_unique<zel::image::_internal_image_meta>(
        source.get_width(), source.get_height(), source.get_B0()));
    for (int y = 0; y < source.get_height(); ++y)
        for (int x = 0; x < source.get_width(); ++x) {
            image->get_channel_B()[y][x] = source.get_channel_B()[y][x];
            image->get_channel_e()[y][x] = source.get_channel_e()[y][x];
            image->get_channel_f()[y][x] = source.get_channel_f()[y][x];
        }
    return image;
}

_operation_ui loaded_recipe() {
    recipeOperation recipe;
    recipe.loadRecipe(nullptr, 6000, 4000, files().three, source_24mpx().get_image()->get_B0());
    return recipe.toOperationUi();
}

void run_processor(benchmark::State& state, bool as_recipe) {
    const _historic_image& source = source_24mpx();
    const _operation_ui plain(loaded_recipe().get_operations(), 6);
    _progress_reporter* reporter = _progress_reporter::get_instance();
    for (auto _ : state) {
        reporter->reset();
        // The recipe command loads the file for every run.
        const _operation_ui operation = as_recipe ? loaded_recipe() : plain;
        std::unique_ptr<_historic_image> result;
        _image_processor().process(&source, result, operation);
        benchmark::DoNotOptimize(result.get());
    }
}

void BM_recipe_three_steps_24mpx(benchmark::State& state) { run_processor(state, true); }

void BM_plain_three_steps_24mpx(benchmark::State& state) { run_processor(state, false); }

void BM_direct_three_steps_24mpx(benchmark::State& state) {
    const _historic_image& source = source_24mpx();
    const QList<_operation_lib> steps = loaded_recipe().get_operations();
    const auto* driver = _zelinstance::get_instance()->get_transform_driver();
    zel::_task_controller_dummy none;
    for (auto _ : state) {
        state.PauseTiming();  // the steps alone, without the copy
        auto image = copy_of(*source.get_image());
        state.ResumeTiming();
        for (const _operation_lib& step : steps) driver->run(step.get_name(), image.get(), step.get_params(), &none);
        benchmark::DoNotOptimize(image.get());
    }
}

BENCHMARK(BM_recipe_load_20_lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_recipe_read_20_lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_recipe_translate_20_lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_display_white_brightness)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_recipe_three_steps_24mpx)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_plain_three_steps_24mpx)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_direct_three_steps_24mpx)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
