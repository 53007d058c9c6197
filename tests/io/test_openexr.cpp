#include <gtest/gtest.h>

#include "io/drivers_test.h"
#include "io/scoped_limit.h"
#include "io/temp_dir.h"
#include "io/iobase/finite_samples.h"
#include "io/openexr/openexrhalves.h"

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>
#include <zel/utils/cpu_features.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfTiledOutputFile.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

class OpenExr : public zel_test::drivers_test {
protected:
    zel_test::temp_dir dir;
};

// Halves of every kind: small, negative, large, denormal, zero.
std::vector<Imf::Rgba> sample_halves(int w, int h, unsigned seed, bool extremes = true) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-4.0f, 60000.0f), level(-10.0f, 15.0f), tint(0.5f, 2.0f);
    std::vector<Imf::Rgba> px(std::size_t(w) * h);
    for (auto& p : px) {
        if (extremes) {
            p = Imf::Rgba(value(rng) / 1000.0f, value(rng), half(-0.25f), 1.0f);
        } else {
            const float v = std::exp2(level(rng));
            p = Imf::Rgba(v * tint(rng), v * tint(rng), v * tint(rng), 1.0f);
        }
    }
    if (extremes) px[0] = Imf::Rgba(half(0.0f), half(6.0e-8f), half(65504.0f), 1.0f);
    return px;
}

void write_exr(const std::string& path, int x0, int y0, int w, int h, const std::vector<Imf::Rgba>& px) {
    Imf::Header header(Imath::Box2i({0, 0}, {x0 + w + 4, y0 + h + 4}), Imath::Box2i({x0, y0}, {x0 + w - 1, y0 + h - 1}));
    Imf::RgbaOutputFile file(path.c_str(), header, Imf::WRITE_RGBA);
    file.setFrameBuffer(px.data() - (std::ptrdiff_t(y0) * w + x0), 1, w);
    file.writePixels(h);
}

std::vector<Imf::Rgba> read_exr(const std::string& path, int& w, int& h) {
    Imf::RgbaInputFile file(path.c_str());
    const auto dw = file.dataWindow();
    w = dw.max.x - dw.min.x + 1;
    h = dw.max.y - dw.min.y + 1;
    std::vector<Imf::Rgba> px(std::size_t(w) * h);
    file.setFrameBuffer(px.data() - (std::ptrdiff_t(dw.min.y) * w + dw.min.x), 1, w);
    file.readPixels(dw.min.y, dw.max.y);
    return px;
}

struct opened {
    std::ifstream stream;
    std::unique_ptr<zel::io::_input_file_itf> file;
};

std::unique_ptr<zel::image::_generic_image> load_bitmap(const std::string& path,
                                                        std::unique_ptr<zel::image::_generic_image_meta>* meta = nullptr) {
    std::ifstream in(path, std::ios::binary);
    auto file = zel::io::input_factories().open("exr", in);
    if (meta) *meta = file->create_meta();
    zel::_task_controller_dummy controller;
    return file->create_image(controller);
}

std::string run_exr_command(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

void save_exr(const zel::image::_generic_image& working, const std::string& path, const std::wstring& compression) {
    zel::_config_params params;
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", L"exr");
    if (!compression.empty()) params.set("exr.compression", compression);
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, working, params, controller);
}

}  // namespace

TEST_F(OpenExr, DataWindowOffsetAndExactHalves) {
    const int w = 13, h = 7;
    const auto px = sample_halves(w, h, 1);
    const std::string path = dir.file("window.exr");
    write_exr(path, 10, 20, w, h, px);
    std::unique_ptr<zel::image::_generic_image_meta> meta;
    const auto img = load_bitmap(path, &meta);
    ASSERT_EQ(img->get_meta().get_width(), w);
    ASSERT_EQ(img->get_meta().get_height(), h);
    EXPECT_FALSE(meta->get_tag_map().count("Thumbnail"));
    const auto& src = dynamic_cast<const zel::image::_bitmap_image_source&>(*img);
    zel::image::_float_row row(std::size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        src.read_scan(y, row);
        for (int x = 0; x < w; ++x) {
            const Imf::Rgba& p = px[std::size_t(y) * w + x];
            ASSERT_EQ(row.data()[3 * x], float(p.r));
            ASSERT_EQ(row.data()[3 * x + 1], float(p.g));
            ASSERT_EQ(row.data()[3 * x + 2], float(p.b));
        }
    }
}

