// Coordinate conversions of a 24-megapixel image's planes in place, on one
// thread: the DEF <-> Qor steps every load and save passes (4-wide SSE and
// scalar), and the Cartesian -> polar step of the hue and chroma work.
#include <benchmark/benchmark.h>

#include <zel/color/ccs_converter.h>
#include <zel/utils/cpu_features.h>
#include <zel/utils/locus.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Each plane holds 24 million floats, about 96 MB, so copying the three planes back from the
// source costs roughly 288 MB per iteration; run() keeps that copy outside the timed part.
constexpr int k_ccs_values = 24 * 1000 * 1000;

struct Planes {
    std::vector<float> p[3];
};

// Plausible image content in `system` (DEF or Qor), made once.
const Planes& source(int system) {
    // In the DEF planes the first plane D is uniform in [0, 4) and the other two are chroma times
    // D. For example, D = 2 and chroma 0.3 give 0.6, so those planes stay within ±0.6·D and are
    // zero wherever D is.
    static const Planes def_planes = [] {
        Planes s;
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> lum(0.0f, 4.0f);
        std::uniform_real_distribution<float> chroma(-0.6f, 0.6f);
        for (auto& v : s.p)
            v.resize(k_ccs_values);
        for (int i = 0; i < k_ccs_values; ++i) {
            const float D = lum(rng);
            s.p[0][i] = D;
            s.p[1][i] = chroma(rng) * D;
            s.p[2][i] = chroma(rng) * D;
        }
        return s;
    }();
    // The Qor planes are made by running the DEF → Qor converter in place on a copy of the DEF
    // planes, so the Qor benchmarks start from exactly what the forward step produces.
    static const Planes qor_planes = [] {
        Planes s = def_planes;
        zel::color::register_converters();
        zel::color::_ccs_converter(zel::color::CCS_DEF, zel::color::CCS_Qor)
            .convert_planar(s.p[0].data(), s.p[1].data(), s.p[2].data(), s.p[0].data(),
                            s.p[1].data(), s.p[2].data(), k_ccs_values, -1.0f);
        return s;
    }();
    // Any system other than DEF gets the Qor planes, which is what the Qor → Bch benchmark relies
    // on.
    return system == zel::color::CCS_DEF ? def_planes : qor_planes;
}

void run(benchmark::State& state, int from, int to, bool vector) {
    zel::utils::detect_cpu_features();
    zel::color::register_converters();
    zel::utils::locus::init();
    // The vector path needs SSE, so without it the benchmark is reported as skipped rather than
    // silently timing the scalar path.
    if (vector && !zel::utils::has_sse()) {
        state.SkipWithError("no SSE");
        return;
    }
    // The path is chosen through a process-wide scalar switch. It is set back to false after the
    // loop, so later benchmarks in the same program run with the vector path allowed.
    zel::utils::force_scalar(!vector);
    const Planes& src = source(from);
    Planes work = src;
    const zel::color::_ccs_converter converter(from, to);
    for (auto _ : state) {
        // The conversion overwrites its input, so each iteration first restores the source planes.
        // Without this, every pass would convert the previous pass's output.
        state.PauseTiming();
        for (int k = 0; k < 3; ++k)
            std::memcpy(work.p[k].data(), src.p[k].data(), sizeof(float) * k_ccs_values);
        state.ResumeTiming();
        // The input and output pointers are the same three planes, so this times the in-place form
        // of the conversion.
        converter.convert_planar(work.p[0].data(), work.p[1].data(), work.p[2].data(),
                                 work.p[0].data(), work.p[1].data(), work.p[2].data(), k_ccs_values,
                                 -1.0f);
        benchmark::DoNotOptimize(work.p[0].data());
        benchmark::ClobberMemory();
    }
    zel::utils::force_scalar(false);
    // Items are values per plane times iterations, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(k_ccs_values));
}

void BM_DEF2Qor_Scalar(benchmark::State& state) {
    run(state, zel::color::CCS_DEF, zel::color::CCS_Qor, false);
}
void BM_DEF2Qor_Vector(benchmark::State& state) {
    run(state, zel::color::CCS_DEF, zel::color::CCS_Qor, true);
}
void BM_Qor2DEF_Scalar(benchmark::State& state) {
    run(state, zel::color::CCS_Qor, zel::color::CCS_DEF, false);
}
void BM_Qor2DEF_Vector(benchmark::State& state) {
    run(state, zel::color::CCS_Qor, zel::color::CCS_DEF, true);
}
void BM_Qor2Bch(benchmark::State& state) {
    run(state, zel::color::CCS_Qor, zel::color::CCS_Bch, false);
}

BENCHMARK(BM_DEF2Qor_Scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DEF2Qor_Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qor2DEF_Scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qor2DEF_Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qor2Bch)->Unit(benchmark::kMillisecond);

}  // namespace
