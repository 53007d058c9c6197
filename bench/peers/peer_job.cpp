// bench_peer_job: one job of the peer table (bench/peers/table.sh) run the
// way the editor runs it, file in and file out, through the library's own
// readers, transformations and writers (the calls the editor's processor and
// merge make, without windows, document states or display bitmaps), so that
// its wall time and peak memory can be set beside a peer program's on the same
// files. It links what the editor's core links and nothing more (the table's
// inputs are made by bench_peer_inputs). Not a user feature: a bench program.
//
//   bench_peer_job map <fast|quality> <in> <out.jpg>     dynamic range mapping
//   bench_peer_job icc <profile.icc> <in.tif> <out.tif>  16-bit, into the profile
//   bench_peer_job resize <in.tif> <out.tif>             to a third of each side
//   bench_peer_job rotate <degrees> <in.tif> <out.tif>   free rotation
//   bench_peer_job tiff <in.tif> <out.tif>               opened and saved as 16-bit TIFF
//   bench_peer_job merge <out.exr> <files...>            aligned merge, no mapping
//   bench_peer_job motion <out.txt> <a> <b>              camera motion of b against a
//
// With PEER_JOB_TRACE set in the environment, a job prints the seconds at
// which its phases ended on stderr: start-up, loading, then the estimation
// (motion) or the saving (icc, tiff).
// oneTBB before Qt, whose `emit` keyword clashes with a oneTBB member name.
#include <zel/threads.h>

#include <QFileInfo>
#include <QList>
#include <QString>

#include <zel/config_params.h>
#include <zel/hdri/merge.h>
#include <zel/hdri/plane_motion.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>
#include <zel/utils/charconv.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/batch_merge_processor.h"
#include "core/merge_hdr_operation.h"
#include "core/zelinstance.h"
#include "task/progress_reporter.h"

namespace {

using bitmap = zel::image::_bitmap_image_common<float>;

std::wstring wide(const std::string& s) { return zel::utils::utf8_to_wstring(s); }

// Seconds since the start of the process (PEER_JOB_TRACE set: phases on stderr).
double seconds() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::unique_ptr<zel::image::_internal_image> load(const std::string& path, zel::_task_controller& controller) {
    zel::_config_params params;
    params.set("file", wide(path));
    params.set("format", _zelinstance::get_instance()->file_type_of(QString::fromStdString(path)).toStdWString());
    return zel::io::input_driver_load_file(controller, 0, params);
}

void save(const zel::image::_internal_image& image, const std::string& path,
          const std::vector<std::pair<std::string, std::wstring>>& options, zel::_task_controller& controller) {
    zel::_config_params params;
    params.set("file", wide(path));
    params.set("format", _zelinstance::get_instance()->file_type_of(QString::fromStdString(path)).toStdWString());
    params.set("original", L"false");
    for (const auto& [key, value] : options) params.set(key, value);
    zel::io::output_driver_save(1, image, params, controller);
}

void transform(const std::string& name, zel::image::_internal_image& image, const zel::_config_params& params,
               zel::_task_controller& controller) {
    _zelinstance::get_instance()->get_transform_driver()->run(name, &image, params, &controller);
}

// The merge as a batch merge runs it: alignment on, no white balance, no
// mapping, the result saved.
void merge(const std::string& out, const std::vector<std::string>& files) {
    mergeHDROperation op;
    QList<QFileInfo> list;
    for (const auto& f : files) list << QFileInfo(QString::fromStdString(f));
    op.setSourceFiles(list);
    op.setAlignSourceImages(true);
    op.setDynamicRangeMappingMode(0);
    op.buildOperation();
    zel::_config_params options;
    options.set("format", _zelinstance::get_instance()->file_type_of(QString::fromStdString(out)).toStdWString());
    _progress_reporter::get_instance()->reset();
    batchMergeProcessor::create()->mergeScene(list, QString::fromStdString(out), op, options);
}

// The camera motion of b against a as the bitmap merge estimates it: both
// loaded as merge sources, the estimate written as text.
void motion(const std::string& out, const std::string& a, const std::string& b) {
    zel::_task_controller_dummy none;
    // Loaded side by side, as the merge loads its sources.
    std::unique_ptr<bitmap> P, Q;
    zel::threads::parallel_tasks(0, 2, [&](int k) {
        zel::_task_controller_dummy quiet;
        (k == 0 ? P : Q) = zel::hdri::load_merge_source(wide(k == 0 ? a : b), quiet);
    });
    if (std::getenv("PEER_JOB_TRACE")) std::fprintf(stderr, "loaded %.3f\n", seconds());
    const zel::hdri::_plane_motion_shift_rotate m(*P, *Q, 1.0f / 128.0f, 0.5f, none);
    if (std::getenv("PEER_JOB_TRACE")) std::fprintf(stderr, "estimated %.3f\n", seconds());
    std::ofstream text(out);
    text << "tx " << m.tx() << "\nty " << m.ty() << "\nangle " << std::asin(m.sin_a()) << "\n";
}

int usage() {
    std::fprintf(stderr, "usage: bench_peer_job map|icc|resize|rotate|tiff|merge|motion ... "
                         "(see bench/peers/README.md)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string job = argv[1];
    std::vector<std::string> a(argv + 2, argv + argc);
    try {
        seconds();
        _zelinstance::get_instance();
        if (std::getenv("PEER_JOB_TRACE")) std::fprintf(stderr, "started %.3f\n", seconds());
        zel::_task_controller_dummy none;
        if (job == "map" && a.size() == 3) {
            auto image = load(a[1], none);
            transform(a[0] == "quality" ? "3wand-shl" : "wand-contrast", *image, zel::_config_params(), none);
            save(*image, a[2], {{"jpeg.quality", L"90"}, {"jpeg.optimize", L"false"}}, none);
        } else if (job == "icc" && a.size() == 3) {
            auto image = load(a[1], none);
            if (std::getenv("PEER_JOB_TRACE")) std::fprintf(stderr, "loaded %.3f\n", seconds());
            save(*image, a[2], {{"tiff.type", L"16bit"}, {"tiff.profile", wide(a[0])}}, none);
            if (std::getenv("PEER_JOB_TRACE")) std::fprintf(stderr, "saved %.3f\n", seconds());
        } else if (job == "resize" && a.size() == 2) {
            auto image = load(a[0], none);
            zel::_config_params params;
            params.set_int("resize.width", image->get_width() / 3);
            params.set_int("resize.height", image->get_height() / 3);
            transform("resize", *image, params, none);
            save(*image, a[1], {{"tiff.type", L"16bit"}}, none);
        } else if (job == "rotate" && a.size() == 3) {
            auto image = load(a[1], none);
            zel::_config_params params;
            params.set_float("rotate.angle", float(std::atof(a[0].c_str())));
            transform("rotate", *image, params, none);
            save(*image, a[2], {{"tiff.type", L"16bit"}}, none);
        } else if (job == "tiff" && a.size() == 2) {
            auto image = load(a[0], none);
            if (std::getenv("PEER_JOB_TRACE")) std::fprintf(stderr, "loaded %.3f\n", seconds());
            save(*image, a[1], {{"tiff.type", L"16bit"}}, none);
            if (std::getenv("PEER_JOB_TRACE")) std::fprintf(stderr, "saved %.3f\n", seconds());
        } else if (job == "merge" && a.size() >= 3) {
            merge(a[0], std::vector<std::string>(a.begin() + 1, a.end()));
        } else if (job == "motion" && a.size() == 3) {
            motion(a[0], a[1], a[2]);
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", job.c_str(), e.what());
        return 1;
    }
    return 0;
}