// Our file, shown by exrheader: R, G, B halves, the chosen compression, a
// preview; the halves read back by the OpenEXR library are the source's.
TEST_F(OpenExr, SaveRoundTripThroughTheLibraryAndExrheader) {
    const int w = 300, h = 40;
    // Photographic pixels (channels of one pixel within a factor 4) come
    // back as the same halves.
    const auto px = sample_halves(w, h, 2, false);
    const std::string src = dir.file("src.exr");
    write_exr(src, 0, 0, w, h, px);
    auto working = zel::cmss::convert_to_internal_no_progress(load_bitmap(src), 0);
    for (const auto& [option, shown] : std::vector<std::pair<std::wstring, std::string>>{
             {L"piz", "piz"}, {L"", "zip, multi"}, {L"PIZ", "zip, multi"}, {L"no", "none"}, {L"rle", "run-length"},
             {L"zips", "zip, individual"}, {L"pxr24", "pxr24"}, {L"b44", "b44\n"}, {L"b44a", "b44a"}}) {
        const std::string out = dir.file("out.exr");
        save_exr(*working, out, option);
        const std::string header = run_exr_command("exrheader " + out);
        EXPECT_NE(header.find("R, 16-bit floating-point"), std::string::npos) << header;
        EXPECT_NE(header.find("B, 16-bit floating-point"), std::string::npos) << header;
        EXPECT_EQ(header.find("A, 16-bit"), std::string::npos) << header;
        EXPECT_NE(header.find("compression (type compression): " + shown), std::string::npos) << header;
        EXPECT_NE(header.find("preview (type preview): 256 by 34 pixels"), std::string::npos) << header;
        EXPECT_NE(header.find("dataWindow (type box2i): (0 0) - (299 39)"), std::string::npos) << header;
        if (option == L"b44" || option == L"b44a") continue;  // lossy
        int rw = 0, rh = 0;
        const auto back = read_exr(out, rw, rh);
        ASSERT_EQ(rw, w);
        ASSERT_EQ(rh, h);
        for (std::size_t k = 0; k < back.size(); ++k) {
            ASSERT_EQ(back[k].r.bits(), px[k].r.bits()) << k << " " << back[k].r << " " << px[k].r;
            ASSERT_EQ(back[k].g.bits(), px[k].g.bits()) << k << " " << back[k].g << " " << px[k].g;
            ASSERT_EQ(back[k].b.bits(), px[k].b.bits()) << k << " " << back[k].b << " " << px[k].b;
        }
        std::unique_ptr<zel::image::_generic_image_meta> meta;
        load_bitmap(out, &meta);
        EXPECT_TRUE(meta->get_tag_map().count("Thumbnail"));
    }
}

