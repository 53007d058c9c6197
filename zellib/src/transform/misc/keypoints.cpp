// "keypoints": a diagnostic pseudo-transformation. It decomposes the
// brightness plane into a multi-level wavelet pyramid, rebuilds the plane
// from it and writes it back, printing the size of every pass to the standard
// output. The image changes only by the rounding of the two transforms.
#include <zel/errors.h>
#include <zel/image/internal_image.h>

#include <algorithm>
#include <deque>
#include <iostream>
#include <vector>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"
#include "transform/misc/wavelet.h"

namespace zel::transformation {

using namespace framework;

namespace {

constexpr const char* KEYPOINTS_NAME = "keypoints";

// The tile size at which the decomposition stops.
constexpr int KEYPOINTS_AMOUNT = 50;

// One forward pass: its direction and the size of the area it transformed.
struct _tile {
    enum : int { HORIZONTAL = 0, VERTICAL = 1 };
    int kind;
    int width;
    int height;
};

void print_pass(std::ostream& out, int kind, int width, int height) {
    out << (kind == _tile::HORIZONTAL ? "horz\t" : "vert\t") << width << 'x' << height << '\n';
}

}  // namespace

void keypoints_kernel(_channel<float>& plane, int amount, std::ostream& out) {
    ZEL_ASSERT(amount >= 1);
    const int image_width = plane.width();
    const int image_height = plane.height();
    ZEL_ASSERT(image_width > zel::utils::G_WAVELET_MIN_ARRAY_LENGTH);
    ZEL_ASSERT(image_height > zel::utils::G_WAVELET_MIN_ARRAY_LENGTH);
    const int minsize = std::max(2 * std::min(amount, 1 << 20), 11);
    // The assertion texts are the conditions as written.
    // clang-format off
    ZEL_ASSERT(minsize <= zel::utils::minimum( image_width, image_height ));
    // clang-format on

    _channel<float> copy(plane);
    std::vector<float> work;
    std::deque<_tile> tiles;

    auto forward_rows = [&](int width, int height) {
        for (int row = 0; row < height; ++row) utils::wavelet_forward(copy[row], width, 1, work);
        tiles.push_back({_tile::HORIZONTAL, width, height});
        print_pass(out, _tile::HORIZONTAL, width, height);
    };
    auto forward_columns = [&](int width, int height) {
        for (int col = 0; col < width; ++col) {
            const _channel_column<float> column = copy.col(col);
            utils::wavelet_forward(column.data, height, column.stride, work);
        }
        tiles.push_back({_tile::VERTICAL, width, height});
        print_pass(out, _tile::VERTICAL, width, height);
    };

    int g = image_width;
    int h = image_height;
    while (minsize < std::max(g, h)) {
        if (minsize < g) {
            forward_rows(g, h);
            g = (g + 1) / 2;
        }
        if (minsize < h) {
            forward_columns(g, h);
            h = (h + 1) / 2;
        }
    }
    forward_rows(g, h);
    g = (g + 1) / 2;
    forward_columns(g, h);
    h = (h + 1) / 2;
    out << '\n';

    int width = g;
    int height = h;
    while (!tiles.empty()) {
        const _tile next_tile = tiles.back();
        tiles.pop_back();
        if (next_tile.kind == _tile::VERTICAL) {
            ZEL_ASSERT(width == next_tile.width);
            // clang-format off
            ZEL_ASSERT(( next_tile.height == 2 * height ) || ( next_tile.height == 2 * height - 1 ));
            // clang-format on
            height = next_tile.height;
            print_pass(out, _tile::VERTICAL, width, height);
            ZEL_ASSERT(height <= image_height);
            for (int col = 0; col < width; ++col) {
                const _channel_column<float> column = copy.col(col);
                utils::wavelet_inverse(column.data, height, column.stride, work);
            }
        } else if (next_tile.kind == _tile::HORIZONTAL) {
            // clang-format off
            ZEL_ASSERT(( next_tile.width == 2 * width ) || ( next_tile.width == 2 * width - 1 ));
            // clang-format on
            ZEL_ASSERT(height == next_tile.height);
            width = next_tile.width;
            print_pass(out, _tile::HORIZONTAL, width, height);
            ZEL_ASSERT(width <= image_width);
            for (int row = 0; row < height; ++row)
                utils::wavelet_inverse(copy[row], width, 1, work);
        } else {
            ZEL_ASSERT(0);
        }
    }
    out.flush();

    std::copy_n(copy.data(), copy.size(), plane.data());
}

_config_node _keypoints::describe() const {
    return make_node(KEYPOINTS_NAME, "keypoints pseudo-transformation");
}

void _keypoints::apply(image::_internal_image* image, const _config_params&,
                       _task_controller*) const {
    keypoints_kernel(image->get_channel_B(), KEYPOINTS_AMOUNT, std::cout);
}

}  // namespace zel::transformation
