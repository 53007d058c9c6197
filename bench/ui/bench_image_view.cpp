// The image view with a 24 Mpx photograph (6000 x 4000) under Mesa's software
// OpenGL (run it under a window server: scripts/run-xvfb.sh or
// `xvfb-run -s "-screen 0 1600x1200x24"`):
// - from the file to the first frame: load_image_file (decoding and the
//   display bitmap), then the image set (upload_s: the tiles planned; their
//   textures come with the frames that draw them), then the first frame at
//   the fit scale on screen (first_frame_s: the reduced copy made, its
//   textures made and drawn); the goal is at most 0.4 s from the end of
//   decoding to the first frame (after_decoding_s); scale_set_first:1 is the
//   main window's order, scale_set_first:0 the order this benchmark had
//   first (the image shown at 1:1, then zoomed out to fit);
// - zoom and pan frames in a 1600 x 1200 view at the fit scale (goal 30
//   frames a second) and at 1:1 (goal 50), with glFinish after each tile
//   (finish_each_tile:1, the setting for a driver that needs it) and without
//   (finish_each_tile:0, the default);
// - the frame of an empty view (clearing and showing the frame alone);
// - the tile copy alone (every tile of the bitmap copied out, no OpenGL) and
//   the reduced copy alone (every tile of level 1 and 2 made, no OpenGL).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/zelinstance.h"
#include "helpers/image/display_bitmap.h"
#include "task/progress_reporter.h"
#include "ui/view/gl_scene.h"
#include "ui/view/gl_startup.h"
#include "ui/view/image_reduction.h"
#include "ui/view/image_tiles.h"
#include "ui/view/scene_widget.h"

#include <zel/image/internal_image.h>

