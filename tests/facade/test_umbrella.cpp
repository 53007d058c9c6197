#include <gtest/gtest.h>
#include <zel/zel.h>

// The umbrella header compiles on its own and declares the library start-up.
TEST(Umbrella, DeclaresTheWholeRoad) {
    zel::initialize();
    EXPECT_FALSE(zel::get_version().empty());
    zel::_config_params params;
    EXPECT_FALSE(params.has("brightness.ev"));
}
