// The RAW merge on the user's road beside HDRMerge: 3 and 5 CFA DNG brackets
// of 24 Mpx with camera motion (the tests' DNG writer), alignment on, file in
// and file out. Ours (HDRi_merge, the result saved as OpenEXR) runs in a
// fresh process of this program, HDRMerge (`hdrmerge -o out.dng`, DNG out,
// QT_QPA_PLATFORM=offscreen) through the peer runner; the two alternate, each
// `runs` times, and the counters give both medians of wall time and peak RSS,
// their ratios and the machine's load before and after.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include <zel/cmss/converter.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_params.h>
#include <zel/hdri/raw_merger.h>
#include <zel/image/internal_image.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/library.h>
#include <zel/task_controller.h>
#include <zel/utils/charconv.h>

#include "bench_child.h"
#include "support/brackets.h"
#include "support/dng_writer.h"
#include "support/peer_runner.h"

namespace {

constexpr int kRawPeerWidth = 6000, kRawPeerHeight = 4000;

struct peer_bracket {
    zel_test::temp_folder dir;
    std::vector<std::string> paths;
    explicit peer_bracket(int frames) {
        for (int k = 0; k < frames; ++k) {
            zel_test::dng_options o;
            o.scene = {kRawPeerWidth, kRawPeerHeight, 3, 5.0};
            o.scene.window = true;
            o.shot = {std::ldexp(1.0 / 250.0, k), 8.0, 100};
            o.multiplier = std::ldexp(1.0, k - 8);
            o.camera = zel_test::motion::about(0.5 * kRawPeerWidth, 0.5 * kRawPeerHeight, 0.001 * k, 4.0 * k, -3.0 * k);
            paths.push_back(dir.file("frame" + std::to_string(k) + ".dng"));
            zel_test::write_dng(o, paths.back());
        }
    }
};

double load_average() {
    double one = 0.0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The child: ZEL_RAWPEER_FILES (one per line) merged, turned into the working
// image and saved to ZEL_RAWPEER_OUT.
void BM_RawMergeRoadChild(benchmark::State& state) {
    const std::vector<std::string> names = bench_hdri::env_lines("ZEL_RAWPEER_FILES");
    const char* out = std::getenv("ZEL_RAWPEER_OUT");
    if (names.empty() || !out) {
        state.SkipWithError("started by BM_RawMergeRoad only");
        return;
    }
    zel::initialize();
    zel::common_driver::destroy_subdriver_pools();
    zel::io::register_io_drivers();
    std::list<std::wstring> files;
    for (const auto& name : names)
        files.push_back(zel::utils::utf8_to_wstring(name));
    zel::_task_controller_dummy dummy;
    for (auto _ : state) {
        auto result = zel::hdri::HDRi_merge(files, &dummy, true);
        zel::_config_params params;
        params.set("file", zel::utils::utf8_to_wstring(out));
        params.set("format", L"auto");
        // As the editor takes a merge: into the working image, then saved.
        auto image = zel::cmss::convert_to_internal(std::move(result), dummy, 1);
        zel::io::output_driver_save(0, *image, params, dummy);
    }
    std::printf("VmHWM_kB=%ld\n", bench_hdri::own_vmhwm_kib());
}
BENCHMARK(BM_RawMergeRoadChild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Frames; ours and HDRMerge alternate three times.
void BM_RawMergeRoad(benchmark::State& state) {
    if (!zel_test::have_program("hdrmerge")) {
        state.SkipWithError("hdrmerge is not installed (Debian package hdrmerge)");
        for (auto _ : state) {
        }
        return;
    }
    const int frames = static_cast<int>(state.range(0));
    const peer_bracket b(frames);
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        state.SkipWithError("cannot find this program");
        return;
    }
    ::setenv("ZEL_RAWPEER_FILES", bench_hdri::joined_lines(b.paths).c_str(), 1);
    ::setenv("ZEL_RAWPEER_OUT", b.dir.file("ours.exr").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const double load_before = load_average();
    std::vector<double> our_s, our_mb, peer_s, peer_mb;
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            const auto ours = zel_test::run_peer({self, "--benchmark_filter=^BM_RawMergeRoadChild/"});
            if (!ours.ok()) {
                state.SkipWithError(("merge failed: " + ours.err).c_str());
                break;
            }
            our_s.push_back(ours.wall_seconds);
            our_mb.push_back(ours.peak_rss_bytes / 1e6);
            std::vector<std::string> argv{"hdrmerge", "-o", b.dir.file("peer.dng")};
            argv.insert(argv.end(), b.paths.begin(), b.paths.end());
            const auto peer = zel_test::run_peer(argv);
            if (!peer.ok()) {
                state.SkipWithError(("hdrmerge failed: " + peer.err).c_str());
                break;
            }
            peer_s.push_back(peer.wall_seconds);
            peer_mb.push_back(peer.peak_rss_bytes / 1e6);
        }
        state.SetIterationTime(median(our_s));
    }
    ::unsetenv("ZEL_RAWPEER_FILES");
    state.counters["ours_s"] = median(our_s);
    state.counters["ours_MB"] = median(our_mb);
    state.counters["peer_s"] = median(peer_s);
    state.counters["peer_MB"] = median(peer_mb);
    state.counters["time_ratio"] = median(our_s) / std::max(median(peer_s), 1e-9);
    state.counters["mem_ratio"] = median(our_mb) / std::max(median(peer_mb), 1e-9);
    state.counters["load_before"] = load_before;
    state.counters["load_after"] = load_average();
}
BENCHMARK(BM_RawMergeRoad)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
