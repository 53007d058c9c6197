/*
 * Calls library start-up twice with NVS_LOG_FILE set and checks that the log file holds a single
 * initializing line. It then removes the logger so later tests start without one.
 */
#include <gtest/gtest.h>
#include <zel/library.h>

#include "core/log_file_helpers.h"

// Start-up starts the logger from the environment, once per process.
TEST(Library, InitializeStartsTheLoggerOnce) {
    zel_test::temp_dir dir;
    const std::string log_path = dir.file("zel.log");
    setenv("NVS_LOG_FILE", log_path.c_str(), 1);
    unsetenv("NVS_DUMP_DIR");
    zel::initialize();
    zel::initialize();
    EXPECT_EQ(zel_test::line_bodies(log_path),
              std::vector<std::string>{"- - - Initializing ZEL library version " + zel::get_version()});
    zel::utils::logger::set_logger(nullptr);
}
