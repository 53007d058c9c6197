// The TIFF container model: open a file, load the sub-directories of every
// LONG tag (a few levels deep) and build the strips of every directory that
// names them.
// fuzz-link: zel
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include <zel/errors.h>
#include <zel/io/tiff/ifd.h>

namespace {

using namespace zel::io::tiff;

void walk(_tiff_reader& reader, _ifdlist& list, int depth) {
    for (auto& ifd : list) {
        auto* offsets = dynamic_cast<_tag_uint*>(ifd->find_tag(273));
        auto* counts = dynamic_cast<_tag_uint*>(ifd->find_tag(279));
        if (offsets && counts) {
            try {
                _tag_striped_data strips(reader, offsets, counts);
            } catch (const zel::_nvserror&) {
            }
        }
        if (depth >= 4) continue;
        for (auto& [number, tag] : ifd->tags()) {
            if (tag->type != TYPE_LONG) continue;
            try {
                tag->read_ifdlists(reader);
            } catch (const zel::_nvserror&) {
                continue;
            }
            for (auto& sub : tag->as_ifdlist()) walk(reader, *sub, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        _tifffile file(in);
        walk(file.get_reader(), file.get_ifds(), 0);
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
