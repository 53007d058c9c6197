// Writer of a single-part scan-line OpenEXR file of half R, G and B through
// the OpenEXR library's core interface. The chunks are filled and compressed
// in parallel on the library arena's workers and written in file order as
// they come, so no worker waits for a batch of chunks to end before it takes
// the next one.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

namespace zel {
class _task_progress_counter;
}

namespace zel::io::openexr {

struct _rgb_half_file {
    int width = 0;
    int height = 0;
    // An Imf::Compression value.
    int compression = 0;
};

// The preview stored in the header, 4 bytes (R, G, B, A) a pixel; none when
// its width or height is 0.
struct _rgba_preview {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

// Makes the preview; it runs beside the conversion of the first chunks.
using _make_preview = std::function<_rgba_preview()>;

// Fills the rows [first, last) of the image as the bits of halves: row
// `first` at `planes`, each row its red, then green, then blue plane of
// `width` halves, one row after the other. It is called from several threads
// at once for different rows.
using _half_rows = std::function<void(int first, int last, std::uint16_t* planes)>;

// Writes the file from the stream's current position. The header waits for
// the preview, which is made while the first chunks' rows are filled.
// `progress` steps once for every row written. A failing stream throws
// Iex::IoExc; an error of the library throws Iex::BaseExc with its message;
// an exception of `preview`, of `rows` or of `progress` stops the writing and
// arrives unchanged.
void write_rgb_halves(std::ostream& out, const _rgb_half_file& file, const _make_preview& preview,
                      const _half_rows& rows, _task_progress_counter& progress);

}  // namespace zel::io::openexr
