/*
 * Implements the entry points that need the application instance: a display bitmap through the
 * instance's shared image converter, the colour wheel, and the loading of a file. load_image_file
 * opens the path with QFile and wraps it in an istream through IoDeviceDevice and a Boost stream
 * buffer. It reads the file with the library's input driver under the global progress reporter,
 * then converts the result. The working image is moved out to the caller only after the bitmap
 * exists, so a failed conversion hands nothing out.
 */
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>
#include <zel/utils/locus.h>

#include <QFile>

#include <boost/iostreams/stream_buffer.hpp>

#include <istream>
#include <stdexcept>

#include "core/zelinstance.h"
#include "helpers/image/display_bitmap.h"
#include "helpers/image/image_converter.h"
#include "helpers/image/io_device_device.h"
#include "task/progress_reporter.h"

std::unique_ptr<_bitmap_image_rgb32> make_display_bitmap(const zel::image::_internal_image& image,
                                                         int channel_order,
                                                         zel::_task_controller* controller) {
    // The converter and the brightness are read from the same object at call time, so the bitmap
    // follows the current profile and exposure; converter() may build the converter on first use.
    _image_converter* display = _zelinstance::get_instance()->get_image_converter();
    return make_display_bitmap(image, channel_order, controller, display->converter(),
                               display->display_brightness());
}

std::unique_ptr<_bitmap_image_rgb32> make_color_wheel_bitmap(int size,
                                                             std::unique_ptr<zel::image::_internal_image>* image,
                                                             float B0) {
    auto wheel = zel::utils::locus::make_color_wheel(size, B0, 0.18f, 0.018f);
    static zel::_task_controller_dummy no_progress;
    // The wheel uses channel order 1 and reports no progress.
    auto bitmap = make_display_bitmap(*wheel, 1, &no_progress);
    if (image) *image = std::move(wheel);
    return bitmap;
}

std::unique_ptr<_bitmap_image_rgb32> load_image_file(const QString& path,
                                                     std::unique_ptr<zel::image::_internal_image>* image,
                                                     int channel_order) {
    // The instance's file-type lookup chooses the format from the path, and the format goes to the
    // input driver next to the file name.
    const QString format = _zelinstance::get_instance()->file_type_of(path);
    zel::_config_params params;
    params.set("file", path.toStdWString());
    params.set("format", format.toStdWString());

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        zel::raise_runtime_error_str(ZEL_HERE, "Input file '" + path.toStdString() + "' can't be opened");
    // buffer and in keep a pointer to file. All three are locals destroyed in reverse order, which
    // closes the file on return or on an exception.
    boost::iostreams::stream_buffer<IoDeviceDevice> buffer{IoDeviceDevice(&file)};
    std::istream in(&buffer);

    // Two passes: reading and the display conversion. The reporter is not
    // reset here: the code that starts the job did that.
    _progress_reporter* reporter = _progress_reporter::get_instance();
    reporter->set_steps(2);

    auto working = zel::io::input_driver_load(*reporter, 0, params, in);
    // The reporter also serves as the conversion's task controller, so the second pass reports
    // through it.
    auto bitmap = make_display_bitmap(*working, channel_order, reporter);
    if (image) *image = std::move(working);
    return bitmap;
}
