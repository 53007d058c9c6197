// Helpers shared by the application core tests.
#pragma once

#include <string>

#include "core/zelinstance.h"

// The private folder of this test run (home, XDG folders and scratch space).
const std::string& app_test_root();

// Starts the image library as the application does (through the facade:
// runtime, format drivers, transformations), once.
inline void start_library_for_tests() { _zelinstance::get_instance(); }