TEST_F(OpenExr, ToolFilesPreviewAndTiles) {
    const int w = 600, h = 50;
    const auto px = sample_halves(w, h, 3);
    const std::string src = dir.file("plain.exr"), prev = dir.file("prev.exr"), tiled = dir.file("tiled.exr");
    write_exr(src, 0, 0, w, h, px);
    ASSERT_EQ(std::system(("exrmakepreview -w 300 " + src + " " + prev + " >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system(("exrmaketiled -t 64 32 " + src + " " + tiled + " >/dev/null 2>&1").c_str()), 0);
    for (const std::string& path : {prev, tiled}) {
        std::unique_ptr<zel::image::_generic_image_meta> meta;
        const auto img = load_bitmap(path, &meta);
        ASSERT_EQ(img->get_meta().get_width(), w) << path;
        const auto& s = dynamic_cast<const zel::image::_bitmap_image_source&>(*img);
        zel::image::_float_row row(std::size_t(w) * 3);
        s.read_scan(h - 1, row);
        EXPECT_EQ(row.data()[3 * (w - 1) + 1], float(px.back().g)) << path;
        EXPECT_EQ(meta->get_tag_map().count("Thumbnail"), path == prev ? 1u : 0u) << path;
    }
}

TEST_F(OpenExr, RefusesOtherAndTruncatedFiles) {
    const std::string src = dir.file("t.exr");
    write_exr(src, 0, 0, 64, 64, sample_halves(64, 64, 4));
    std::ifstream in(src, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (const std::string& cut : {std::string("not an exr file at all"), bytes.substr(0, 200), bytes.substr(0, bytes.size() / 2)}) {
        std::istringstream s(cut);
        EXPECT_THROW(
            {
                auto f = zel::io::input_factories().open("exr", s);
                zel::_task_controller_dummy c;
                f->create_image(c);
            },
            zel::_nvserror_runtime);
    }
}

// A save that hits the file-size limit fails and leaves the old file.
TEST_F(OpenExr, FullDiskKeepsTheTarget) {
    const std::string src = dir.file("src.exr"), target = dir.file("target.exr");
    write_exr(src, 0, 0, 512, 512, sample_halves(512, 512, 5));
    { std::ofstream(target) << "old"; }
    auto working = zel::cmss::convert_to_internal_no_progress(load_bitmap(src), 0);
    {
        zel_test::scoped_limit limit(RLIMIT_FSIZE, 20000);
        EXPECT_THROW(save_exr(*working, target, L"no"), zel::_nvserror_runtime);
    }
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}

// A save cancelled while its chunks are converted, compressed and written
// in parallel ends with the cancellation, keeps the target and leaves no
// other file behind.
TEST_F(OpenExr, CancelledSaveKeepsTheTarget) {
    const std::string src = dir.file("src.exr"), target = dir.file("target.exr");
    write_exr(src, 0, 0, 700, 300, sample_halves(700, 300, 9));
    auto working = zel::cmss::convert_to_internal_no_progress(load_bitmap(src), 0);
    struct cancel_at : zel::_task_controller {
        float at;
        explicit cancel_at(float a) : at(a) {}
        void set_progress(float fraction) override {
            if (fraction > at) zel::raise_cancelled();
        }
    };
    for (const std::wstring compression : {L"no", L"zip", L"piz"})
        for (float at : {0.1f, 0.5f, 0.9f}) {
            { std::ofstream(target) << "old"; }
            zel::_config_params params;
            params.set("file", std::wstring(target.begin(), target.end()));
            params.set("format", L"exr");
            params.set("exr.compression", compression);
            cancel_at controller(at);
            EXPECT_THROW(zel::io::output_driver_save(0, *working, params, controller), zel::_nvserror_cancelled);
            std::ifstream in(target);
            std::string text;
            in >> text;
            EXPECT_EQ(text, "old");
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"src.exr", "target.exr"}));
        }
}

namespace {
// A file whose header promises a data window of w x h but holds no pixels:
// the OpenEXR library writes the header and an offset table of zeros.
std::string empty_exr(const std::string& path, int w, int h, Imf::Compression c) {
    Imf::Header header(w, h);
    header.compression() = c;
    { Imf::RgbaOutputFile file(path.c_str(), header, Imf::WRITE_RGB); }
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string open_message(const std::string& bytes) {
    try {
        std::istringstream s(bytes);
        auto f = zel::io::input_factories().open("exr", s);
        zel::_task_controller_dummy c;
        f->create_image(c);
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "<no runtime error>";
}
}  // namespace

// Files far smaller than their data window: refused at open when the chunk
// table cannot fit, otherwise at the first missing chunk, having made at most
// one block of rows (a 1,048,576 x 2,000 window would be a 16 GiB raster).
TEST_F(OpenExr, SmallFilesWithHugeDataWindows) {
    // An attribute claiming 2 GiB in a 40-byte file.
    const std::string attribute = std::string("v/1\x01\x02\0\0\0owner\0string\0", 21) + "\xff\xff\xff\x7f" + "text";
    EXPECT_NE(open_message(attribute).find("OpenEXR input: Attribute exceeds file size"), std::string::npos)
        << open_message(attribute);
    // A preview of 65536 x 65536 pixels, and a chunk count of 2^24, in files
    // of a few dozen bytes.
    const std::string preview = std::string("v/1\x01\x02\0\0\0preview\0preview\0\x08\0\0\0\0\0\x01\0\0\0\x01\0", 36);
    EXPECT_NE(open_message(preview).find("OpenEXR input: Preview exceeds file size"), std::string::npos)
        << open_message(preview);
    const std::string chunks = std::string("v/1\x01\x02\0\0\0chunkCount\0int\0\x04\0\0\0\0\0\0\x01", 31);
    EXPECT_NE(open_message(chunks).find("OpenEXR input: Chunk count exceeds file size"), std::string::npos)
        << open_message(chunks);
    const std::string tall = empty_exr(dir.file("tall.exr"), 1000, 1000000, Imf::NO_COMPRESSION);
    EXPECT_NE(open_message(tall).find("OpenEXR input: Data window exceeds file size"), std::string::npos);
    const std::string wide = empty_exr(dir.file("wide.exr"), 1048576, 2000, Imf::ZIP_COMPRESSION);
    ASSERT_LT(wide.size(), 100000u);
    std::string what;
    try {
#if !defined(__SANITIZE_ADDRESS__)
        // Address space for the library's own buffers and one block, far
        // below the raster.
        zel_test::scoped_limit limit(RLIMIT_AS, rlim_t(6) << 30);
#endif
        what = open_message(wide);
    } catch (const std::bad_alloc&) {
        what = "<out of memory>";
    }
    EXPECT_EQ(what.rfind("OpenEXR input: ", 0), 0u) << what;
}

namespace {

// The distance between neighbouring halves at |v|.
double half_step(float v) {
    int e = 0;
    std::frexp(std::max(std::abs(v), 6.103515625e-05f), &e);
    return std::ldexp(1.0, e - 11);
}

// Pixels of positive halves: every finite positive half as a grey, then the
// six primaries and secondaries at every level, then random colours whose
// channels lie up to a factor 4096 either side of a level.
std::vector<Imf::Rgba> sweep_pixels() {
    std::vector<Imf::Rgba> px;
    const half z(0.0f), one(1.0f);
    for (int kind = 0; kind < 7; ++kind) {
        for (unsigned bits = 1; bits < 0x7c00; ++bits) {
            half v;
            v.setBits(bits);
            const int m = kind == 0 ? 7 : kind;  // channel mask: bit 0 red, bit 1 green, bit 2 blue
            px.emplace_back(m & 1 ? v : z, m & 2 ? v : z, m & 4 ? v : z, one);
        }
    }
    std::mt19937 rng(7);
    for (float spread : {2.0f, 16.0f, 4096.0f}) {
        std::uniform_real_distribution<float> level(-12.0f, 15.0f - std::log2(spread)),
            tint(-std::log2(spread), std::log2(spread));
        for (int k = 0; k < (1 << 16); ++k) {
            const float v = std::exp2(level(rng));
            px.emplace_back(v * std::exp2(tint(rng)), v * std::exp2(tint(rng)), v * std::exp2(tint(rng)), 1.0f);
        }
    }
    return px;
}

}  // namespace

// Halves written by the OpenEXR library, loaded and saved through our drivers
// and read back by the library. The working image holds floats, so a channel
// far below its pixel's largest cannot keep every bit: each channel at least
// 1/512 of the largest comes back as the same half, and the others (the zero
// channels of primaries included) within 1/256 of the largest channel's half
// step. Both the vector and the scalar paths.
// Halves decoded as stored become floats eight at a time where the processor
// converts halves: every one of the 65536 halves gives what the scalar
// rule gives, bit for bit (NaN and -inf as 0, +inf as the largest sample).
TEST(OpenExrHalves, EveryHalfReadsAsTheScalarRuleGivesIt) {
    zel::utils::detect_cpu_features();
    std::vector<std::uint16_t> all(65536 + 5);
    for (std::size_t k = 0; k < all.size(); ++k) all[k] = static_cast<std::uint16_t>(k * 40503u);  // every value
    std::vector<float> vector(all.size()), scalar(all.size());
    zel::io::openexr::halves_to_read_floats(all.data(), vector.data(), int(all.size()));
    {
        zel::utils::_force_scalar_guard guard;
        zel::io::openexr::halves_to_read_floats(all.data(), scalar.data(), int(all.size()));
    }
    for (std::size_t k = 0; k < all.size(); ++k) {
        half h;
        h.setBits(all[k]);
        const float expected = zel::io::detail::finite_read_sample(float(h));
        ASSERT_EQ(std::memcmp(&scalar[k], &expected, sizeof(float)), 0) << all[k];
        ASSERT_EQ(std::memcmp(&vector[k], &expected, sizeof(float)), 0) << all[k];
    }
}

TEST_F(OpenExr, HalvesExactThroughLoadAndSave) {
    auto px = sweep_pixels();
    const int w = 512, h = int((px.size() + w - 1) / w);
    px.resize(std::size_t(w) * h, Imf::Rgba(half(1.0f), half(1.0f), half(1.0f), half(1.0f)));
    const std::string src = dir.file("sweep.exr"), out = dir.file("back.exr");
    write_exr(src, 0, 0, w, h, px);
    for (bool scalar : {false, true}) {
        std::unique_ptr<zel::utils::_force_scalar_guard> guard;
        if (scalar) guard = std::make_unique<zel::utils::_force_scalar_guard>();
        auto working = zel::cmss::convert_to_internal_no_progress(load_bitmap(src), 0);
        save_exr(*working, out, L"zip");
        int rw = 0, rh = 0;
        const auto back = read_exr(out, rw, rh);
        ASSERT_EQ(rw, w);
        ASSERT_EQ(rh, h);
        for (std::size_t k = 0; k < px.size(); ++k) {
            const half a[3] = {px[k].r, px[k].g, px[k].b}, b[3] = {back[k].r, back[k].g, back[k].b};
            const float top = std::max({float(a[0]), float(a[1]), float(a[2])});
            for (int c = 0; c < 3; ++c) {
                if (float(a[c]) * 512.0f >= top)
                    ASSERT_EQ(a[c].bits(), b[c].bits())
                        << scalar << " pixel " << k << " channel " << c << ": " << a[c] << " -> " << b[c];
                else
                    ASSERT_LE(std::abs(double(a[c]) - double(b[c])), half_step(top) / 256)
                        << scalar << " pixel " << k << " channel " << c << ": " << a[c] << " -> " << b[c];
            }
        }
    }
}

namespace {

// One channel's samples as the file stores them.
struct stored_channel {
    const char* name;
    Imf::PixelType type;
    std::vector<float> values;  // halves are written from these
};

// Channels through the library's general interface, scan lines or tiles.
void write_channels(const std::string& path, int x0, int y0, int w, int h, Imf::Compression compression,
                    const std::vector<stored_channel>& channels, bool tiled) {
    Imf::Header header(Imath::Box2i({0, 0}, {x0 + w + 2, y0 + h + 2}), Imath::Box2i({x0, y0}, {x0 + w - 1, y0 + h - 1}));
    header.compression() = compression;
    std::vector<std::vector<half>> halves;
    for (const auto& c : channels) header.channels().insert(c.name, Imf::Channel(c.type));
    Imf::FrameBuffer frame;
    const std::ptrdiff_t origin = std::ptrdiff_t(y0) * w + x0;
    for (const auto& c : channels) {
        if (c.type == Imf::HALF) {
            auto& h16 = halves.emplace_back(c.values.begin(), c.values.end());
            frame.insert(c.name, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(h16.data() - origin), sizeof(half),
                                            sizeof(half) * std::size_t(w)));
        } else {
            frame.insert(c.name, Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(const_cast<float*>(c.values.data()) - origin),
                                            sizeof(float), sizeof(float) * std::size_t(w)));
        }
    }
    if (tiled) {
        header.setTileDescription(Imf::TileDescription(16, 8));
        Imf::TiledOutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame);
        file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
    } else {
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame);
        file.writePixels(h);
    }
}

}  // namespace

