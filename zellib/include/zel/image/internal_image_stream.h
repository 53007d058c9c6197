// The working-image stream: the byte form of image dumps.
//
//   "3210" LF
//   <width> " " <height> LF
//   <metadata XML length in bytes> LF
//   <metadata XML>
//   B plane, e plane, f plane: width * height IEEE 754 floats each, little-endian
#pragma once

#include <iosfwd>
#include <memory>

namespace zel::image {

class _internal_image;
class _internal_image_meta;

// Writes the stream form of the image. The stream's state is not tested; the
// caller checks it afterwards.
void write_internal_image(std::ostream& out, const _internal_image& image);

// Reads the header and the metadata from the beginning of a seekable stream.
// The XML's tags replace the header's size and the initial B0 of -1. Input is
// treated as untrusted: a bad signature raises _nvserror_runtime "Invalid
// signature"; a malformed header, negative sizes, a metadata length beyond the
// end of the stream or a non-seekable stream raise "Can't read from stream";
// oversized images raise "Image is too large".
std::unique_ptr<_internal_image_meta> read_internal_meta(std::istream& in);

// Reads a whole working image. Besides the checks of read_internal_meta, the
// stream must hold all three planes ("Can't read from stream" otherwise,
// before anything large is allocated).
std::unique_ptr<_internal_image> read_internal_image(std::istream& in);

}  // namespace zel::image
