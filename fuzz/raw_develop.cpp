// RAW development of whatever the camera RAW reader makes of the bytes in its
// own-processing mode: develop, as-shot white, white balance, highlight test
// and blend, and a scaled preview, all driven by the file's metadata.
// fuzz-link: zel
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/library.h>
#include <zel/raw/development.h>
#include <zel/raw/raw_image.h>
#include <zel/task_controller.h>

#include "fuzz_library_start.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_library();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        auto file = zel::io::input_factories().open("raw", in);
        zel::_config_params params;
        params.set_bool("libraw", false);
        file->apply_options(params);
        zel::_task_controller_dummy controller;
        auto image = file->create_image(controller);
        auto* raw = dynamic_cast<zel::raw::_raw_image*>(image.get());
        if (raw == nullptr) return 0;
        image.release();
        zel::raw::_processor processor{std::unique_ptr<zel::raw::_raw_image>(raw)};
        auto bitmap = processor.create_bitmap(controller);
        (void)zel::raw::has_overlights(*bitmap);
        try {
            zel::raw::apply_wb(*bitmap, processor.shot_white());
        } catch (const zel::_nvserror&) {
        }
        zel::raw::blend_overlights(*bitmap, 0.9f);
        auto preview = zel::raw::scale_bitmap(*bitmap, 0.25f);
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
