// Shared pieces of the adjustment dialogs' result tests: a colourful float
// scene (every hue, a range of chroma and brightness, optional seeded noise),
// the library's own run of steps on a copy of a working image, plane
// comparison, and the operations history read back from a saved Qor file.
#pragma once

#include <zel/config_params.h>
#include <zel/image/internal_image.h>

#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "core/historic_image.h"

// A state of width x height: hue across, chroma 0.05..0.6 down, brightness
// around 1 (B0 0.2); with `noise` > 0 each plane carries seeded noise of that
// amplitude.
std::unique_ptr<_historic_image> make_colour_scene(int width, int height, float noise = 0.0f);

// A copy of the image.
std::unique_ptr<zel::image::_internal_image> copy_image(const zel::image::_internal_image& source);

struct libraryStep {
    std::string name;
    zel::_config_params params;
};
// The steps run one after another by the library's transformation driver
// on a copy of the image.
std::unique_ptr<zel::image::_internal_image> run_library_steps(
    const zel::image::_internal_image& source, const std::vector<libraryStep>& steps);

// The largest difference of a B, e or f sample over the rectangle
// [x0, x1) x [y0, y1) of `a` against `b` shifted by (dx, dy) (a pixel (x, y)
// of `a` against (x + dx, y + dy) of `b`); infinity when a value is NaN.
double max_plane_difference(const zel::image::_internal_image& a,
                            const zel::image::_internal_image& b, int x0, int y0, int x1, int y1,
                            int dx = 0, int dy = 0);
// Over the whole of `a` (sizes must agree; infinity otherwise).
double max_plane_difference(const zel::image::_internal_image& a,
                            const zel::image::_internal_image& b);

// The image saved as Qor with `lines` as its operations history, read back
// from the file; the lines of its one history entry (empty on failure, with
// the reason in `error`).
QStringList history_after_qor_save(const zel::image::_internal_image& image,
                                   const QStringList& lines, const std::string& path,
                                   QString* error);
