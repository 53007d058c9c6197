// "gamut-mapping": pulls chromaticities outside a device's RGB gamut back to its boundary.
#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/color.h>

#include <algorithm>
#include <memory>

#include "transform/color/gamut_boundary.h"
#include "transform/color/profile_file.h"
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* GAMUT_MAPPING_NAME = "gamut-mapping";
constexpr int EDGE_POINTS = 256;
}  // namespace

// The space is cloned so the caller's instance stays untouched while the copy is moved into the
// bitmap's metadata.
std::vector<std::vector<grid::_point_2d>> device_gamut_edges(const color::_colorspace& space) {
    auto device = space.clone();
    const int n = device->datacount();
    // The number of channel pairs: 3 channels give 3 rows and 4 channels give 6. Fewer than two
    // channels give 0 rows and no edges.
    const int rows = n * (n - 1) / 2;
    if (rows <= 0) return {};

    // One row per pair of channels, from one pure primary to the other, in
    // the order device_gamut_edges(n, to_ef) walks them.
    auto meta = std::make_unique<image::_bitmap_image_meta>(EDGE_POINTS, rows, std::move(device));
    auto bitmap = std::make_unique<image::_bitmap_image_common<float>>(std::move(meta));
    float* samples = bitmap->get_buffer().data();
    // Everything is zeroed first because the loop below writes only channels i and k of each
    // pixel.
    std::fill_n(samples, static_cast<std::size_t>(EDGE_POINTS) * rows * n, 0.0f);
    int row = 0;
    for (int i = 0; i < n; ++i)
        for (int k = i + 1; k < n; ++k, ++row)
            for (int j = 0; j < EDGE_POINTS; ++j) {
                // Samples are interleaved with n per pixel, row after row. For example, with n =
                // 3, row 1 at j = 2 starts at float (256 + 2)·3 = 774.
                float* pixel = samples + (static_cast<std::size_t>(row) * EDGE_POINTS + j) * n;
                pixel[i] = static_cast<float>(255 - j) / 255.0f;
                pixel[k] = static_cast<float>(j) / 255.0f;
            }

    // The bitmap goes through the colour engine into a working image. Row r of that image holds
    // the converted colours of pair r.
    const auto working = cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
    std::vector<std::vector<grid::_point_2d>> edges(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        // Each row's e and f samples become one polyline of 256 chromaticities, in the same pair
        // order as the bitmap.
        const float* e = working->get_channel_e()[r];
        const float* f = working->get_channel_f()[r];
        edges[r].reserve(EDGE_POINTS);
        for (int j = 0; j < EDGE_POINTS; ++j) edges[r].push_back({e[j], f[j]});
    }
    return edges;
}

void gamut_mapping_kernel(image::_internal_image* image, _task_controller* controller,
                          const color::_colorspace& space) {
    // The boundary is rebuilt on every call: one colour conversion, then 720 rays tested against
    // every edge segment.
    const _gamut_boundary boundary(device_gamut_edges(space));
    const _converter_gamut_mapping converter(boundary);
    // No mask is passed, so the whole image is mapped.
    grid::apply_grid_2d(image, controller, converter, GAMUT_MAPPING_GRID, nullptr);
}

_config_node _gamutmapping::describe() const {
    _config_node node = make_node(GAMUT_MAPPING_NAME, "Map colors outside the device gamut to gamut boundary");
    // An empty file name, which is the default, selects sRGB.
    declare_string(node, "profile", "ICC RGB display profile filename (sRGB if empty)", L"");
    return node;
}

void _gamutmapping::apply(image::_internal_image* image, const _config_params& params,
                          _task_controller* controller) const {
    const std::wstring name = params.get_or("profile", L"");
    // The profile is read and parsed before the image is touched.
    const std::unique_ptr<color::_colorspace> space =
        name.empty() ? color::make_colorspace_sRGB(true) : color::make_colorspace_ICC(read_profile_file(name));
    gamut_mapping_kernel(image, controller, *space);
}

}  // namespace zel::transformation
