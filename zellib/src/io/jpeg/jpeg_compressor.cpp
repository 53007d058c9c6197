/*
 * Sets up the libjpeg compression object for the JPEG writer and turns libjpeg's errors into
 * runtime errors. The handler is installed and the destroyer made before jpeg_create_compress, so
 * a failure in any later step still destroys the object.
 */
#include "io/jpeg/jpeg_compressor.h"

#include <zel/errors.h>
#include <zel/utils/mformat.h>

namespace zel::io::jpeg_output {

_jpeg_compressor::_jpeg_compressor(std::ostream& out) {
    jpeg::install_error_handler(common(), handler_);
    destroyer_ = std::make_unique<_destroyer>(common());
    checked([c = &cinfo_] { jpeg_create_compress(c); });
    destination_ = jpeg::make_jpeg_destination(out);
    cinfo_.dest = &destination_->pub;
    cinfo_.image_width = 1;
    cinfo_.image_height = 1;
    cinfo_.input_components = 3;
    cinfo_.in_color_space = JCS_RGB;
    checked([c = &cinfo_] { jpeg_set_defaults(c); });
    // Applied after jpeg_set_defaults, which would reset them.
    cinfo_.X_density = 72;
    cinfo_.Y_density = 72;
    cinfo_.density_unit = 1;
}

_jpeg_compressor::~_jpeg_compressor() = default;

void _jpeg_compressor::raise_libjpeg_error() const {
    raise_runtime_error_fmt(ZEL_HERE, zel::utils::mformat(zel::utils::translate("zel_io", "JPEG encoding: {0}")) %
                                          std::string(handler_.message));
}

}  // namespace zel::io::jpeg_output
