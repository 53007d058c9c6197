// Motion estimation on a 24 Mpx JPEG pair (reduction factor 5) beside
// align_image_stack from hugin-tools on the same files, when installed
// (bench/peers/setup.sh). Reports the peer's time and peak memory, its
// roll, yaw and pitch converted to pixels, and our estimate with the truth.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <sys/resource.h>

#include <zel/color/colorspace.h>
#include <zel/hdri/plane_motion.h>
#include <zel/image/bitmap_image.h>

#include "support/brackets.h"
#include "support/peer_runner.h"

namespace {

using motion_peer_bitmap = zel::image::_bitmap_image_common<float>;

struct jpeg_pair {
    zel_test::temp_folder dir;
    zel_test::bracket files;
    // A default member initializer, so truth is set before the constructor body passes it to the
    // bracket.
    zel_test::motion truth = zel_test::motion::about(3000, 2000, 0.004, 3.5, -2);
    std::unique_ptr<motion_peer_bitmap> P, Q;

    jpeg_pair() {
        zel_test::bracket_options o;
        o.scene = {6000, 4000, 3, 5.0};
        // Two frames at the same exposure, differing only by the truth motion.
        o.ev_steps = {0.0, 0.0};
        o.motions = {zel_test::motion{}, truth};
        o.write_exif = false;
        files = zel_test::make_bracket(o, dir.path(), "pair");
        P = load(files.paths[0]);
        Q = load(files.paths[1]);
    }

    // Decodes with the test decoder and converts sRGB codes to linear, independently of the
    // library's loader.
    static std::unique_ptr<motion_peer_bitmap> load(const std::string& path) {
        int w = 0, h = 0;
        std::vector<float> rgb = zel_test::decode_jpeg(path, w, h);
        for (float& v : rgb)
            v = static_cast<float>(zel_test::srgb_decode(v));
        auto meta = std::make_unique<zel::image::_bitmap_image_meta>(
            w, h, zel::color::make_colorspace_sRGB(false));
        auto image = std::make_unique<motion_peer_bitmap>(std::move(meta));
        std::memcpy(image->get_buffer().data(), rgb.data(), rgb.size() * sizeof(float));
        return image;
    }
};

jpeg_pair& motion_peer_pair() {
    static jpeg_pair p;
    return p;
}

void BM_ShiftRotateJpeg24Mpx(benchmark::State& state) {
    jpeg_pair& p = motion_peer_pair();
    zel::_task_controller_dummy quiet;
    float tx = 0, ty = 0, sin_a = 0;
    // Sums user and system time of the whole process, so time spent on every thread counts.
    auto cpu_now = [] {
        struct rusage u {};
        ::getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    const double cpu_start = cpu_now();
    for (auto _ : state) {
        zel::hdri::_plane_motion_shift_rotate m(*p.P, *p.Q, 1.0f / 128.0f, 0.5f, quiet);
        // The reported estimate is the last iteration's.
        tx = m.tx();
        ty = m.ty();
        sin_a = m.sin_a();
    }
    // Process CPU time (all threads) per estimation: steadier than wall time
    // on a shared machine.
    state.counters["cpu_s"] = (cpu_now() - cpu_start) / static_cast<double>(state.iterations());
    state.counters["tx"] = tx;
    state.counters["ty"] = ty;
    // asin turns the sine back into radians, and the factor of 1000 gives mrad.
    state.counters["angle_mrad"] = std::asin(sin_a) * 1000.0;
    state.counters["true_tx"] = p.truth.tx;
    state.counters["true_ty"] = p.truth.ty;
    state.counters["true_angle_mrad"] = p.truth.angle * 1000.0;
}
BENCHMARK(BM_ShiftRotateJpeg24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Reads "v" (field of view), "r", "p", "y" of the image lines of a .pto.
bool read_pto(const std::string& path, double& hfov, double& roll, double& pitch, double& yaw) {
    std::ifstream in(path);
    std::string line;
    int image = 0;
    while (std::getline(in, line)) {
        if (line.rfind("i ", 0) != 0)
            continue;
        if (image++ == 0)
            continue;  // the anchor
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w.size() < 2)
                continue;
            const char key = w[0];
            const char* value = w.c_str() + 1;
            if (key == 'v' && w[1] != '=')
                hfov = std::atof(value);
            else if (key == 'r' && w[1] != '=')
                roll = std::atof(value);
            else if (key == 'p' && w[1] != '=')
                pitch = std::atof(value);
            else if (key == 'y' && w[1] != '=')
                yaw = std::atof(value);
        }
        return true;
    }
    return false;
}

void BM_AlignImageStackJpeg24Mpx(benchmark::State& state) {
    if (!zel_test::have_program("align_image_stack")) {
        state.SkipWithError("align_image_stack is not installed (Debian package hugin-tools; "
                            "run bench/peers/setup.sh)");
        return;
    }
    jpeg_pair& p = motion_peer_pair();
    const std::string pto = p.dir.file("pair.pto");
    zel_test::peer_result last;
    for (auto _ : state) {
        // Each iteration overwrites the same .pto. Only the last run's status and figures are
        // checked and reported.
        last = zel_test::run_peer(
            {"align_image_stack", "-p", pto, p.files.paths[0], p.files.paths[1]});
        state.SetIterationTime(last.wall_seconds);
    }
    if (!last.ok()) {
        state.SkipWithError(("align_image_stack failed: " + last.err).c_str());
        return;
    }
    state.counters["peak_rss_MB"] = last.peak_rss_bytes / 1048576.0;
    state.counters["cpu_s"] = last.cpu_seconds;
    // The defaults stand for any field the .pto lacks.
    double hfov = 50, roll = 0, pitch = 0, yaw = 0;
    if (read_pto(pto, hfov, roll, pitch, yaw)) {
        const double pi = 3.14159265358979323846;
        // 3000 is half of the 6000-pixel width, so focal = (w/2) / tan(hfov/2). At hfov 50 this is
        // 3000 / 0.4663, about 6434 px.
        const double focal = 3000.0 / std::tan(hfov * pi / 360.0);  // pixels
        state.counters["roll_mrad"] = roll * pi / 180.0 * 1000.0;
        // The yaw and pitch angles become pixel shifts as tan(angle) * focal, for comparison with
        // our tx and ty.
        state.counters["yaw_px"] = std::tan(yaw * pi / 180.0) * focal;
        state.counters["pitch_px"] = std::tan(pitch * pi / 180.0) * focal;
        state.counters["hfov_deg"] = hfov;
    }
}
BENCHMARK(BM_AlignImageStackJpeg24Mpx)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
