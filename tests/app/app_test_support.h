// Helpers shared by the application core tests.
#pragma once

#include <mutex>
#include <string>

#include <zel/library.h>
#include <zel/transformation/transformations.h>

// The private folder of this test run (home, XDG folders and scratch space).
const std::string& app_test_root();

// Starts the image library and registers the transformations, once.
inline void start_library_for_tests() {
    static std::once_flag once;
    std::call_once(once, [] {
        zel::initialize();
        zel::transformation::register_transformations();
    });
}
