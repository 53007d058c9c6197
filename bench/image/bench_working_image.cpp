// The working image on a 24 Mpx frame (6000 x 4000): building it from DEF
// rows, choosing B0, the range check and repair, and the working-image stream.
#include <benchmark/benchmark.h>

#include <zel/image/def_row_recipient.h>
#include <zel/image/internal_image.h>
#include <zel/image/internal_image_stream.h>
#include <zel/library.h>
#include <zel/task_controller.h>
#include <zel/threads.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <streambuf>
#include <vector>

namespace {

// Every benchmark here reports items as pixels, k_width x k_height = 24 million per iteration.
constexpr int k_width = 6000;
constexpr int k_height = 4000;

using namespace zel::image;

// Each call allocates a separate image, so no benchmark sees rows or results left by another.
std::unique_ptr<_internal_image> new_image() {
    return std::make_unique<_internal_image>(
        std::make_unique<_internal_image_meta>(k_width, k_height, 1.f));
}

// One DEF row of a smooth synthetic scene, 16 floats per pixel as the colour
// engine hands them over.
void scene_row(int row, std::vector<float>& buffer) {
    // Only the first 3 of the 16 floats per pixel are set; the rest keep what the buffer held. B
    // runs from 0.01, where sin x cos = -1, to 80.01, where it is +1. That spans a factor of 8001,
    // about 13 stops.
    for (int col = 0; col < k_width; ++col) {
        const float B = 0.01f + 40.f * (1.f + std::sin(col * 0.003f) * std::cos(row * 0.005f));
        float* p = &buffer[static_cast<std::size_t>(col) * 16];
        p[0] = 0.9f * B;
        p[1] = 0.3f * B * std::sin(col * 0.01f);
        p[2] = 0.2f * B * std::cos(row * 0.01f);
    }
}

void put_scene(_DEF_row_recipient& recipient) {
    zel::threads::parallel_for(0, k_height, [&recipient](int begin, int end) {
        // Each parallel chunk owns its own zero-filled buffer, so chunks never write into a shared
        // row, and the 13 floats left unset stay zero.
        std::vector<float> buffer(static_cast<std::size_t>(k_width) * 16);
        for (int row = begin; row < end; ++row) {
            scene_row(row, buffer);
            // The last argument is one pixel's size in bytes: 16 floats x 4 = 64.
            recipient.put_row(row, buffer.data(), 16 * static_cast<int>(sizeof(float)));
        }
    });
}

// A stream buffer writing into a fixed memory block, reused from one write
// to the next.
class memory_buffer : public std::streambuf {
public:
    // The block is allocated once. rewind points the put area back at its start, so every write
    // reuses the same memory and written() counts only the latest write.
    explicit memory_buffer(std::size_t capacity) : block_(capacity) { rewind(); }
    void rewind() { setp(block_.data(), block_.data() + block_.size()); }
    // Bytes placed since the last rewind. Once the block is full, std::streambuf's default
    // overflow fails, and the ostream then sets badbit.
    std::int64_t written() const { return pptr() - pbase(); }

private:
    std::vector<char> block_;
};

// Times row delivery alone. Every row receives the same precomputed data from row 0, so scene
// generation stays outside the clock, while rows still arrive from many threads at once.
void BM_PutRowsInterleaved(benchmark::State& state) {
    zel::initialize();
    const auto image = new_image();
    _internal_image_DEF_row_recipient recipient(image.get());
    std::vector<float> row(static_cast<std::size_t>(k_width) * 16);
    scene_row(0, row);
    for (auto _ : state) {
        zel::threads::parallel_for(0, k_height, [&](int begin, int end) {
            for (int r = begin; r < end; ++r)
                recipient.put_row(r, row.data(), 16 * static_cast<int>(sizeof(float)));
        });
    }
    // Each pass delivers 4000 rows of 6000 pixels.
    state.SetItemsProcessed(state.iterations() * std::int64_t(k_width) * k_height);
}
BENCHMARK(BM_PutRowsInterleaved)->Unit(benchmark::kMillisecond)->UseRealTime();

// Gaussian average of radius 10, B0 choice and the B -> b conversion.
void BM_Finish(benchmark::State& state) {
    zel::initialize();
    const auto image = new_image();
    _internal_image_DEF_row_recipient recipient(image.get());
    // Rows are delivered once, before the clock. Each iteration then runs finish again on that
    // same recipient.
    put_scene(recipient);
    zel::_task_controller_dummy none;
    for (auto _ : state) {
        recipient.finish(none);
        benchmark::DoNotOptimize(image->get_channel_B().data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(k_width) * k_height);
}
BENCHMARK(BM_Finish)->Unit(benchmark::kMillisecond)->UseRealTime();

// Same setup as BM_Finish, except that it calls finish_with_B0 with B0 = 0.18 instead of calling
// finish.
void BM_FinishWithB0(benchmark::State& state) {
    zel::initialize();
    const auto image = new_image();
    _internal_image_DEF_row_recipient recipient(image.get());
    put_scene(recipient);
    zel::_task_controller_dummy none;
    for (auto _ : state) {
        recipient.finish_with_B0(0.18f, none);
        benchmark::DoNotOptimize(image->get_channel_B().data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(k_width) * k_height);
}
BENCHMARK(BM_FinishWithB0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Builds, fills and finishes one image outside the clock, for the benchmarks that only check,
// repair, average or stream it.
std::unique_ptr<_internal_image> scene_image() {
    zel::initialize();
    auto image = new_image();
    _internal_image_DEF_row_recipient recipient(image.get());
    put_scene(recipient);
    zel::_task_controller_dummy none;
    recipient.finish(none);
    return image;
}

void BM_IsValid(benchmark::State& state) {
    const auto image = scene_image();
    for (auto _ : state)
        benchmark::DoNotOptimize(image->is_valid());
    state.SetItemsProcessed(state.iterations() * std::int64_t(k_width) * k_height);
}
BENCHMARK(BM_IsValid)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every pass works on the same image, so from the second pass on fix_problems sees the image as
// the first pass left it.
void BM_FixProblems(benchmark::State& state) {
    const auto image = scene_image();
    for (auto _ : state)
        benchmark::DoNotOptimize(image->fix_problems());
    state.SetItemsProcessed(state.iterations() * std::int64_t(k_width) * k_height);
}
BENCHMARK(BM_FixProblems)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeanBrightness(benchmark::State& state) {
    const auto image = scene_image();
    for (auto _ : state)
        benchmark::DoNotOptimize(mean_brightness(*image));
    state.SetItemsProcessed(state.iterations() * std::int64_t(k_width) * k_height);
}
BENCHMARK(BM_MeanBrightness)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writing the stream into memory, so the disk does not count.
void BM_StreamWrite(benchmark::State& state) {
    const auto image = scene_image();
    // The capacity is three float planes, 3 x 6000 x 4000 x 4 = 288,000,000 bytes, plus 1 MiB for
    // everything else the stream writes.
    memory_buffer sink(std::size_t(3) * k_width * k_height * sizeof(float) + (1 << 20));
    std::ostream out(&sink);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // Without the rewind, the second write would start where the first ended and run off the
        // end of the block.
        sink.rewind();
        write_internal_image(out, *image);
        // A full block leaves the stream in a failed state. The benchmark then reports an error
        // instead of a time.
        if (!out) state.SkipWithError("stream full");
        // Adds the bytes actually written this pass, so the reported throughput follows the real
        // stream size.
        bytes += sink.written();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_StreamWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading the stream back from memory: checks, allocation and three block
// reads.
void BM_StreamRead(benchmark::State& state) {
    std::string bytes;
    {
        const auto image = scene_image();
        std::ostringstream out(std::ios::binary);
        write_internal_image(out, *image);
        // The image that produced the bytes is released when this block ends, so only the
        // serialized copy stays in memory during the timing.
        bytes = std::move(out).str();
    }
    // The string is moved into the stream, so its bytes are not duplicated.
    std::istringstream in(std::move(bytes), std::ios::binary);
    std::int64_t total = 0;
    for (auto _ : state) {
        auto image = read_internal_image(in);
        benchmark::DoNotOptimize(image->get_channel_f().data());
        // The stream position after the read is added to the byte total that SetBytesProcessed
        // reports.
        total += static_cast<std::int64_t>(in.tellg());
    }
    state.SetBytesProcessed(total);
}
BENCHMARK(BM_StreamRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
