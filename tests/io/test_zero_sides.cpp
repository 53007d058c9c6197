// test-link: zel ZLIB::ZLIB
// A file of every format whose header gives a side of 0, otherwise sound:
// each is refused, by open or else by both the roads that read only the
// header (create_meta: merge-source checks, batch lists, metadata) and the
// full read, with the same message; none hands out an image of 0 pixels.
// Refusals are runtime errors, never failed assertions.
#include <gtest/gtest.h>

#include "io/drivers_test.h"

#include <zel/image/bitmap_image.h>

#include "io/qor_fixtures.h"
#include "io/refusal_road.h"
#include "io/temp_dir.h"
#include "io/tiff_builder.h"
#include "raw/dng_peer.h"
#include "support/dng_writer.h"

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/generic_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/internal_image_stream.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/io/io_itf.h>
#include <zel/library.h>
#include <zel/task_controller.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

class ZeroSides : public zel_test::drivers_test {
protected:
    // The camera RAW reader joins the driver table through the library's start.
    static void SetUpTestSuite() {
        zel::initialize();
        drivers_test::SetUpTestSuite();
    }
    zel_test::temp_dir dir;
};

std::string zero_sides_read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string saved_as(const zel::image::_internal_image& image, const std::string& path, const std::wstring& format) {
    zel::_config_params params;
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", format);
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, image, params, controller);
    return zero_sides_read_all(path);
}

void put_le32(std::string& b, std::size_t at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k) b.at(at + std::size_t(k)) = char((u >> (8 * k)) & 0xFF);
}

std::int32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t u = 0;
    for (int k = 3; k >= 0; --k) u = (u << 8) | std::uint8_t(b.at(at + std::size_t(k)));
    return static_cast<std::int32_t>(u);
}

// The height field of the start-of-frame marker set to 0, found by walking
// the marker segments from the start of the image.
std::string jpeg_of_height_0(std::string b) {
    std::size_t i = 2;
    while (i + 9 < b.size() && std::uint8_t(b[i]) == 0xFF) {
        const unsigned marker = std::uint8_t(b[i + 1]);
        if (marker >= 0xC0 && marker <= 0xC3) {
            b[i + 5] = 0;
            b[i + 6] = 0;
            return b;
        }
        i += 2 + ((std::size_t(std::uint8_t(b[i + 2])) << 8) | std::uint8_t(b[i + 3]));
    }
    ADD_FAILURE() << "no start-of-frame marker";
    return b;
}

// The data window's last row set one above its first: a height of 0.
std::string exr_of_height_0(std::string b) {
    const std::string name("dataWindow\0box2i\0", 17);
    const std::size_t at = b.find(name);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no data window";
        return b;
    }
    const std::size_t box = at + name.size() + 4;  // after the attribute's size
    put_le32(b, box + 12, le32(b, box + 4) - 1);
    return b;
}

// Every entry of the tag in the first directory of a little-endian TIFF
// (a DNG) set to 0.
std::string tiff_le_with_0(std::string b, unsigned tag) {
    const auto le = [&](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | std::uint8_t(b.at(at + std::size_t(k)));
        return v;
    };
    EXPECT_EQ(b.substr(0, 2), "II");
    const std::uint32_t ifd = le(4, 4);
    bool patched = false;
    for (std::uint32_t i = 0; i < le(ifd, 2); ++i) {
        const std::size_t entry = ifd + 2 + 12 * std::size_t(i);
        if (le(entry, 2) != tag) continue;
        const int width = le(entry + 2, 2) == 3 ? 2 : 4;
        for (int k = 0; k < width; ++k) b.at(entry + 8 + std::size_t(k)) = 0;
        patched = true;
    }
    EXPECT_TRUE(patched) << "no tag " << tag;
    return b;
}

}  // namespace

