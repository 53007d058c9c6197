// Reader of Radiance pictures (".pic", ".hdr"): RGBE or XYZE pixels in flat,
// old run-length or adaptive run-length scanlines, in any of the eight
// scanline orientations, read into a float bitmap of three samples a pixel.
#include <zel/color/colorspace.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_node.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/generic_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_string.h>
#include <zel/io/io_itf.h>

#include "io/radiance/radianceinput.h"
#include <zel/task_controller.h>
#include <zel/threads.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zel::io::radpic_input {

namespace {

// The text header (every line up to and including the resolution line) may
// take this many bytes; a longer one is no picture we read.
constexpr std::size_t max_header_bytes = 65536;

[[noreturn]] void raise_radiance_error(const std::string& inner) {
    raise_runtime_error_fmt(ZEL_HERE, utils::mformat(utils::translate("zel_io", "RADIANCE pic input: {0}")) % inner);
}

[[noreturn]] void raise_radiance_error(const char* inner) { raise_radiance_error(std::string(inner)); }

struct _radiance_header {
    float exposure = 1.0f;
    float colour_correction = 1.0f;
    float pixel_aspect = 1.0f;
    std::string software;
    int format = 2;  // 1 RGBE, 0 XYZE, 2 no FORMAT line
    std::vector<float> primaries;
    std::string view;
    bool x_major = false;
    int x_extent = 0;
    int y_extent = 0;
    int scanline_count = 0;
    int scanline_length = 0;
    std::streamoff data_position = 0;

    int width() const { return std::abs(x_extent); }
    int height() const { return std::abs(y_extent); }
};

// One header line without its end; false at the end of the stream with
// nothing read. Counts the bytes taken against the header budget.
bool read_header_line(std::istream& in, std::string& line, std::size_t& used) {
    line.clear();
    bool any = false;
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) return any;
        any = true;
        if (++used > max_header_bytes) raise_radiance_error("Header too long");
        if (c == '\n') return true;
        if (c == '\r') {
            if (in.get() != std::char_traits<char>::eof() && ++used > max_header_bytes)
                raise_radiance_error("Header too long");
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool only_whitespace_left(const std::string& s, std::size_t pos) {
    for (; pos < s.size(); ++pos)
        if (!is_space(s[pos])) return false;
    return true;
}

void skip_space(const std::string& s, std::size_t& pos) {
    while (pos < s.size() && is_space(s[pos])) ++pos;
}

// A float at pos (C locale); false when none.
bool parse_float(const std::string& s, std::size_t& pos, float& value) {
    skip_space(s, pos);
    if (pos >= s.size()) return false;
    const char* begin = s.c_str() + pos;
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin) return false;
    value = static_cast<float>(v);
    pos += static_cast<std::size_t>(end - begin);
    return true;
}

// A decimal number without sign, at most the largest image side.
bool parse_size(const std::string& s, std::size_t& pos, int& value) {
    skip_space(s, pos);
    const std::size_t start = pos;
    std::int64_t v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        v = v * 10 + (s[pos] - '0');
        if (v > (std::int64_t(1) << 20)) return false;
        ++pos;
    }
    if (pos == start) return false;
    value = static_cast<int>(v);
    return true;
}

float read_variable_value(const std::string& name, const std::string& value) {
    std::size_t pos = 0;
    float v = 0;
    if (!parse_float(value, pos, v) || !only_whitespace_left(value, pos))
        raise_radiance_error(
            (utils::mformat(utils::translate("zel_io", "Can''t get value for variable ''{0}''")) % name).str());
    return v;
}

bool primaries_plausible(const std::vector<float>& p) {
    const float rx = p[0], ry = p[1], gx = p[2], gy = p[3], bx = p[4], by = p[5], wx = p[6], wy = p[7];
    const float s1 = (gy - ry) * (wx - rx) - (gx - rx) * (wy - ry);
    const float s2 = (by - gy) * (wx - gx) - (bx - gx) * (wy - gy);
    const float s3 = (ry - by) * (wx - bx) - (rx - bx) * (wy - by);
    return s1 * s2 > 0 && s1 * s3 > 0;
}

