// luminance-hdr-cli (Debian package luminance-hdr, installed on demand by
// bench/peers/setup.sh) tone-mapping the scene of the dynamic range mapping
// benchmarks, written as OpenEXR, with its reinhard02 and mantiuk06
// operators. Reports the peer's wall time, CPU time and peak memory; the
// comparison with our modes is made by bench/peers/wand_peer.sh.
#include <benchmark/benchmark.h>

#include <zel/config_params.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>

#include <string>
#include <vector>

#include "scene.h"
#include "support/brackets.h"
#include "support/peer_runner.h"

namespace {

struct exr_scene {
    zel_test::temp_folder dir;
    std::string file = dir.file("scene.exr");

    exr_scene() {
        zel::io::register_io_drivers();
        const auto image = bench_scene::make_scene();
        zel::_config_params params;
        params.set("file", std::wstring(file.begin(), file.end()));
        params.set("format", L"exr");
        zel::_task_controller_dummy controller;
        zel::io::output_driver_save(0, *image, params, controller);
    }
};

exr_scene& wand_peer_scene() {
    static exr_scene s;
    return s;
}

void run_luminance(benchmark::State& state, const std::string& tmo) {
    const std::string program = "luminance-hdr-cli";
    if (!zel_test::have_program(program)) {
        state.SkipWithError((program + " is not installed (Debian package " + zel_test::debian_package_of(program) +
                             "; run bench/peers/setup.sh)")
                                .c_str());
        return;
    }
    auto& s = wand_peer_scene();
    zel_test::peer_result last;
    for (auto _ : state) {
        last = zel_test::run_peer({program, "-l", s.file, "--tmo", tmo, "-o", s.dir.file(tmo + ".jpg")});
        state.SetIterationTime(last.wall_seconds);
    }
    if (!last.ok()) {
        state.SkipWithError(("luminance-hdr-cli failed: " + last.err.substr(0, 200)).c_str());
        return;
    }
    state.counters["peak_MB"] = double(last.peak_rss_bytes) / (1024.0 * 1024.0);
    state.counters["cpu_s"] = last.cpu_seconds;
}

void BM_wand_peer_reinhard02(benchmark::State& state) { run_luminance(state, "reinhard02"); }
void BM_wand_peer_mantiuk06(benchmark::State& state) { run_luminance(state, "mantiuk06"); }

BENCHMARK(BM_wand_peer_reinhard02)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_wand_peer_mantiuk06)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
