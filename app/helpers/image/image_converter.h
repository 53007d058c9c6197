// The one converter from working images (Qor colour space) to the colours of
// the screen. It holds the display brightness (the exposure of the screen,
// applied as the highlight level of the display colour space), follows the
// display colour space (a user's or the monitor's ICC profile, else sRGB),
// tests and installs new profiles, and renders the small colour images of the
// dialogs. The library facade owns it.
//
// Changed on the GUI thread and on the task thread, never at the same time;
// its first build may be asked for by both at once (the load task's display
// bitmap, a dialog's ramps) and happens once.
#pragma once

#include <zel/utils/gradient.h>

#include <QString>

#include <memory>
#include <mutex>

class QColor;
class _bitmap_image_rgb32;

namespace zel::ccol {
class _point_mapping;
}
namespace zel::cmss {
class _converter;
}
namespace zel::color {
class _colorspace;
struct _color;
}  // namespace zel::color
namespace zel::image {
class _internal_image;
}

class _image_converter {
public:
    // Brightness 0, intent 0; the converter is built when first asked for
    // (converter(), or a change that rebuilds it).
    _image_converter();
    virtual ~_image_converter();

    _image_converter(const _image_converter&) = delete;
    _image_converter& operator=(const _image_converter&) = delete;

    // Installs the display colour space (create_display_colorspace).
    void rebuild();
    // A new converter from Qor to the given space replaces the old one. The
    // space stays the caller's; a space in the undecided state is set to the
    // device state first, and its highlight becomes the display brightness.
    void set_display_colorspace(zel::color::_colorspace& colorspace);
    // The Qor-to-display converter, built first when missing; threads that
    // ask for it at once on a new object get the one that is built once.
    const zel::cmss::_converter& converter();

    float display_brightness() const { return brightness_; }
    // An equal value changes nothing; another is stored and the converter
    // rebuilt.
    void set_display_brightness(float brightness);

    // The rendering intent of the display conversion, in the ICC numbering
    // (0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute
    // colorimetric). An equal intent changes nothing; another is stored and
    // the converter rebuilt; a value outside 0..3 is refused with
    // std::invalid_argument and changes nothing.
    int rendering_intent() const { return intent_; }
    void set_rendering_intent(int intent);

    // Whether the ICC profile file can serve as the display's: read, built,
    // and one pixel converted through it. Never throws.
    bool test_profile(const QString& path);
    // Installs the profile when test_profile succeeds; returns the test.
    bool set_display_profile(const QString& path);

    // Display images of channel order 1 (a 32-bit RGB QImage's byte order).
    // A ramp of chroma 0..pi/2 (reversed: pi/2..0) at the given hue.
    std::unique_ptr<_bitmap_image_rgb32> render_chroma_gradient(int width, int height, float hue,
                                                                zel::utils::_gradient_orientation orientation,
                                                                bool reversed);
    // The hue circle 0..2 pi (reversed: 2 pi..0) at the given chroma.
    std::unique_ptr<_bitmap_image_rgb32> render_hue_gradient(int width, int height, float chroma,
                                                             zel::utils::_gradient_orientation orientation,
                                                             bool reversed);
    // n x n pixels of the colour value's three components as qor planes with
    // reference brightness B0; the working image is handed out when asked.
    std::unique_ptr<_bitmap_image_rgb32> render_solid_color(const zel::color::_color& color, float B0, int n,
                                                            std::unique_ptr<zel::image::_internal_image>* image);
    // The influence view of one colour-tuning source (n x n pixels, reference
    // brightness B0): where that source's destination may go. The working
    // image it was rendered from is handed out when asked.
    std::unique_ptr<_bitmap_image_rgb32> render_tuning_influence(const zel::ccol::_point_mapping& mapping,
                                                                 int source, std::unique_ptr<zel::image::_internal_image>* image,
                                                                 float B0, int n);
    // Any working image rendered as a dialog image.
    std::unique_ptr<_bitmap_image_rgb32> render(const zel::image::_internal_image& image);

    // These two answer QColor and are defined in glinmere_qtbridge (QtGui).
    // The display colour of the chromatic coordinates (e, f); invalid when no
    // working image could be made.
    QColor ef_to_color(float e, float f);
    // The display colour of the value's chroma: qor (1, second, third
    // component) with B0.
    QColor chroma_to_color(const zel::color::_color& color, float B0);

    // How many converters were built so far (rebuilds can be observed).
    unsigned long long generation() const { return generation_; }

private:
    std::once_flag first_build_;
    std::unique_ptr<zel::cmss::_converter> converter_;
    float brightness_ = 0.0f;
    int intent_ = 0;
    unsigned long long generation_ = 0;
};