void set_variable(_radiance_header& h, const std::string& name, const std::string& value) {
    if (name == "FORMAT") {
        if (value == "32-bit_rle_rgbe") h.format = 1;
        else if (value == "32-bit_rle_xyze") h.format = 0;
        else raise_radiance_error("Invalid datatype");
    } else if (name == "EXPOSURE") {
        h.exposure *= read_variable_value(name, value);
    } else if (name == "COLORCORR") {
        h.colour_correction *= read_variable_value(name, value);
    } else if (name == "PIXELASPECT") {
        h.pixel_aspect = read_variable_value(name, value);
    } else if (name == "SOFTWARE") {
        h.software = value;
    } else if (name == "VIEW") {
        h.view = value;
    } else if (name == "PRIMARIES") {
        std::vector<float> p(8);
        std::size_t pos = 0;
        for (float& v : p)
            if (!parse_float(value, pos, v)) raise_radiance_error("Can't parse PRIMARIES");
        if (!only_whitespace_left(value, pos)) raise_radiance_error("Can't parse PRIMARIES");
        if (primaries_plausible(p)) h.primaries = std::move(p);
    }
}

void read_resolution_line(_radiance_header& h, const std::string& line) {
    std::size_t pos = 0;
    char sign[2], axis[2];
    int number[2];
    for (int k = 0; k < 2; ++k) {
        skip_space(line, pos);
        if (pos >= line.size() || (line[pos] != '+' && line[pos] != '-')) raise_radiance_error("Can't parse sizes string");
        sign[k] = line[pos++];
        skip_space(line, pos);
        if (pos >= line.size() || (line[pos] != 'X' && line[pos] != 'Y')) raise_radiance_error("Can't parse sizes string");
        axis[k] = line[pos++];
        if (!parse_size(line, pos, number[k])) raise_radiance_error("Can't parse sizes string");
    }
    if (axis[0] == axis[1] || !only_whitespace_left(line, pos)) raise_radiance_error("Can't parse sizes string");
    if (number[0] <= 0 || number[1] <= 0) raise_radiance_error("Can't parse sizes string");
    if (axis[0] == 'Y') {
        h.x_major = false;
        h.x_extent = sign[1] == '-' ? -number[1] : number[1];
        h.y_extent = sign[0] == '-' ? -number[0] : number[0];
    } else {
        h.x_major = true;
        h.x_extent = sign[0] == '-' ? -number[0] : number[0];
        h.y_extent = sign[1] == '-' ? -number[1] : number[1];
    }
    h.scanline_count = number[0];
    h.scanline_length = number[1];
    image::check_image_size(h.width(), h.height());
}

_radiance_header read_header(std::istream& in) {
    _radiance_header h;
    std::string line;
    std::size_t used = 0;
    bool identified = false;
    while (read_header_line(in, line, used) && !line.empty()) {
        if (line == "#?RADIANCE" || line == "#?RGBE") {
            identified = true;
        } else if (line[0] == '#') {
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            set_variable(h, line.substr(0, eq), line.substr(eq + 1));
        }
    }
    if (!identified) raise_radiance_error("Format identifier not found");
    read_header_line(in, line, used);
    read_resolution_line(h, line);
    in.clear();
    const auto here = in.tellg();
    if (here < 0) raise_radiance_error("Insufficient data in Radiance stream");
    h.data_position = static_cast<std::streamoff>(here);
    return h;
}

// The pixel bytes, taken from the stream through a window that is refilled
// whenever a take reaches past what it holds.
class _scanline_buffer {
public:
    explicit _scanline_buffer(std::istream& in) : in_(in), data_(1 << 16) {}

