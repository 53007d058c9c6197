/*
 * Records processor features for picking kernels. SSE is probed only when detect_cpu_features runs
 * and reads false before that. AVX2 with FMA is checked once on first use. force_scalar makes both
 * queries report false.
 */
#include <zel/utils/cpu_features.h>

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zel::utils {

namespace {

std::atomic<bool> g_sse{false};
std::atomic<bool> g_scalar_forced{false};

bool probe_sse() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    // CPUID leaf 1 sets EDX bit 25 when SSE is present.
    return (edx & (1u << 25)) != 0;
#else
    return false;
#endif
}

}  // namespace

void detect_cpu_features() { g_sse.store(probe_sse(), std::memory_order_relaxed); }

bool has_sse() {
    return g_sse.load(std::memory_order_relaxed) &&
           !g_scalar_forced.load(std::memory_order_relaxed);
}

bool has_avx2_fma() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool available =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return available && !g_scalar_forced.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// Affects has_sse and has_avx2_fma on their next call, not the probed values.
void force_scalar(bool on) { g_scalar_forced.store(on, std::memory_order_relaxed); }

bool scalar_forced() { return g_scalar_forced.load(std::memory_order_relaxed); }

}  // namespace zel::utils
