// Batch processing on a 24 Mpx 16-bit TIFF (6000 x 4000, made by ImageMagick):
// the batch road (the task reads the recipe "Resize(50, 50, %)" and
// "Brightness(1EV)", the processor loads the file, runs both steps and saves a
// JPEG of quality 90) beside ImageMagick's convert doing the same resize and
// exposure (in linear light, as the editor works) on the same file.
//
// BM_batch_hundred_files_rss runs a batch of 100 files (four sources of
// different sizes and formats, in turn) in a child process and reports its
// resident set after the 10th and the 100th file: a batch must not grow.
// GLINMERE_BATCH_CACHE_LIMIT (bytes) sets the block cache's limit in the
// child: 0 gives the batch without the cache, for comparison. The batch runs
// in a block-cache work scope, as on the editor's worker.
#include <benchmark/benchmark.h>

#include <QString>

#include <zel/config_params.h>
#include <zel/utils/block_cache.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "core/batch_job.h"
#include "core/recipe_file.h"
#include "core/zelinstance.h"
#include "support/brackets.h"
#include "support/peer_runner.h"
#include "task/batch_processing_task.h"
#include "task/progress_reporter.h"

namespace {

bool make_with_convert(const std::string& arguments) {
    return std::system(("convert " + arguments + " 2>/dev/null").c_str()) == 0;
}

std::string write_recipe(const zel_test::temp_folder& dir) {
    _recipe_file recipe("half", {"Resize(50, 50, %)", "Brightness(1EV)"});
    const std::string path = dir.file("half.recipe");
    recipe.write(QString::fromStdString(path));
    return path;
}

zel::_config_params jpeg90() {
    zel::_config_params params;
    params.set("format", L"jpeg");
    params.set("jpeg.quality", L"90");
    params.set("jpeg.optimize", L"false");
    params.set("original", L"false");
    return params;
}

struct tiff_scene {
    zel_test::temp_folder dir;
    std::string file = dir.file("scene.tif");
    std::string recipe;
    bool ok = false;