    const unsigned char* take(std::size_t n) {
        if (end_ - pos_ < n) refill(n);
        const unsigned char* p = data_.data() + pos_;
        pos_ += n;
        return p;
    }
    unsigned char byte() { return *take(1); }

private:
    void refill(std::size_t n) {
        std::memmove(data_.data(), data_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
        if (data_.size() < n) data_.resize(n);
        while (end_ < n) {
            if (!in_.good()) raise_radiance_error("Insufficient data in Radiance stream");
            in_.read(reinterpret_cast<char*>(data_.data() + end_), static_cast<std::streamsize>(data_.size() - end_));
            const auto got = in_.gcount();
            if (got <= 0) raise_radiance_error("Insufficient data in Radiance stream");
            end_ += static_cast<std::size_t>(got);
        }
    }

    std::istream& in_;
    std::vector<unsigned char> data_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

using _rgbe = std::array<unsigned char, 4>;

void decode_old_rle(_scanline_buffer& buf, std::vector<_rgbe>& line, std::size_t length) {
    std::size_t i = 1;
    int shift = 0;
    while (i < length) {
        const unsigned char* p = buf.take(4);
        if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
            // Consecutive run records multiply: 8 bits more each; past 32
            // bits any count reaches the end of the line anyway.
            const std::uint64_t count = shift < 40 ? std::uint64_t(p[3]) << shift : length;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, length - i));
            std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(i), n, line[i - 1]);
            i += n;
            shift = std::min(shift + 8, 40);
        } else {
            std::memcpy(line[i].data(), p, 4);
            ++i;
            shift = 0;
        }
    }
}

void decode_new_rle(_scanline_buffer& buf, std::vector<_rgbe>& line, std::size_t length) {
    for (int c = 0; c < 4; ++c) {
        std::size_t pos = 0;
        while (pos < length) {
            const unsigned code = buf.byte();
            if (code > 128) {
                const std::size_t count = code & 0x7F;
                const unsigned char value = buf.byte();
                const std::size_t end = std::min(length, pos + count);
                for (std::size_t k = pos; k < end; ++k) line[k][c] = value;
                pos += count;
            } else {
                const std::size_t count = code;
                const unsigned char* p = buf.take(count);
                const std::size_t end = std::min(length, pos + count);
                for (std::size_t k = pos; k < end; ++k) line[k][c] = p[k - pos];
                pos += count;
            }
        }
    }
}

void decode_scanline(_scanline_buffer& buf, std::vector<_rgbe>& line, int length) {
    if (length < 1) return;
    const unsigned char* head = buf.take(4);
    if (length >= 3 && length <= 0x7FFF && head[0] == 2 && head[1] == 2 && head[2] < 128) {
        if (((int(head[2]) << 8) | head[3]) != length) raise_radiance_error("Invalid RLE stream");
        decode_new_rle(buf, line, static_cast<std::size_t>(length));
    } else {
        std::memcpy(line[0].data(), head, 4);
        decode_old_rle(buf, line, static_cast<std::size_t>(length));
    }
}

std::unique_ptr<color::_colorspace> make_radiance_colorspace(const _radiance_header& h, bool srgb) {
    if (h.format == 0) return color::make_colorspace_XYZ();
    if (!h.primaries.empty()) return color::make_colorspace_RGB_xy(h.primaries.data());
    if (srgb) return color::make_colorspace_sRGB(false);
    static const float standard[8] = {0.64f, 0.33f, 0.29f, 0.60f, 0.15f, 0.06f, 0.333f, 0.333f};
    return color::make_colorspace_RGB_xy(standard);
}

std::wstring widen(const std::string& s) {
    std::wstring w;
    w.reserve(s.size());
    for (unsigned char c : s) w.push_back(static_cast<wchar_t>(c));
    return w;
}

image::_meta_tag string_tag(const std::string& s) {
    image::_meta_tag tag;
    image::_meta_tag_write_string_impl(tag).write(widen(s));
    return tag;
}

class _radpic_meta : public image::_bitmap_image_meta {
public:
    _radpic_meta(const _radiance_header& h, bool srgb)
        : image::_bitmap_image_meta(h.width(), h.height(), make_radiance_colorspace(h, srgb)), header_(h) {
        auto& block = get_external_map()["Radiance pic"];
        block.set_tag("COLORCORR", image::float_to_meta_tag(h.colour_correction));
        block.set_tag("EXPOSURE", image::float_to_meta_tag(h.exposure));
        block.set_tag("Height", image::int_to_meta_tag(h.height()));
        block.set_tag("Width", image::int_to_meta_tag(h.width()));
        block.set_tag("PIXELASPECT", image::float_to_meta_tag(h.pixel_aspect));
        block.set_tag("VIEW", string_tag(h.view));
        if (!h.primaries.empty()) block.set_tag("PRIMARIES", image::float_vector_to_meta_tag(h.primaries));
        block.set_tag("FORMAT", string_tag(h.format == 0 ? "XYZE" : h.format == 1 ? "RGBE" : ""));
        block.set_tag("SOFTWARE", string_tag(h.software));
    }
    ~_radpic_meta() override = default;

