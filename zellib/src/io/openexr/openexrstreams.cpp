/*
 * Adapts a borrowed std::istream to the OpenEXR input interface and turns stream failures into the
 * library's exceptions. Once per process it also sets the image size limits and the worker thread
 * count that OpenEXR reading and writing use.
 */
#include "io/openexr/openexrstreams.h"

#include <zel/image/generic_image.h>
#include <zel/threads.h>

#include <OpenEXR/Iex.h>
#include <OpenEXR/IexErrnoExc.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfThreading.h>

#include <istream>
#include <mutex>

namespace zel::io::openexr {

_stdistream::_stdistream(std::istream& in) : Imf::IStream(""), in_(in) {}

bool _stdistream::read(char c[], int n) {
    in_.read(c, n);
    // A short read sets both eof and fail and is reported as a truncated file; any other failure
    // is an I/O error.
    if (in_.bad() || (in_.fail() && !in_.eof())) throw Iex::EioExc("Error reading OpenEXR data");
    if (in_.fail()) throw Iex::InputExc("Unexpected end of file");
    return true;
}

uint64_t _stdistream::tellg() {
    const auto pos = in_.tellg();
    if (pos < 0) throw Iex::EioExc("Error reading OpenEXR data");
    return static_cast<uint64_t>(static_cast<std::streamoff>(pos));
}

void _stdistream::seekg(uint64_t pos) {
    in_.seekg(static_cast<std::streamoff>(pos));
    if (in_.fail() || in_.bad()) throw Iex::EioExc("Error reading OpenEXR data");
}

void _stdistream::clear() { in_.clear(); }

void prepare_openexr() {
    static std::once_flag once;
    std::call_once(once, [] {
        const int side = static_cast<int>(image::MAX_IMAGE_SIDE);
        Imf::Header::setMaxImageSize(side, side);
        Imf::Header::setMaxTileSize(side, side);
        const int threads = threads::internal::arena().max_concurrency();
        // A count of 0 keeps OpenEXR's work on the calling thread.
        Imf::setGlobalThreadCount(threads > 1 ? threads : 0);
    });
}

}  // namespace zel::io::openexr
