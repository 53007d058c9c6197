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
#include "io/iobase/finite_samples.h"
#include <zel/task_controller.h>
#include <zel/threads.h>
#include <zel/utils/cpu_features.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <istream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace zel::io::radpic_input {

namespace {

// The text header (every line up to and including the resolution line) may
// take this many bytes; a longer one is no picture we read.
constexpr std::size_t max_header_bytes = 65536;

[[noreturn]] void raise_radiance_error(const std::string& inner) {
    raise_runtime_error_fmt(ZEL_HERE,
                            zel::utils::mformat(zel::utils::translate("zel_io", "RADIANCE pic input: {0}")) % inner);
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
            (zel::utils::mformat(zel::utils::translate("zel_io", "Can''t get value for variable ''{0}''")) % name)
                .str());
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

_radiance_header read_radiance_header(std::istream& in) {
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

// The pixel bytes, seen through a window on the stream that moves forward
// and is refilled whenever a look reaches past what it holds. Positions count
// from the first pixel byte.
class _stream_window {
public:
    explicit _stream_window(std::istream& in) : in_(in), data_(std::size_t(1) << 20) {}

    // The bytes [pos, pos + n); pos never goes back before an earlier look.
    const unsigned char* at(std::size_t pos, std::size_t n) {
        if (pos + n > base_ + size_) refill(pos, n);
        return data_.data() + (pos - base_);
    }

private:
    void refill(std::size_t pos, std::size_t n) {
        const std::size_t drop = std::min(pos - base_, size_);
        std::memmove(data_.data(), data_.data() + drop, size_ - drop);
        size_ -= drop;
        base_ += drop;
        if (data_.size() < n) data_.resize(n);
        while (size_ < n) {
            if (!in_.good()) raise_radiance_error("Insufficient data in Radiance stream");
            in_.read(reinterpret_cast<char*>(data_.data() + size_), static_cast<std::streamsize>(data_.size() - size_));
            const auto got = in_.gcount();
            if (got <= 0) raise_radiance_error("Insufficient data in Radiance stream");
            size_ += static_cast<std::size_t>(got);
        }
    }

    std::istream& in_;
    std::vector<unsigned char> data_;
    std::size_t base_ = 0;
    std::size_t size_ = 0;
};

// Whether a scanline that starts with these four bytes is in the adaptive
// run-length form (four channels one after the other) rather than pixels.
bool adaptive_scanline(const unsigned char* head, int length) {
    return length >= 3 && length <= 0x7FFF && head[0] == 2 && head[1] == 2 && head[2] < 128;
}

// Walks the scanline that starts at `pos` without decoding it, reading the
// stream as far as it reaches; returns where the next one starts. Takes
// exactly the bytes decode_scanline takes, and raises where it would.
std::size_t skip_scanline(_stream_window& bytes, std::size_t pos, int length) {
    const unsigned char* head = bytes.at(pos, 4);
    pos += 4;
    const auto n = static_cast<std::size_t>(length);
    if (adaptive_scanline(head, length)) {
        if (((int(head[2]) << 8) | head[3]) != length) raise_radiance_error("Invalid RLE stream");
        for (int c = 0; c < 4; ++c) {
            std::size_t x = 0;
            while (x < n) {
                const unsigned code = *bytes.at(pos++, 1);
                if (code > 128) {
                    bytes.at(pos++, 1);
                    x += code & 0x7F;
                } else {
                    bytes.at(pos, code);
                    pos += code;
                    x += code;
                }
            }
        }
        return pos;
    }
    std::size_t i = 1;
    int shift = 0;
    while (i < n) {
        const unsigned char* p = bytes.at(pos, 4);
        pos += 4;
        if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
            const std::uint64_t count = shift < 40 ? std::uint64_t(p[3]) << shift : n;
            i += static_cast<std::size_t>(std::min<std::uint64_t>(count, n - i));
            shift = std::min(shift + 8, 40);
        } else {
            ++i;
            shift = 0;
        }
    }
    return pos;
}

// One scanline of `length` pixels from the bytes [p, end) (as skip_scanline
// found them) into four planes of `length` bytes: the three mantissas and
// the exponent.
//
// Adaptive form: each channel in turn as run codes (> 128: the next byte
// repeated code - 128 times) and literal codes (<= 128: that many bytes);
// a code that passes the end of the line is cut there.
// Pixel form: four bytes a pixel; a pixel 1, 1, 1, n repeats the pixel
// before it n times, and consecutive such records multiply: 8 bits more
// each (past 32 bits any count reaches the end of the line anyway).
void decode_scanline(const unsigned char* p, const unsigned char* end, unsigned char* planes, int length) {
    const auto n = static_cast<std::size_t>(length);
    unsigned char* plane[4] = {planes, planes + n, planes + 2 * n, planes + 3 * n};
    const auto short_data = [] { raise_radiance_error("Invalid RLE stream"); };
    if (end - p < 4) short_data();
    if (adaptive_scanline(p, length)) {
        p += 4;
        for (int c = 0; c < 4; ++c) {
            unsigned char* out = plane[c];
            std::size_t x = 0;
            while (x < n) {
                if (p >= end) short_data();
                const unsigned code = *p++;
                if (code > 128) {
                    if (p >= end) short_data();
                    const std::size_t count = code & 0x7F;
                    std::memset(out + x, *p++, std::min(count, n - x));
                    x += count;
                } else {
                    if (std::size_t(end - p) < code) short_data();
                    std::memcpy(out + x, p, std::min<std::size_t>(code, n - x));
                    p += code;
                    x += code;
                }
            }
        }
        return;
    }
    for (int c = 0; c < 4; ++c) plane[c][0] = p[c];
    p += 4;
    std::size_t i = 1;
    int shift = 0;
    while (i < n) {
        if (end - p < 4) short_data();
        if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
            const std::uint64_t count = shift < 40 ? std::uint64_t(p[3]) << shift : n;
            const auto run = static_cast<std::size_t>(std::min<std::uint64_t>(count, n - i));
            for (int c = 0; c < 4; ++c) std::memset(plane[c] + i, plane[c][i - 1], run);
            i += run;
            shift = std::min(shift + 8, 40);
        } else {
            for (int c = 0; c < 4; ++c) plane[c][i] = p[c];
            ++i;
            shift = 0;
        }
        p += 4;
    }
}