    tiff_scene() {
        _zelinstance::get_instance();
        // A swirled gradient with fine grain, as a camera's 16-bit TIFF.
        ok = make_with_convert("-size 6000x4000 gradient:#201008-#f4e0c0 -swirl 180 -attenuate 0.4 "
                               "+noise Gaussian -depth 16 -compress none '" + file + "'");
        recipe = write_recipe(dir);
    }
};

tiff_scene& batch_scene() {
    static tiff_scene s;
    return s;
}

double process_cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Runs one batch task; false (with the first record's text) when a file
// failed.
bool run_batch(const zel::_config_params& options, const _batch_job& job, std::string* error) {
    // As on the editor's worker, which runs every task in a work scope of the
    // block cache.
    zel::utils::block_cache::_work_scope work;
    batchProcessingTask task;
    task.setJobs(options, {job});
    _progress_reporter::get_instance()->reset();
    task.run();
    if (!task.has_error()) return true;
    *error = task.errors().front().file.toStdString() + ": " + task.errors().front().message.toStdString();
    return false;
}

void BM_batch_road_24mpx(benchmark::State& state) {
    auto& s = batch_scene();
    if (!s.ok) {
        state.SkipWithError("ImageMagick's convert could not make the TIFF scene");
        return;
    }
    _batch_job job;
    job.output_folder = QString::fromStdString(s.dir.file("ours"));
    job.recipe = QString::fromStdString(s.recipe);
    job.images = {QString::fromStdString(s.file)};
    double cpu = 0;
    for (auto _ : state) {
        const double before = process_cpu_seconds();
        std::string error;
        if (!run_batch(jpeg90(), job, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        cpu += process_cpu_seconds() - before;
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
}

// convert: into linear light, halve (ImageMagick's default filter), double
// the exposure, back to sRGB, JPEG 90. Run as a child, wall time.
void BM_batch_peer_convert_24mpx(benchmark::State& state) {
    auto& s = batch_scene();
    if (!s.ok) {
        state.SkipWithError("ImageMagick's convert could not make the TIFF scene");
        return;
    }
    zel_test::peer_result last;
    double cpu = 0;
    for (auto _ : state) {
        last = zel_test::run_peer({"convert", s.file, "-colorspace", "RGB", "-resize", "50%", "-evaluate", "Multiply",
                                   "2", "-colorspace", "sRGB", "-quality", "90", s.dir.file("peer.jpg")});
        state.SetIterationTime(last.wall_seconds);
        cpu += last.cpu_seconds;
    }
    if (!last.ok()) {
        state.SkipWithError(("convert failed: " + last.err.substr(0, 200)).c_str());
        return;
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["peak_MB"] = double(last.peak_rss_bytes) / (1024.0 * 1024.0);
}

BENCHMARK(BM_batch_road_24mpx)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_batch_peer_convert_24mpx)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- 100 files: resident set per file ----------------------------------

// "VmRSS" and "VmHWM" of this process, in kB.
void read_memory(long long* rss_kb, long long* hwm_kb) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) *rss_kb = std::atoll(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) *hwm_kb = std::atoll(line.c_str() + 6);
    }
}

constexpr int kFiles = 100;
const char* const kChildVariable = "GLINMERE_BATCH_RSS_CHILD";

// The child: a batch of 100 files through the task, the memory read each time
// the progress shows one more file finished ("file rss_kB hwm_kB" lines on
// standard output).
void BM_batch_rss_child(benchmark::State& state) {
    const char* folder = std::getenv(kChildVariable);
    if (!folder) {
        state.SkipWithError("runs only as the child of BM_batch_hundred_files_rss");
        return;
    }
    _zelinstance::get_instance();
    if (const char* limit = std::getenv("GLINMERE_BATCH_CACHE_LIMIT"))
        zel::utils::block_cache::set_limit(std::size_t(std::strtoull(limit, nullptr, 10)));
    const std::string dir = folder;
    const std::vector<std::string> sources = {dir + "/a.jpg", dir + "/b.tif", dir + "/c.tif", dir + "/d.jpg"};
    _batch_job job;
    job.output_folder = QString::fromStdString(dir + "/out");
    job.recipe = QString::fromStdString(dir + "/half.recipe");
    for (int i = 0; i < kFiles; ++i) job.images << QString::fromStdString(sources[size_t(i) % sources.size()]);
    job.append_number = false;  // the processor numbers the repeated names itself

    for (auto _ : state) {
        // Four passes per file (load, two steps, save): one percent each.
        int files_done = 0;
        auto connection = QObject::connect(_progress_reporter::get_instance(), &_progress_reporter::report_progress,
                                           [&](int percent) {
                                               while (files_done < percent && files_done < kFiles) {
                                                   ++files_done;
                                                   long long rss = 0, hwm = 0;
                                                   read_memory(&rss, &hwm);
                                                   std::printf("%d %lld %lld\n", files_done, rss, hwm);
                                               }
                                           });
        std::string error;
        const bool ok = run_batch(jpeg90(), job, &error);
        QObject::disconnect(connection);
        std::fflush(stdout);
        if (!ok) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

void BM_batch_hundred_files_rss(benchmark::State& state) {
    zel_test::temp_folder dir;
    _zelinstance::get_instance();
    // Four sources of different sizes and formats, so the allocator sees the
    // mix of a real batch: 24 Mpx JPEG, 16-bit 12 Mpx portrait TIFF, 8-bit 16 Mpx
    // TIFF, 6 Mpx JPEG.
    const bool made =
        make_with_convert("-size 6000x4000 gradient:#402010-#f0e0d0 -swirl 90 -quality 92 '" + dir.file("a.jpg") + "'") &&
        make_with_convert("-size 3000x4000 gradient:#101830-#e0f0ff -swirl 120 -depth 16 '" + dir.file("b.tif") + "'") &&
        make_with_convert("-size 4900x3300 gradient:#302000-#fff0a0 -swirl 60 -depth 8 '" + dir.file("c.tif") + "'") &&
        make_with_convert("-size 3000x2000 gradient:#000000-#ffffff -swirl 200 -quality 85 '" + dir.file("d.jpg") + "'");
    if (!made) {
        state.SkipWithError("ImageMagick's convert could not make the sources");
        return;
    }
    _recipe_file("half", {"Resize(50, 50, %)", "Brightness(1EV)"}).write(QString::fromStdString(dir.file("half.recipe")));

    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        state.SkipWithError("cannot find this program");
        return;
    }
    ::setenv(kChildVariable, dir.path().c_str(), 1);
    zel_test::peer_result child;
    for (auto _ : state) {
        child = zel_test::run_peer({std::string(self, size_t(n)), "--benchmark_filter=^BM_batch_rss_child/"});
        state.SetIterationTime(child.wall_seconds);
    }
    ::unsetenv(kChildVariable);
    if (!child.ok()) {
        state.SkipWithError(("the child failed: " + child.err.substr(0, 300)).c_str());
        return;
    }
    std::vector<long long> rss(kFiles + 1, 0), hwm(kFiles + 1, 0);
    std::istringstream lines(child.out);
    std::string line;
    while (std::getline(lines, line)) {
        int file = 0;
        long long r = 0, h = 0;
        if (std::sscanf(line.c_str(), "%d %lld %lld", &file, &r, &h) == 3 && file >= 1 && file <= kFiles) {
            rss[size_t(file)] = r;
            hwm[size_t(file)] = h;
        }
    }
    if (hwm[10] == 0 || hwm[kFiles] == 0) {
        state.SkipWithError("the child reported no memory per file");
        return;
    }
    if (std::getenv("GLINMERE_BATCH_RSS_LOG")) {
        for (int i = 1; i <= kFiles; ++i) std::fprintf(stderr, "file %3d  rss %8lld kB  hwm %8lld kB\n", i, rss[i], hwm[i]);
    }
    const auto mb = [](long long kb) { return double(kb) / 1024.0; };
    state.counters["hwm10_MB"] = mb(hwm[10]);
    state.counters["hwm100_MB"] = mb(hwm[kFiles]);
    state.counters["hwm_growth_pct"] = 100.0 * (double(hwm[kFiles]) / double(hwm[10]) - 1.0);
    state.counters["rss10_MB"] = mb(rss[10]);
    state.counters["rss100_MB"] = mb(rss[kFiles]);
    state.counters["rss_max_10_100_MB"] = mb(*std::max_element(rss.begin() + 10, rss.end()));
}

BENCHMARK(BM_batch_rss_child)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_batch_hundred_files_rss)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
