// The input entry point with "auto": every registered reader probes the
// bytes; the one that accepts them reads the metadata and the raster.
// fuzz-link: zel
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/generic_image.h>
#include <zel/image/meta.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/library.h>
#include <zel/task_controller.h>

#include "fuzz_library_start.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_library();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        zel::_config_params params;
        params.set("format", L"auto");
        auto file = zel::io::input_driver_open(params, in);
        auto meta = file->create_meta();
        zel::_task_controller_dummy controller;
        auto image = file->create_image(controller);
    } catch (const zel::_nvserror_logic& e) {
        // Malformed bytes are refused with a runtime error, never by an
        // internal check.
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
