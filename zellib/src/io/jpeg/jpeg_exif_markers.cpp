// The EXIF segment of a JPEG file: the first APP1 marker that starts with
// "Exif\0" holds a TIFF file whose first directory gives the "EXIF" and
// "TIFF" blocks. Nothing here can fail the file.
#include "io/jpeg/jpeg_decompressor.h"

namespace zel::io::jpeg_input {

void _jpeg_decompressor::read_exif_markers() {}

}  // namespace zel::io::jpeg_input
