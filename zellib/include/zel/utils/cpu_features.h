// Processor features probed once at library start-up.
#pragma once

namespace zel::utils {

// Runs the processor probe (CPUID function 1, EDX bit 25 on x86) and records
// whether SSE single-precision vector instructions are available. Called
// once at start-up; calling it again repeats the probe.
void detect_cpu_features();

// True when SSE is available and the scalar paths are not forced. False
// until detect_cpu_features has run, and always false on non-x86 builds.
// Cheap; may be called from any thread.
bool has_sse();

// True when the processor has AVX2 and FMA (probed on first use) and the
// scalar paths are not forced; always false on non-x86 builds. The kernels
// whose vector paths reproduce the C library's single-precision exp, log
// and pow take them only then: the library itself runs its FMA build there.
bool has_avx2_fma();

// Forces every kernel onto its scalar path (has_sse() answers false) while on,
// so tests can compare vector and scalar results on one machine. Not meant to
// be switched while loops are running.
void force_scalar(bool on);
bool scalar_forced();

// Forces the scalar paths for its lifetime and restores the previous setting.
class _force_scalar_guard {
public:
    _force_scalar_guard() : previous_(scalar_forced()) { force_scalar(true); }
    ~_force_scalar_guard() { force_scalar(previous_); }
    _force_scalar_guard(const _force_scalar_guard&) = delete;
    _force_scalar_guard& operator=(const _force_scalar_guard&) = delete;

private:
    bool previous_;
};

}  // namespace zel::utils
