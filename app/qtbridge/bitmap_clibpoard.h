// A pasted QImage read as a library bitmap: the row source that the colour
// engine converts into a working image. It keeps an implicitly shared copy
// of the image in a 32-bit RGB layout (bytes blue, green, red, unused on
// this little-endian machine) and hands out rows of three floats per pixel
// (red, green, blue, each byte / 255). It lives for one conversion.
#pragma once

#include <QImage>

#include <zel/image/bitmap_image.h>
#include <zel/image/generic_image.h>

#include <memory>

class _bitmap_clibpoard : public zel::image::_generic_image, public zel::image::_bitmap_image_source {
public:
    // Takes the metadata (its size and colour space) over.
    explicit _bitmap_clibpoard(std::unique_ptr<zel::image::_bitmap_image_meta> meta);
    ~_bitmap_clibpoard() override;

    // The pixels to read. An image of another format is converted to the
    // 32-bit RGB layout first (8-bit, paletted, 16-bit or premultiplied
    // clipboard images), so rows are always read as four bytes per pixel.
    void set_image(const QImage& image);
    const QImage& image() const { return image_; }

    // Row y as floats: channel 0 = red, 1 = green, 2 = blue of each pixel,
    // byte x 0.003921569. A row outside the metadata's height (or the
    // image's) raises std::out_of_range "in _bitmap_clibpoard::read_scan".
    // Pixels beyond the image's width or the buffer are not written. Rows may
    // be read from several threads at once.
    void read_scan(int row, zel::image::_float_row& buffer) const override;
    // 8-bit samples: not a high-dynamic-range source.
    bool is_float() const override { return false; }
    // Three channels.
    int get_channels() const override { return 3; }

private:
    QImage image_;
};
