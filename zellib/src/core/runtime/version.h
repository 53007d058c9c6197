// The library's version text, for the parts of the library below the start-up
// (the logger's first line). The same function is declared for callers in
// <zel/library.h>.
#pragma once

#include <string>

namespace zel {

// Four decimal numbers separated by dots: major, minor, release, build.
std::string get_version();

}  // namespace zel
