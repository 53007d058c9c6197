#include <zel/color/ccs_converter.h>
#include <zel/io/factories.h>
#include <zel/library.h>
#include <zel/threads.h>
#include <zel/utils/cpu_features.h>
#include <zel/utils/locus.h>
#include <zel/utils/logger.h>

#include <mutex>

#include "image/image_log_hooks.h"
#include "raw/rawinput/rawinput.h"

namespace zel {

void initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        // 1. Worker threads (from "NVS_NUM_THREADS").
        threads::initialize_scheduler();
        // 2. Processor probe.
        utils::detect_cpu_features();
        // 3. Colour coordinate converters.
        color::register_converters();
        // 4. Logger (from "NVS_LOG_FILE" and "NVS_DUMP_DIR"); working images
        //    logged with a line are dumped into the dump folder.
        image::install_image_log_hooks();
        utils::logger::start_from_environment();
        // 5. Spectral locus and hue table.
        utils::locus::init();
        // 6. The camera RAW reader's row in the format driver table.
        io::set_raw_input_factory(&io::raw_input::make_input_factory);
    });
}

}  // namespace zel
