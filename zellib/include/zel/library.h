// Library start-up and version.
#pragma once

#include <string>

namespace zel {

// Starts the library: worker threads, processor probe, colour coordinate
// converters, logger, spectral locus tables. Called once per process, before
// any other library use.
void initialize();

// The library's version text: four decimal numbers separated by dots.
std::string get_version();

}  // namespace zel
