/*
 * Walks the marker segments of a strip that libjpeg wrote to find its header and scan data. It
 * joins strips by keeping the first strip's headers with the height patched, then the other
 * strips' scan data each after an RST7, then one end marker. bad_strip raises for any layout it
 * does not expect.
 */
#include "io/jpeg/jpeg_strip_joiner.h"

#include <zel/errors.h>

#include <jpeglib.h>

namespace zel::io::jpeg_output {

namespace {

[[noreturn]] void bad_strip() { raise_runtime_error(ZEL_HERE, "JPEG encoding: unexpected strip layout"); }

unsigned byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

bool is_frame_marker(unsigned code) {
    // SOF0..SOF15 less DHT (C4), JPG (C8) and DAC (CC).
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

}  // namespace

_jpeg_strip_layout strip_layout(std::string_view jpeg) {
    if (jpeg.size() < 4 || byte_at(jpeg, 0) != 0xFF || byte_at(jpeg, 1) != 0xD8) bad_strip();
    if (byte_at(jpeg, jpeg.size() - 2) != 0xFF || byte_at(jpeg, jpeg.size() - 1) != 0xD9) bad_strip();
    _jpeg_strip_layout layout;
    std::size_t pos = 2;
    for (;;) {
        if (pos + 4 > jpeg.size() || byte_at(jpeg, pos) != 0xFF) bad_strip();
        const unsigned code = byte_at(jpeg, pos + 1);
        // The segment length is big-endian and counts its own two bytes but not the marker, and
        // the segment must end before the closing end marker.
        const std::size_t length = byte_at(jpeg, pos + 2) << 8 | byte_at(jpeg, pos + 3);
        if (length < 2 || pos + 2 + length > jpeg.size() - 2) bad_strip();
        if (is_frame_marker(code)) {
            if (length < 7 || layout.height_field != 0) bad_strip();
            // After the marker and the length come the precision and then the height, so pos+5 is
            // the height's high byte; a length of 7 or more covers length, precision, height and
            // width.
            layout.height_field = pos + 5;
        }
        pos += 2 + length;
        // The scan data follows the SOS segment directly, so no further markers are walked.
        if (code == 0xDA) break;
    }
    if (layout.height_field == 0) bad_strip();
    layout.scan_begin = pos;
    layout.scan_end = jpeg.size() - 2;
    return layout;
}

int strip_rows(int max_v_samp_factor) { return 8 * DCTSIZE * max_v_samp_factor; }

void join_strips(std::ostream& out, const std::vector<std::string>& strips, unsigned height) {
    if (strips.empty() || height > 0xFFFF) bad_strip();
    for (std::size_t k = 0; k < strips.size(); ++k) {
        const std::string& strip = strips[k];
        const _jpeg_strip_layout layout = strip_layout(strip);
        if (k == 0) {
            std::string headers = strip.substr(0, layout.scan_begin);
            // The height is written big-endian, e.g. 1000 gives 0x03 then 0xE8.
            headers[layout.height_field] = static_cast<char>(height >> 8);
            headers[layout.height_field + 1] = static_cast<char>(height & 0xFF);
            out.write(headers.data(), std::streamsize(headers.size()));
        } else {
            const char restart[2] = {'\xFF', '\xD7'};
            out.write(restart, 2);
        }
        out.write(strip.data() + layout.scan_begin, std::streamsize(layout.scan_end - layout.scan_begin));
    }
    const char end[2] = {'\xFF', '\xD9'};
    out.write(end, 2);
}

}  // namespace zel::io::jpeg_output
