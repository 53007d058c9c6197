// The EXIF segment of a JPEG file: the first APP1 marker that starts with
// "Exif\0" holds a TIFF file whose first directory gives the "EXIF" and
// "TIFF" blocks. Nothing here can fail the file: a damaged segment only
// leaves the blocks out.
#include "io/jpeg/jpeg_decompressor.h"

#include <zel/io/exif/exif_read.h>
#include <zel/io/tiff/ifd.h>
#include <zel/io/tiff_meta.h>

#include <cstring>
#include <exception>
#include <new>
#include <sstream>
#include <string>

namespace zel::io::jpeg_input {

void _jpeg_decompressor::read_exif_markers() {
    jpeg_saved_marker_ptr segment = nullptr;
    for (jpeg_saved_marker_ptr m = cinfo_.marker_list; m != nullptr; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0", 5) == 0) {
            segment = m;
            break;
        }
    if (segment == nullptr) return;
    try {
        std::istringstream in(std::string(reinterpret_cast<const char*>(segment->data) + 6, segment->data_length - 6));
        tiff::_tifffile file(in);
        if (file.get_ifds().empty()) return;
        const tiff::_ifd& ifd0 = *file.get_ifds().front();
        try {
            auto block = std::make_unique<image::_meta_collection>();
            exif::read_exif_block(*block, ifd0, file.get_reader(), true);
            exif = std::move(block);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
        }
        tiff = std::make_unique<image::_meta_collection>(_tiff_meta(ifd0));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    }
}

}  // namespace zel::io::jpeg_input
