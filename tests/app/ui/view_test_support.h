// Display bitmaps for the image view's tests: every pixel a colour of its own,
// so a colour read back names the pixel it came from.
#pragma once

#include <QPoint>
#include <QRgb>

#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>

#include <memory>

#include "helpers/image/bitmap_image_rgb32.h"

// The colour of image pixel (x, y), for images up to 4096 x 4096: red the low
// byte of x, green the low byte of y, blue the high nibbles of both.
inline QRgb unique_pixel_colour(int x, int y) {
    return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0xF) | (((y >> 8) & 0xF) << 4));
}

// The pixel whose colour this is (the inverse of unique_pixel_colour).
inline QPoint pixel_of_unique_colour(QRgb c) {
    return QPoint(qRed(c) | ((qBlue(c) & 0xF) << 8), qGreen(c) | (((qBlue(c) >> 4) & 0xF) << 8));
}

// A display bitmap of channel order 0 whose pixel (x, y) is colour(x, y).
template <class Colour>
std::unique_ptr<_bitmap_image_rgb32> make_display_bitmap(int width, int height, Colour colour) {
    auto bitmap = _bitmap_image_rgb32::create(
        std::make_unique<zel::image::_bitmap_image_meta>(width, height, zel::color::make_colorspace_sRGB(true)), 0);
    unsigned char* p = bitmap->get_data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            const QRgb c = colour(x, y);
            p[0] = static_cast<unsigned char>(qRed(c));
            p[1] = static_cast<unsigned char>(qGreen(c));
            p[2] = static_cast<unsigned char>(qBlue(c));
            p[3] = 0;
        }
    }
    return bitmap;
}

// A display bitmap of channel order 0 painted with unique_pixel_colour.
inline std::unique_ptr<_bitmap_image_rgb32> make_unique_colour_bitmap(int width, int height) {
    return make_display_bitmap(width, height, unique_pixel_colour);
}

// A checker board of single pixels: white where x + y is even, black
// elsewhere.
inline QRgb checker_pixel_colour(int x, int y) {
    return (x + y) % 2 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
}
