/*
 * Builds test images and compares them. It makes a deterministic colour scene in BCH, converts it
 * to the library's working planes and wraps it as a historic state. It also makes plane-by-plane
 * copies and runs a list of named transformations through the library's driver on such a copy. Two
 * images are compared by the largest per-sample difference. An operations history is attached to a
 * copy, saved in the Qor format and read back from the file. Tests feed the scene into
 * run_library_steps and hold the result against a dialog's output with max_plane_difference.
 */
#include <zel/color/color.h>
#include <zel/image/history.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_history.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <random>

#include "app/ui/support/colour_scene.h"
#include "core/zelinstance.h"
#include "helpers/image/operations_history.h"

std::unique_ptr<_historic_image> make_colour_scene(int width, int height, float noise) {
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, 0.2f));
    // The fixed seed gives every call with the same size and noise the same values. They are drawn
    // three per pixel (B, e, f), row by row.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> jitter(-noise, noise);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Column x of width W gets 6.2831853·x/W. For W = 4 the columns get 0, 1.5708, 3.1416
            // and 4.7124.
            const float hue = 6.2831853f * float(x) / float(width);
            // Chroma rises from 0.05 in the first row to 0.6 in the last. max(1, …) keeps a
            // one-row scene from dividing by zero and gives it chroma 0.05.
            const float chroma = 0.05f + 0.55f * float(y) / float(std::max(1, height - 1));
            // Brightness cycles through seven steps along the diagonals: (x + y) % 7 = 0 gives 0.8
            // and 6 gives about 1.143.
            const float b = 0.8f + 0.4f * float((x + y) % 7) / 7.0f;
            const zel::color::_color bch(zel::color::CCS_bch, b, chroma, hue);
            const zel::color::_color qor = zel::color::_color::init_qor(bch, -1.0f);
            // With noise 0 the multiplier is 0, so the planes hold the exact converted colour even
            // though the generator is still drawn.
            const float n = noise > 0.0f ? 1.0f : 0.0f;
            image->get_channel_B()[y][x] = qor.components[0] + n * jitter(random);
            // The e and f planes get a fifth of the noise amplitude given to B.
            image->get_channel_e()[y][x] = qor.components[1] + n * 0.2f * jitter(random);
            image->get_channel_f()[y][x] = qor.components[2] + n * 0.2f * jitter(random);
        }
    zel::_task_controller_dummy none;
    // The historic state is built from the filled working image with a dummy task controller.
    return _historic_image::from_working_image(*image, none);
}

std::unique_ptr<zel::image::_internal_image> copy_image(const zel::image::_internal_image& source) {
    // Fresh meta carries only the width, height and B0; nothing else from the source's meta is
    // carried over.
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(source.get_width(), source.get_height(),
                                                           source.get_B0()));
    for (int y = 0; y < source.get_height(); ++y)
        for (int x = 0; x < source.get_width(); ++x) {
            image->get_channel_B()[y][x] = source.get_channel_B()[y][x];
            image->get_channel_e()[y][x] = source.get_channel_e()[y][x];
            image->get_channel_f()[y][x] = source.get_channel_f()[y][x];
        }
    return image;
}

std::unique_ptr<zel::image::_internal_image> run_library_steps(
    const zel::image::_internal_image& source, const std::vector<libraryStep>& steps) {
    // The steps run on a copy, so the source is left unchanged and each step sees the previous
    // step's output. An empty list returns a plain copy.
    auto image = copy_image(source);
    zel::_task_controller_dummy none;
    for (const libraryStep& step : steps)
        _zelinstance::get_instance()->get_transform_driver()->run(step.name, image.get(),
                                                                  step.params, &none);
    return image;
}

double max_plane_difference(const zel::image::_internal_image& a,
                            const zel::image::_internal_image& b, int x0, int y0, int x1, int y1,
                            int dx, int dy) {
    double worst = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // The caller must keep [x0 + dx, x1 + dx) × [y0 + dy, y1 + dy) inside b, and the
            // rectangle inside a.
            const double d = std::max(
                {std::fabs(double(a.get_channel_B()[y][x]) - b.get_channel_B()[y + dy][x + dx]),
                 std::fabs(double(a.get_channel_e()[y][x]) - b.get_channel_e()[y + dy][x + dx]),
                 std::fabs(double(a.get_channel_f()[y][x]) - b.get_channel_f()[y + dy][x + dx])});
            // A NaN counts as infinity. An empty rectangle returns 0.
            worst = std::max(worst, std::isnan(d) ? std::numeric_limits<double>::infinity() : d);
        }
    return worst;
}

double max_plane_difference(const zel::image::_internal_image& a,
                            const zel::image::_internal_image& b) {
    // A size mismatch is reported as infinity, so it fails any finite tolerance instead of reading
    // outside the smaller image.
    if (a.get_width() != b.get_width() || a.get_height() != b.get_height())
        return std::numeric_limits<double>::infinity();
    return max_plane_difference(a, b, 0, 0, a.get_width(), a.get_height());
}

QStringList history_after_qor_save(const zel::image::_internal_image& image,
                                   const QStringList& lines, const std::string& path,
                                   QString* error) {
    QStringList out;
    try {
        // The history is attached to a copy, so image is untouched. append_operations_history
        // fills key with the tag of the new entry, and that tag is looked up after reading back.
        auto copy = copy_image(image);
        QString key;
        append_operations_history(*copy, lines, key);
        zel::_config_params params;
        params.set("file", std::wstring(path.begin(), path.end()));
        params.set("format", L"qor");
        zel::_task_controller_dummy controller;
        // The file is saved and then loaded at the same path and stays there afterwards.
        zel::io::output_driver_save(0, *copy, params, controller);
        zel::_config_params in;
        in.set("file", std::wstring(path.begin(), path.end()));
        const auto back = zel::io::input_driver_load_file(controller, 0, in);
        if (!back) {
            if (error) *error = QStringLiteral("nothing read back");
            return out;
        }
        const zel::image::_meta_collection read = read_operations_history(back.get());
        // A file read back without that tag means the history did not survive the save and load.
        if (!read.get_tag_map().count(key.toStdString())) {
            if (error) *error = QStringLiteral("no history entry read back");
            return out;
        }
        const zel::image::_history_operations record =
            zel::image::meta_tag_to_history(read.get_tag(key.toStdString()));
        for (const std::wstring& line : record.get_operations())
            out << QString::fromStdWString(line);
    } catch (const std::exception& e) {
        // An exception leaves out with whatever lines were collected before it, and error gets the
        // exception's text.
        if (error) *error = QString::fromLocal8Bit(e.what());
    }
    return out;
}
