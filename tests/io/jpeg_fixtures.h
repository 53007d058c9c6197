// Small JPEG fixtures made at test time by libjpeg's own tools (cjpeg,
// djpeg) and read back through the library's JPEG reader.
#pragma once

#include "io/temp_dir.h"
#include "support/peer_runner.h"

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/generic_image.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zel_test {

// A textured w x h picture (gradients, a disc, noise) as a binary PPM, or a
// PGM with channels 1.
inline std::string make_pnm(int w, int h, int channels = 3, unsigned seed = 1) {
    std::string s = (channels == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28) - 8;
            const bool disc = (x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < (w * h) / 10;
            for (int c = 0; c < channels; ++c) {
                int v = (c == 0 ? x * 255 / w : c == 1 ? y * 255 / h : (x + y) * 127 / (w + h)) + noise;
                if (disc) v = 255 - v;
                s.push_back(char(v < 0 ? 0 : v > 255 ? 255 : v));
            }
        }
    return s;
}

// The samples of a binary PNM (P5 or P6) and its size.
struct pnm {
    int width = 0, height = 0, channels = 0;
    std::string samples;
};

inline pnm parse_pnm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    pnm p;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    in.get();
    if ((magic != "P5" && magic != "P6") || maxval != 255) throw std::runtime_error("not a binary 8-bit PNM");
    p.channels = magic == "P5" ? 1 : 3;
    p.samples.assign(std::istreambuf_iterator<char>(in), {});
    if (p.samples.size() != std::size_t(p.width) * p.height * p.channels) throw std::runtime_error("short PNM");
    return p;
}

// Runs a tool and returns its standard output; a failure raises.
inline std::string run_tool(const std::vector<std::string>& argv) {
    const peer_result r = run_peer(argv);
    if (!r.ok()) throw std::runtime_error(argv[0] + " failed: " + r.err);
    return r.out;
}

// What the library's reader makes of a file.
struct decoded {
    std::unique_ptr<zel::image::_generic_image> image;
    std::unique_ptr<zel::image::_generic_image_meta> meta;

    const zel::image::_bitmap_image_uint8& bitmap() const {
        return dynamic_cast<const zel::image::_bitmap_image_uint8&>(*image);
    }
    std::string samples() const {
        const auto& b = bitmap();
        return std::string(reinterpret_cast<const char*>(b.get_buffer().data()), std::size_t(b.get_buffer().count()));
    }
};

inline decoded decode_jpeg_bytes(const std::string& bytes, const zel::_config_params& options = {}) {
    std::istringstream in(bytes);
    auto file = zel::io::input_factories().open("jpeg", in);
    file->apply_options(options);
    decoded d;
    d.meta = file->create_meta();
    zel::_task_controller_dummy controller;
    d.image = file->create_image(controller);
    return d;
}

// The runtime error text of opening and decoding the bytes.
inline std::string jpeg_refusal(const std::string& bytes, const zel::_config_params& options = {}) {
    try {
        decode_jpeg_bytes(bytes, options);
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "<no runtime error>";
}

}  // namespace zel_test
