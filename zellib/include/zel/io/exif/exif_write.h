// The EXIF writer: the metadata block "EXIF" (as the EXIF reader makes it)
// back into an EXIF directory linked from a first directory being built.
#pragma once

#include <zel/image/meta.h>
#include <zel/io/tiff/ifd.h>

namespace zel::io::exif {

// Where the EXIF directory goes: a JPEG file's APP1 segment or a TIFF file's
// own first directory. Each gets only the tags EXIF allows in it.
enum class exif_container { jpeg, tiff };

// Builds the EXIF directory from meta's block "EXIF" and links it from ifd0
// (tag 34665 and the sub-directory pseudo-tag), so that writing ifd0 writes
// it. big_endian is the byte order of the TIFF stream being written; it
// decides the order inside UserComment and CFAPattern.
//
// Throws, leaving ifd0 unchanged, when meta has no block "EXIF" or its
// "ColorSpace" cannot be read. Every other entry that is missing or
// malformed only drops its own tag; a missing "FlashpixVersion" is written
// as "0100". The tags EXIF allows only in compressed (JPEG) files are written
// for the JPEG container alone: PixelXDimension and PixelYDimension always,
// with the size of the image being saved (meta's width and height; LONG when
// a side exceeds 65535), ComponentsConfiguration always as Y, Cb, Cr (1 2 3 0,
// what the JPEG writer stores), and CompressedBitsPerPixel when the block has
// it. The tags of the first directory (for JPEG its YCbCrPositioning) are the
// caller's.
void write_exif(tiff::_ifd& ifd0, const image::_generic_image_meta& meta, bool big_endian,
                exif_container container);

}  // namespace zel::io::exif
