#include <zel/io/factories.h>
#include <zel/library.h>
#include <zel/utils/cpu_features.h>
#include <zel/utils/logger.h>

#include <mutex>

#include "image/image_log_hooks.h"
#include "raw/rawinput/rawinput.h"

namespace zel {

void initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        // What costs time is built on first use, on whichever thread comes
        // first, so a process builds only what its work asks for: the worker
        // threads (zel::threads::internal::arena, from "NVS_NUM_THREADS"),
        // the colour coordinate converters (with the first converter) and
        // the spectral locus and hue table (with the first lookup).
        // 1. Processor probe.
        utils::detect_cpu_features();
        // 2. Logger (from "NVS_LOG_FILE" and "NVS_DUMP_DIR"); working images
        //    logged with a line are dumped into the dump folder.
        image::install_image_log_hooks();
        utils::logger::start_from_environment();
        // 3. The camera RAW reader's row in the format driver table.
        io::set_raw_input_factory(&io::raw_input::make_input_factory);
    });
}

}  // namespace zel
