// One undo or redo step between two 24 Mpx image states (6000 x 4000): the
// current state is parked, the other one read back from its 288 MB swap file
// and its display bitmap rebuilt; and a push, which writes the new state's swap
// file and parks its predecessor. Beside them the baseline of the same work
// done bare: pwrite and pread of 288 MB plus one display bitmap.
#include <benchmark/benchmark.h>

#include <zel/image/internal_image.h>
#include <zel/task_controller.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/undo_redo_manager.h"
#include "core/zelinstance.h"
#include "helpers/image/display_bitmap.h"

namespace {

constexpr int kUndoWidth = 6000;
constexpr int kUndoHeight = 4000;
constexpr std::int64_t kUndoPlaneBytes = std::int64_t(kUndoWidth) * kUndoHeight * 4;

std::unique_ptr<zel::image::_internal_image> make_scene(float shift) {
    _zelinstance::get_instance();
    auto img = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(kUndoWidth, kUndoHeight, 0.18f));
    float* b = img->get_channel_B().data();
    float* e = img->get_channel_e().data();
    float* f = img->get_channel_f().data();
    for (int y = 0; y < kUndoHeight; ++y)
        for (int x = 0; x < kUndoWidth; ++x) {
            const std::int64_t i = std::int64_t(y) * kUndoWidth + x;
            b[i] = 1.6f * float(x) / kUndoWidth + 0.2f * std::sin(float(y) * 0.01f) + shift;
            e[i] = 0.15f * std::sin(float(x + y) * 0.003f);
            f[i] = 0.15f * std::cos(float(x - y) * 0.002f);
        }
    return img;
}

// The working image of the baseline and of the pushes.
const zel::image::_internal_image& undo_scene() {
    static auto image = make_scene(0.2f);
    return *image;
}

void BM_UndoRedoStep(benchmark::State& state) {
    zel::_task_controller_dummy none;
    _undo_redo_manager store;
    store.push_image(_historic_image::from_working_image(undo_scene(), none));
    store.push_image(_historic_image::from_working_image(*make_scene(0.3f), none));
    // Each iteration is one step, undo and redo in turn.
    bool back = true;
    for (auto _ : state) {
        if (back)
            store.undo(1);
        else
            store.redo(1);
        back = !back;
        benchmark::DoNotOptimize(store.current_image()->get_bitmap()->get_data());
    }
    state.SetBytesProcessed(state.iterations() * kUndoPlaneBytes * 3);
}

void BM_PushImage(benchmark::State& state) {
    zel::_task_controller_dummy none;
    _undo_redo_manager store;
    store.push_image(_historic_image::from_working_image(undo_scene(), none));
    for (auto _ : state) {
        state.PauseTiming();
        if (store.undo_count() > 2) {
            store.clear();
            store.push_image(_historic_image::from_working_image(undo_scene(), none));
        }
        auto next = _historic_image::from_working_image(undo_scene(), none);
        state.ResumeTiming();
        store.push_image(std::move(next));
    }
    state.SetBytesProcessed(state.iterations() * kUndoPlaneBytes * 3);
}

// The bare work of one step: the planes written and read back with pwrite and
// pread, and the display bitmap made.
void BM_PwritePreadDisplayBitmap(benchmark::State& state) {
    const auto& image = undo_scene();
    zel::_task_controller_dummy none;
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-undo-XXXXXX";
    const int fd = ::mkstemp(name.data());
    ::unlink(name.c_str());
    auto copy = make_scene(0.0f);
    const float* planes[3] = {image.get_channel_B().data(), image.get_channel_e().data(),
                              image.get_channel_f().data()};
    float* back[3] = {copy->get_channel_B().data(), copy->get_channel_e().data(), copy->get_channel_f().data()};
    auto all = [](auto call, int fd, auto* data, std::int64_t base) {
        std::int64_t done = 0;
        while (done < kUndoPlaneBytes) {
            const ssize_t n = call(fd, const_cast<char*>(reinterpret_cast<const char*>(data)) + done, std::size_t(kUndoPlaneBytes - done),
                                   base + done);
            if (n <= 0) return false;
            done += n;
        }
        return true;
    };
    for (int p = 0; p < 3; ++p)
        if (!all(::pwrite, fd, planes[p], p * kUndoPlaneBytes)) state.SkipWithError("pwrite");
    for (auto _ : state) {
        for (int p = 0; p < 3; ++p) all(::pwrite, fd, planes[p], p * kUndoPlaneBytes);
        for (int p = 0; p < 3; ++p) all(::pread, fd, back[p], p * kUndoPlaneBytes);
        auto bitmap = make_display_bitmap(*copy, 0, &none);
        benchmark::DoNotOptimize(bitmap->get_data());
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * kUndoPlaneBytes * 3);
}

// What a step does bare: the planes read with pread into a newly allocated
// working image (its pages touched for the first time) and the display bitmap
// made; shows how much of a step is the fresh allocation.
void BM_PreadNewImageDisplayBitmap(benchmark::State& state) {
    const auto& image = undo_scene();
    zel::_task_controller_dummy none;
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-undo-XXXXXX";
    const int fd = ::mkstemp(name.data());
    ::unlink(name.c_str());
    const float* planes[3] = {image.get_channel_B().data(), image.get_channel_e().data(),
                              image.get_channel_f().data()};
    for (int p = 0; p < 3; ++p)
        if (::pwrite(fd, planes[p], std::size_t(kUndoPlaneBytes), p * kUndoPlaneBytes) != kUndoPlaneBytes)
            state.SkipWithError("pwrite");
    for (auto _ : state) {
        auto copy = std::make_unique<zel::image::_internal_image>(
            std::make_unique<zel::image::_internal_image_meta>(kUndoWidth, kUndoHeight, 0.18f));
        float* back[3] = {copy->get_channel_B().data(), copy->get_channel_e().data(),
                          copy->get_channel_f().data()};
        for (int p = 0; p < 3; ++p)
            for (std::int64_t done = 0; done < kUndoPlaneBytes;) {
                const ssize_t n = ::pread(fd, reinterpret_cast<char*>(back[p]) + done,
                                          std::size_t(kUndoPlaneBytes - done), p * kUndoPlaneBytes + done);
                if (n <= 0) break;
                done += n;
            }
        auto bitmap = make_display_bitmap(*copy, 0, &none);
        benchmark::DoNotOptimize(bitmap->get_data());
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * kUndoPlaneBytes * 3);
}

}  // namespace

BENCHMARK(BM_PreadNewImageDisplayBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PwritePreadDisplayBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UndoRedoStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PushImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
