// One-time library set-up shared by the file-format benchmarks, which live in one
// program: the driver tables refuse a second registration, so every fixture goes
// through here instead of registering the drivers itself.
#pragma once

#include <zel/io/factories.h>
#include <zel/library.h>

namespace bench_io {

inline void prepare_library() {
    static const bool ready = [] {
        zel::initialize();
        zel::io::register_io_drivers();
        return true;
    }();
    (void)ready;
}

}  // namespace bench_io
