// Resize to a third and rotation by 5 degrees on the user's road: a 16-bit
// TIFF file read by our reader, the catalogue's transformation, a 16-bit TIFF
// file written by our writer. Each iteration runs our road and then
// ImageMagick's convert (the HDRI build when installed) doing the same on the
// same file, so that both sides see the same load; the counters are medians
// over the iterations: our wall time and its stages (load, the geometry,
// save), the peer's wall time and peak memory, the ratio of the pairs, and
// the CPU time of both sides (all threads), which a busy machine inflates
// less than the wall time.
//   OMP_WAIT_POLICY=passive taskset -c 2-7 bench_transform --benchmark_filter=geometry_road
// The peer runs with ImageMagick's default thread count (all cores the
// process may use); MAGICK_THREAD_LIMIT sets another.
#include <benchmark/benchmark.h>

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/library.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>
#include <zel/transformation/transformations.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "support/brackets.h"
#include "support/peer_runner.h"

namespace {

using clock_type = std::chrono::steady_clock;

void road_set_up() {
    static std::once_flag once;
    std::call_once(once, [] {
        zel::initialize();
        zel::io::register_io_drivers();
        zel::transformation::register_transformations();
    });
}

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A photograph-like sRGB scene (smooth light from deep shadow to near white,
// fine texture, mild colours) written once per size as a 16-bit TIFF.
struct tiff_scene {
    zel_test::temp_folder dir;
    std::string file;

    tiff_scene(int width, int height) : file(dir.file("scene.tif")) {
        road_set_up();
        auto meta = std::make_unique<zel::image::_bitmap_image_meta>(
            width, height, zel::color::make_colorspace_sRGB(false));
        auto bitmap = std::make_unique<zel::image::_bitmap_image_common<float>>(std::move(meta));
        float* p = bitmap->get_buffer().data();
        const double sx = 6000.0 / width, sy = 4000.0 / height;
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                const double x = col * sx, y = row * sy;
                const double light = 5.0 * std::sin(0.0011 * x) * std::cos(0.0017 * y) - 5.2;
                const double texture = 0.3 * std::sin(0.7 * x) * std::sin(0.9 * y);
                for (int c = 0; c < 3; ++c)
                    *p++ = static_cast<float>(
                        std::min(1.0, std::exp2(light + texture + 0.3 * std::sin(0.002 * x + 2 * c))));
            }
        auto image = zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
        save(*image, file);
    }

    static void save(const zel::image::_internal_image& image, const std::string& path) {
        zel::_config_params params;
        params.set("file", wide(path));
        params.set("format", L"tiff");
        params.set("tiff.type", L"16bit");
        zel::_task_controller_dummy controller;
        zel::io::output_driver_save(0, image, params, controller);
    }
};

tiff_scene& road_scene(int width, int height) {
    static std::map<std::pair<int, int>, std::unique_ptr<tiff_scene>> scenes;
    auto& s = scenes[{width, height}];
    if (!s) s = std::make_unique<tiff_scene>(width, height);
    return *s;
}

// User and system time of all threads of this process so far.
double process_cpu_seconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string imagemagick() {
    return zel_test::have_program("convert-im6.q16hdri") ? "convert-im6.q16hdri" : "convert";
}

// Arguments: 0 resize to a third, 1 rotation by 5 degrees (counter-clockwise
// in both programs); the image width (height two thirds of it).
void BM_geometry_road(benchmark::State& state) {
    const bool rotate = state.range(0) == 1;
    const int width = static_cast<int>(state.range(1));
    const int height = width * 2 / 3;
    auto& s = road_scene(width, height);
    const std::string ours_out = s.dir.file("ours.tif");
    const std::string peer_out = s.dir.file("peer.tif");

    zel::_config_params op;
    std::string name;
    std::vector<std::string> peer_op;
    if (rotate) {
        name = "rotate";
        op.set("rotate.angle", L"5");
        peer_op = {"-background", "black", "-rotate", "-5", "+repage"};
    } else {
        name = "resize";
        op.set("resize.width", std::to_wstring(width / 3));
        op.set("resize.height", std::to_wstring(height / 3));
        peer_op = {"-resize", std::to_string(width / 3) + "x" + std::to_string(height / 3) + "!"};
    }
    const std::string peer = imagemagick();
    const bool have_peer = zel_test::have_program(peer);

    std::vector<double> ours, load, geometry, save, theirs, peer_mb, ratios, ours_cpu, theirs_cpu;
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const auto start = clock_type::now();
        zel::_task_controller_dummy controller;
        zel::_config_params in;
        in.set("file", wide(s.file));
        auto image = zel::io::input_driver_load_file(controller, 0, in);
        load.push_back(seconds_since(start));
        const auto t1 = clock_type::now();
        zel::transformation::_transform_driver().run(name, image.get(), op, &controller);
        geometry.push_back(seconds_since(t1));
        const auto t2 = clock_type::now();
        tiff_scene::save(*image, ours_out);
        image.reset();
        save.push_back(seconds_since(t2));
        ours.push_back(seconds_since(start));
        ours_cpu.push_back(process_cpu_seconds() - cpu_start);
        state.SetIterationTime(ours.back());

        if (have_peer) {
            std::vector<std::string> argv = {peer, s.file};
            argv.insert(argv.end(), peer_op.begin(), peer_op.end());
            for (const char* a : {"-depth", "16", "-compress", "None"}) argv.push_back(a);
            argv.push_back(peer_out);
            const zel_test::peer_result r = zel_test::run_peer(argv);
            if (!r.ok()) {
                state.SkipWithError((peer + " failed: " + r.err.substr(0, 200)).c_str());
                return;
            }
            theirs.push_back(r.wall_seconds);
            theirs_cpu.push_back(r.cpu_seconds);
            peer_mb.push_back(double(r.peak_rss_bytes) / (1024.0 * 1024.0));
            ratios.push_back(ours.back() / r.wall_seconds);
        }
    }
    state.counters["ours_s"] = median(ours);
    state.counters["load_s"] = median(load);
    state.counters["geometry_s"] = median(geometry);
    state.counters["save_s"] = median(save);
    state.counters["ours_cpu_s"] = median(ours_cpu);
    if (have_peer) {
        state.counters["im_s"] = median(theirs);
        state.counters["im_MB"] = median(peer_mb);
        state.counters["im_cpu_s"] = median(theirs_cpu);
        state.counters["ratio"] = median(ratios);  // of the pairs run back to back
    }
    state.SetLabel(rotate ? "rotate 5 deg" : "resize to a third");
}

BENCHMARK(BM_geometry_road)
    ->ArgsProduct({{0, 1}, {3000, 6000}})
    ->ArgNames({"rotate", "width"})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
