// A test suite that starts with the CPU features detected and the library's
// format drivers registered afresh, and drops the drivers when it ends.
#pragma once

#include <gtest/gtest.h>

#include <zel/common_driver/common_driver.h>
#include <zel/io/factories.h>
#include <zel/utils/cpu_features.h>

namespace zel_test {

class drivers_test : public testing::Test {
protected:
    static void SetUpTestSuite() {
        zel::utils::detect_cpu_features();
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
    }
    static void TearDownTestSuite() { zel::common_driver::destroy_subdriver_pools(); }
};

}  // namespace zel_test
