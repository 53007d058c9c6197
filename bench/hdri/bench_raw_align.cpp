// RAW alignment of a developed 24 Mpx CFA DNG pair of known camera motion
// (the aligner's estimation plus the resampling), and in the same run
// align_image_stack -a on dcraw_emu's 16-bit TIFFs of the same files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <zel/common_driver/common_driver.h>
#include <zel/hdri/align_images.h>
#include <zel/hdri/merge_image.h>
#include <zel/io/factories.h>
#include <zel/library.h>
#include <zel/task_controller.h>
#include <zel/utils/charconv.h>
#include <zel/utils/memory_budget.h>

#include "support/brackets.h"
#include "support/dng_writer.h"
#include "support/peer_runner.h"

namespace {

constexpr int kAlignWidth = 6000, kAlignHeight = 4000;

struct dng_pair {
    zel_test::temp_folder dir;
    std::string ref_path, src_path;
    // Motion about the image centre of the 6000 x 4000 pair.
    zel_test::motion truth = zel_test::motion::about(kAlignWidth / 2.0, kAlignHeight / 2.0, 0.004, 5.0, -3.0);
    dng_pair() {
        zel::initialize();
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
        // A budget of 2^40 bytes.
        zel::utils::set_memory_budget(std::int64_t{1} << 40);
        ref_path = dir.file("ref.dng");
        src_path = dir.file("src.dng");
        zel_test::dng_options o;
        o.scene = {kAlignWidth, kAlignHeight, 3, 2.0};
        o.shot = {1.0 / 125.0, 8.0, 100};
        zel_test::write_dng(o, ref_path);
        // The source DNG uses the same options as the reference plus the camera motion, so truth
        // is the only difference between them.
        o.camera = truth;
        zel_test::write_dng(o, src_path);
    }
};

dng_pair& align_pair() {
    static dng_pair p;
    return p;
}

void BM_RawAlign24Mpx(benchmark::State& state) {
    dng_pair& p = align_pair();
    zel::_task_controller_dummy quiet;
    zel::hdri::_merge_image ref(zel::utils::utf8_to_wstring(p.ref_path), quiet);
    zel::hdri::_merge_image src(zel::utils::utf8_to_wstring(p.src_path), quiet);
    // Both images are brought into memory before timing starts.
    ref.swap_in();
    src.swap_in();
    const auto& buffer = src.get_image().get_buffer();
    // A copy of the unaligned source, restored after each iteration so every estimation starts
    // from the same pixels.
    const std::vector<float> original(buffer.data(), buffer.data() + buffer.count());
    float dx = 0, dy = 0, angle = 0;
    for (auto _ : state) {
        const auto m = zel::hdri::make_plane_motion_aligner(ref, src, 1.0f, quiet);
        m->apply(src);
        dx = m->dx;
        dy = m->dy;
        angle = m->angle;
        // The restore runs with timing paused, so only estimation and resampling are measured.
        state.PauseTiming();
        std::memcpy(src.get_image().get_buffer().data(), original.data(), original.size() * sizeof(float));
        state.ResumeTiming();
    }
    double tx, ty;
    // The true source point of pixel (0, 0) is the true shift to compare with dx and dy. The true
    // angle is reported negated next to the estimate.
    p.truth.source_point(0, 0, tx, ty);
    state.counters["dx"] = dx;
    state.counters["dy"] = dy;
    state.counters["angle_mrad"] = angle * 1000.0;
    state.counters["true_dx"] = tx;
    state.counters["true_dy"] = ty;
    state.counters["true_angle_mrad"] = -p.truth.angle * 1000.0;
    // The largest distance of a mapped corner or the centre from the truth.
    double worst = 0.0;
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {kAlignWidth - 1, 0}, {0, kAlignHeight - 1}, {kAlignWidth - 1, kAlignHeight - 1}, {kAlignWidth / 2, kAlignHeight / 2}}) {
        double sx, sy;
        p.truth.source_point(x, y, sx, sy);
        // Each point is mapped with the estimate as (x c + y s + dx, -x s + y c + dy) and compared
        // with the truth's source point. The largest distance over the four corners and the centre
        // is reported.
        worst = std::max(worst, std::hypot(x * c + y * s + dx - sx, -x * s + y * c + dy - sy));
    }
    state.counters["worst_px"] = worst;
}
BENCHMARK(BM_RawAlign24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// align_image_stack -a (estimation and writing the remapped images) on
// dcraw_emu's 16-bit TIFFs of the same pair; dcraw_emu runs before timing.
void BM_RawAlign24Mpx_AlignImageStack(benchmark::State& state) {
    if (!zel_test::have_program("align_image_stack") || !zel_test::have_program("dcraw_emu")) {
        state.SkipWithError("align_image_stack or dcraw_emu is not installed (hugin-tools, libraw-bin)");
        for (auto _ : state) {
        }
        return;
    }
    dng_pair& p = align_pair();
    for (const auto& f : {p.ref_path, p.src_path})
        zel_test::run_peer({"dcraw_emu", "-T", "-4", "-w", f});
    const std::string prefix = p.dir.file("aligned_");
    zel_test::peer_result last;
    for (auto _ : state) {
        last = zel_test::run_peer(
            {"align_image_stack", "-a", prefix, p.ref_path + ".tiff", p.src_path + ".tiff"});
        state.SetIterationTime(last.wall_seconds);
    }
    if (!last.ok()) {
        // Only the last 400 characters of the error output are kept in the message.
        const std::string tail = last.err.size() > 400 ? last.err.substr(last.err.size() - 400) : last.err;
        state.SkipWithError(("align_image_stack failed: " + tail).c_str());
        return;
    }
    state.counters["cpu_s"] = last.cpu_seconds;
    state.counters["peak_rss_MB"] = last.peak_rss_bytes / 1048576.0;
}
BENCHMARK(BM_RawAlign24Mpx_AlignImageStack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
