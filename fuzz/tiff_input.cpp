// The TIFF reader: directory checks, metadata (the "TIFF" and "EXIF" blocks,
// profile, resolution) and the decoded raster; then what it read is written
// back as the TIFF writer does it (descriptive tags, resolution, EXIF).
// fuzz-link: zel
#include "format_reader_fuzz.h"

#include "io/tiff/tiffoutput.h"

#include <zel/io/basic_types.h>
#include <zel/io/exif/exif_write.h>
#include <zel/io/tiff/ifd.h>

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_format_reader("tiff", data, size);
    static const bool ready = [] {
        zel::initialize();
        return true;
    }();
    (void)ready;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<zel::image::_generic_image_meta> meta;
    try {
        meta = zel::io::input_factories().open("tiff", in)->create_meta();
    } catch (const zel::_nvserror&) {
        return 0;
    }
    zel::io::tiff::_wtifffile file;
    auto& ifd = *file.get_ifds().emplace_back(std::make_unique<zel::io::tiff::_ifd>());
    zel::io::tiff32_output::add_tiff_meta_tags(ifd, *meta);
    try {
        zel::io::exif::write_exif(ifd, *meta, false, zel::io::exif::exif_container::tiff);
    } catch (const std::exception&) {
    }
    std::ostringstream out;
    zel::io::basic_types::_writer writer(out, false);
    try {
        file.write(writer);
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
