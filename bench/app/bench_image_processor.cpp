// The editor's main road on a 24 Mpx Radiance file (6000 x 4000, made by
// ImageMagick): open it as a document state, apply the Fast dynamic range
// mapping ("wand-contrast") through the image processor, save a JPEG of
// quality 90 -- beside the same library calls made directly, and beside
// luminance-hdr-cli's reinhard02 operator on the same file (through the peer
// runner).
//
// The direct run makes the library calls the editor makes: load the file,
// convert the loaded image for the display, run the operation, convert the
// result for the display, save. What it leaves out is the editor's own work:
// reading through Qt's file classes, the document states, the copy that keeps
// the opened state intact for undo, progress and trace. A second direct run
// without the two display conversions (load, run, save) is shown for
// reference.
#include <benchmark/benchmark.h>

#include <QString>

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/historic_image.h"
#include "core/image_processor.h"
#include "core/operation.h"
#include "core/zelinstance.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/image_converter.h"
#include "support/brackets.h"
#include "support/peer_runner.h"
#include "task/progress_reporter.h"

namespace {

struct radiance_scene {
    zel_test::temp_folder dir;
    std::string file = dir.file("scene.hdr");
    bool ok = false;

    radiance_scene() {
        _zelinstance::get_instance();
        // Brightness from 0 to 16 across the frame with a swirl of texture.
        const std::string command = "convert -size 6000x4000 gradient:#000008-#fff4e0 -swirl 180 "
                                    "-evaluate multiply 16 '" + file + "' 2>/dev/null";
        ok = std::system(command.c_str()) == 0;
    }
};

radiance_scene& processor_scene() {
    static radiance_scene s;
    return s;
}

zel::_config_params jpeg_params(const std::string& file) {
    zel::_config_params params;
    params.set("file", QString::fromStdString(file).toStdWString());
    params.set("format", L"jpeg");
    params.set("jpeg.quality", L"90");
    params.set("jpeg.optimize", L"false");
    params.set("original", L"false");
    return params;
}

bool skip_without_scene(benchmark::State& state) {
    if (processor_scene().ok) return false;
    state.SkipWithError("ImageMagick's convert could not make the Radiance scene");
    return true;
}

void BM_processor_app(benchmark::State& state) {
    if (skip_without_scene(state)) return;
    auto& s = processor_scene();
    const _operation_ui operation(_operation_lib("wand-contrast"), 1);
    _progress_reporter* reporter = _progress_reporter::get_instance();
    for (auto _ : state) {
        reporter->reset();
        auto opened = _historic_image::load_from_file(QString::fromStdString(s.file), 0);
        reporter->reset();
        std::unique_ptr<_historic_image> result;
        _image_processor processor;
        processor.process(opened.get(), result, operation);
        reporter->reset();
        processor.save(result.get(), jpeg_params(s.dir.file("app.jpg")));
    }
}

// The display bitmap of an image through the display converter: the
// library's conversion into the same kind of four-byte bitmap the editor
// shows.
std::unique_ptr<_bitmap_image_rgb32> to_display(const zel::image::_internal_image& image,
                                                const zel::cmss::_converter& converter, float exposure,
                                                zel::_task_controller& controller) {
    auto meta = std::make_unique<zel::image::_bitmap_image_meta>(image.get_width(), image.get_height(),
                                                                 converter.get_to().clone());
    meta->set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(image.get_B0()));
    auto bitmap = _bitmap_image_rgb32::create(std::move(meta), 0);
    bitmap->set_display_exposure(exposure);
    converter.convert_from_internal(image, *bitmap, controller);
    return bitmap;
}

void run_direct(benchmark::State& state, bool display) {
    if (skip_without_scene(state)) return;
    auto& s = processor_scene();
    const zel::transformation::_transform_driver* driver = _zelinstance::get_instance()->get_transform_driver();
    _image_converter* shown = _zelinstance::get_instance()->get_image_converter();
    const zel::cmss::_converter& converter = shown->converter();
    const float exposure = shown->display_brightness();
    zel::_task_controller_dummy none;
    for (auto _ : state) {
        zel::_config_params in;
        in.set("file", QString::fromStdString(s.file).toStdWString());
        in.set("format", L"pic");
        auto image = zel::io::input_driver_load_file(none, 0, in);
        std::unique_ptr<_bitmap_image_rgb32> opened, result;
        if (display) opened = to_display(*image, converter, exposure, none);
        driver->run("wand-contrast", image.get(), zel::_config_params(), &none);
        if (display) result = to_display(*image, converter, exposure, none);
        zel::io::output_driver_save(1, *image, jpeg_params(s.dir.file("direct.jpg")), none);
    }
}

void BM_processor_direct(benchmark::State& state) { run_direct(state, true); }

void BM_processor_direct_without_display(benchmark::State& state) { run_direct(state, false); }

void BM_processor_peer_reinhard02(benchmark::State& state) {
    if (skip_without_scene(state)) return;
    const std::string program = "luminance-hdr-cli";
    if (!zel_test::have_program(program)) {
        state.SkipWithError((program + " is not installed (Debian package " + zel_test::debian_package_of(program) +
                             "; run bench/peers/setup.sh)")
                                .c_str());
        return;
    }
    auto& s = processor_scene();
    zel_test::peer_result last;
    for (auto _ : state) {
        last = zel_test::run_peer(
            {program, "-l", s.file, "--tmo", "reinhard02", "-q", "90", "-o", s.dir.file("peer.jpg")});
        state.SetIterationTime(last.wall_seconds);
    }
    if (!last.ok()) {
        state.SkipWithError(("luminance-hdr-cli failed: " + last.err.substr(0, 200)).c_str());
        return;
    }
    state.counters["peak_MB"] = double(last.peak_rss_bytes) / (1024.0 * 1024.0);
}

BENCHMARK(BM_processor_app)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_processor_direct)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_processor_direct_without_display)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_processor_peer_reinhard02)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
