// Merge quality beside the peers on the same 1200 x 900 JPEG brackets (3
// and 5 exposures 2 EV apart; the 3-exposure one also with camera motion):
// log2 error of each result against the scene after a global scale fit
// (the median log ratio), over the samples some exposure records between
// 2^-6 and 0.9. Peers: luminance-hdr-cli (Debevec, sRGB response; MTB
// alignment for the moved bracket), and jpeg2hdrgen + pfshdrcalibrate when
// installed. Each benchmark reports median and 99th percentile as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <vector>

#include <zel/hdri/merge.h>
#include <zel/io/factories.h>
#include <zel/library.h>
#include <zel/utils/charconv.h>

#include "bench_drivers.h"
#include "support/brackets.h"
#include "support/peer_runner.h"

namespace {

using quality_bitmap = zel::image::_bitmap_image_common<float>;

struct fixture {
    zel_test::temp_folder dir;
    zel_test::bracket b;
    bool moved;
    // The bracket is 1200 x 900. Motions are set only when motion is true: the first frame is
    // unmoved and the other two get the listed motions. moved is kept because it is both the third
    // argument to merge_bitmaps and the switch for MTB alignment in the luminance peer.
    fixture(std::vector<double> evs, bool motion, const char* stem) : moved(motion) {
        bench_hdri::start_library();
        zel_test::bracket_options o;
        o.scene.width = 1200;
        o.scene.height = 900;
        o.scene.feature_scale = 4.0;
        o.ev_steps = std::move(evs);
        if (motion)
            o.motions = {zel_test::motion{}, zel_test::motion{6.0, 2.0, 0.0},
                         zel_test::motion{12.0, -3.0, 0.0}};
        b = zel_test::make_bracket(o, dir.path(), stem);
    }
};

// Index 0 is the 3-exposure bracket, 1 the 5-exposure one, and any other value the moved one. The
// first call passes all three static declarations, so it writes all three brackets at once.
fixture& quality_bracket(int which) {
    static fixture three({-2, 0, 2}, false, "three");
    static fixture five({-4, -2, 0, 2, 4}, false, "five");
    static fixture moved({-2, 0, 2}, true, "moved");
    return which == 0 ? three : which == 1 ? five : moved;
}

// Median and 99th percentile of |log2(v / (s L))| with s fitted as the
// median ratio; a result of another size or channel count gives -1.
void score(benchmark::State& state, const quality_bitmap& r, const zel_test::bracket& b) {
    if (r.get_meta().get_width() != b.width || r.get_meta().get_height() != b.height ||
        r.get_channels() != 3) {
        // Only median_stop carries the -1 marker. p99_stop is left unset.
        state.counters["median_stop"] = -1;
        return;
    }
    const double lo = *std::min_element(b.multipliers.begin(), b.multipliers.end());
    const double hi = *std::max_element(b.multipliers.begin(), b.multipliers.end());
    std::vector<double> ratio;
    const float* p = r.get_buffer().data();
    for (std::size_t i = 0; i < b.radiance.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const double L = b.radiance[i] * zel_test::scene::tint[c];
            if (L * hi >= 1.0 / 64 && L * lo <= 0.9)
                ratio.push_back(std::log2(std::max<double>(p[i * 3 + c], 1e-30) / L));
        }
    std::vector<double> sorted = ratio;
    // The median is taken on a copy, because the ratios are still needed in their original form
    // for the deviations below.
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double scale = sorted[sorted.size() / 2];
    for (double& v : ratio)
        v = std::abs(v - scale);
    auto q = [&](double f) {
        // The quantile index is floor(f * (n - 1)): with 1001 samples, 0.99 selects index 990 and
        // 0.5 selects 500.
        const std::size_t k = static_cast<std::size_t>(f * (ratio.size() - 1));
        std::nth_element(ratio.begin(), ratio.begin() + k, ratio.end());
        return ratio[k];
    };
    state.counters["median_stop"] = q(0.5);
    state.counters["p99_stop"] = q(0.99);
}

std::list<std::wstring> wide(const zel_test::bracket& b) {
    std::list<std::wstring> out;
    for (const auto& p : b.paths)
        out.push_back(zel::utils::utf8_to_wstring(p));
    return out;
}

void BM_QualityOurs(benchmark::State& state) {
    fixture& f = quality_bracket(static_cast<int>(state.range(0)));
    std::unique_ptr<quality_bitmap> r;
    // Only the last iteration's result is kept and scored, outside the timed loop.
    for (auto _ : state)
        r = zel::hdri::merge_bitmaps(wide(f.b), nullptr, f.moved);
    score(state, *r, f.b);
}
// DenseRange(0, 2) runs each of the three brackets in turn.
BENCHMARK(BM_QualityOurs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QualityLuminanceHdr(benchmark::State& state) {
    if (!zel_test::have_program("luminance-hdr-cli")) {
        state.SkipWithError("luminance-hdr-cli missing");
        return;
    }
    fixture& f = quality_bracket(static_cast<int>(state.range(0)));
    const std::string out = f.dir.file("luminance.exr");
    std::unique_ptr<quality_bitmap> r;
    for (auto _ : state) {
        std::vector<std::string> argv{"luminance-hdr-cli", "--hdrModel", "debevec",
                                      "--hdrResponseCurve", "srgb", "-s", out};
        // Only the moved bracket gets MTB alignment.
        if (f.moved)
            argv.insert(argv.end(), {"-a", "MTB"});
        argv.insert(argv.end(), f.b.paths.begin(), f.b.paths.end());
        const auto run = zel_test::run_peer(argv);
        state.SetIterationTime(run.wall_seconds);
        // The time is recorded before the failure check, so a failed run still reports its wall
        // time.
        if (!run.ok()) {
            state.SkipWithError(("luminance-hdr-cli failed: " + run.err).c_str());
            return;
        }
    }
    zel::_task_controller_dummy quiet;
    // The peer's EXR output is read back through the merge source loader so it can be scored the
    // same way.
    r = zel::hdri::load_merge_source(zel::utils::utf8_to_wstring(out), quiet);
    score(state, *r, f.b);
}
BENCHMARK(BM_QualityLuminanceHdr)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_QualityPfsRobertson(benchmark::State& state) {
    for (const char* p : {"jpeg2hdrgen", "pfsinhdrgen", "pfshdrcalibrate", "pfsoutexr"})
        if (!zel_test::have_program(p)) {
            state.SkipWithError((std::string(p) + " missing (pfstools, pfscalibration)").c_str());
            return;
        }
    fixture& f = quality_bracket(static_cast<int>(state.range(0)));
    const std::string hdrgen = f.dir.file("bracket.hdrgen");
    const std::string out = f.dir.file("pfs.exr");
    for (auto _ : state) {
        std::vector<std::string> gen{"jpeg2hdrgen"};
        gen.insert(gen.end(), f.b.paths.begin(), f.b.paths.end());
        const auto g = zel_test::run_peer(gen);
        FILE* file = std::fopen(hdrgen.c_str(), "w");
        std::fputs(g.out.c_str(), file);
        std::fclose(file);
        // Unlike the stage-by-stage run in the merge benchmark, this is one shell pipeline, so
        // only the output file is written.
        const auto run = zel_test::run_peer(
            {"sh", "-c", "pfsinhdrgen '" + hdrgen +
                             "' | pfshdrcalibrate -c robertson -r gamma | pfsoutexr '" + out + "'"});
        // The reported time is jpeg2hdrgen's time plus the whole pipeline's.
        state.SetIterationTime(g.wall_seconds + run.wall_seconds);
        if (!run.ok()) {
            state.SkipWithError(("pfs pipeline failed: " + run.err).c_str());
            return;
        }
    }
    zel::_task_controller_dummy quiet;
    auto r = zel::hdri::load_merge_source(zel::utils::utf8_to_wstring(out), quiet);
    score(state, *r, f.b);
}
BENCHMARK(BM_QualityPfsRobertson)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
