// The library start-up and the file-format drivers, once per benchmark
// program (registering the drivers twice is refused).
#pragma once

#include <zel/io/factories.h>
#include <zel/library.h>

namespace bench_hdri {

inline void start_library() {
    static const bool started = (zel::initialize(), zel::io::register_io_drivers(), true);
    (void)started;
}

}  // namespace bench_hdri