// 2^(e - 136) for every exponent byte (0 for 0): mantissa x scale is the
// sample, exact in double.
struct _exponent_scales {
    double scale[256];
    _exponent_scales() {
        scale[0] = 0.0;
        for (int e = 1; e < 256; ++e) scale[e] = std::ldexp(1.0, e - 136);
    }
};

const _exponent_scales& exponent_scales() {
    static const _exponent_scales scales;
    return scales;
}

// Pixels [0, n) of a decoded scanline from its planes into consecutive float
// pixels (three samples each), mantissa x scale of the exponent in double,
// rounded to float.
void planes_to_row(const unsigned char* r, const unsigned char* g, const unsigned char* b, const unsigned char* e,
                   std::size_t n, const double* scale, float* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time with the same double operations. The fourth
    // pixel is stored as four floats, the last of which is the next pixel's
    // first sample, written again right after: so the loop stops one pixel
    // before the end.
    if (zel::utils::has_sse()) {
        const __m128i zero = _mm_setzero_si128();
        const auto samples = [&](const unsigned char* plane, __m128d s01, __m128d s23) {
            std::uint32_t bytes;
            std::memcpy(&bytes, plane, 4);
            const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bytes)), zero);
            const __m128i v = _mm_unpacklo_epi16(words, zero);
            const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(v), s01));
            const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(v, 8)), s23));
            return _mm_movelh_ps(lo, hi);
        };
        for (; i + 5 <= n; i += 4, out += 12) {
            const __m128d s01 = _mm_set_pd(scale[e[i + 1]], scale[e[i]]);
            const __m128d s23 = _mm_set_pd(scale[e[i + 3]], scale[e[i + 2]]);
            __m128 vr = samples(r + i, s01, s23);
            __m128 vg = samples(g + i, s01, s23);
            __m128 vb = samples(b + i, s01, s23);
            __m128 vz = _mm_setzero_ps();
            _MM_TRANSPOSE4_PS(vr, vg, vb, vz);
            _mm_storeu_ps(out, vr);
            _mm_storeu_ps(out + 3, vg);
            _mm_storeu_ps(out + 6, vb);
            _mm_storeu_ps(out + 9, vz);
        }
    }
