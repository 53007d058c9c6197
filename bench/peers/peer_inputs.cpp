// bench_peer_inputs: the synthetic input files of the peer table
// (bench/peers/table.sh), made by the library (OpenEXR, through the editor's
// writer road) and the tests' writers (TIFF, JPEG with EXIF, DNG). Kept apart
// from bench_peer_job, so that the jobs' program loads only the libraries the
// editor loads (the tests' writers bring libtiff). Not a user feature: a
// bench program.
//
//   bench_peer_inputs <folder> <width> <height>
//       scene.exr (half, zip), scene16.tif (16-bit sRGB), bracket_<k>.jpg (3
//       JPEG exposures 2 EV apart with camera motion and EXIF), pair_<k>.jpg
//       (2 JPEGs of one exposure, the second moved), raw3_<k>.dng and
//       raw5_<k>.dng (CFA DNG brackets 1 EV apart with camera motion)
// oneTBB before Qt, whose `emit` keyword clashes with a oneTBB member name.
#include <zel/threads.h>

#include <QString>

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>
#include <zel/utils/charconv.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/zelinstance.h"
#include "support/brackets.h"
#include "support/dng_writer.h"
#include "support/scene.h"

namespace {

using bitmap = zel::image::_bitmap_image_common<float>;

std::wstring wide(const std::string& s) { return zel::utils::utf8_to_wstring(s); }

void save(const zel::image::_internal_image& image, const std::string& path,
          const std::vector<std::pair<std::string, std::wstring>>& options, zel::_task_controller& controller) {
    zel::_config_params params;
    params.set("file", wide(path));
    params.set("format", _zelinstance::get_instance()->file_type_of(QString::fromStdString(path)).toStdWString());
    params.set("original", L"false");
    for (const auto& [key, value] : options) params.set(key, value);
    zel::io::output_driver_save(1, image, params, controller);
}

// The synthetic inputs, made by the library (EXR) and the tests' writers
// (TIFF, JPEG with EXIF, DNG).
void make(const std::string& folder, int w, int h) {
    zel::_task_controller_dummy none;
    const double fine = w >= 6000 ? 5.0 : 3.0;  // detail near the motion estimation's reduction
    {
        // The scene's radiance in linear sRGB, about 14 stops, as OpenEXR.
        zel_test::scene_options so{w, h, 3, fine};
        so.window = true;
        const zel_test::scene scene(so);
        auto image = std::make_unique<bitmap>(
            std::make_unique<zel::image::_bitmap_image_meta>(w, h, zel::color::make_colorspace_sRGB(false)));
        float* p = image->get_buffer().data();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double L = scene.radiance(x, y);
                for (int c = 0; c < 3; ++c)
                    p[3 * (std::size_t(y) * w + x) + c] = float(L * zel_test::scene::tint[c]);
            }
        auto working = zel::cmss::convert_to_internal(std::move(image), none, 1);
        save(*working, folder + "/scene.exr", {}, none);
    }
    {
        zel_test::bracket_options o;
        o.scene = {w, h, 3, fine};
        o.ev_steps = {0.0};
        o.format = zel_test::bracket_format::tiff16;
        o.write_exif = false;
        const auto b = zel_test::make_bracket(o, folder, "scene16");
        std::rename(b.paths[0].c_str(), (folder + "/scene16.tif").c_str());
    }
    {
        zel_test::bracket_options o;
        o.scene = {w, h, 11, fine};
        o.ev_steps = {-2.0, 0.0, 2.0};
        o.jpeg_quality = 92;
        o.motions = {zel_test::motion{}, zel_test::motion::about(0.5 * w, 0.5 * h, 0.002, 3.0, -2.0),
                     zel_test::motion::about(0.5 * w, 0.5 * h, -0.002, -2.5, 3.0)};
        zel_test::make_bracket(o, folder, "bracket");
    }
    {
        zel_test::bracket_options o;
        o.scene = {w, h, 3, fine};
        o.ev_steps = {0.0, 0.0};
        o.motions = {zel_test::motion{}, zel_test::motion::about(0.5 * w, 0.5 * h, 0.004, 3.5, -2)};
        o.write_exif = false;
        zel_test::make_bracket(o, folder, "pair");
    }
    for (int frames : {3, 5})
        for (int k = 0; k < frames; ++k) {
            zel_test::dng_options o;
            o.scene = {w, h, 3, fine};
            o.shot = {std::ldexp(1.0 / 250.0, k), 8.0, 100};
            o.multiplier = std::ldexp(1.0, k - 8);
            o.camera = zel_test::motion::about(0.5 * w, 0.5 * h, 0.001 * k, 4.0 * k, -3.0 * k);
            zel_test::write_dng(o, folder + "/raw" + std::to_string(frames) + "_" + std::to_string(k) + ".dng");
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_peer_inputs <folder> <width> <height> (see bench/peers/README.md)\n");
        return 2;
    }
    try {
        _zelinstance::get_instance();
        make(argv[1], std::atoi(argv[2]), std::atoi(argv[3]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make: %s\n", e.what());
        return 1;
    }
    return 0;
}
