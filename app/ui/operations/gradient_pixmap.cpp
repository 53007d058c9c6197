/*
 * Renders chroma and hue ramps through the application's single image converter, then turns the
 * bitmap into a QPixmap through the display-bitmap bridge. Both entry points give a null pixmap
 * for an empty size, for a null bitmap and for any std::exception the converter throws, so a
 * caller only has to check isNull.
 */
#include "ui/operations/gradient_pixmap.h"

#include <exception>
#include <memory>

#include "core/zelinstance.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/image_converter.h"
#include "qtbridge/qimage_bridge.h"

namespace {

// A null bitmap from the converter becomes a null pixmap and is never dereferenced.
QPixmap to_pixmap(const std::unique_ptr<_bitmap_image_rgb32>& bitmap) {
    if (!bitmap) return QPixmap();
    return QPixmap::fromImage(qimage_from_display_bitmap(*bitmap));
}

}  // namespace

QPixmap chroma_ramp_pixmap(const QSize& size, float hue,
                           zel::utils::_gradient_orientation orientation, bool reversed) {
    if (size.isEmpty()) return QPixmap();
    try {
        return to_pixmap(
            _zelinstance::get_instance()->get_image_converter()->render_chroma_gradient(
                size.width(), size.height(), hue, orientation, reversed));
    } catch (const std::exception&) {
        return QPixmap();
    }
}

QPixmap hue_ramp_pixmap(const QSize& size, float chroma,
                        zel::utils::_gradient_orientation orientation, bool reversed) {
    if (size.isEmpty()) return QPixmap();
    try {
        return to_pixmap(_zelinstance::get_instance()->get_image_converter()->render_hue_gradient(
            size.width(), size.height(), chroma, orientation, reversed));
    } catch (const std::exception&) {
        return QPixmap();
    }
}
