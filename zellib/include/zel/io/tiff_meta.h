// The readable metadata of one TIFF directory: the block "TIFF" that the TIFF
// and JPEG readers attach to an image. Entry names and value words are read
// back by the TIFF writer, so they are fixed.
#pragma once

#include <zel/image/meta_collection.h>
#include <zel/io/tiff/ifd.h>

namespace zel::io {

// Entries (each only when its source tag can be read): "Height", "Width",
// "PhotometricInterpretation", "Compression" (always), "XResolution",
// "YResolution", "ResolutionUnit" (always), "DocumentName", "PageName",
// "PageNumber", "PageTotal", "TargetPrinter", "ImageDescription", "Make",
// "Model", "Software", "DateTime", "Artist", "HostComputer", "Copyright".
// Texts are widened byte by byte (Latin-1).
class _tiff_meta : public image::_meta_collection {
public:
    // Never fails because of the directory's content: an entry whose tag is
    // missing or malformed is left out.
    explicit _tiff_meta(const tiff::_ifd& ifd);
    ~_tiff_meta() override;
};

}  // namespace zel::io
