// Colour engine: element throughput (24 Mpx passed row by row through one
// 6000-pixel buffer), transform construction, and whole-image conversions
// through the working image at 1, 2 and all threads beside Little CMS's 8-bit
// transform of the same pixels between the same profiles.
#include <benchmark/benchmark.h>

#include <zel/cmss/converter.h>
#include <zel/cmss/elements.h>
#include <zel/cmss/mdlut.h>
#include <zel/cmss/transformation.h>
#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tags.h>
#include <zel/library.h>
#include <zel/utils/cpu_features.h>

#include <lcms2.h>

#include <oneapi/tbb/global_control.h>

#include <fstream>
#include <iterator>
#include <random>
#include <thread>

using namespace zel::cmss;

namespace {

// Element benchmarks push ROWS rows of ROW pixels through one reused buffer, so each iteration
// counts 6000 × 4000 = 24,000,000 items; the whole-image benches use the same size.
constexpr int ROW = 6000, ROWS = 4000;  // 24 Mpx

// Runs zel::initialize at most once per process: the static local is set by the lambda on the
// first call only, and whichever benchmark calls init first pays for it.
void init() {
    static const bool done = [] {
        zel::initialize();
        return true;
    }();
    (void)done;
}

// The generator is reseeded with 1 on every call, so each refill writes the same sequence of
// values in [0, 1); it writes b.count × 16 floats, so data must hold 16 floats per counted pixel.
void fill(_pixel_buffer& b) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0, 1);
    for (int i = 0; i < b.count * 16; ++i) b.data[i] = u(rng);
}

// One iteration is ROWS = 4000 apply calls on the same 6000-pixel buffer, refilled at r = 0, 64,
// …, 3968, that is 63 times; the refills run inside the timed loop and are part of every reported
// time.
void run_element(benchmark::State& state, const _transformation_op_itf& e) {
    init();
    _pixel_buffer b(ROW);
    for (auto _ : state) {
        for (int r = 0; r < ROWS; ++r) {
            if (r % 64 == 0) fill(b);  // keep values in range as elements change them
            e.apply(b);
        }
        benchmark::DoNotOptimize(b.data[0]);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(ROW) * ROWS);
}

// Parameters of the sRGB transfer curve in parametric form: power 2.4 at and above the threshold
// 0.04045, linear slope 1/12.92 below it.
curve_data srgb_curve() {
    curve_data c;
    c.g = 2.4f, c.a = 1 / 1.055f, c.b = 0.055f / 1.055f, c.c = 1 / 12.92f, c.d = 0.04045f;
    return c;
}

// Random table with grid points per input and three outputs: table(3, 17) holds 17^3 = 4913 nodes
// and 14739 values, table(4, 9) holds 6561 nodes and 19683 values; seed 2 makes it the same on
// every run.
clut_data table(int inputs, int grid) {
    clut_data t;
    t.inputs = inputs;
    t.outputs = 3;
    int n = 1;
    for (int k = 0; k < inputs; ++k) t.grid[k] = grid, n *= grid;
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(0, 1);
    for (int i = 0; i < n * 3; ++i) t.values.push_back(u(rng));
    return t;
}

// Each element is built once as the argument to run_element, and the temporary lives until
// run_element returns, so only its apply calls are timed.
void BM_Matrix3(benchmark::State& s) { run_element(s, *make_matrix3_from_list({1, .2f, .1f, .3f, 1, .2f, .1f, .2f, 1})); }
void BM_Scale3(benchmark::State& s) { run_element(s, *make_scale3_from_vector({1.1f, 0.9f, 1.2f})); }
void BM_Shift3(benchmark::State& s) { run_element(s, *make_shift3({.1f, .2f, .3f})); }
void BM_MDCurves3(benchmark::State& s) { run_element(s, *make_mdcurves({srgb_curve(), srgb_curve(), srgb_curve()})); }
void BM_MDCurves4(benchmark::State& s) {
    run_element(s, *make_mdcurves({srgb_curve(), srgb_curve(), srgb_curve(), srgb_curve()}));
}
void BM_MDLUT3(benchmark::State& s) { run_element(s, *make_mdlut(table(3, 17))); }
void BM_MDLUT4(benchmark::State& s) { run_element(s, *make_mdlut(table(4, 9))); }
void BM_RelXYZ2Lab(benchmark::State& s) { run_element(s, *make_relxyz2lab()); }
void BM_Lab2RelXYZ(benchmark::State& s) { run_element(s, *make_lab2relxyz()); }
void BM_ClampLab(benchmark::State& s) { run_element(s, *make_clamplab()); }
void BM_Gray2XYZ(benchmark::State& s) { run_element(s, *make_gray2xyz({0.9642f, 1, 0.8249f})); }
void BM_Subtractive4(benchmark::State& s) { run_element(s, *make_subtractive(4)); }
void BM_RenderRGB(benchmark::State& s) { run_element(s, *make_render_rgb()); }

