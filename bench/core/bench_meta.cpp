// Metadata XML writing and reading, and the number parsing of typed tags.
#include <benchmark/benchmark.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tags.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class bench_meta : public zel::image::_generic_image_meta {
public:
    // The metadata is for a 6000 x 4000 image, and its colour-space getter throws, so any XML path
    // that reaches it fails the benchmark instead of inventing a value.
    bench_meta() : _generic_image_meta(6000, 4000) {}
    const zel::color::_colorspace& get_colorspace() const override {
        throw std::logic_error("no colour space");
    }
};

// A camera file's worth of metadata: a few hundred tags in three blocks.
bench_meta make_meta() {
    // This builds 2 top-level tags plus 3 blocks × 100 × 2 = 600 tags in the external map. The
    // thumbnail is 160 × 120 × 3 = 57,600 bytes of binary data.
    bench_meta meta;
    meta.set_tag("NVS::B0", zel::image::float_to_meta_tag(0.18f));
    meta.set_tag("Thumbnail", zel::image::binary_to_meta_tag(std::string(160 * 120 * 3, '\x5a')));
    for (const char* block : {"EXIF", "LibRaw", "TIFF"})
        for (int i = 0; i < 100; ++i) {
            // The block is fetched by name on each inner pass, and the first fetch of each name
            // creates it in the map.
            auto& tags = meta.get_external_map()[block];
            const std::string n = std::to_string(i);
            tags.set_tag("int " + n, zel::image::int_to_meta_tag(i));
            // The text contains <, > and &, so writing it exercises XML escaping and reading it
            // exercises unescaping.
            tags.set_tag("text " + n, zel::image::wstring_to_meta_tag(L"Camera <maker> & model"));
        }
    return meta;
}

void BM_MetaXmlWrite(benchmark::State& state) {
    const bench_meta meta = make_meta();
    for (auto _ : state) {
        std::ostringstream out;
        meta.write_xml(out);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_MetaXmlWrite);

void BM_MetaXmlRead(benchmark::State& state) {
    // The XML is produced once, outside the loop, and each iteration parses it into a fresh
    // object, so only reading is timed.
    std::ostringstream out;
    make_meta().write_xml(out);
    const std::string xml = out.str();
    for (auto _ : state) {
        bench_meta meta;
        std::istringstream in(xml);
        zel::image::read_meta_xml(in, meta);
        benchmark::DoNotOptimize(meta.get_external_map().size());
    }
    // Bytes processed are the XML length times the iterations, giving a parse rate in bytes per
    // second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_MetaXmlRead);

void BM_MetaFloatVectorRead(benchmark::State& state) {
    std::vector<float> values(4096);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) * 0.001f;
    const zel::image::_meta_tag tag = zel::image::float_vector_to_meta_tag(values);
    // Each iteration decodes all 4096 values, which is why items processed counts the values
    // rather than the calls.
    for (auto _ : state) benchmark::DoNotOptimize(zel::image::meta_tag_to_float_vector(tag));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_MetaFloatVectorRead);

}  // namespace
