// Building display bitmaps: a working image through the display converter, the
// colour wheel of the colour dialogs, and an image file read through Qt's file
// classes.
#pragma once

#include <QString>

#include <memory>

#include "helpers/image/bitmap_image_rgb32.h"

namespace zel {
class _task_controller;
}
namespace zel::cmss {
class _converter;
}
namespace zel::image {
class _internal_image;
}

// The display bitmap of a working image through the given Qor-to-display
// converter, with the display exposure given: metadata of the image's size, a
// clone of the converter's destination colour space and the image's "NVS::B0";
// rows converted in parallel with progress on the controller (null: none). On
// failure nothing is left behind; std::bad_alloc becomes zel::_nvserror "Out
// of memory"; other errors, cancellation included, propagate unchanged.
std::unique_ptr<_bitmap_image_rgb32> make_display_bitmap(const zel::image::_internal_image& image,
                                                         int channel_order,
                                                         zel::_task_controller* controller,
                                                         const zel::cmss::_converter& converter,
                                                         float display_exposure);

// The same through the process-wide display converter of the facade.
std::unique_ptr<_bitmap_image_rgb32> make_display_bitmap(const zel::image::_internal_image& image,
                                                         int channel_order,
                                                         zel::_task_controller* controller);

// A size x size colour wheel (lin-log brightness 0.18 inside, 0.018 around it)
// with reference brightness B0 and its display bitmap of channel order 1; the
// working image is handed out when asked.
std::unique_ptr<_bitmap_image_rgb32> make_color_wheel_bitmap(int size,
                                                             std::unique_ptr<zel::image::_internal_image>* image,
                                                             float B0);

// Reads an image file through QFile (its format by its suffix), turns it into
// a working image and makes its display bitmap. Sets two passes on the global
// progress reporter (reading, then the display conversion) without resetting
// it: the code that starts the job resets it. The working image is
// handed out when asked. "Unsupported file type", the readers' errors and
// cancellation propagate; nothing is left open.
std::unique_ptr<_bitmap_image_rgb32> load_image_file(const QString& path,
                                                     std::unique_ptr<zel::image::_internal_image>* image,
                                                     int channel_order);