// The guard is alive for the whole of f, setup included, so each _scalar variant below differs
// from its plain twin only by running under _force_scalar_guard.
template <typename F>
void scalar(benchmark::State& s, F f) {
    zel::utils::_force_scalar_guard guard;
    f(s);
}
void BM_Matrix3_scalar(benchmark::State& s) { scalar(s, BM_Matrix3); }
void BM_MDCurves3_scalar(benchmark::State& s) { scalar(s, BM_MDCurves3); }
void BM_MDLUT3_scalar(benchmark::State& s) { scalar(s, BM_MDLUT3); }

BENCHMARK(BM_Matrix3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Matrix3_scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shift3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MDCurves3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MDCurves3_scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MDCurves4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MDLUT3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MDLUT3_scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MDLUT4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelXYZ2Lab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lab2RelXYZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClampLab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gray2XYZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Subtractive4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderRGB)->Unit(benchmark::kMillisecond);

// Reads a whole file as bytes; if it cannot be opened the stream fails and the result is an empty
// string.
std::string read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Read at run time by both the ICC display target and the Little CMS bench, so both convert into
// the same profile bytes.
const char* const DISPLAY_PROFILE = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// Each call builds a new colourspace, the built-in sRGB one or one parsed from the display
// profile, so callers wanting two objects in different states call it twice.
std::unique_ptr<zel::color::_colorspace> target(bool icc) {
    if (!icc) return zel::color::make_colorspace_sRGB(true);
    return zel::color::make_colorspace_ICC(read(DISPLAY_PROFILE));
}

// Building transforms: curves of 65536 entries are filled, then simplified.
void BM_BuildSrgbToDef(benchmark::State& state) {
    init();
    auto dev = zel::color::make_colorspace_sRGB(true), def = zel::color::make_colorspace_sRGB(true);
    dev->set_state(0);
    def->set_state(2);
    // Each iteration constructs a complete transformation from dev in state 0 to def in state 2
    // and reads its element count, so the build cannot be dropped.
    for (auto _ : state) benchmark::DoNotOptimize(_transformation(1, *dev, *def, true).elements().size());
}
// Same measurement with the display profile on both sides and the direction reversed: from the
// object in state 2 to the one in state 0.
void BM_BuildIccDefToDevice(benchmark::State& state) {
    init();
    auto def = target(true), dev = target(true);
    def->set_state(2);
    dev->set_state(0);
    for (auto _ : state) benchmark::DoNotOptimize(_transformation(1, *def, *dev, true).elements().size());
}
BENCHMARK(BM_BuildSrgbToDef)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildIccDefToDevice)->Unit(benchmark::kMillisecond);

// 72,000,000 bytes of 8-bit RGB; rng() >> 24 keeps the top 8 bits of each 32-bit draw, giving
// 0..255, and seed 3 gives the same pixels on every call, which also feed the Little CMS bench.
std::unique_ptr<zel::image::_bitmap_image_common<unsigned char>> source_bitmap() {
    auto b = std::make_unique<zel::image::_bitmap_image_common<unsigned char>>(
        std::make_unique<zel::image::_bitmap_image_meta>(ROW, ROWS, zel::color::make_colorspace_sRGB(true)));
    std::mt19937 rng(3);
    unsigned char* p = b->get_buffer().data();
    for (std::int64_t i = 0; i < std::int64_t(ROW) * ROWS * 3; ++i) p[i] = (unsigned char)(rng() >> 24);
    return b;
}

// The benchmark argument is the thread cap: 1 and 2 are taken as given, 0 means
// std::thread::hardware_concurrency().
int threads_of(benchmark::State& state) {
    return state.range(0) > 0 ? int(state.range(0)) : int(std::thread::hardware_concurrency());
}

