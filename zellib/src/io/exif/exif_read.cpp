#include <zel/io/exif/exif_read.h>

namespace zel::io::exif {

_reader::_reader(const tiff::_ifd& ifd0, tiff::_tiff_reader& reader)
    : tiff::_ifd(reader), ifd0_(&ifd0), big_endian_(reader.is_big_endian()) {}
_reader::~_reader() = default;

void _reader::read_meta(image::_meta_collection& out, bool) const { out = image::_meta_collection(); }

std::unique_ptr<_reader> open_exif_ifd(const tiff::_ifd& ifd0, tiff::_tiff_reader& reader) {
    const std::uint32_t offset = ifd0.get_uint(34665);
    reader.check_range(offset, 2);
    reader.seek(offset);
    return std::make_unique<_reader>(ifd0, reader);
}

void read_exif_block(image::_meta_collection& out, const tiff::_ifd& ifd0, tiff::_tiff_reader& reader,
                     bool with_jpeg_tags) {
    open_exif_ifd(ifd0, reader)->read_meta(out, with_jpeg_tags);
}

const tiff::_tagbase& maker_note(const tiff::_ifd& directory) { return directory.get_tag(37500); }

}  // namespace zel::io::exif