// The input entry point decodes plain RGB files straight into the working
// image's planes; the image must be the one the RGBA raster converted into
// the working space gives, bit for bit: halves and floats (rounded to halves
// there, those beyond the half range infinite), a data window away from the
// origin, non-finite samples, a missing channel, alpha, tiles, and files that
// keep the RGBA road (luminance, PIZ of a flat image) alike.
TEST_F(OpenExr, WorkingImageAsTheRasterConvertedGivesIt) {
    const int w = 37, h = 53;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> level(-20.0f, 20.0f), tint(-2.0f, 2.0f);
    const auto plane = [&](float scale) {
        std::vector<float> v(std::size_t(w) * h);
        for (auto& x : v) x = scale * std::exp2(level(rng) + tint(rng));
        return v;
    };
    std::vector<float> r = plane(1.0f), g = plane(1.0f), b = plane(1.0f);
    const float specials[] = {NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1e-30f, 65519.0f, 65520.0f, 1e30f, -3.0f, 6e-8f};
    for (std::size_t k = 0; k < std::size(specials); ++k) {
        r[3 * k] = specials[k];
        g[5 * k + 1] = specials[k];
        b[7 * k + 2] = specials[k];
    }
    const std::vector<float> alpha(std::size_t(w) * h, 0.5f), flat(std::size_t(w) * h, 0.25f);
    struct file_case {
        const char* name;
        std::vector<stored_channel> channels;
        Imf::Compression compression;
        bool tiled;
    };
    const std::vector<file_case> cases = {
        {"halves zip", {{"R", Imf::HALF, r}, {"G", Imf::HALF, g}, {"B", Imf::HALF, b}, {"A", Imf::HALF, alpha}}, Imf::ZIP_COMPRESSION, false},
        {"floats none", {{"R", Imf::FLOAT, r}, {"G", Imf::FLOAT, g}, {"B", Imf::FLOAT, b}}, Imf::NO_COMPRESSION, false},
        {"mixed piz", {{"R", Imf::FLOAT, r}, {"G", Imf::HALF, g}, {"B", Imf::HALF, b}}, Imf::PIZ_COMPRESSION, false},
        {"no green rle", {{"R", Imf::HALF, r}, {"B", Imf::HALF, b}}, Imf::RLE_COMPRESSION, false},
        {"tiles zips", {{"R", Imf::HALF, r}, {"G", Imf::HALF, g}, {"B", Imf::FLOAT, b}}, Imf::ZIPS_COMPRESSION, true},
        {"luminance", {{"Y", Imf::HALF, g}}, Imf::ZIP_COMPRESSION, false},
        {"flat piz", {{"R", Imf::HALF, flat}, {"G", Imf::HALF, flat}, {"B", Imf::HALF, flat}}, Imf::PIZ_COMPRESSION, false},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("road.exr");
        write_channels(path, 7, -3, w, h, c.compression, c.channels, c.tiled);
        const auto expected = zel::cmss::convert_to_internal_no_progress(load_bitmap(path), 0);
        zel::_config_params params;
        params.set("file", std::wstring(path.begin(), path.end()));
        zel::_task_controller_dummy controller;
        const auto got = zel::io::input_driver_load_file(controller, 0, params);
        ASSERT_EQ(got->get_width(), w) << c.name;
        ASSERT_EQ(got->get_height(), h) << c.name;
        EXPECT_EQ(got->get_B0(), expected->get_B0()) << c.name;
        const auto names = [](const zel::image::_generic_image& image) {
            std::vector<std::string> keys;
            for (const auto& entry : image.get_meta().get_external_map()) keys.push_back(entry.first);
            return keys;
        };
        EXPECT_EQ(names(*got), names(*expected)) << c.name;
        EXPECT_EQ(got->get_meta().get_tag_map().count("Thumbnail"), expected->get_meta().get_tag_map().count("Thumbnail"))
            << c.name;
        const zel::_channel<float>* planes[3][2] = {{&got->get_channel_B(), &expected->get_channel_B()},
                                                    {&got->get_channel_e(), &expected->get_channel_e()},
                                                    {&got->get_channel_f(), &expected->get_channel_f()}};
        for (int p = 0; p < 3; ++p)
            for (std::int64_t k = 0; k < std::int64_t(w) * h; ++k) {
                const float a = planes[p][0]->data()[k], e = planes[p][1]->data()[k];
                ASSERT_TRUE(std::memcmp(&a, &e, sizeof a) == 0)
                    << c.name << " plane " << p << " sample " << k << ": " << a << " instead of " << e;
            }
    }
}

