// Merge to HDR of one bracket, as the merge task runs it: three 24 Mpx JPEG
// exposures (6000 x 4000, 2 EV apart, EXIF written by exiftool) merged with
// the Fast dynamic range mapping into the unmapped and the mapped document
// state -- beside the library's merge and mapping called directly (no
// states, no display bitmaps) and beside luminance-hdr-cli making and tone
// mapping the same bracket (through the peer runner; it also writes its
// result as a JPEG, ours stays in memory).
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QList>
#include <QString>

#include <zel/cmss/converter.h>
#include <zel/color/color.h>
#include <zel/config_params.h>
#include <zel/hdri/raw_merger.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/raw/development.h>
#include <zel/task_controller.h>

#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/batch_merge_processor.h"
#include "core/historic_image.h"
#include "core/merge_hdr_operation.h"
#include "core/zelinstance.h"
#include "helpers/image/display_bitmap.h"
#include "helpers/image/power.h"
#include "support/brackets.h"
#include "support/peer_runner.h"
#include "task/progress_reporter.h"

namespace {

constexpr int kMode = 1;  // Fast: "wand-contrast"

struct jpeg_bracket {
    zel_test::temp_folder dir;
    std::vector<std::string> paths;
    std::string error;

    jpeg_bracket() {
        _zelinstance::get_instance();
        try {
            zel_test::bracket_options o;
            o.scene = {6000, 4000, 11, 4.0};
            o.ev_steps = {-2.0, 0.0, 2.0};
            o.jpeg_quality = 92;
            paths = zel_test::make_bracket(o, dir.path(), "bracket").paths;
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
};

jpeg_bracket& bracket() {
    static jpeg_bracket b;
    return b;
}

bool skip_without_bracket(benchmark::State& state) {
    if (bracket().error.empty()) return false;
    state.SkipWithError(("the bracket could not be made: " + bracket().error).c_str());
    return true;
}

// Only makes the bracket: the baseline that instruction counts of whole
// runs subtract.
void BM_merge_fixture(benchmark::State& state) {
    if (skip_without_bracket(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(bracket().paths.data());
}

void BM_merge_app(benchmark::State& state) {
    if (skip_without_bracket(state)) return;
    mergeHDROperation op;
    QList<QFileInfo> files;
    for (const auto& p : bracket().paths) files << QFileInfo(QString::fromStdString(p));
    op.setSourceFiles(files);
    op.setDynamicRangeMappingMode(kMode);
    op.buildOperation();
    for (auto _ : state) {
        _progress_reporter::get_instance()->reset();
        std::vector<std::unique_ptr<_historic_image>> results;
        batchMergeProcessor::create()->merge(results, op, op.sourceFiles());
        benchmark::DoNotOptimize(results.data());
    }
}

// The library's merge, conversion, brightness correction and mapping; with
// `display`, also the one display bitmap the application must make of the
// mapped image (the part of the application's time that is display
// conversion, not merge).
void merge_library(benchmark::State& state, bool display) {
    if (skip_without_bracket(state)) return;
    std::list<std::wstring> files;
    for (const auto& p : bracket().paths) files.push_back(QString::fromStdString(p).toStdWString());
    const auto* driver = _zelinstance::get_instance()->get_transform_driver();
    zel::_task_controller_dummy none;
    for (auto _ : state) {
        auto merged = zel::hdri::HDRi_merge(files, &none, false);
        zel::raw::apply_wb(*merged, zel::color::_color(zel::color::CCS_ef, 0.0f, 0.0f));
        if (zel::raw::has_overlights(*merged)) zel::raw::blend_overlights(*merged, glinmere::pow2(-1.5f));
        auto image = zel::cmss::convert_to_internal(std::move(merged), none, 1);
        const double mean = zel::image::mean_brightness(*image);
        image->get_meta().set_tag(zel::image::b0_tag_name(),
                                  zel::image::float_to_meta_tag(float(image->get_B0() * 0.2549 / mean)));
        driver->run(mergeHDROperation::mappingTransformation(kMode), image.get(), zel::_config_params(), &none);
        if (display) {
            auto bitmap = make_display_bitmap(*image, 0, &none);
            benchmark::DoNotOptimize(bitmap.get());
        }
        benchmark::DoNotOptimize(image.get());
    }
}

void BM_merge_library(benchmark::State& state) { merge_library(state, false); }
void BM_merge_library_display(benchmark::State& state) { merge_library(state, true); }

void BM_merge_peer_luminance(benchmark::State& state) {
    if (skip_without_bracket(state)) return;
    const std::string program = "luminance-hdr-cli";
    if (!zel_test::have_program(program)) {
        state.SkipWithError((program + " is not installed (Debian package " + zel_test::debian_package_of(program) +
                             "; run bench/peers/setup.sh)")
                                .c_str());
        return;
    }
    std::vector<std::string> argv{program, "--hdrModel", "debevec", "--hdrResponseCurve", "srgb",
                                  "--tmo", "reinhard02", "-q", "90", "-o", bracket().dir.file("peer.jpg")};
    argv.insert(argv.end(), bracket().paths.begin(), bracket().paths.end());
    zel_test::peer_result last;
    for (auto _ : state) {
        last = zel_test::run_peer(argv);
        state.SetIterationTime(last.wall_seconds);
    }
    if (!last.ok()) {
        state.SkipWithError(("luminance-hdr-cli failed: " + last.err.substr(0, 200)).c_str());
        return;
    }
    state.counters["peak_MB"] = double(last.peak_rss_bytes) / (1024.0 * 1024.0);
    state.counters["cpu_s"] = last.cpu_seconds;
}

BENCHMARK(BM_merge_fixture)->Iterations(3);
BENCHMARK(BM_merge_app)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_merge_library)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_merge_library_display)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_merge_peer_luminance)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
