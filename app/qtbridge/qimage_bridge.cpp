/*
 * Converts between QImages and library images. A display bitmap is copied out row by row into a
 * QImage that owns its pixels, and a pasted QImage is wrapped in a row source tagged with the
 * monitor's colour space, then handed to the library's conversion. Allocation failures on both
 * paths come out as the same "Out of memory" error.
 */
#include "qtbridge/qimage_bridge.h"

#include <QFile>

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>

#include <cstdint>
#include <new>

#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/display_profile.h"
#include "qtbridge/bitmap_clibpoard.h"

namespace {

[[noreturn]] void raise_out_of_memory() { throw zel::_nvserror("Out of memory", "", "", 0); }

// The monitor's own profile; sRGB when the monitor has none.
std::unique_ptr<zel::color::_colorspace> pasted_image_colorspace() {
    // An empty profile path, or a profile file that no longer exists, falls back to sRGB.
    const QString path = monitor_profile_path();
    if (path.isEmpty() || !QFile::exists(path)) return zel::color::make_colorspace_sRGB(true);
    auto colorspace = zel::color::make_colorspace_ICC(read_profile_data(path.toStdWString()));
    // The pasted rows carry three channels; a grey or CMYK profile cannot
    // describe them.
    if (colorspace->datacount() != 3) zel::raise_runtime_error(ZEL_HERE, "Can't use this ICC profile");
    return colorspace;
}

}  // namespace

QImage qimage_from_display_bitmap(const _bitmap_image_rgb32& bitmap) {
    ZEL_ASSERT(bitmap.get_channel_order() == 1);
    const int width = bitmap.get_width();
    const int height = bitmap.get_height();
    // An empty bitmap, or one without pixels, gives a null QImage rather than an error.
    if (width <= 0 || height <= 0 || !bitmap.get_data()) return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    // A QImage too large to allocate comes back null instead of throwing.
    if (image.isNull()) raise_out_of_memory();
    const unsigned char* src = bitmap.get_data();
    for (int y = 0; y < height; ++y) {
        uchar* dst = image.scanLine(y);
        // The offset is widened before the multiplication, so a large image's byte offset cannot
        // overflow int: 20000 x 30000 x 4 is above INT_MAX.
        const unsigned char* row = src + std::int64_t(y) * width * 4;
        for (int x = 0; x < width; ++x, row += 4, dst += 4) {
            dst[0] = row[0];
            dst[1] = row[1];
            dst[2] = row[2];
            dst[3] = 0xff;
        }
    }
    return image;
}

std::unique_ptr<zel::image::_internal_image> internal_image_from_qimage(const QImage* image) {
    if (!image || image->isNull()) zel::raise_runtime_error(ZEL_HERE, "Clipboard image is empty");
    try {
        auto meta = std::make_unique<zel::image::_bitmap_image_meta>(image->width(), image->height(),
                                                                     pasted_image_colorspace());
        auto bitmap = std::make_unique<_bitmap_clibpoard>(std::move(meta));
        bitmap->set_image(*image);
        // A format conversion that could not allocate leaves a null image.
        if (bitmap->image().isNull()) raise_out_of_memory();
        // The conversion takes the bitmap over and deletes it.
        return zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
    } catch (const std::bad_alloc&) {
        raise_out_of_memory();
    }
}