// Our saved halves are those of the whole image converted at once and
// rounded to nearest: heights of many chunks with a short last one, widths
// ending on a lone pixel or on groups of four, values that give denormal,
// zero, infinite and NaN halves (an infinite channel makes the whole pixel
// NaN in the working image), on the vector and the scalar paths. What a half
// cannot hold is written as its largest value, NaN as 0.
static half written_half(float v) { return std::isnan(v) ? half(0.0f) : half(std::clamp(v, -65504.0f, 65504.0f)); }

TEST_F(OpenExr, SavedHalvesAreThoseOfTheWholeImage) {
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{37, 1000}, {1, 1}, {2, 65}, {300, 97}}) {
        auto bitmap = std::make_unique<zel::image::_bitmap_image_common<float>>(
            std::make_unique<zel::image::_bitmap_image_meta>(w, h, zel::color::make_colorspace_sRGB(false)));
        float* f = bitmap->get_buffer().data();
        std::mt19937 rng(unsigned(w * 7919 + h));
        std::uniform_real_distribution<float> level(-30.0f, 18.0f), tint(-3.0f, 3.0f);
        for (int k = 0; k < w * h; ++k) {
            const float v = std::exp2(level(rng));
            for (int c = 0; c < 3; ++c) f[3 * k + c] = k % 11 == 5 ? 0.0f : v * std::exp2(tint(rng));
        }
        const float special[][3] = {{INFINITY, 1.0f, 1.0f}, {1e5f, 2e5f, 7e4f}, {1e-6f, 3e-7f, 2e-8f}};
        for (int k = 0; k < 3 && k < w * h; ++k) std::copy(special[k], special[k] + 3, f + 3 * k);
        const auto working = zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
        for (bool scalar : {false, true}) {
            std::unique_ptr<zel::utils::_force_scalar_guard> guard;
            if (scalar) guard = std::make_unique<zel::utils::_force_scalar_guard>();
            zel::image::_bitmap_image_common<float> whole(
                std::make_unique<zel::image::_bitmap_image_meta>(w, h, zel::color::make_colorspace_sRGB(false)));
            zel::cmss::convert_from_internal_no_progress(*working, whole, 0);
            const float* e = whole.get_buffer().data();
            for (const std::wstring compression : {L"no", L"zip", L"piz"}) {
                const std::string out = dir.file("whole.exr");
                save_exr(*working, out, compression);
                int rw = 0, rh = 0;
                const auto back = read_exr(out, rw, rh);
                ASSERT_EQ(rw, w);
                ASSERT_EQ(rh, h);
                for (int k = 0; k < w * h; ++k) {
                    const half got[3] = {back[k].r, back[k].g, back[k].b};
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(got[c].bits(), written_half(e[3 * k + c]).bits())
                            << w << "x" << h << " scalar " << scalar << " pixel " << k << " channel " << c << ": "
                            << e[3 * k + c] << " -> " << got[c];
                }
            }
        }
    }
}

