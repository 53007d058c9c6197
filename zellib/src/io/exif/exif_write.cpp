#include <zel/io/exif/exif_write.h>

namespace zel::io::exif {

void write_exif(tiff::_ifd&, const image::_generic_image_meta& meta, bool) { (void)meta.get_external("EXIF"); }

}  // namespace zel::io::exif
