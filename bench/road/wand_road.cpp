// The dynamic range mapping road as a user takes it, in a process of its own:
// a file in (OpenEXR or Radiance), the Fast ("wand-contrast") or Quality
// ("3wand-shl") mode, a JPEG of quality 90 out. Prints the wall time of each
// step (load, mode, save) so that bench/road/wand_road.sh can set the whole
// road and its parts beside luminance-hdr-cli on the same file.
//   wand_road <in.exr|in.hdr> <fast|quality> <out.jpg>
//   wand_road --scene <width> <height> <out.exr> <out.hdr>
//     (the test scene as OpenEXR half/zip and as run-length Radiance)
#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/image/bitmap_image.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/library.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>
#include <zel/transformation/transformations.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <fstream>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "../transform/scene.h"

namespace {

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of the whole process (all threads), in seconds: steadier
// than the wall time on a busy machine.
double cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Run-length scan lines of RGBE pixels (the form Radiance writers use), the
// runs of each component in literal stretches of up to 128 bytes.
void write_radiance(const zel::image::_bitmap_image_common<float>& rgb, const std::string& file) {
    const int width = rgb.get_meta().get_width(), height = rgb.get_meta().get_height();
    std::ofstream out(file, std::ios::binary);
    out << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " << height << " +X " << width << "\n";
    std::vector<unsigned char> line(std::size_t(width) * 4);
    const float* p = rgb.get_buffer().data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 3) {
            const float r = std::max(p[0], 0.0f), g = std::max(p[1], 0.0f), b = std::max(p[2], 0.0f);
            const float m = std::max({r, g, b});
            unsigned char* q = &line[std::size_t(x) * 4];
            if (m < 1e-32f) {
                q[0] = q[1] = q[2] = q[3] = 0;
                continue;
            }
            int e;
            const float s = std::frexp(m, &e) * 256.0f / m;
            q[0] = static_cast<unsigned char>(r * s);
            q[1] = static_cast<unsigned char>(g * s);
            q[2] = static_cast<unsigned char>(b * s);
            q[3] = static_cast<unsigned char>(e + 128);
        }
        out.put(2).put(2).put(char(width >> 8)).put(char(width & 0xFF));
        for (int c = 0; c < 4; ++c)
            for (int x = 0; x < width; x += 128) {
                const int n = std::min(128, width - x);
                out.put(char(n));
                for (int k = 0; k < n; ++k) out.put(char(line[std::size_t(x + k) * 4 + c]));
            }
    }
}

int make_scene(int width, int height, const std::string& exr, const std::string& hdr) {
    const auto image = bench_scene::make_scene(width, height);
    zel::_config_params params;
    params.set("file", wide(exr));
    params.set("format", L"exr");
    params.set("original", L"false");
    zel::_task_controller_dummy none;
    zel::io::output_driver_save(0, *image, params, none);
    zel::image::_bitmap_image_common<float> rgb(std::make_unique<zel::image::_bitmap_image_meta>(
        width, height, zel::color::make_colorspace_sRGB(false)));
    zel::cmss::convert_from_internal(*image, rgb, none, 0);
    write_radiance(rgb, hdr);
    return 0;
}

int run(const std::string& in, const std::string& mode, const std::string& out) {
    const std::string step = mode == "quality" ? "3wand-shl" : "wand-contrast";
    zel::_task_controller_dummy none;
    auto start = std::chrono::steady_clock::now();
    double cpu = cpu_seconds();
    zel::_config_params load;
    load.set("file", wide(in));
    auto image = zel::io::input_driver_load_file(none, 0, load);
    const double load_s = seconds_since(start);
    const double load_cpu = cpu_seconds() - cpu;

    start = std::chrono::steady_clock::now();
    cpu = cpu_seconds();
    const zel::transformation::_transform_driver driver;
    driver.run(step, image.get(), zel::_config_params(), &none);
    const double mode_s = seconds_since(start);
    const double mode_cpu = cpu_seconds() - cpu;

    start = std::chrono::steady_clock::now();
    cpu = cpu_seconds();
    zel::_config_params save;
    save.set("file", wide(out));
    save.set("format", L"jpeg");
    save.set("jpeg.quality", L"90");
    save.set("jpeg.optimize", L"false");
    save.set("original", L"false");
    zel::io::output_driver_save(1, *image, save, none);
    const double save_s = seconds_since(start);
    const double save_cpu = cpu_seconds() - cpu;
    std::printf("load %.3f mode %.3f save %.3f cpu_load %.3f cpu_mode %.3f cpu_save %.3f\n", load_s, mode_s,
                save_s, load_cpu, mode_cpu, save_cpu);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        zel::initialize();
        zel::io::register_io_drivers();
        bench_scene::set_up();
        if (argc == 6 && std::string(argv[1]) == "--scene")
            return make_scene(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
        if (argc == 4) return run(argv[1], argv[2], argv[3]);
        std::fprintf(stderr, "usage: wand_road <in> <fast|quality> <out.jpg> | --scene <w> <h> <out.exr> <out.hdr>\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wand_road: %s\n", e.what());
        return 1;
    }
}
