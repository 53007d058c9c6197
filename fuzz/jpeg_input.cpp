// The JPEG reader: header, markers (ICC chunks, EXIF), metadata and the
// decoded raster; inputs whose first byte is 0xFE are camera preview records
// instead (format, width, height as bytes 1..5, the rest as data).
// fuzz-link: zel
#include "format_reader_fuzz.h"

#include <zel/image/bitmap_image.h>
#include <zel/io/jpeg_thumbnail.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 6 && data[0] == 0xFE) {
        zel::io::jpeg_input::_thumbnail_record record;
        record.format = data[1] & 3;
        record.width = static_cast<std::uint16_t>(data[2] << 8 | data[3]);
        record.height = static_cast<std::uint16_t>(data[4] << 8 | data[5]);
        record.data = data + 6;
        record.data_size = static_cast<std::uint32_t>(size - 6);
        record.colors = 3;
        try {
            auto thumb = zel::io::jpeg_input::decode_thumbnail(record);
        } catch (const zel::_nvserror&) {
        }
        return 0;
    }
    return fuzz_format_reader("jpeg", data, size);
}