    const _radiance_header& header() const { return header_; }

private:
    _radiance_header header_;
};

class _input_radpic_file : public _input_file_itf {
public:
    explicit _input_radpic_file(std::istream& in) : in_(in), header_(read_header(in)) {}

    std::string format_key() const override { return "pic"; }

    void apply_options(const _config_params& options) override { srgb_ = options.get_bool_or("srgb", true); }

    std::unique_ptr<image::_generic_image_meta> create_meta() override {
        return std::make_unique<_radpic_meta>(header_, srgb_);
    }

    std::unique_ptr<image::_generic_image> create_image(_task_controller& controller) override {
        auto meta = std::make_unique<_radpic_meta>(header_, srgb_);
        const auto scanlines = read_scanlines(controller);

        // Only now, with every pixel's bytes present, the float rows.
        auto result = std::make_unique<image::_bitmap_image_common<float>>(std::move(meta));
        float* out = result->get_buffer().data();
        const _radiance_header& h = header_;
        const int width = h.width(), height = h.height();
        _task_controller_scaled scaled(controller, 0.66f, 1.0f);
        _task_progress_counter counter(scaled, height);
        std::vector<int> row_min(static_cast<std::size_t>(height), 255);
        threads::parallel_for(0, height, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                int smallest = 255;
                const int sy = h.y_extent > 0 ? height - 1 - y : y;
                float* row = out + std::size_t(y) * std::size_t(width) * 3;
                for (int x = 0; x < width; ++x) {
                    const int sx = h.x_extent < 0 ? width - 1 - x : x;
                    const _rgbe& p = h.x_major ? scanlines[std::size_t(sx)][std::size_t(sy)]
                                               : scanlines[std::size_t(sy)][std::size_t(sx)];
                    smallest = std::min<int>(smallest, p[3]);
                    if (p[3] == 0) {
                        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 0.0f;
                    } else {
                        const double scale = std::ldexp(1.0, int(p[3]) - 136);
                        for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<float>(p[c] * scale);
                    }
                }
                row_min[std::size_t(y)] = smallest;
                counter.step();
            }
        });
        const int smallest = height > 0 ? *std::min_element(row_min.begin(), row_min.end()) : 255;
        result->get_meta().set_tag(image::b0_tag_name(),
                                   image::float_to_meta_tag(static_cast<float>(
                                       1.41637122631073 * std::ldexp(1.0, smallest - 124))));
        return result;
    }

private:
    std::vector<std::vector<_rgbe>> read_scanlines(_task_controller& controller) {
        in_.clear();
        in_.seekg(header_.data_position);
        if (!in_.good()) raise_radiance_error("Insufficient data in Radiance stream");
        _task_controller_scaled scaled(controller, 0.0f, 0.66f);
        _task_progress_counter counter(scaled, header_.scanline_count);
        _scanline_buffer buf(in_);
        std::vector<std::vector<_rgbe>> lines;
        for (int k = 0; k < header_.scanline_count; ++k) {
            counter.step();
            // Every scanline takes at least 4 bytes of the file, and the
            // rows are allocated one at a time as they are decoded.
            std::vector<_rgbe> line(std::size_t(header_.scanline_length));
            decode_scanline(buf, line, header_.scanline_length);
            lines.push_back(std::move(line));
        }
        return lines;
    }

    std::istream& in_;
    _radiance_header header_;
    bool srgb_ = true;
};

class _input_radpic_factory : public _input_factory_itf, public common_driver::_common_subdriver {
public:
    _config_node describe() const override {
        _config_node node("pic", utils::translate("zel_io", "RADIANCE .pic/.hdr input driver"), {"hdr"});
        node.register_bool("srgb", utils::translate("zel_io", "assume RGB data is sRGB"), true);
        return node;
    }
    std::unique_ptr<_input_file_itf> open(std::istream& in) const override {
        return std::make_unique<_input_radpic_file>(in);
    }
};

}  // namespace

std::unique_ptr<common_driver::_common_subdriver> make_input_factory() {
    return std::make_unique<_input_radpic_factory>();
}

}  // namespace zel::io::radpic_input