namespace {

constexpr int kViewWidth = 6000;
constexpr int kViewHeight = 4000;

QString g_photo;  // a 24 Mpx JPEG made at start

void make_photo(const QString& path) {
    QImage img(kViewWidth, kViewHeight, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, kViewWidth, kViewHeight);
    g.setColorAt(0, QColor(30, 60, 120));
    g.setColorAt(0.5, QColor(220, 180, 90));
    g.setColorAt(1, QColor(40, 110, 50));
    p.fillRect(img.rect(), g);
    for (int k = 0; k < 400; ++k) {
        p.setPen(QPen(QColor::fromHsv((k * 37) % 360, 180, 220), 3 + k % 7));
        p.drawEllipse(QPoint((k * 7919) % kViewWidth, (k * 104729) % kViewHeight), 40 + k % 300, 30 + k % 200);
    }
    p.end();
    img.save(path, "JPEG", 92);
}

// The view in a 1600 x 1200 frame.
struct bench_view {
    QWidget frame;
    cSceneWidget* holder;
    glScene* scene;
    bench_view() {
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        holder = new cSceneWidget;
        layout->addWidget(holder);
        scene = new glScene(holder);
        holder->setScene(scene);
        frame.setWindowFlags(Qt::FramelessWindowHint);
        frame.setGeometry(0, 0, 1600, 1200);
        frame.show();
        wait_frame();
    }
    // Asks for a repaint and waits until the frame is on screen.
    void wait_frame() {
        QEventLoop loop;
        QObject::connect(scene, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        scene->update();
        loop.exec();
    }
};

// Loads the photograph as a job does: the global progress reporter reset first.
std::unique_ptr<_bitmap_image_rgb32> load_photo() {
    _progress_reporter::get_instance()->reset();
    return load_image_file(g_photo, nullptr, 0);
}

std::unique_ptr<_bitmap_image_rgb32>& shared_bitmap() {
    static std::unique_ptr<_bitmap_image_rgb32> bitmap = load_photo();
    return bitmap;
}

// With range 0 = 1 the scale is set first and the image then, as the main
// window does when it opens a file (one frame); with 0 the image is set at
// scale 1 and the view then zoomed out (the frames at 1:1 and the layout's
// on the way count too).
void BM_FileToFirstFrame(benchmark::State& state) {
    const bool scale_first = state.range(0) == 1;
    double decode = 0, upload = 0, first = 0;
    for (auto _ : state) {
        bench_view v;
        QElapsedTimer t;
        t.start();
        std::unique_ptr<_bitmap_image_rgb32> bitmap = load_photo();
        const qint64 t_decoded = t.nsecsElapsed();
        if (scale_first) v.scene->setScale(v.scene->fitScaleFor(bitmap->get_width(), bitmap->get_height()), true);
        v.scene->setImage(bitmap.get());
        const qint64 t_uploaded = t.nsecsElapsed();
        if (!scale_first) v.scene->setScale(v.scene->fitScale());
        v.wait_frame();
        const qint64 t_first = t.nsecsElapsed();
        decode += double(t_decoded) * 1e-9;
        upload += double(t_uploaded - t_decoded) * 1e-9;
        first += double(t_first - t_uploaded) * 1e-9;
        state.SetIterationTime(double(t_first) * 1e-9);
        v.scene->clearImage();
    }
    state.counters["decode_s"] = benchmark::Counter(decode, benchmark::Counter::kAvgIterations);
    state.counters["upload_s"] = benchmark::Counter(upload, benchmark::Counter::kAvgIterations);
    state.counters["first_frame_s"] = benchmark::Counter(first, benchmark::Counter::kAvgIterations);
    state.counters["after_decoding_s"] = benchmark::Counter(upload + first, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FileToFirstFrame)
    ->ArgName("scale_set_first")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// Frames while zooming (range 0) or panning (range 1) at the fit scale
// (range 2 = 0) or 1:1 (range 2 = 1), with glFinish after each tile (range 3).
void BM_Frames(benchmark::State& state) {
    const bool pan = state.range(0) == 1;
    const bool one_to_one = state.range(1) == 1;
    const bool finish = state.range(2) == 1;
    bench_view v;
    v.scene->setImage(shared_bitmap().get());
    v.scene->image().setFinishEachTile(finish);
    const float base = one_to_one ? 1.0f : v.scene->fitScale();
    v.scene->setScale(base);
    v.wait_frame();
    int k = 0;
    for (auto _ : state) {
        ++k;
        if (pan) {
            if (QScrollBar* hb = v.scene->horizontalScrollBar(); hb != nullptr && !hb->isHidden())
                hb->setValue((k * 37) % (hb->maximum() + 1));
            if (QScrollBar* vb = v.scene->verticalScrollBar(); vb != nullptr && !vb->isHidden())
                vb->setValue((k * 23) % (vb->maximum() + 1));
            if (!one_to_one) v.scene->update();  // nothing scrolls at the fit scale: a repaint
        } else {
            v.scene->setScale(base * (1.0f + 0.02f * float(k % 10)));
        }
        v.wait_frame();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frames)
    ->ArgNames({"pan", "one_to_one", "finish_each_tile"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The frame of an empty view: clearing and bringing the 1600 x 1200 frame to
// the screen, what every frame above costs before any tile is drawn.
void BM_EmptyFrames(benchmark::State& state) {
    bench_view v;
    for (auto _ : state) v.wait_frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TileCopy(benchmark::State& state) {
    const _bitmap_image_rgb32& bitmap = *shared_bitmap();
    const std::vector<image_tile> tiles = plan_image_tiles(bitmap.get_width(), bitmap.get_height());
    std::vector<unsigned char> buffer(std::size_t(image_tile_size) * image_tile_size * 4);
    for (auto _ : state) {
        for (const image_tile& t : tiles) {
            copy_image_tile(bitmap.get_data(), bitmap.get_width(), t, buffer.data());
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * bitmap.byte_count());
}
BENCHMARK(BM_TileCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every tile of the reduced copy at level 1 (what a frame at the fit scale
// of this photograph in the view above draws) or 2, made from the bitmap on
// one thread (a frame shares its tiles out over the library's threads).
void BM_ReducedTiles(benchmark::State& state) {
    const int level = int(state.range(0));
    const _bitmap_image_rgb32& bitmap = *shared_bitmap();
    const std::vector<image_tile> tiles = plan_image_tiles(bitmap.get_width(), bitmap.get_height(), level);
    std::vector<unsigned char> buffer(std::size_t(image_tile_size) * image_tile_size * 4);
    for (auto _ : state) {
        for (const image_tile& t : tiles) {
            reduce_image_tile(bitmap.get_data(), bitmap.get_width(), t, buffer.data());
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * bitmap.byte_count());
}
BENCHMARK(BM_ReducedTiles)->ArgName("level")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setup_opengl_defaults();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 2;
    g_photo = dir.filePath("photo-24mpx.jpg");
    make_photo(g_photo);
    _zelinstance::get_instance();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared_bitmap().reset();
    return 0;
}