// 8-bit sRGB bitmap -> working image.
void BM_BitmapToWorking(benchmark::State& state) {
    init();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads_of(state)));
    for (auto _ : state) {
        // Conversion takes the source by move, so each iteration needs a new one; building its 72
        // MB outside the timer leaves only the conversion measured.
        state.PauseTiming();
        auto src = source_bitmap();
        state.ResumeTiming();
        auto w = convert_to_internal_no_progress(std::move(src), 1);
        benchmark::DoNotOptimize(w.get());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(ROW) * ROWS);
}

// Linear float bitmap (Radiance primaries: one matrix to DEF) -> working
// image, the conversion of every HDR file load.
void BM_FloatBitmapToWorking(benchmark::State& state) {
    init();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads_of(state)));
    const float xy[8] = {0.64f, 0.33f, 0.29f, 0.60f, 0.15f, 0.06f, 0.333f, 0.333f};
    for (auto _ : state) {
        state.PauseTiming();
        auto src = std::make_unique<zel::image::_bitmap_image_common<float>>(
            std::make_unique<zel::image::_bitmap_image_meta>(ROW, ROWS, zel::color::make_colorspace_RGB_xy(xy)));
        std::mt19937 rng(3);
        float* p = src->get_buffer().data();
        // rng() >> 8 gives integers 0..16,777,215, scaled by 2^-20 into [0, 16): the top value is
        // about 15.999999, so most samples lie above 1.
        for (std::int64_t i = 0; i < std::int64_t(ROW) * ROWS * 3; ++i) p[i] = float(rng() >> 8) * 0x1p-20f;
        src->get_meta().set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(0.5f));
        state.ResumeTiming();
        auto w = convert_to_internal_no_progress(std::move(src), 1);
        benchmark::DoNotOptimize(w.get());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(ROW) * ROWS);
}
BENCHMARK(BM_FloatBitmapToWorking)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Working image -> 8-bit display bitmap (built-in sRGB, or a matrix/TRC profile).
void display(benchmark::State& state, bool icc) {
    init();
    // The source is converted once and out allocated once; every iteration writes into the same
    // out, so no allocation is timed.
    auto working = convert_to_internal_no_progress(source_bitmap(), 1);
    auto out = std::make_unique<zel::image::_bitmap_image_common<unsigned char>>(
        std::make_unique<zel::image::_bitmap_image_meta>(ROW, ROWS, target(icc)));
    auto to = target(icc);
    to->set_state(0);
    const _converter converter(*zel::color::make_colorspace_Qor(), *to, 0, true);
    zel::_task_controller_dummy none;
    // Created after the setup conversion, so that conversion runs uncapped and only the loop is
    // limited.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads_of(state)));
    for (auto _ : state) converter.convert_from_internal(*working, *out, none);
    state.SetItemsProcessed(state.iterations() * std::int64_t(ROW) * ROWS);
}
void BM_WorkingToDisplaySrgb(benchmark::State& s) { display(s, false); }
void BM_WorkingToDisplayIcc(benchmark::State& s) { display(s, true); }

BENCHMARK(BM_BitmapToWorking)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkingToDisplaySrgb)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkingToDisplayIcc)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Little CMS: the same 24 Mpx 8-bit sRGB pixels to the same display profile,
// one thread.
void BM_LcmsSrgbToDisplay8(benchmark::State& state) {
    // Both profiles come from files read at run time; the 8-bit RGB perceptual transform is built
    // once, outside the loop.
    const std::string a = read("/usr/share/color/icc/sRGB.icc"), b = read(DISPLAY_PROFILE);
    cmsHPROFILE ha = cmsOpenProfileFromMem(a.data(), cmsUInt32Number(a.size()));
    cmsHPROFILE hb = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
    cmsHTRANSFORM x = cmsCreateTransform(ha, TYPE_RGB_8, hb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    auto src = source_bitmap();
    std::vector<unsigned char> out(std::size_t(ROW) * ROWS * 3);
    // One call converts all 24,000,000 pixels of the same random source as source_bitmap into a
    // preallocated 72 MB vector.
    for (auto _ : state) cmsDoTransform(x, src->get_buffer().data(), out.data(), cmsUInt32Number(ROW) * ROWS);
    state.SetItemsProcessed(state.iterations() * std::int64_t(ROW) * ROWS);
    cmsDeleteTransform(x);
    cmsCloseProfile(ha);
    cmsCloseProfile(hb);
}
BENCHMARK(BM_LcmsSrgbToDisplay8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
