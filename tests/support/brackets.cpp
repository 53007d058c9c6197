#include "brackets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <jpeglib.h>
#include <tiffio.h>

#include "support/peer_runner.h"

namespace zel_test {

namespace {

std::uint64_t splitmix_next(std::uint64_t& state) {
    std::uint64_t x = (state += 0x9e3779b97f4a7c15ull);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

double uniform(std::uint64_t& state) {
    return (static_cast<double>(splitmix_next(state) >> 11) + 0.5) * (1.0 / 9007199254740992.0);
}

void write_jpeg(const std::string& path, int w, int h, const std::vector<float>& linear,
                int quality) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot create " + path);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    for (int c = 0; c < 3; ++c) {  // no chroma subsampling
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        const float* src = linear.data() + static_cast<std::size_t>(y) * w * 3;
        for (int i = 0; i < w * 3; ++i)
            row[i] = static_cast<JSAMPLE>(std::lround(srgb_encode(src[i]) * 255.0));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::fclose(file) != 0)
        throw std::runtime_error("cannot write " + path);
}

void write_tiff(const std::string& path, int w, int h, const std::vector<float>& linear,
                bool as_float) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        throw std::runtime_error("cannot create " + path);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, as_float ? 32 : 16);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, as_float ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    bool ok = true;
    std::vector<std::uint16_t> row16(static_cast<std::size_t>(w) * 3);
    for (int y = 0; y < h && ok; ++y) {
        const float* src = linear.data() + static_cast<std::size_t>(y) * w * 3;
        if (as_float) {
            ok = TIFFWriteScanline(tif, const_cast<float*>(src), static_cast<std::uint32_t>(y)) == 1;
        } else {
            for (int i = 0; i < w * 3; ++i)
                row16[i] = static_cast<std::uint16_t>(std::lround(srgb_encode(src[i]) * 65535.0));
            ok = TIFFWriteScanline(tif, row16.data(), static_cast<std::uint32_t>(y)) == 1;
        }
    }
    TIFFClose(tif);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

}  // namespace

std::vector<float> decode_jpeg(const std::string& path, int& width, int& height) {
    std::vector<float> out;
    width = height = 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return out;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    width = static_cast<int>(cinfo.output_width);
    height = static_cast<int>(cinfo.output_height);
    out.reserve(static_cast<std::size_t>(width) * height * 3);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (JSAMPLE v : row)
            out.push_back(static_cast<float>(v) / 255.0f);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return out;
}

double srgb_encode(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

double srgb_decode(double e) {
    e = std::clamp(e, 0.0, 1.0);
    return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

std::vector<float> linear_frame(const bracket_options& o, int k) {
    const scene s(o.scene);
    const motion m = k < static_cast<int>(o.motions.size()) ? o.motions[k] : motion{};
    const double multiplier = o.base_multiplier * std::exp2(o.ev_steps[k]);
    std::vector<float> frame = render(s, m, multiplier, o.noise_sigma <= 0.0, 3, k);
    if (o.noise_sigma > 0.0) {
        std::uint64_t state = o.noise_seed * 0x2545f4914f6cdd1dull + static_cast<std::uint64_t>(k);
        for (float& v : frame) {
            const double g = std::sqrt(-2.0 * std::log(uniform(state))) *
                             std::cos(6.283185307179586 * uniform(state));
            v = static_cast<float>(std::clamp(v + o.noise_sigma * g, 0.0, 1.0));
        }
    }
    return frame;
}

bracket make_bracket(const bracket_options& o, const std::string& folder,
                     const std::string& stem) {
    bracket b;
    const scene s(o.scene);
    b.width = s.width();
    b.height = s.height();
    b.radiance = radiance_map(s, 0);
    const std::size_t n = o.ev_steps.size();
    for (std::size_t k = 0; k < n; ++k) {
        const int frame = static_cast<int>(k);
        shot_settings shot = o.base;
        shot.exposure_time = o.base.exposure_time * std::exp2(o.ev_steps[k]);
        b.shots.push_back(shot);
        b.multipliers.push_back(o.base_multiplier * std::exp2(o.ev_steps[k]));
        b.motions.push_back(k < o.motions.size() ? o.motions[k] : motion{});

        const std::vector<float> linear = linear_frame(o, frame);
        const char* ext = o.format == bracket_format::jpeg8 ? "jpg" : "tif";
        const std::string path = folder + "/" + stem + "_" + std::to_string(k) + "." + ext;
        if (o.format == bracket_format::jpeg8)
            write_jpeg(path, b.width, b.height, linear, o.jpeg_quality);
        else
            write_tiff(path, b.width, b.height, linear, o.format == bracket_format::tiff_float);
        b.paths.push_back(path);
    }
    if (o.write_exif) {
        // One exiftool process for the whole bracket (it starts slowly).
        std::vector<std::string> argv{"exiftool"};
        for (std::size_t k = 0; k < n; ++k) {
            if (k > 0)
                argv.push_back("-execute");
            argv.insert(argv.end(),
                        {"-q", "-overwrite_original",
                         "-ExposureTime=" + number(b.shots[k].exposure_time),
                         "-FNumber=" + number(b.shots[k].f_number),
                         "-ISO=" + std::to_string(b.shots[k].iso), b.paths[k]});
        }
        const peer_result r = run_peer(argv);
        if (!r.ok())
            throw std::runtime_error("exiftool failed: " + r.err);
    }
    return b;
}

temp_folder::temp_folder() {
    std::string templ = (std::filesystem::temp_directory_path() / "zel-fixture-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = templ;
}

temp_folder::~temp_folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace zel_test
