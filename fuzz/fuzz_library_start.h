// Starts the library and registers its drivers once, on a harness's first
// input.
#pragma once

#include <zel/io/factories.h>
#include <zel/library.h>

inline void fuzz_start_library() {
    static const bool ready = [] {
        zel::initialize();
        zel::io::register_io_drivers();
        return true;
    }();
    (void)ready;
}