namespace {

// A scan-line or tiled header of R, G and B halves with that data window,
// then a chunk table of zeros and as many zero bytes as the chunks' own
// headers take: just what the library needs to open it.
std::string forged_exr(int w, int h, int compression, int tile_x = 0, int tile_y = 0) {
    std::string b("v/1\x01", 4);
    b += tile_x > 0 ? std::string("\x02\x02\0\0", 4) : std::string("\x02\0\0\0", 4);
    const auto le32 = [](std::int64_t v) {
        std::string s(4, '\0');
        for (int k = 0; k < 4; ++k) s[std::size_t(k)] = char((std::uint64_t(v) >> (8 * k)) & 0xFF);
        return s;
    };
    const auto attr = [&](const std::string& name, const std::string& type, const std::string& value) {
        b += name + '\0' + type + '\0' + le32(std::int64_t(value.size())) + value;
    };
    std::string channels;
    for (const char* c : {"B", "G", "R"}) channels += std::string(c) + '\0' + le32(1) + std::string(4, '\0') + le32(1) + le32(1);
    attr("channels", "chlist", channels + '\0');
    attr("compression", "compression", std::string(1, char(compression)));
    const std::string window = le32(0) + le32(0) + le32(w - 1) + le32(h - 1);
    attr("dataWindow", "box2i", window);
    attr("displayWindow", "box2i", window);
    attr("lineOrder", "lineOrder", std::string(1, '\0'));
    attr("pixelAspectRatio", "float", std::string("\0\0\x80\x3f", 4));
    attr("screenWindowCenter", "v2f", std::string(8, '\0'));
    attr("screenWindowWidth", "float", std::string("\0\0\x80\x3f", 4));
    std::int64_t chunks = 0;
    if (tile_x > 0) {
        attr("tiles", "tiledesc", le32(tile_x) + le32(tile_y) + std::string(1, '\0'));
        chunks = ((w + tile_x - 1) / tile_x) * std::int64_t((h + tile_y - 1) / tile_y);
    } else {
        const int lines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
        chunks = (h + lines[compression] - 1) / lines[compression];
    }
    b += '\0';
    return b + std::string(std::size_t(chunks) * 28, '\0');
}

struct forged_case {
    std::string name;
    std::string bytes;
};

std::vector<forged_case> forged_headers() {
    std::vector<forged_case> cases;
    const char* names[] = {"no", "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a", "dwaa", "dwab"};
    for (int c = 0; c < 10; ++c) {
        cases.push_back({std::string("1000000 wide, ") + names[c], forged_exr(1000000, 1, c)});
        cases.push_back({std::string("1000000 lines, ") + names[c], forged_exr(64, 1000000, c).substr(0, 4000)});
    }
    cases.push_back({"tiles 54792 x 2048 over 16 x 8", forged_exr(16, 8, 3, 54792, 2048)});
    cases.push_back({"tiles 1048576 x 2048 over 16 x 8", forged_exr(16, 8, 4, 1048576, 2048)});
    cases.push_back({"tiles 1048577 x 1 over 16 x 8", forged_exr(16, 8, 0, 1048577, 1)});
    // Without a data window the library takes its default of 64 x 64 pixels.
    std::string no_window = forged_exr(16, 8, 3, 54792, 2048);
    no_window.replace(no_window.find("dataWindow"), 10, "dataWindoz");
    cases.push_back({"tiles 54792 x 2048, no data window", no_window});
    return cases;
}

}  // namespace

