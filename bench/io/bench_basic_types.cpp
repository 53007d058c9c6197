// Byte-swapped array reads and writes of a 24 Mpx RGB image (16-bit and float
// samples) through a stream over memory, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <zel/io/basic_types.h>

#include <cstdint>
#include <cstring>
#include <streambuf>
#include <vector>

namespace {

// One 6000 x 4000 RGB image is 72,000,000 samples: 144 MB as 16 bit and 288 MB as float.
constexpr std::size_t samples = std::size_t(6000) * 4000 * 3;

// A stream buffer over caller memory, for reading or writing without copies
// of its own.
class memory_buffer : public std::streambuf {
public:
    // The get area and the put area both cover the same caller block, so one type serves readers
    // and writers. The buffer never owns or frees that memory.
    memory_buffer(char* data, std::size_t size) {
        setg(data, data, data + size);
        setp(data, data + size);
    }
    // Moves both the read and the write position back to the block's start and leaves the bytes
    // unchanged.
    void rewind() {
        setg(eback(), eback(), egptr());
        setp(pbase(), epptr());
    }
};

template <typename T>
void BM_read_swapped(benchmark::State& state) {
    // file is the memory the stream reads from, filled with ones; image receives the values.
    std::vector<T> file(samples, T(1)), image(samples);
    memory_buffer buffer(reinterpret_cast<char*>(file.data()), samples * sizeof(T));
    std::istream in(&buffer);
    for (auto _ : state) {
        buffer.rewind();
        // Clears any eof or fail bit left by the previous pass, so the stream accepts the next
        // read.
        in.clear();
        // true is passed as the swap flag, so every value is byte-swapped while it is copied out.
        zel::io::basic_types::read_values(in, true, image.data(), samples);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples * sizeof(T)));
}

template <typename T>
void BM_write_swapped(benchmark::State& state) {
    std::vector<T> image(samples, T(1)), file(samples);
    memory_buffer buffer(reinterpret_cast<char*>(file.data()), samples * sizeof(T));
    std::ostream out(&buffer);
    for (auto _ : state) {
        buffer.rewind();
        // Resets the stream's error bits for the same reason as in the read benchmark.
        out.clear();
        zel::io::basic_types::write_values(out, true, image.data(), samples);
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples * sizeof(T)));
}

template <typename T>
void BM_memcpy(benchmark::State& state) {
    // The yardstick: the same number of bytes copied with no stream and no swap.
    std::vector<T> from(samples, T(1)), to(samples);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), samples * sizeof(T));
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples * sizeof(T)));
}

}  // namespace

// Registered as memcpy, then read, then write for each sample type, so each pair of swapped runs
// appears right under its yardstick.
BENCHMARK(BM_memcpy<std::uint16_t>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_swapped<std::uint16_t>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_write_swapped<std::uint16_t>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_memcpy<float>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_swapped<float>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_write_swapped<float>)->Unit(benchmark::kMillisecond)->UseRealTime();
