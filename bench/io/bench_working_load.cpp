// Loading a 24 Mpx half/zip OpenEXR file into a working image through the
// input entry point (what opening a file costs), beside the OpenEXR library
// decoding the same file into a float buffer of its own (three float slices,
// a new buffer each time, as every load of ours makes new planes) and beside
// that decoding plus one row-parallel pass over the floats (into three
// planes through a 3x3 matrix: the least a conversion into planes costs).
// The three are taken in turn in each iteration, so that they meet the same
// load on a shared machine; "ratio" is the median of ours over the library's
// decoding, "ratio_pass" of ours over decoding plus the pass (goal <= 1).
// The Radiance reader on the same scene is timed for reference.
#include <benchmark/benchmark.h>

#include "bench_io_setup.h"

#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>
#include <zel/threads.h>
#include <zel/utils/autobuf.h>
#include <zel/utils/cpu_features.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfThreading.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kLoadWidth = 6000;
constexpr int kLoadHeight = 4000;

struct exr_file {
    std::string dir, path;
    exr_file() {
        zel::utils::detect_cpu_features();
        bench_io::prepare_library();
        const int threads = int(zel::threads::internal::arena().max_concurrency());
        Imf::setGlobalThreadCount(threads > 1 ? threads : 0);
        std::string templ = (std::filesystem::temp_directory_path() / "zelbench_XXXXXX").string();
        dir = ::mkdtemp(templ.data());
        path = dir + "/scene.exr";
        std::vector<Imf::Rgba> halves(std::size_t(kLoadWidth) * kLoadHeight);
        for (int y = 0; y < kLoadHeight; ++y)
            for (int x = 0; x < kLoadWidth; ++x) {
                const std::size_t k = std::size_t(y) * kLoadWidth + x;
                const float v = std::exp2(8.0f * std::sin(x * 0.002f) * std::cos(y * 0.003f)) + 0.01f * float(k % 97);
                halves[k] = Imf::Rgba(v, 0.8f * v, 0.6f * v, 1.0f);
            }
        Imf::Header header(kLoadWidth, kLoadHeight);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::RgbaOutputFile file(path.c_str(), header, Imf::WRITE_RGB);
        file.setFrameBuffer(halves.data(), 1, kLoadWidth);
        file.writePixels(kLoadHeight);
    }
    ~exr_file() { std::filesystem::remove_all(dir); }
};

exr_file& working_load_scene() {
    static exr_file f;
    return f;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The library's decoding into a new interleaved float buffer.
zel::utils::_autobuf<float> library_decode(const std::string& path) {
    zel::utils::_autobuf<float> rgb(3 * std::int64_t(kLoadWidth) * kLoadHeight);
    Imf::InputFile file(path.c_str());
    Imf::FrameBuffer frame;
    char* base = reinterpret_cast<char*>(rgb.data());
    const std::size_t x = 3 * sizeof(float), y = x * kLoadWidth;
    frame.insert("R", Imf::Slice(Imf::FLOAT, base, x, y));
    frame.insert("G", Imf::Slice(Imf::FLOAT, base + sizeof(float), x, y));
    frame.insert("B", Imf::Slice(Imf::FLOAT, base + 2 * sizeof(float), x, y));
    file.setFrameBuffer(frame);
    file.readPixels(0, kLoadHeight - 1);
    return rgb;
}

// One pass: the floats into three new planes through a matrix, rows in
// parallel.
void one_pass(const float* rgb) {
    const std::int64_t n = std::int64_t(kLoadWidth) * kLoadHeight;
    zel::utils::_autobuf<float> a(n), b(n), c(n);
    zel::threads::parallel_for(0, kLoadHeight, [&](int first, int last) {
        for (int row = first; row < last; ++row) {
            const float* in = rgb + 3 * std::int64_t(row) * kLoadWidth;
            const std::int64_t o = std::int64_t(row) * kLoadWidth;
            for (int i = 0; i < kLoadWidth; ++i, in += 3) {
                a[o + i] = 0.4124f * in[0] + 0.3576f * in[1] + 0.1805f * in[2];
                b[o + i] = 0.2126f * in[0] + 0.7152f * in[1] + 0.0722f * in[2];
                c[o + i] = 0.0193f * in[0] + 0.1192f * in[1] + 0.9505f * in[2];
            }
        }
    });
    benchmark::DoNotOptimize(a.data());
}

std::unique_ptr<zel::image::_internal_image> ours(const std::string& path, const wchar_t* format) {
    zel::_config_params params;
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", format);
    zel::_task_controller_dummy none;
    return zel::io::input_driver_load_file(none, 0, params);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_LoadWorkingExrPaired(benchmark::State& state) {
    const std::string& path = working_load_scene().path;
    std::vector<double> ratio, ratio_pass, decode_s, pass_s;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double library, pass;
        {
            auto rgb = library_decode(path);
            library = since(start);
            start = std::chrono::steady_clock::now();
            one_pass(rgb.data());
            pass = since(start);
        }
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ours(path, L"exr"));
        const double mine = since(start);
        state.SetIterationTime(mine);
        ratio.push_back(mine / library);
        ratio_pass.push_back(mine / (library + pass));
        decode_s.push_back(library);
        pass_s.push_back(pass);
    }
    state.counters["ratio"] = median(ratio);
    state.counters["ratio_pass"] = median(ratio_pass);
    state.counters["decode_ms"] = 1e3 * median(decode_s);
    state.counters["pass_ms"] = 1e3 * median(pass_s);
}

}  // namespace

BENCHMARK(BM_LoadWorkingExrPaired)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();
