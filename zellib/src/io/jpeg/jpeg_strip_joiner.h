// Joins horizontal strips of one picture, each encoded by libjpeg as a
// baseline JPEG of its own, into the JPEG of the whole picture.
//
// Every strip is written with the same settings and tables and with a
// restart marker after every MCU row, and every strip but the last holds a
// multiple of 8 MCU rows. Then a strip's scan data is exactly the stretch of
// the whole picture's scan data between two restart markers (a restart
// resets what the entropy coder carries from one row to the next, the DC
// predictions and the bit buffer), and the strip's own markers RST0..RST7
// already carry the numbers they have in the whole picture. The joined file
// is the first strip's headers with the frame's height set to the picture's,
// the strips' scan data with RST7 between them, and the end marker: the file
// libjpeg writes when it encodes the whole picture with one restart interval
// per MCU row.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zel::io::jpeg_output {

// Where the parts of a single-scan JPEG lie: the frame header's height
// field, and the scan data between the scan header and the end marker.
struct _jpeg_strip_layout {
    std::size_t height_field = 0;
    std::size_t scan_begin = 0;
    std::size_t scan_end = 0;
};

// The layout of a file libjpeg wrote: SOI, marker segments, one SOF, one
// SOS, scan data, EOI. Anything else raises a runtime error.
_jpeg_strip_layout strip_layout(std::string_view jpeg);

// The rows of a strip: 8 MCU rows of the tallest sampling factor (enough
// for single- and multi-component scans alike).
int strip_rows(int max_v_samp_factor);

// Writes the whole picture's file made of the strips (top to bottom) whose
// frame height is `height`.
void join_strips(std::ostream& out, const std::vector<std::string>& strips, unsigned height);

}  // namespace zel::io::jpeg_output
