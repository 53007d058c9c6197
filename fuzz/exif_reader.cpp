// The EXIF reader over outside bytes, and the writer over what it read. The
// input is a whole TIFF when it starts with a TIFF header; otherwise its
// first byte picks the byte order and the rest is an EXIF directory that a
// minimal first directory points to (offsets count from the file's start,
// the directory itself starting at 26). The block read is written back
// into a new file, which is read again.
// fuzz-link: zel
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/io/exif/exif_read.h>
#include <zel/io/exif/exif_write.h>
#include <zel/io/tiff/ifd.h>
#include <zel/io/tiff_meta.h>

namespace {

using namespace zel::io;

std::string wrapped(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.rfind("II*\0", 0) == 0 || bytes.rfind(std::string("MM\0*", 4), 0) == 0) return bytes;
    const bool big = size > 0 && (data[0] & 1);
    std::ostringstream out;
    basic_types::_writer w(out, big);
    w.write_int16(big ? 0x4D4D : 0x4949).write_int16(42).write_uint32(8);
    w.write_int16(1).write_int16(34665).write_int16(tiff::TYPE_LONG).write_uint32(1).write_uint32(26);
    w.write_uint32(0);
    if (size > 1) w.write_int8_array(data + 1, size - 1);
    return out.str();
}

void round_trip(const zel::image::_meta_collection& block, bool big, exif::exif_container container) {
    zel::image::_bitmap_image_meta meta(5, 3, zel::color::make_colorspace_sRGB(true));
    meta.get_external_map()["EXIF"] = block;
    tiff::_wtifffile file;
    file.get_ifds().push_back(std::make_unique<tiff::_ifd>());
    tiff::_ifd& ifd0 = *file.get_ifds().back();
    auto width = std::make_unique<tiff::_tag_uint>(256, tiff::TYPE_LONG);
    width->as_unsigned().push_back(5);
    ifd0.add_tag(std::move(width));
    exif::write_exif(ifd0, meta, big, container);
    std::ostringstream out;
    basic_types::_writer w(out, big);
    file.write(w);

    std::istringstream in(out.str());
    tiff::_tifffile again(in);
    zel::image::_meta_collection back;
    exif::read_exif_block(back, *again.get_ifds().at(0), again.get_reader(), true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(wrapped(data, size));
    try {
        tiff::_tifffile file(in);
        const tiff::_ifd& ifd0 = *file.get_ifds().at(0);
        _tiff_meta readable(ifd0);
        auto reader = exif::open_exif_ifd(ifd0, file.get_reader());
        zel::image::_meta_collection block;
        reader->read_meta(block, true);
        try {
            exif::maker_note(*reader).as_undefined();
        } catch (const zel::_nvserror&) {
        }
        // What the reader made must always write and read back.
        try {
            for (const auto container : {exif::exif_container::jpeg, exif::exif_container::tiff})
                round_trip(block, file.get_reader().is_big_endian(), container);
        } catch (const zel::_nvserror& e) {
            std::fprintf(stderr, "round trip failed: %s\n", e.what());
            std::abort();
        }
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