// Headers that ask for chunk buffers of gigabytes in files of a few hundred
// bytes: each is refused with the reader's message. The cases run in a fresh
// process of this program whose address space is 1 GiB (malloc keeps two
// arenas there, so its per-thread reservations do not count against it);
// under AddressSanitizer, which reserves its shadow memory up front, without
// the limit.
TEST_F(OpenExr, ForgedHeadersAreRefusedWithinOneGibibyte) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    std::string filter = "--gtest_filter=OpenExr.ForgedHeadersChild";
    char* argv[] = {self, filter.data(), nullptr};
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "MALLOC_ARENA_MAX=", 17) != 0) env_text.emplace_back(*e);
    env_text.emplace_back("ZEL_EXR_FORGED_CHILD=1");
    env_text.emplace_back("MALLOC_ARENA_MAX=2");
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(300);
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        ::execve(self, argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
}

TEST_F(OpenExr, ForgedHeadersChild) {
    if (!std::getenv("ZEL_EXR_FORGED_CHILD")) GTEST_SKIP() << "runs in the child of ForgedHeadersAreRefusedWithinOneGibibyte";
    for (const auto& c : forged_headers()) {
        std::string what;
        try {
            what = open_message(c.bytes);
        } catch (const std::bad_alloc&) {
            what = "<out of memory>";
        }
        EXPECT_TRUE(what.rfind("OpenEXR input: ", 0) == 0 || what == "Image is too large") << c.name << ": " << what;
    }
}

