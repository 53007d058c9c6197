// The whole merge entry on camera brackets: HDRi_merge over 3 and 5 CFA DNGs
// of 24 Mpx with camera motion and alignment on, beside the peers' chain on
// the same files (dcraw_emu with the same development, align_image_stack -a
// on its TIFFs, enfuse on the aligned frames). Counters: the peers' total
// seconds, each program's peak RSS and the largest; ours is measured on the
// merge alone in a fresh process (BM_HDRiMergeInChild), since this process
// also writes the DNGs and keeps earlier runs' pages.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include <zel/common_driver/common_driver.h>
#include <zel/hdri/raw_merger.h>
#include <zel/io/factories.h>
#include <zel/library.h>
#include <zel/task_controller.h>
#include <zel/utils/charconv.h>
#include <zel/utils/memory_budget.h>

#include "bench_child.h"
#include "support/brackets.h"
#include "support/dng_writer.h"
#include "support/peer_runner.h"

namespace {

constexpr int kHdriMergeWidth = 6000, kHdriMergeHeight = 4000;

struct camera_bracket {
    zel_test::temp_folder dir;
    std::vector<std::string> paths;
    explicit camera_bracket(int frames) {
        static const bool started = (zel::initialize(), zel::common_driver::destroy_subdriver_pools(),
                                     zel::io::register_io_drivers(), true);
        (void)started;
        for (int k = 0; k < frames; ++k) {
            zel_test::dng_options o;
            o.scene = {kHdriMergeWidth, kHdriMergeHeight, 3, 5.0};
            o.shot = {std::ldexp(1.0 / 250.0, k), 8.0, 100};
            o.multiplier = std::ldexp(1.0, k - 8);
            o.camera = zel_test::motion::about(0.5 * kHdriMergeWidth, 0.5 * kHdriMergeHeight, 0.001 * k, 4.0 * k, -3.0 * k);
            paths.push_back(dir.file("frame" + std::to_string(k) + ".dng"));
            zel_test::write_dng(o, paths.back());
        }
    }
    std::list<std::wstring> files() const {
        std::list<std::wstring> out;
        for (const auto& p : paths)
            out.push_back(zel::utils::utf8_to_wstring(p));
        return out;
    }
};

camera_bracket& bracket_of(int frames) {
    static camera_bracket three(3);
    static camera_bracket five(5);
    return frames == 3 ? three : five;
}

double own_peak_rss() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) * 1024.0;
}

// Budget: the default, or 0 (every frame not in use parked).
void BM_HDRiMerge(benchmark::State& state) {
    const camera_bracket& b = bracket_of(static_cast<int>(state.range(0)));
    const std::int64_t old = state.range(1) == 0 ? zel::utils::set_memory_budget(0) : zel::utils::get_memory_budget();
    zel::_task_controller_dummy dummy;
    for (auto _ : state) {
        auto result = zel::hdri::HDRi_merge(b.files(), &dummy, true);
        benchmark::DoNotOptimize(result.get());
    }
    zel::utils::set_memory_budget(old);
    state.counters["peak_rss_MB"] = own_peak_rss() / 1e6;
}
BENCHMARK(BM_HDRiMerge)->Args({3, 1})->Args({3, 0})->Args({5, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The merge alone in a fresh process (this program started again on
// BM_HDRiMergeChild): files through ZEL_MERGE_FILES (one per line), the
// budget through ZEL_MERGE_BUDGET.
void BM_HDRiMergeChild(benchmark::State& state) {
    const std::vector<std::string> names = bench_hdri::env_lines("ZEL_MERGE_FILES");
    if (names.empty()) {
        state.SkipWithError("started by BM_HDRiMergeInChild only");
        return;
    }
    zel::initialize();
    zel::common_driver::destroy_subdriver_pools();
    zel::io::register_io_drivers();
    std::list<std::wstring> files;
    for (const auto& name : names)
        files.push_back(zel::utils::utf8_to_wstring(name));
    zel::utils::set_memory_budget(std::atoll(std::getenv("ZEL_MERGE_BUDGET")));
    zel::_task_controller_dummy dummy;
    for (auto _ : state) {
        auto result = zel::hdri::HDRi_merge(files, &dummy, true);
        benchmark::DoNotOptimize(result.get());
    }
    std::printf("VmHWM_kB=%ld\n", bench_hdri::own_vmhwm_kib());
}
BENCHMARK(BM_HDRiMergeChild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Frames, then budget: the default (1) or 0 (every frame not in use parked).
void BM_HDRiMergeInChild(benchmark::State& state) {
    const camera_bracket& b = bracket_of(static_cast<int>(state.range(0)));
    const std::int64_t budget = state.range(1) == 0 ? 0 : zel::utils::default_memory_budget();
    ::setenv("ZEL_MERGE_FILES", bench_hdri::joined_lines(b.paths).c_str(), 1);
    ::setenv("ZEL_MERGE_BUDGET", std::to_string(budget).c_str(), 1);
    for (auto _ : state)
        if (!bench_hdri::run_self_child(state, "BM_HDRiMergeChild"))
            break;
    ::unsetenv("ZEL_MERGE_FILES");
}
BENCHMARK(BM_HDRiMergeInChild)->Args({3, 1})->Args({3, 0})->Args({5, 1})->Args({5, 0})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// dcraw_emu (bilinear, unit white balance, raw colour, linear 16 bit,
// highlights unclipped), align_image_stack -a, enfuse.
void BM_HDRiMerge_Peers(benchmark::State& state) {
    for (const char* tool : {"dcraw_emu", "align_image_stack", "enfuse"})
        if (!zel_test::have_program(tool)) {
            state.SkipWithError((std::string(tool) + " is not installed").c_str());
            for (auto _ : state) {
            }
            return;
        }
    const camera_bracket& b = bracket_of(static_cast<int>(state.range(0)));
    double seconds = 0.0, peak = 0.0, cpu = 0.0;
    for (auto _ : state) {
        seconds = 0.0;
        peak = 0.0;
        cpu = 0.0;
        auto run = [&](const std::vector<std::string>& argv) {
            const zel_test::peer_result r = zel_test::run_peer(argv);
            seconds += r.wall_seconds;
            peak = std::max(peak, static_cast<double>(r.peak_rss_bytes));
            const std::string key = argv[0] + "_peak_MB";
            state.counters[key] = std::max(static_cast<double>(state.counters[key]), r.peak_rss_bytes / 1048576.0);
            state.counters[argv[0] + "_s"] = state.counters[argv[0] + "_s"] + r.wall_seconds;
            cpu += r.cpu_seconds;
        };
        std::vector<std::string> align{"align_image_stack", "-a", b.dir.file("aligned_")};
        for (const std::string& p : b.paths) {
            run({"dcraw_emu", "-q", "0", "-r", "1", "1", "1", "1", "-o", "0", "-4", "-H", "1", "-T", "-Z",
                 p + ".tiff", p});
            align.push_back(p + ".tiff");
        }
        run(align);
        std::vector<std::string> fuse{"enfuse", "-o", b.dir.file("fused.tif")};
        for (std::size_t k = 0; k < b.paths.size(); ++k) {
            char name[48];
            std::snprintf(name, sizeof name, "aligned_%04zu.tif", k);
            fuse.push_back(b.dir.file(name));
        }
        run(fuse);
        state.SetIterationTime(seconds);
    }
    state.counters["peer_s"] = seconds;
    state.counters["peer_peak_rss_MB"] = peak / 1048576.0;  // MiB, as the merge's
    state.counters["peer_cpu_s"] = cpu;
}
BENCHMARK(BM_HDRiMerge_Peers)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