#endif
    for (; i < n; ++i, out += 3) {
        const double s = scale[e[i]];
        out[0] = static_cast<float>(r[i] * s);
        out[1] = static_cast<float>(g[i] * s);
        out[2] = static_cast<float>(b[i] * s);
    }
}

// The smallest byte of [p, p + n).
unsigned char smallest_byte(const unsigned char* p, std::size_t n) {
    unsigned char least = 255;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (zel::utils::has_sse() && n >= 16) {
        __m128i m = _mm_set1_epi8(char(0xFF));
        for (; i + 16 <= n; i += 16) m = _mm_min_epu8(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        alignas(16) unsigned char lanes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), m);
        for (const unsigned char c : lanes) least = std::min(least, c);
    }
#endif
    for (; i < n; ++i) least = std::min(least, p[i]);
    return least;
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
    explicit _input_radpic_file(std::istream& in) : in_(in), header_(read_radiance_header(in)) {}

    std::string format_key() const override { return "pic"; }

    void apply_options(const _config_params& options) override { srgb_ = options.get_bool_or("srgb", true); }

    std::unique_ptr<image::_generic_image_meta> create_meta() override {
        return std::make_unique<_radpic_meta>(header_, srgb_);
    }

    std::unique_ptr<image::_generic_image> create_image(_task_controller& controller) override {
        auto meta = std::make_unique<_radpic_meta>(header_, srgb_);
        const _radiance_header& h = header_;
        const int count = h.scanline_count, length = h.scanline_length;
        const auto n = static_cast<std::size_t>(length);

        // Where each scanline starts, found by walking the run-length codes,
        // so a short or malformed file is refused before the image exists.
        std::vector<std::size_t> starts;
        {
            seek_pixels();
            _task_controller_scaled scaled(controller, 0.0f, 0.2f);
            _task_progress_counter counter(scaled, count);
            _stream_window window(in_);
            std::size_t pos = 0;
            for (int k = 0; k < count; ++k) {
                counter.step();
                starts.push_back(pos);
                pos = skip_scanline(window, pos, length);
            }
            starts.push_back(pos);
        }

        // The bytes again, a block of whole scanlines at a time: while the
        // library's threads decode one block, each scanline straight into its
        // pixels, the next block is read.
        auto result = std::make_unique<image::_bitmap_image_common<float>>(std::move(meta));
        float* out = result->get_buffer().data();
        const int width = h.width(), height = h.height();
        const double* scale = exponent_scales().scale;
        std::size_t largest = 0;
        for (int k = 0; k < count; ++k)
            largest = std::max(largest, starts[std::size_t(k) + 1] - starts[std::size_t(k)]);
        const std::size_t block_bytes = std::max(largest, std::min(starts.back(), block_target));
        std::vector<unsigned char> blocks[2] = {std::vector<unsigned char>(block_bytes),
                                                std::vector<unsigned char>(block_bytes)};
        // The scanlines [first, last) whose bytes fit one block from first.
        const auto block_end = [&](int first) {
            int last = first + 1;
            while (last < count && starts[std::size_t(last) + 1] - starts[std::size_t(first)] <= block_bytes) ++last;
            return last;
        };
        const auto read_block = [&](int first, int last, std::vector<unsigned char>& block) {
            const std::size_t size = starts[std::size_t(last)] - starts[std::size_t(first)];
            in_.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(size));
            if (static_cast<std::size_t>(in_.gcount()) != size)
                raise_radiance_error("Insufficient data in Radiance stream");
        };
        seek_pixels();
        _task_controller_scaled scaled(controller, 0.2f, 1.0f);
        _task_progress_counter counter(scaled, count);
        std::atomic<int> smallest{255};
        int first = 0, last = block_end(0);
        read_block(first, last, blocks[0]);
        for (int slot = 0; first < count; slot ^= 1) {
            const int next_last = last < count ? block_end(last) : last;
            std::future<void> next;
            if (last < count)
                next = std::async(std::launch::async, read_block, last, next_last, std::ref(blocks[slot ^ 1]));
            const unsigned char* block = blocks[slot].data();
            const std::size_t base = starts[std::size_t(first)];
            threads::parallel_for(first, last, [&](int begin, int end) {
                std::vector<unsigned char> planes(4 * n);
                const unsigned char* r = planes.data();
                const unsigned char* g = r + n;
                const unsigned char* b = g + n;
                const unsigned char* e = b + n;
                int least = 255;
                for (int k = begin; k < end; ++k) {
                    counter.step();
                    decode_scanline(block + (starts[std::size_t(k)] - base), block + (starts[std::size_t(k) + 1] - base),
                                    planes.data(), length);
                    least = std::min<int>(least, smallest_byte(e, n));
                    // Scanline k is a row (y major) or a column (x major) of
                    // the picture; the signs say which way it runs.
                    const auto put = [&](std::size_t i, float* p) {
                        const double s = scale[e[i]];
                        p[0] = static_cast<float>(r[i] * s);
                        p[1] = static_cast<float>(g[i] * s);
                        p[2] = static_cast<float>(b[i] * s);
                    };
                    if (!h.x_major) {
                        const int y = h.y_extent > 0 ? height - 1 - k : k;
                        float* row = out + std::size_t(y) * std::size_t(width) * 3;
                        if (h.x_extent > 0)
                            planes_to_row(r, g, b, e, n, scale, row);
                        else
                            for (std::size_t i = 0; i < n; ++i) put(i, row + 3 * (n - 1 - i));
                    } else {
                        const int x = h.x_extent < 0 ? width - 1 - k : k;
                        for (std::size_t i = 0; i < n; ++i) {
                            const std::size_t y = h.y_extent > 0 ? n - 1 - i : i;
                            put(i, out + (y * std::size_t(width) + std::size_t(x)) * 3);
                        }
                    }
                }
                int seen = smallest.load();
                while (least < seen && !smallest.compare_exchange_weak(seen, least)) {
                }
            });
            if (next.valid()) next.get();
            first = last;
            last = next_last;
        }
        // Exponents near the top give samples that overflow in the colour
        // conversion: every sample is clamped to what the working image carries.
        threads::parallel_for(0, height, [&](int begin, int end) {
            io::detail::make_read_samples_finite(out + std::size_t(begin) * std::size_t(width) * 3,
                                             std::size_t(end - begin) * std::size_t(width) * 3);
        });
        const double b0 = 1.41637122631073 * std::ldexp(1.0, smallest.load() - 124);
        result->get_meta().set_tag(image::b0_tag_name(),
                                   image::float_to_meta_tag(static_cast<float>(
                                       std::min<double>(b0, io::detail::max_read_sample))));
        return result;
    }

