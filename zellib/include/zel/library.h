// Library start-up and version.
#pragma once

#include <string>

namespace zel {

// Starts the library: processor probe, logger and the camera RAW reader's row
// of the format driver table. The worker threads, the colour coordinate
// converters and the spectral locus tables are built on their first use,
// whichever thread that comes from. Called once per process, before any
// other library use; later calls do nothing. The format drivers and the
// transformations are registered by their own calls after it
// (zel::io::register_io_drivers, zel::transformation::register_transformations,
// or their forms that register on the first use of each pool).
void initialize();

// The library's version text: four decimal numbers separated by dots.
std::string get_version();

}  // namespace zel
