// Small matrix inverse and matrix-vector product as the colour code uses them.
#include <benchmark/benchmark.h>
#include <zel/utils/matrix.h>

namespace {

// The inverse of a fixed 3x3 matrix is recomputed on every iteration. Passing the result to
// DoNotOptimize keeps the call from being dropped.
void BM_MatrixInverse3x3(benchmark::State& state) {
    const zel::utils::_matrix m(0.4124564f, 0.3575761f, 0.1804375f, 0.2126729f, 0.7151522f,
                                0.0721750f, 0.0193339f, 0.1191920f, 0.9503041f);
    for (auto _ : state) benchmark::DoNotOptimize(zel::utils::inverse(m));
}
BENCHMARK(BM_MatrixInverse3x3);

void BM_MatrixMultiplyVector3(benchmark::State& state) {
    const zel::utils::_matrix m(0.8951f, 0.2664f, -0.1614f, -0.7502f, 1.7135f, 0.0367f, 0.0389f,
                                -0.0685f, 1.0296f);
    // The input is fixed at (0.3, 0.5, 0.2) and the output is written into a separate vector, so
    // each iteration performs the same product.
    zel::utils::_vector in(3), out(3);
    in[0] = 0.3f;
    in[1] = 0.5f;
    in[2] = 0.2f;
    for (auto _ : state) {
        m.multiply(in, out);
        // Neither m nor in ever changes, so this keeps the product from being removed as unused.
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MatrixMultiplyVector3);

}  // namespace