private:
    // Pixel bytes are read in blocks of about this size.
    static constexpr std::size_t block_target = std::size_t(4) << 20;

    void seek_pixels() {
        in_.clear();
        in_.seekg(header_.data_position);
        if (!in_.good()) raise_radiance_error("Insufficient data in Radiance stream");
    }

    std::istream& in_;
    _radiance_header header_;
    bool srgb_ = true;
};

class _input_radpic_factory : public _input_factory_itf, public common_driver::_common_subdriver {
public:
    _config_node describe() const override {
        _config_node node("pic", zel::utils::translate("zel_io", "RADIANCE .pic/.hdr input driver"), {"hdr"});
        node.register_bool("srgb", zel::utils::translate("zel_io", "assume RGB data is sRGB"), true);
        return node;
    }
    std::unique_ptr<_input_file_itf> open(std::istream& in) const override {
        return std::make_unique<_input_radpic_file>(in);
    }
    // "#?RADIANCE", "#?RGBE" and the other program names of the first line.
    bool recognises(std::istream& in) const override { return read_signature(in, 2) == "#?"; }
};

}  // namespace

std::unique_ptr<common_driver::_common_subdriver> make_input_factory() {
    return std::make_unique<_input_radpic_factory>();
}

}  // namespace zel::io::radpic_input
