// Running operations on document states and saving them.
#include "core/image_processor.h"

#include <QList>
#include <QString>

#include <zel/cmss/converter.h>
#include <zel/color/color.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/io/io_driver.h>
#include <zel/raw/development.h>

#include <cmath>
#include <new>

#include "core/historic_image.h"
#include "core/operation.h"
#include "core/trace.h"
#include "core/zelinstance.h"
#include "helpers/image/bitmap_image_float_ex.h"
#include "helpers/image/power.h"
#include "task/progress_reporter.h"

namespace {

// The brightness that a mean scene is brought to after a new development:
// B0 x kProcessorB0Scale x kProcessorMiddleGrey / mean brightness.
constexpr double kProcessorB0Scale = 1.4163719415664673;
constexpr double kProcessorMiddleGrey = 0.18000000715255737;

// The conversion context of saving from the editor.
constexpr zel::io::conversion_context kSaveContext = 1;

std::string utf8(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }

// Runs every library step of the operation in place on the image.
void run_steps(const _operation_ui& operation, zel::image::_internal_image* image, _progress_reporter* reporter) {
    const zel::transformation::_transform_driver* driver = _zelinstance::get_instance()->get_transform_driver();
    ipcTrace("OPEARTIONS {");
    for (const _operation_lib& step : operation.get_operations()) {
        const std::string name = step.get_name();
        const zel::_config_params params = step.get_params();
        ipcTrace("\t%s", name.c_str());
        for (const auto& [key, value] : params) ipcTrace("\t\t %s %s", key.c_str(), utf8(value).c_str());
        driver->run(name, image, params, reporter);
    }
    ipcTrace("}");
}

// A new development of the state's RAW source with the operation's white;
// null when the state has no bitmap to develop.
std::unique_ptr<_historic_image> develop_again(const _historic_image& source, const _operation_ui& operation,
                                               _progress_reporter* reporter) {
    reporter->set_steps(3);

    const QList<_operation_lib> steps = operation.get_operations();
    const _operation_lib first = steps.isEmpty() ? _operation_lib() : steps.first();
    const zel::_config_params step_params = first.get_params();
    const std::string name = first.get_name();
    const float e = step_params.get_float_or(name + ".srce", 0.0f);
    const float f = step_params.get_float_or(name + ".srcf", 0.0f);
    const float h = step_params.get_float_or("highlight_recovery", 0.0f);

    const zel::_config_params state_params = source.get_params();
    // Asserts when the state has no RAW source.
    const _historic_image::raw_bitmap* bitmap = &source.get_raw_image();
    // The screen-size copy unless the full source is asked for; a state
    // without a copy develops its full source.
    if (!state_params.get_bool_or("use_original_raw_image", false) && source.get_scaled_raw_image())
        bitmap = source.get_scaled_raw_image();
    if (!bitmap) return nullptr;

    std::unique_ptr<zel::image::_generic_image> copy = copy_to_bitmap_image_float_ex(*bitmap);
    auto& developed = static_cast<_bitmap_image_float_ex&>(*copy);
    zel::raw::apply_wb(developed, zel::color::_color(zel::color::CCS_ef, e, f));
    if (state_params.get_bool_or("has_overlights", false) || h > 0.0f)
        zel::raw::blend_overlights(developed, glinmere::pow2(-h));

    std::unique_ptr<zel::image::_internal_image> image = zel::cmss::convert_to_internal(std::move(copy), *reporter, 0);

    if (state_params.get_bool_or("need_B0_correction", false)) {
        // An image without any positive brightness (black) or with a
        // brightness that is not finite keeps its B0.
        const double mean = zel::image::mean_brightness(*image);
        if (mean > 0.0 && std::isfinite(mean)) {
            const float B0 = float(double(image->get_B0()) * kProcessorB0Scale * kProcessorMiddleGrey / mean);
            if (std::isfinite(B0) && B0 > 0.0f)
                image->get_meta().set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(B0));
        }
    }
    return _historic_image::adopt_working_image(std::move(image));
}

}  // namespace

_image_processor::~_image_processor() = default;

void _image_processor::process(const _historic_image* source, std::unique_ptr<_historic_image>& result,
                               const _operation_ui& operation) {
    if (!source) zel::raise_runtime_error(ZEL_HERE, "No image");
    _progress_reporter* reporter = _progress_reporter::get_instance();
    try {
        std::unique_ptr<_historic_image> made;
        if (operation.get_type() == kWhiteBalanceManual) {
            made = develop_again(*source, operation, reporter);
        } else {
            reporter->set_steps(int(operation.get_operations().size()) + 2);
            // The steps work on a copy of the source's working image; its
            // display bitmap is made once, when they are done.
            const zel::image::_internal_image* image = source->get_image();
            if (!image) zel::raise_runtime_error(ZEL_HERE, "No image");
            std::unique_ptr<zel::image::_internal_image> copy = copy_working_image(*image);
            run_steps(operation, copy.get(), reporter);
            made = _historic_image::adopt_working_image(std::move(copy));
        }
        if (made && !reporter->is_cancelled()) {
            made->update_bitmap();
            // A cancellation during the rebuild raised; one that came after
            // the last report still hands nothing out.
            if (!reporter->is_cancelled()) result = std::move(made);
        }
    } catch (const std::bad_alloc&) {
        throw zel::_nvserror("Out of memory", "", "", 0);
    }
}

void _image_processor::save(const _historic_image* state, zel::_config_params params) {
    zel::image::_internal_image* image = _historic_image::get_image(state);
    if (!image) zel::raise_runtime_error(ZEL_HERE, "No image");
    zel::io::output_driver_save(kSaveContext, *image, params, *_progress_reporter::get_instance());
}
