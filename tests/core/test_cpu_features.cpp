// The SSE probe and the switch that forces the scalar paths.
#include <gtest/gtest.h>

#include <zel/utils/cpu_features.h>

namespace {

// On x86, the library's probe must agree with the compiler builtin, which needs __builtin_cpu_init
// before it is queried. On other targets, SSE must be reported as absent.
TEST(CpuFeatures, TheProbeAgreesWithTheCompilersOwnDetection) {
    zel::utils::detect_cpu_features();
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    EXPECT_EQ(zel::utils::has_sse(), __builtin_cpu_supports("sse") != 0);
#else
    EXPECT_FALSE(zel::utils::has_sse());
#endif
}

// Guards nest. An inner guard going out of scope does not lift the outer one, and once the last
// guard is gone has_sse returns the detected value again.
TEST(CpuFeatures, ForcingTheScalarPathsHidesSseAndIsRestored) {
    zel::utils::detect_cpu_features();
    const bool detected = zel::utils::has_sse();
    {
        zel::utils::_force_scalar_guard scalar;
        EXPECT_FALSE(zel::utils::has_sse());
        EXPECT_TRUE(zel::utils::scalar_forced());
        {
            zel::utils::_force_scalar_guard nested;
            EXPECT_FALSE(zel::utils::has_sse());
        }
        EXPECT_TRUE(zel::utils::scalar_forced());  // the outer guard still holds
    }
    EXPECT_FALSE(zel::utils::scalar_forced());
    EXPECT_EQ(zel::utils::has_sse(), detected);
}

}  // namespace
