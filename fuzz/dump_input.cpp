// The working-image dump reader: marker, metadata and the planes.
// fuzz-link: zel
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/generic_image.h>
#include <zel/image/meta.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/library.h>
#include <zel/task_controller.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        zel::initialize();
        zel::io::register_io_drivers();
        return true;
    }();
    (void)ready;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        auto file = zel::io::input_factories().open("bin", in);
        file->apply_options(zel::_config_params());
        auto meta = file->create_meta();
        zel::_task_controller_dummy controller;
        auto image = file->create_image(controller);
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
