/*
 * Keeps the single Qor-to-display converter and renders dialog images through it. A change of
 * brightness, rendering intent or profile builds a fresh converter from the Qor colour space to
 * the display space and bumps the generation counter. converter() builds one lazily, once, on
 * first use. A profile is first tested by converting one pixel through a throwaway converter and
 * only then installed. The gradient, solid-colour and influence renderers build a small working
 * image and pass it through render, which uses channel order 1, no progress reporting and the
 * current brightness.
 */
#include "helpers/image/image_converter.h"

#include <zel/cmss/converter.h>
#include <zel/color/color.h>
#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>

#include <algorithm>
#include <stdexcept>

#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/display_bitmap.h"
#include "helpers/image/display_profile.h"
#include "helpers/image/point_mapping.h"

namespace {

constexpr float ramp_B0 = 0.25494695f;
constexpr float half_pi = 1.5707964f;
constexpr float two_pi = 6.2831855f;

}  // namespace

_image_converter::_image_converter() = default;

_image_converter::~_image_converter() = default;

void _image_converter::rebuild() {
    // The profile choice is read anew on each rebuild, so a changed setting or monitor profile
    // takes effect here.
    auto colorspace = create_display_colorspace();
    set_display_colorspace(*colorspace);
}

void _image_converter::set_display_colorspace(zel::color::_colorspace& colorspace) {
    // An undecided space is treated as a device space; a space whose state is known keeps it.
    if (colorspace.get_state() == zel::color::_colorspace::STATE_UNKNOWN)
        colorspace.set_state(zel::color::_colorspace::STATE_DEVICE);
    colorspace.set_highlight(brightness_);
    auto qor = zel::color::make_colorspace_Qor();
    // The new converter is fully built before it replaces the old one, so an exception during
    // construction leaves the current converter and the generation in place.
    auto converter = std::make_unique<zel::cmss::_converter>(*qor, colorspace, intent_, true);
    converter_ = std::move(converter);
    // Counts every build, the first lazy one included.
    ++generation_;
}

const zel::cmss::_converter& _image_converter::converter() {
    // A change made before the first use has built it already. A build that
    // throws leaves the flag unset, so the next call tries again.
    std::call_once(first_build_, [this] {
        if (!converter_) rebuild();
    });
    return *converter_;
}

void _image_converter::set_display_brightness(float brightness) {
    // Exact float comparison: only an identical value skips the rebuild. NaN never compares equal,
    // so it always rebuilds.
    if (brightness == brightness_) return;
    brightness_ = brightness;
    rebuild();
}

void _image_converter::set_rendering_intent(int intent) {
    // The value is validated before it is stored, so a refused intent leaves intent_ and the
    // converter unchanged.
    if (intent < 0 || intent > 3) throw std::invalid_argument("Unknown rendering intent");
    if (intent == intent_) return;
    intent_ = intent;
    rebuild();
}

bool _image_converter::test_profile(const QString& path) {
    try {
        auto colorspace = zel::color::make_colorspace_ICC(read_profile_data(path.toStdWString()));
        if (colorspace->get_state() == zel::color::_colorspace::STATE_UNKNOWN)
            colorspace->set_state(zel::color::_colorspace::STATE_DEVICE);
        auto qor = zel::color::make_colorspace_Qor();
        // A converter of its own with intent 0, so the installed converter and the generation are
        // untouched by the test.
        const zel::cmss::_converter test(*qor, *colorspace, 0, true);
        // A 1x1 image with reference brightness 1 is enough to run the whole conversion once.
        zel::image::_internal_image image(std::make_unique<zel::image::_internal_image_meta>(1, 1, 1.0f));
        static zel::_task_controller_dummy no_progress;
        // The display bitmap made through the test converter.
        make_display_bitmap(image, 1, &no_progress, test, brightness_);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool _image_converter::set_display_profile(const QString& path) {
    if (!test_profile(path)) return false;
    try {
        auto colorspace = zel::color::make_colorspace_ICC(read_profile_data(path.toStdWString()));
        set_display_colorspace(*colorspace);
        return true;
    } catch (const std::exception&) {
        // The file changed between the test and the installation: the
        // current converter stays.
        return false;
    }
}

std::unique_ptr<_bitmap_image_rgb32> _image_converter::render(const zel::image::_internal_image& image) {
    static zel::_task_controller_dummy no_progress;
    // Calling converter() here means the first render may also build the converter.
    return make_display_bitmap(image, 1, &no_progress, converter(), brightness_);
}

std::unique_ptr<_bitmap_image_rgb32> _image_converter::render_chroma_gradient(
    int width, int height, float hue, zel::utils::_gradient_orientation orientation, bool reversed) {
    zel::utils::_gradient_range range{};
    range.B0 = ramp_B0;
    // Brightness stays 1 across the ramp. The chroma e runs from 0 to pi/2, or back when reversed,
    // and the hue f stays fixed.
    range.bbeg = 1.0f;
    range.bend = 1.0f;
    range.ebeg = reversed ? half_pi : 0.0f;
    range.eend = reversed ? 0.0f : half_pi;
    range.fbeg = hue;
    range.fend = hue;
    auto image = zel::utils::make_gradient_linlog(width, height, range, orientation);
    return render(*image);
}

std::unique_ptr<_bitmap_image_rgb32> _image_converter::render_hue_gradient(
    int width, int height, float chroma, zel::utils::_gradient_orientation orientation, bool reversed) {
    zel::utils::_gradient_range range{};
    range.B0 = ramp_B0;
    range.bbeg = 1.0f;
    range.bend = 1.0f;
    // Here e holds the fixed chroma while f sweeps the full circle.
    range.ebeg = chroma;
    range.eend = chroma;
    range.fbeg = reversed ? two_pi : 0.0f;
    range.fend = reversed ? 0.0f : two_pi;
    auto image = zel::utils::make_gradient_linlog(width, height, range, orientation);
    return render(*image);
}

std::unique_ptr<_bitmap_image_rgb32> _image_converter::render_tuning_influence(
    const zel::ccol::_point_mapping& mapping, int source, std::unique_ptr<zel::image::_internal_image>* image_out,
    float B0, int n) {
    // The mapping makes the influence image, and render converts it like any other image.
    std::unique_ptr<zel::image::_internal_image> image = mapping.render_influence(source, n, B0);
    auto bitmap = render(*image);
    // The image is handed out only after rendering succeeded; if rendering throws, it is freed.
    if (image_out) *image_out = std::move(image);
    return bitmap;
}

std::unique_ptr<_bitmap_image_rgb32> _image_converter::render_solid_color(
    const zel::color::_color& color, float B0, int n, std::unique_ptr<zel::image::_internal_image>* image_out) {
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(n, n, B0));
    auto& B = image->get_channel_B();
    auto& e = image->get_channel_e();
    auto& f = image->get_channel_f();
    // Components 0, 1 and 2 fill the B, e and f planes, so every pixel gets the same colour.
    std::fill(B.data(), B.data() + B.size(), color.components[0]);
    std::fill(e.data(), e.data() + e.size(), color.components[1]);
    std::fill(f.data(), f.data() + f.size(), color.components[2]);
    auto bitmap = render(*image);
    if (image_out) *image_out = std::move(image);
    return bitmap;
}
