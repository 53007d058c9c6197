// The RAW benchmarks' frame: a 24 Mpx synthetic DNG (6000 x 4000, RGGB,
// 12-bit) written once into a private temporary folder, removed at exit,
// with the library started and its drivers registered.
#pragma once

#include <zel/common_driver/common_driver.h>
#include <zel/io/factories.h>
#include <zel/library.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/dng_writer.h"

struct dng_frame {
    std::string dir;
    std::string path;

    // The frame's size and white level; a benchmark adds what it needs.
    static zel_test::dng_options options() {
        zel_test::dng_options o;
        o.scene = {6000, 4000, 3, 1.0};
        o.white_level = 4095;
        return o;
    }

    explicit dng_frame(const zel_test::dng_options& o) {
        zel::initialize();
        // The other benchmarks of this program may have registered them.
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
        std::string templ = (std::filesystem::temp_directory_path() / "zelbench_XXXXXX").string();
        dir = ::mkdtemp(templ.data());
        path = dir + "/frame.dng";
        zel_test::write_dng(o, path);
    }
    ~dng_frame() { std::filesystem::remove_all(dir); }
    dng_frame(const dng_frame&) = delete;
    dng_frame& operator=(const dng_frame&) = delete;
};
