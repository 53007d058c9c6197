// The segments the JPEG writer adds after libjpeg's JFIF and Adobe markers:
// EXIF in one APP1 segment, the ICC profile in APP2 chunks (ICC.1 Annex B).
#include "io/jpeg/jpeg_compressor.h"
#include "io/tiff/tiffoutput.h"

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/meta_tag_string.h>
#include <zel/io/basic_types.h>
#include <zel/io/exif/exif_write.h>
#include <zel/io/tiff/ifd.h>
#include <zel/io/tiff/tags.h>

#include <exception>
#include <new>
#include <sstream>
#include <string>

namespace zel::io::jpeg_output {

namespace {

constexpr std::size_t icc_chunk_bytes = 65519;  // 65533 less the 14-byte chunk header
constexpr std::size_t icc_max_chunks = 255;

// jpeg_write_marker under the guard: false when libjpeg refused it (it
// refuses before it writes anything).
bool write_marker(_jpeg_compressor& compressor, int code, const std::string& data) {
    return jpeg::guarded(compressor.common(), [c = compressor.cinfo(), code, p = &data] {
        jpeg_write_marker(c, code, reinterpret_cast<const JOCTET*>(p->data()), static_cast<unsigned>(p->size()));
    });
}

std::string exif_segment(const image::_generic_image_meta& meta) {
    tiff::_wtifffile file;
    file.get_ifds().push_back(std::make_unique<tiff::_ifd>());
    tiff::_ifd& ifd0 = *file.get_ifds().front();
    exif::write_exif(ifd0, meta, false, exif::exif_container::jpeg);
    // EXIF requires it in a JPEG file's first directory: centred chroma
    // samples, as libjpeg's downsampling places them. The JPEG data itself
    // says how its pixels are stored, so there is no PhotometricInterpretation.
    auto positioning = std::make_unique<tiff::_tag_uint>(531, tiff::TYPE_SHORT);
    positioning->as_unsigned().push_back(1);
    ifd0.add_tag(std::move(positioning));
    // The first directory's texts, Software and resolution, as the TIFF
    // writer fills its own.
    tiff32_output::add_tiff_meta_tags(ifd0, meta);
    std::ostringstream out;
    basic_types::_writer_le writer(out);
    file.write(writer);
    return std::string("Exif\0\0", 6) + out.str();
}

}  // namespace

void write_exif_marker(_jpeg_compressor& compressor, const image::_generic_image_meta& meta) {
    std::string data;
    try {
        data = exif_segment(meta);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return;
    }
    // One marker holds at most 65533 bytes: a larger EXIF block (a long user
    // comment) is left out like any other EXIF that cannot be written.
    if (data.empty() || data.size() > max_segment_data) return;
    write_marker(compressor, JPEG_APP0 + 1, data);
}

void write_icc_markers(_jpeg_compressor& compressor, const image::_generic_image_meta& meta) {
    std::string profile;
    try {
        const auto space = meta.get_colorspace().clone();
        const auto* icc = dynamic_cast<const color::_colorspace_ICC*>(space.get());
        if (icc == nullptr) return;
        profile = icc->get_profile();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return;
    }
    const std::size_t n = profile.size() / icc_chunk_bytes + 1;
    if (n > icc_max_chunks) return;
    for (std::size_t i = 0; i < n; ++i) {
        std::string data("ICC_PROFILE\0", 12);
        data.push_back(static_cast<char>(i + 1));
        data.push_back(static_cast<char>(n));
        const std::size_t from = i * icc_chunk_bytes;
        data.append(profile, from, std::min(icc_chunk_bytes, profile.size() - from));
        if (!write_marker(compressor, JPEG_APP0 + 2, data)) return;
    }
}

}  // namespace zel::io::jpeg_output
