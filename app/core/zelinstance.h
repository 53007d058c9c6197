// The one process-wide object through which the application reaches the image
// library. Its first use starts the library (runtime, format drivers,
// transformations); it owns the input driver, the transformation driver and the
// display converter, and answers the small questions about files and pixels
// that windows and dialogs ask: which file type a path names, whether it can
// be opened, how large an image on disk is, what a pipette window of the
// working image holds, how bright the display's white is.
#pragma once

#include <QString>

#include <zel/config_node.h>
#include <zel/io/factories.h>
#include <zel/transformation/transform_driver.h>

#include "helpers/image/image_converter.h"

namespace zel::image {
class _internal_image;
}

// What a pipette window of a working image holds, in the Qor coordinates
// (linear brightness B, chromatic e and f).
struct _pipette_statistics {
    float min_B;
    float max_B;
    float mean_B;
    float mean_e;
    float mean_f;
};

class _zelinstance {
public:
    // The facade, created on the first call: the library is started
    // (zel::initialize), the format drivers and then the transformations are
    // registered (each pool is filled when it is first used), then the
    // facade is built; its display converter is built when first asked for.
    // Later calls return the same object and start nothing. An error on the
    // way propagates and leaves no facade behind.
    static _zelinstance* get_instance();
    // Deletes the facade; called once when the application ends.
    static void destroy_instance();

    virtual ~_zelinstance();
    _zelinstance(const _zelinstance&) = delete;
    _zelinstance& operator=(const _zelinstance&) = delete;

    // Writes the address of each member into the out-parameter that is not
    // null.
    void get_drivers(zel::_config_node** input_node, zel::_config_node** transform_node,
                     zel::io::_input_factories** input_driver,
                     zel::transformation::_transform_driver** transform_driver);
    // Owned by the facade; callers never delete them.
    zel::io::_input_factories* get_input_driver() { return &input_driver_; }
    zel::transformation::_transform_driver* get_transform_driver() { return &transform_driver_; }
    // The display converter: working images to the colours of the screen.
    _image_converter* get_image_converter() { return &image_converter_; }

    // The linear brightness B of the display colour space's white (the
    // display profile's, else sRGB's), in the Qor coordinates.
    float display_white_brightness() const;

    // The library format key ("jpeg", "tiff", "raw") of the type that the
    // path's suffix (the text after the last point of the file name) names,
    // in any letter case. Throws std::runtime_error "Unsupported file type"
    // when no type of a reader the library has matches.
    QString file_type_of(const QString& path) const;
    // Whether file_type_of succeeds.
    bool is_supported_file(const QString& path) const;

    // The pixel size of an image file, from its header only. A file that
    // cannot be opened raises the library's "Input file '<path>' can't be
    // opened"; an unsupported suffix, a reader's refusal and cancellation
    // propagate. width and height change only on success; the file is closed
    // in every case.
    void read_image_size(const QString& path, int& width, int& height) const;

    // Minimum, maximum and mean Qor values of the pixels of the image within
    // the (2 radius + 1) square centred on column x, row y; positions outside
    // the image are left out. Minimum and maximum start at the largest float
    // and the smallest positive normal float; a window without any pixel of
    // the image (a negative radius, a centre far outside) gives means of 0.
    static void sample_image_window(int x, int y, int radius, const zel::image::_internal_image& image,
                                    _pipette_statistics& out);

private:
    _zelinstance();

    // Members in construction order; destroyed in the reverse order.
    zel::_config_node input_node_;
    zel::_config_node transform_node_;
    zel::io::_input_factories input_driver_;
    zel::transformation::_transform_driver transform_driver_;
    // Built last: it makes its default converter at once.
    _image_converter image_converter_;
};
