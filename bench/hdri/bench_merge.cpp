// The bitmap merge on 24 Mpx JPEG files: loading a source with its
// histogram beside djpeg, the whole merge of a 3-exposure bracket with motion
// and alignment (also in a fresh process, for its own peak memory) beside
// align_image_stack + enfuse and pfstools' calibration (when installed), and
// the curve application and resample-plus-combine kernels alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include <cstdlib>

#include <sys/resource.h>
#include <unistd.h>

#include <zel/hdri/img2img_curve.h>
#include <zel/hdri/merge.h>
#include <zel/io/factories.h>
#include <zel/library.h>
#include <zel/utils/charconv.h>
#include <zel/utils/memory_budget.h>

#include "bench_child.h"
#include "bench_drivers.h"
#include "support/brackets.h"
#include "support/peer_runner.h"

namespace {

using merge_bitmap = zel::image::_bitmap_image_common<float>;

// Owns the temporary folder and the bracket written into it. Because dir is declared first, it is
// constructed before files and destroyed after it. The constructor writes three 6000 x 4000 JPEGs
// at -2, 0 and +2 EV. The first frame is unmoved; the other two move about the image centre (3000,
// 2000).
struct bracket_files {
    zel_test::temp_folder dir;
    zel_test::bracket files;

    bracket_files() {
        // The library has to be started before make_bracket writes the files.
        bench_hdri::start_library();
        zel_test::bracket_options o;
        o.scene = {6000, 4000, 3, 5.0};
        o.ev_steps = {-2.0, 0.0, 2.0};
        o.motions = {zel_test::motion{}, zel_test::motion::about(3000, 2000, 0.002, 3.5, -2),
                     zel_test::motion::about(3000, 2000, -0.003, -5.0, 4)};
        files = zel_test::make_bracket(o, dir.path(), "b");
    }
    // Converts the UTF-8 paths to wide strings, keeping bracket order, because the merge API takes
    // a list of wide paths.
    std::list<std::wstring> wide() const {
        std::list<std::wstring> out;
        for (const auto& p : files.paths)
            out.push_back(zel::utils::utf8_to_wstring(p));
        return out;
    }
};

// A function-local static, so the bracket is written once, on the first call, and every benchmark
// in this file reuses the same files until the program exits. The overload taking a benchmark
// state further down is a different function.
bracket_files& merge_bracket() {
    static bracket_files b;
    return b;
}

// getrusage reports ru_maxrss in kilobytes on Linux, so dividing by 1024 gives MB, truncated
// (1536000 kB gives 1500). It is the peak of the whole process so far, so it includes the fixture
// and every benchmark run before.
long peak_rss_mb() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

void BM_LoadJpegWithHistogram24Mpx(benchmark::State& state) {
    const std::wstring path = merge_bracket().wide().front();
    zel::_task_controller_dummy quiet;
    // As the merge loads its sources: the histogram counted from the codes
    // while converting.
    for (auto _ : state) {
        std::optional<zel::hdri::_rgb_histogram> h;
        // The empty optional is passed in for load_merge_source to fill while converting the
        // codes.
        auto image = zel::hdri::load_merge_source(path, quiet, h);
        // DoNotOptimize keeps both the histogram result and the buffer live, so the compiler
        // cannot drop the work.
        benchmark::DoNotOptimize(h->max_value());
        benchmark::DoNotOptimize(image->get_buffer().data());
    }
}
// UseRealTime reports wall-clock time instead of the main thread's CPU time. Iterations(3) fixes
// the count.
BENCHMARK(BM_LoadJpegWithHistogram24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same with the histogram built by a separate pass over the float samples.
void BM_LoadJpegThenHistogram24Mpx(benchmark::State& state) {
    const std::wstring path = merge_bracket().wide().front();
    zel::_task_controller_dummy quiet;
    for (auto _ : state) {
        auto image = zel::hdri::load_merge_source(path, quiet);
        zel::hdri::_rgb_histogram h(*image);
        benchmark::DoNotOptimize(h.max_value());
    }
}
BENCHMARK(BM_LoadJpegThenHistogram24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The load's parts: the histogram of a loaded source alone, and the
// whole load without it.
void BM_HistogramOnly24Mpx(benchmark::State& state) {
    zel::_task_controller_dummy quiet;
    // The load runs once, outside the timed loop, so only the histogram pass is measured.
    auto image = zel::hdri::load_merge_source(merge_bracket().wide().front(), quiet);
    for (auto _ : state) {
        zel::hdri::_rgb_histogram h(*image);
        benchmark::DoNotOptimize(h.max_value());
    }
}
BENCHMARK(BM_HistogramOnly24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LoadOnly24Mpx(benchmark::State& state) {
    const std::wstring path = merge_bracket().wide().front();
    zel::_task_controller_dummy quiet;
    for (auto _ : state) {
        auto image = zel::hdri::load_merge_source(path, quiet);
        benchmark::DoNotOptimize(image->get_buffer().data());
    }
}
BENCHMARK(BM_LoadOnly24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DjpegPeer24Mpx(benchmark::State& state) {
    // The peer is optional. The benchmark is skipped with a message instead of failing.
    if (!zel_test::have_program("djpeg")) {
        state.SkipWithError("djpeg missing (libjpeg-turbo-progs)");
        return;
    }
    const std::string path = merge_bracket().files.paths.front();
    for (auto _ : state) {
        // Decoding to /dev/null times the decode alone, with no file written.
        const auto r = zel_test::run_peer({"djpeg", "-outfile", "/dev/null", path});
        // With UseManualTime this wall time, as measured by run_peer, is what gets reported.
        state.SetIterationTime(r.wall_seconds);
    }
}
BENCHMARK(BM_DjpegPeer24Mpx)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Sets the given memory budget for the run and puts the previous one back afterwards, so later
// benchmarks see the budget as it was. The third argument of merge_bitmaps is true, the same value
// the quality benchmark passes for its moved bracket.
void merge_bracket(benchmark::State& state, std::int64_t budget) {
    const std::int64_t old = zel::utils::set_memory_budget(budget);
    // The wide path list is built once, outside the timed loop.
    const auto files = merge_bracket().wide();
    for (auto _ : state) {
        auto result = zel::hdri::merge_bitmaps(files, nullptr, true);
        benchmark::DoNotOptimize(result->get_buffer().data());
    }
    zel::utils::set_memory_budget(old);
    // This peak is the whole process's peak (see peak_rss_mb), which is why the in-child variants
    // exist.
    state.counters["peak_rss_MB"] = static_cast<double>(peak_rss_mb());
}

void BM_MergeAlignedJpeg24MpxDefaultBudget(benchmark::State& state) {
    merge_bracket(state, zel::utils::default_memory_budget());
}
BENCHMARK(BM_MergeAlignedJpeg24MpxDefaultBudget)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The merge alone in a fresh process (this program started again on
// BM_MergeChild), so that its peak memory is not the fixture's: the files
// come through ZEL_MERGE_FILES (one per line), the budget through
// ZEL_MERGE_BUDGET.
void BM_MergeChild(benchmark::State& state) {
    const std::vector<std::string> names = bench_hdri::env_lines("ZEL_MERGE_FILES");
    // ZEL_MERGE_FILES is empty unless merge_in_child set it, so a direct run of this benchmark
    // skips.
    if (names.empty()) {
        state.SkipWithError("started by BM_MergeAlignedJpeg24MpxInChild only");
        return;
    }
    // A fresh process has not started the library and never builds the fixture, so only the
    // library is started here.
    bench_hdri::start_library();
    std::list<std::wstring> files;
    for (const auto& name : names)
        files.push_back(zel::utils::utf8_to_wstring(name));
    // The budget comes as the decimal text merge_in_child wrote with std::to_string.
    zel::utils::set_memory_budget(std::atoll(std::getenv("ZEL_MERGE_BUDGET")));
    for (auto _ : state) {
        auto result = zel::hdri::merge_bitmaps(files, nullptr, true);
        benchmark::DoNotOptimize(result->get_buffer().data());
    }
    // Writes this process's own peak to standard output as a VmHWM_kB line.
    std::printf("VmHWM_kB=%ld\n", bench_hdri::own_vmhwm_kib());
}
BENCHMARK(BM_MergeChild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// setenv with overwrite 1 replaces any earlier values, so the child inherits this bracket's paths,
// one per line, and this budget. The loop stops at the first child run that returns false. Only
// ZEL_MERGE_FILES is cleared afterwards; that alone makes a later direct BM_MergeChild skip,
// because the budget is read only after that check.
void merge_in_child(benchmark::State& state, std::int64_t budget) {
    ::setenv("ZEL_MERGE_FILES", bench_hdri::joined_lines(merge_bracket().files.paths).c_str(), 1);
    ::setenv("ZEL_MERGE_BUDGET", std::to_string(budget).c_str(), 1);
    for (auto _ : state)
        if (!bench_hdri::run_self_child(state, "BM_MergeChild"))
            break;
    ::unsetenv("ZEL_MERGE_FILES");
}

void BM_MergeAlignedJpeg24MpxInChildDefaultBudget(benchmark::State& state) {
    merge_in_child(state, zel::utils::default_memory_budget());
}
// Manual time: run_self_child is given the state and sets the iteration time.
BENCHMARK(BM_MergeAlignedJpeg24MpxInChildDefaultBudget)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_MergeAlignedJpeg24MpxInChildParked(benchmark::State& state) {
    // Budget 0: every frame the loop is not working on stays parked.
    merge_in_child(state, 0);
}
BENCHMARK(BM_MergeAlignedJpeg24MpxInChildParked)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// align_image_stack -a, then enfuse on its aligned frames; each program's
// time and peak (its own process) as counters, the larger peak as
// peak_rss_MB.
void BM_AlignImageStackEnfusePeer24Mpx(benchmark::State& state) {
    if (!zel_test::have_program("align_image_stack")) {
        state.SkipWithError("align_image_stack missing (hugin-tools)");
        return;
    }
    const bool fuse = zel_test::have_program("enfuse");
    const auto& paths = merge_bracket().files.paths;
    const std::string prefix = merge_bracket().dir.file("aligned_");
    for (auto _ : state) {
        // The -a option makes align_image_stack write the remapped frames under this prefix in the
        // bracket folder.
        std::vector<std::string> argv{"align_image_stack", "-a", prefix};
        argv.insert(argv.end(), paths.begin(), paths.end());
        // The align step's wall time, peak and CPU time start the totals; enfuse's are added when
        // it runs.
        const auto a = zel_test::run_peer(argv);
        double seconds = a.wall_seconds;
        long long peak = a.peak_rss_bytes;
        double cpu = a.cpu_seconds;
        state.counters["align_s"] = a.wall_seconds;
        state.counters["align_peak_MB"] = a.peak_rss_bytes / 1048576.0;
        if (fuse) {
            std::vector<std::string> cmd{"enfuse", "-o", merge_bracket().dir.file("fused.tif")};
            for (std::size_t k = 0; k < paths.size(); ++k)
                cmd.push_back(prefix + (k < 10 ? "000" : "00") + std::to_string(k) + ".tif");
            const auto e = zel_test::run_peer(cmd);
            if (!e.ok()) {
                state.SkipWithError(("enfuse failed: " + e.err).c_str());
                break;
            }
            seconds += e.wall_seconds;
            // The reported peak is the larger of the two processes' peaks, not their sum, because
            // they run one after the other.
            peak = std::max(peak, e.peak_rss_bytes);
            cpu += e.cpu_seconds;
            state.counters["enfuse_s"] = e.wall_seconds;
            state.counters["enfuse_peak_MB"] = e.peak_rss_bytes / 1048576.0;
        }
        state.SetIterationTime(seconds);
        state.counters["peak_rss_MB"] = peak / 1048576.0;
        state.counters["cpu_s"] = cpu;
        // 0: align_image_stack alone (enfuse is not installed).
        state.counters["with_enfuse"] = fuse ? 1 : 0;
    }
}
BENCHMARK(BM_AlignImageStackEnfusePeer24Mpx)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// pfstools on the same files: jpeg2hdrgen writes the exposure list, then
// pfsinhdrgen, pfshdrcalibrate (Robertson, gamma start) and pfsoutexr run
// one after the other through files, so each stage's peak is its own.
void BM_PfsCalibratePeer24Mpx(benchmark::State& state) {
    // All four programs are checked before any work, so a partial pipeline never runs.
    for (const char* p : {"jpeg2hdrgen", "pfsinhdrgen", "pfshdrcalibrate", "pfsoutexr"})
        if (!zel_test::have_program(p)) {
            state.SkipWithError((std::string(p) + " missing (pfstools)").c_str());
            return;
        }
    const auto& paths = merge_bracket().files.paths;
    const std::string hdrgen = merge_bracket().dir.file("pfs.hdrgen");
    const std::string frames = merge_bracket().dir.file("frames.pfs");
    const std::string merged = merge_bracket().dir.file("merged.pfs");
    const std::string out = merge_bracket().dir.file("pfs.exr");
    for (auto _ : state) {
        std::vector<std::string> gen{"jpeg2hdrgen"};
        gen.insert(gen.end(), paths.begin(), paths.end());
        const auto g = zel_test::run_peer(gen);
        if (!g.ok()) {
            state.SkipWithError(("jpeg2hdrgen failed: " + g.err).c_str());
            break;
        }
        // jpeg2hdrgen writes the exposure list to standard output. It is saved to a file because
        // pfsinhdrgen reads it from a path.
        if (FILE* f = std::fopen(hdrgen.c_str(), "w")) {
            std::fputs(g.out.c_str(), f);
            std::fclose(f);
        }
        double seconds = g.wall_seconds;
        long long peak = g.peak_rss_bytes;
        // Each stage is a separate sh -c with file redirections, not a pipe, so run_peer measures
        // each stage's process on its own. The single quotes keep paths with spaces intact.
        const std::pair<const char*, std::string> stages[] = {
            {"inhdrgen", "pfsinhdrgen '" + hdrgen + "' > '" + frames + "'"},
            {"calibrate", "pfshdrcalibrate -c robertson -r gamma < '" + frames + "' > '" + merged + "'"},
            {"outexr", "pfsoutexr '" + out + "' < '" + merged + "'"},
        };
        bool ok = true;
        for (const auto& [name, command] : stages) {
            const auto r = zel_test::run_peer({"sh", "-c", command});
            if (!r.ok()) {
                state.SkipWithError((std::string(name) + " failed: " + r.err).c_str());
                ok = false;
                break;
            }
            seconds += r.wall_seconds;
            peak = std::max(peak, r.peak_rss_bytes);
            state.counters[std::string(name) + "_s"] = r.wall_seconds;
            state.counters[std::string(name) + "_peak_MB"] = r.peak_rss_bytes / 1048576.0;
        }
        // The intermediate frames are removed on every iteration, failed or not, before the
        // failure break.
        std::remove(frames.c_str());
        std::remove(merged.c_str());
        if (!ok)
            break;
        state.SetIterationTime(seconds);
        state.counters["peak_rss_MB"] = peak / 1048576.0;
    }
}
BENCHMARK(BM_PfsCalibratePeer24Mpx)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Builds a synthetic 6000 x 4000 float sRGB frame. Each sample's exponent comes from a
// multiplicative hash of its index modulo 4096, mapped to [-12, 0), so values scatter between
// 2^-12 and just under 1 instead of forming a ramp. They are then scaled and clipped at 1. Sample
// 0 gives scale * 2^-12; with scale 0.25 the values lie between 2^-14 and 0.25.
std::unique_ptr<merge_bitmap> frame(float scale) {
    auto image = std::make_unique<merge_bitmap>(std::make_unique<zel::image::_bitmap_image_meta>(
        6000, 4000, zel::color::make_colorspace_sRGB(false)));
    float* p = image->get_buffer().data();
    for (std::int64_t i = 0; i < image->get_buffer().count(); ++i)
        p[i] = std::min(1.0f, scale * std::exp2(-12.0f + 12.0f * ((i * 2654435761u) % 4096) / 4096.0f));
    return image;
}

void BM_CurveApply24Mpx(benchmark::State& state) {
    const zel::hdri::_img2img_curve curve(std::make_unique<zel::hdri::_img2img_curve_impl>(
        zel::hdri::_img2img_curve_impl{-8.0f, -1.0f, 0.24f, 0.26f, -2.1f, 0.98f, 0.001f}));
    auto image = frame(1.0f);
    for (auto _ : state)
        curve.apply(*image);
}
// No Iterations() call here, so the benchmark library picks the iteration count.
BENCHMARK(BM_CurveApply24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fixed motion for the combine kernel, so no estimation is timed.
class shift_rotate : public zel::hdri::_plane_motion_base {
public:
    void source_point(int x, int y, float& sx, float& sy) const override {
        // The destination pixel maps to a source point through a small rotation (sine 0.002), a
        // 0.99999 scale and a (3.3, -1.7) shift. For example, (1000, 0) maps to (1003.29, 0.3).
        sx = 0.99999f * x - 0.002f * y + 3.3f;
        sy = 0.99999f * y + 0.002f * x - 1.7f;
    }
    // The integer mapping is the identity, and restrict_rect leaves the rectangle unchanged.
    void source_point_int(int x, int y, int& sx, int& sy) const override { sx = x; sy = y; }
    void restrict_rect(int&, int&, int&, int&) const override {}
};

void BM_ResampleCombine24Mpx(benchmark::State& state) {
    // D is the darker frame (a quarter of B's scale, 2 EV below), B the brighter one.
    auto D = frame(0.25f);
    auto B = frame(1.0f);
    zel::_task_controller_dummy quiet;
    const shift_rotate motion;
    for (auto _ : state)
        zel::hdri::combine_exposures(*D, *B, motion, 1.0f / 128, 0.5f, quiet);
}
BENCHMARK(BM_ResampleCombine24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