// Our writer writes into any seekable stream, a string stream among them, the
// same bytes as into a file.
TEST_F(OpenExr, WritesIntoAStringStream) {
    const std::string src = dir.file("src.exr"), out = dir.file("out.exr");
    write_exr(src, 0, 0, 70, 45, sample_halves(70, 45, 11, false));
    auto working = zel::cmss::convert_to_internal_no_progress(load_bitmap(src), 0);
    for (const std::wstring compression : {L"no", L"zip", L"piz"}) {
        save_exr(*working, out, compression);
        std::ifstream in(out, std::ios::binary);
        const std::string from_file((std::istreambuf_iterator<char>(in)), {});
        auto file = zel::io::output_factories().create_output_file("exr", &working->get_meta(), false);
        zel::_config_params options;
        options.set("compression", compression);
        file->apply_options(options);
        std::ostringstream stream;
        zel::_task_controller_dummy controller;
        file->write(*working, &stream, 0, &controller);
        EXPECT_TRUE(stream.good());
        EXPECT_EQ(stream.str(), from_file);
    }
}

// Writes the forged headers as fuzz seeds when asked: ZEL_EXR_SEED_DIR=<dir>.
TEST_F(OpenExr, WriteFuzzSeeds) {
    const char* where = std::getenv("ZEL_EXR_SEED_DIR");
    if (!where) GTEST_SKIP() << "ZEL_EXR_SEED_DIR not set";
    std::ofstream(std::string(where) + "/forged_wide_piz.exr", std::ios::binary) << forged_exr(1000000, 1, 4);
    std::ofstream(std::string(where) + "/forged_tiles.exr", std::ios::binary) << forged_exr(16, 8, 3, 54792, 2048);
}
