// Library start-up and version.
#pragma once

#include <string>

namespace zel {

// Starts the library: worker threads, processor probe, colour coordinate
// converters, logger, spectral locus tables, and the camera RAW reader's row
// of the format driver table. Called once per process, before any other
// library use; later calls do nothing. The format drivers and the
// transformations are registered by their own calls after it
// (zel::io::register_io_drivers, zel::transformation::register_transformations).
void initialize();

// The library's version text: four decimal numbers separated by dots.
std::string get_version();

}  // namespace zel
