// The EXIF reader: the first directory of a TIFF-structured block and the
// EXIF directory it points to (tag 34665) become the metadata block "EXIF",
// with EXIF 2.2 names and value texts.
#pragma once

#include <zel/image/meta_collection.h>
#include <zel/io/tiff/ifd.h>

#include <memory>

namespace zel::io::exif {

// The EXIF directory of one file, with the file's first directory (IFD0,
// not owned, must outlive the reader) and the file's byte order.
class _reader : public tiff::_ifd {
public:
    // Reads the directory at the reader's position.
    _reader(const tiff::_ifd& ifd0, tiff::_tiff_reader& reader);
    ~_reader() override;

    // Empties out, then fills it with every entry that can be read; single
    // entries that are missing or malformed are left out or take their
    // default, the block as a whole never fails. PixelXDimension,
    // PixelYDimension, ComponentsConfiguration and CompressedBitsPerPixel
    // only with with_jpeg_tags.
    void read_meta(image::_meta_collection& out, bool with_jpeg_tags) const;

    const tiff::_ifd& ifd0() const { return *ifd0_; }
    bool is_big_endian() const { return big_endian_; }

private:
    const tiff::_ifd* ifd0_;
    bool big_endian_;
};

// The EXIF directory that IFD0's tag 34665 points to, read with the file's
// reader. No such tag: "Tag 34665 is not found"; a damaged directory raises
// the container's error.
std::unique_ptr<_reader> open_exif_ifd(const tiff::_ifd& ifd0, tiff::_tiff_reader& reader);

// open_exif_ifd, then read_meta into out. Failures of open_exif_ifd
// propagate.
void read_exif_block(image::_meta_collection& out, const tiff::_ifd& ifd0, tiff::_tiff_reader& reader,
                     bool with_jpeg_tags);

// The MakerNote tag (37500) of a directory, raw bytes (as_undefined) and the
// file position of its value (offset); "Tag 37500 is not found" when absent.
const tiff::_tagbase& maker_note(const tiff::_ifd& directory);

}  // namespace zel::io::exif
