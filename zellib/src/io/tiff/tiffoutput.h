// The TIFF writer's factory, for the driver table, and the descriptive tags
// it adds from an image's metadata.
#pragma once
#include <zel/common_driver/common_driver.h>

#include <memory>

namespace zel::image {
class _generic_image_meta;
}
namespace zel::io::tiff {
class _ifd;
}

namespace zel::io::tiff32_output {

// The writer "tiff" (alias "tif").
std::unique_ptr<common_driver::_common_subdriver> make_output_factory();

// DocumentName, ImageDescription, Make, Model, DateTime, PageName and
// Copyright from the metadata's "TIFF" block (texts as Latin-1, a character
// above U+00FF as "?"), Software, and the resolution: the metadata's "DPI"
// when finite (truncated and clamped to 1..2^32 - 1, per inch), else the
// "TIFF" block's resolution entries, else 72 per inch.
void add_tiff_meta_tags(tiff::_ifd& ifd, const image::_generic_image_meta& meta);

}  // namespace zel::io::tiff32_output
