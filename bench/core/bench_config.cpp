// Parameter maps and driver lookups as the transformation driver uses them on
// every call: cutting a map by prefix, reading typed values, finding a member
// of a pool of 43 by name (each member describes itself on every lookup).
#include <benchmark/benchmark.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_params.h>

#include <memory>
#include <string>

namespace {

zel::_config_params sample_params() {
    zel::_config_params p;
    for (int t = 0; t < 8; ++t)
        for (int k = 0; k < 6; ++k)
            p.set_float("transformation-" + std::to_string(t) + ".param" + std::to_string(k),
                        0.1f * static_cast<float>(k + t));
    return p;
}

void BM_SubParams(benchmark::State& state) {
    const zel::_config_params p = sample_params();
    for (auto _ : state) benchmark::DoNotOptimize(p.sub_params("transformation-4"));
}
BENCHMARK(BM_SubParams);

void BM_GetFloatOr(benchmark::State& state) {
    const zel::_config_params p = sample_params().sub_params("transformation-4");
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.get_float_or("param3", 1.0f));
        benchmark::DoNotOptimize(p.get_float_or("missing", 1.0f));
    }
}
BENCHMARK(BM_GetFloatOr);

class bench_subdriver : public zel::common_driver::_common_subdriver {
public:
    explicit bench_subdriver(std::string name) : name_(std::move(name)) {}
    zel::_config_node describe() const override {
        zel::_config_node node(name_, "benchmark member");
        node.register_float("gamma", "gamma", 1.0f);
        node.register_float("radius", "radius", 10.0f);
        return node;
    }

private:
    std::string name_;
};

void BM_PoolFindLast(benchmark::State& state) {
    const std::string kind = "bench_pool";
    auto& pool = zel::common_driver::get_subdriver_pool(kind);
    if (pool.empty())
        for (int i = 0; i < 43; ++i)
            zel::common_driver::register_subdriver(
                kind, std::make_unique<bench_subdriver>("member-" + std::to_string(i)));
    for (auto _ : state) benchmark::DoNotOptimize(pool.find("member-42"));
}
BENCHMARK(BM_PoolFindLast);

}  // namespace