TEST_F(ZeroSides, TheHeaderRefusesWhatTheFullReadRefuses) {
    const auto image = qor_test::working_image(24, 16);
    std::ostringstream dump;
    zel::image::write_internal_image(dump, *image);
    const std::string bmp = saved_as(*image, dir.file("a.bmp"), L"bmp");
    const std::string qor = qor_test::write_qor(*image);
    const auto bmp_with = [&](std::size_t field) {
        std::string b = bmp;
        put_le32(b, field, 0);
        return b;
    };
    const auto qor_with = [&](std::uint32_t tag) {
        qor_test::bytes_editor f{qor};
        f.set_value(f.chain()[0], tag, 0);
        return f.b;
    };
    const auto tiff_with = [](unsigned tag, std::vector<std::uint32_t> bits, std::vector<std::uint32_t> format) {
        zel_test::tiff_builder b = zel_test::rgb8_2x2();
        b.set_short(258, std::move(bits)).set_short(339, std::move(format)).set_short(tag, {0});
        return b.build();
    };
    // The dump as written reads back: the edit below, of the same length,
    // leaves the zero as its only fault.
    {
        std::istringstream sound(dump.str());
        EXPECT_EQ(zel_test::library_outcome([&] { zel::io::input_factories().open("bin", sound)->create_meta(); }),
                  "accepted");
    }
    // The stream's header and its metadata's "height" both say 0 (same
    // lengths: the metadata's length stays right).
    std::string dump_text = dump.str();
    dump_text.replace(dump_text.find("\n24 16\n"), 7, "\n24 00\n");
    const std::size_t height_tag = dump_text.find("name=\"height\"");
    const std::size_t height_value = dump_text.find(">16", height_tag);
    EXPECT_NE(height_value, std::string::npos);
    if (height_value != std::string::npos) dump_text.replace(height_value, 3, ">00");
    const auto dng_with = [&](bool cfa, unsigned tag) {
        zel_test::dng_options o = zel_test::base_options();
        o.cfa = cfa;
        const std::string path = dir.file("a.dng");
        zel_test::write_dng(o, path);
        return tiff_le_with_0(zero_sides_read_all(path), tag);
    };
    using enum zel_test::refusal_road;
    const std::string qor_sides = "File read error / Image sizes are not positive";
    const std::string raw_refused = "Unsupported file format or not RAW file";
    const std::string tiff_sides = "TIFF input: non-positive width or height";
    const zel_test::refusal_case cases[] = {
        {"bmp width 0", "bmp", bmp_with(18), at_open, "Windows BMP input: Illegal image size"},
        {"bmp height 0", "bmp", bmp_with(22), at_open, "Windows BMP input: Illegal image size"},
        {"jpeg height 0", "jpeg", jpeg_of_height_0(saved_as(*image, dir.file("a.jpg"), L"jpeg")), at_open,
         "Empty JPEG image (DNL not supported)"},
        {"exr height 0", "exr", exr_of_height_0(saved_as(*image, dir.file("a.exr"), L"exr")), at_open,
         "OpenEXR input: Invalid data window"},
        {"radiance height 0", "pic", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 0 +X 4\n", at_open,
         "RADIANCE pic input: Can't parse sizes string"},
        {"qor width 0", "qor", qor_with(256), at_open, qor_sides},
        {"qor height 0", "qor", qor_with(257), at_open, qor_sides},
        {"dump height 0", "bin", dump_text, by_header_and_image, "Can't read from stream"},
        {"tiff 8-bit height 0", "tiff", tiff_with(257, {8, 8, 8}, {1, 1, 1}), by_header_and_image, tiff_sides},
        {"tiff 16-bit width 0", "tiff", tiff_with(256, {16, 16, 16}, {1, 1, 1}), by_header_and_image, tiff_sides},
        {"tiff float height 0", "tiff", tiff_with(257, {32, 32, 32}, {3, 3, 3}), by_header_and_image, tiff_sides},
        {"raw mosaic width 0", "raw", dng_with(true, 256), at_open, raw_refused},
        {"raw mosaic height 0", "raw", dng_with(true, 257), at_open, raw_refused},
        {"raw linear width 0", "raw", dng_with(false, 256), at_open, raw_refused},
        {"raw linear height 0", "raw", dng_with(false, 257), at_open, raw_refused},
    };
    for (const zel_test::refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        zel_test::expect_refusal(c.format, c.bytes, c.where, c.message);
    }
}
