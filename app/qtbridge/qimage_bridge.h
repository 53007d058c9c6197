// The two ways between a QImage and the library: a display bitmap copied out
// as a QImage (the Copy command), and a pasted QImage read into a new working
// image (the Paste command).
#pragma once

#include <QImage>

#include <memory>

class _bitmap_image_rgb32;
namespace zel::image {
class _internal_image;
}

// A deep copy of a display bitmap of channel order 1 (the byte order of a
// 32-bit RGB QImage) as a QImage in Format_RGB32, with its unused byte set to
// 0xff as Qt expects of that format. The QImage owns its pixels, so it stays
// valid after the bitmap and its state are gone. Another channel order is a
// logic error; a QImage that cannot be allocated raises zel::_nvserror "Out
// of memory".
QImage qimage_from_display_bitmap(const _bitmap_image_rgb32& bitmap);

// A new working image (owned by the caller) of a pasted image. Its pixels are
// taken to be in the colour space of the monitor (the monitor's own profile,
// not the user's display-profile choice), or in sRGB when the monitor has no
// profile. A null image raises "Clipboard image is empty"; a monitor profile
// without three channels raises "Can't use this ICC profile"; an unusable one
// the library's "Incorrect ICC profile"; std::bad_alloc becomes
// zel::_nvserror "Out of memory". Nothing is left behind on failure.
std::unique_ptr<zel::image::_internal_image> internal_image_from_qimage(const QImage* image);
