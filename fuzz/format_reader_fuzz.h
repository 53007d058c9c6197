// Shared body of the harnesses that drive one registered format reader: the
// library and its drivers start once, then each input is opened by the named
// reader, its metadata and its image are built (and, opened again, the working
// image of the readers that decode straight into one), and library errors are
// the expected outcome for malformed bytes. Metadata that gives a side of 0
// or below aborts, and so does a failed assertion (a logic error): malformed
// bytes are refused with a runtime error, never by an internal check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/generic_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/library.h>
#include <zel/task_controller.h>

#include "fuzz_library_start.h"

// A logic error is a failed internal check that malformed bytes reached.
[[noreturn]] inline void fuzz_logic_error(const char* format, const zel::_nvserror_logic& e) {
    std::fprintf(stderr, "%s: %s\n", format, e.what());
    std::abort();
}

inline int fuzz_format_reader(const char* format, const uint8_t* data, size_t size) {
    fuzz_start_library();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    zel::_task_controller_dummy controller;
    {
        std::istringstream in(bytes);
        try {
            auto file = zel::io::input_factories().open(format, in);
            file->apply_options(zel::_config_params());
            auto meta = file->create_meta();
            // What the header road accepts is a real image: every road that
            // reads only the header (merge-source checks, batch lists,
            // metadata) trusts these sides.
            if (meta->get_width() <= 0 || meta->get_height() <= 0) {
                std::fprintf(stderr, "%s: the header gives %d x %d\n", format, meta->get_width(),
                             meta->get_height());
                std::abort();
            }
            auto image = file->create_image(controller);
        } catch (const zel::_nvserror_logic& e) {
            fuzz_logic_error(format, e);
        } catch (const zel::_nvserror&) {
        }
    }
    {
        std::istringstream in(bytes);
        try {
            auto file = zel::io::input_factories().open(format, in);
            file->apply_options(zel::_config_params());
            auto working = file->create_working_image(controller);
        } catch (const zel::_nvserror_logic& e) {
            fuzz_logic_error(format, e);
        } catch (const zel::_nvserror&) {
        }
    }
    return 0;
}
