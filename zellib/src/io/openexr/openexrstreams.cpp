#include "io/openexr/openexrstreams.h"

#include <zel/image/generic_image.h>
#include <zel/threads.h>

#include <OpenEXR/Iex.h>
#include <OpenEXR/IexErrnoExc.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfThreading.h>

#include <istream>
#include <mutex>
#include <ostream>

namespace zel::io::openexr {

_stdistream::_stdistream(std::istream& in) : Imf::IStream(""), in_(in) {}

bool _stdistream::read(char c[], int n) {
    in_.read(c, n);
    if (in_.fail() || in_.bad()) throw Iex::EioExc("Error reading OpenEXR data");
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

_imf_ostream::_imf_ostream(std::ostream& out) : Imf::OStream("nvs internal"), out_(out) {}

void _imf_ostream::write(const char c[], int n) {
    out_.write(c, n);
    if (!out_.good()) throw Iex::IoExc("Error writing OpenEXR data");
}

uint64_t _imf_ostream::tellp() {
    const auto pos = out_.tellp();
    if (pos < 0) throw Iex::IoExc("Error writing OpenEXR data");
    return static_cast<uint64_t>(static_cast<std::streamoff>(pos));
}

void _imf_ostream::seekp(uint64_t pos) {
    out_.seekp(static_cast<std::streamoff>(pos));
    if (!out_.good()) throw Iex::IoExc("Error writing OpenEXR data");
}

void prepare_openexr() {
    static std::once_flag once;
    std::call_once(once, [] {
        const int side = static_cast<int>(image::MAX_IMAGE_SIDE);
        Imf::Header::setMaxImageSize(side, side);
        Imf::Header::setMaxTileSize(side, side);
        const int threads = threads::internal::arena().max_concurrency();
        Imf::setGlobalThreadCount(threads > 1 ? threads : 0);
    });
}

}  // namespace zel::io::openexr
