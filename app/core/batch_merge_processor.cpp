// The merge of bracketed exposures into working images and document states.
#include "core/batch_merge_processor.h"

#include <zel/cmss/converter.h>
#include <zel/color/color.h>
#include <zel/errors.h>
#include <zel/hdri/raw_merger.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/io/io_driver.h>
#include <zel/raw/development.h>

#include <cmath>
#include <list>
#include <new>
#include <string>

#include "core/historic_image.h"
#include "core/merge_hdr_operation.h"
#include "core/operation.h"
#include "core/trace.h"
#include "core/zelinstance.h"
#include "helpers/image/bitmap_image_float_ex.h"
#include "helpers/image/power.h"
#include "task/progress_reporter.h"

namespace {

// The source named in the processor's assertion failures.
constexpr const char* kBatchMergeSource = "core/batchmergeprocessor";

// The rendering intent of the merge's conversion and of batch saving.
constexpr int kMergeIntent = 1;
constexpr zel::io::conversion_context kBatchMergeContext = 1;

// Clipped highlights are blended at this level, in exposure values.
constexpr float kBatchMergeOverlightLevel = -1.5f;

// A mean scene is brought to B0 x kBatchMergeB0Scale x kBatchMergeMiddleGrey / mean brightness
// (the single-precision constants 1.416372 and 0.18, in double).
constexpr double kBatchMergeB0Scale = 1.4163719415664673;
constexpr double kBatchMergeMiddleGrey = 0.18000000715255737;

// The one step of a merge operation; the assertion when there is not exactly
// one.
_operation_lib the_step(const _operation_ui& operation) {
    const QList<_operation_lib> steps = operation.get_operations();
    if (steps.size() != 1) zel::raise_assertion_failure(kBatchMergeSource, __LINE__, "Assertion 'op_list.size() == 1'");
    return steps.first();
}

// A float tag of the raster's metadata; nullopt-like false when it is
// missing or no float.
bool read_float_tag(const batchMergeProcessor::raw_bitmap& raster, const char* name, float& value) {
    const auto& tags = raster.get_meta().get_tag_map();
    if (tags.find(name) == tags.end()) return false;
    try {
        value = zel::image::meta_tag_to_float(tags.at(name));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Sets "NVS::B0" so that the image's mean brightness becomes a mean scene's.
// An image without positive brightness, or with a mean that is not finite,
// keeps its B0.
void correct_B0(zel::image::_internal_image& image) {
    const double mean = zel::image::mean_brightness(image);
    if (!(mean > 0.0) || !std::isfinite(mean)) return;
    const float B0 = float(double(image.get_B0()) * kBatchMergeB0Scale * kBatchMergeMiddleGrey / mean);
    if (!std::isfinite(B0) || !(B0 > 0.0f)) return;
    image.get_meta().set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(B0));
}

void raise_if_cancelled(_progress_reporter* reporter, const char* message) {
    if (reporter->is_cancelled()) throw zel::_nvserror_cancelled(message, "", "", 0);
}

}  // namespace

std::unique_ptr<batchMergeProcessor> batchMergeProcessor::create() {
    return std::unique_ptr<batchMergeProcessor>(new batchMergeProcessor());
}

batchMergeProcessor::~batchMergeProcessor() = default;

batchMergeProcessor::outputs batchMergeProcessor::take_outputs() {
    outputs taken = std::move(outputs_);
    outputs_ = outputs();
    return taken;
}

std::unique_ptr<zel::image::_internal_image> batchMergeProcessor::mergeImages(
    const QList<QFileInfo>& files, const zel::_config_params& params, std::unique_ptr<_historic_image>* unmapped) {
    const bool align = params.get_bool("align_source_images");
    _progress_reporter* reporter = _progress_reporter::get_instance();
    raise_if_cancelled(reporter, "Merge to HDR canceled");

    std::list<std::wstring> paths;
    for (const QFileInfo& file : files) {
        const QString path = file.absoluteFilePath();
        ipcTrace("Merge: source_files %s", path.toUtf8().constData());
        paths.push_back(path.toStdWString());
    }
    ipcTrace("Merge: align_source_images %d", align ? 1 : 0);

    return develop(zel::hdri::HDRi_merge(paths, reporter, align), params, unmapped);
}

std::unique_ptr<zel::image::_internal_image> batchMergeProcessor::develop(std::unique_ptr<raw_bitmap> raster,
                                                                          const zel::_config_params& params,
                                                                          std::unique_ptr<_historic_image>* unmapped) {
    if (!raster) zel::raise_runtime_error(ZEL_HERE, "No image");
    const int wb_type = params.get_int_or("wb_type", mergeHDROperation::kWbNone);
    const int mode = params.get_int_or("dynamic_range_mapping", 0);
    _progress_reporter* reporter = _progress_reporter::get_instance();
    outputs_ = outputs();
    if (unmapped) unmapped->reset();

    // The as-shot white; both stay 0 when either tag is missing.
    float shot_e = 0.0f, shot_f = 0.0f;
    if (!read_float_tag(*raster, "HDRi.merge.wb_e", shot_e) || !read_float_tag(*raster, "HDRi.merge.wb_f", shot_f)) {
        shot_e = 0.0f;
        shot_f = 0.0f;
    }
    const bool has_overlights = zel::raw::has_overlights(*raster);

    outputs made;
    std::unique_ptr<zel::image::_internal_image> image;
    if (wb_type != mergeHDROperation::kWbManual) {
        const bool as_shot = wb_type == mergeHDROperation::kWbAsShot;
        ipcTrace(as_shot ? "Merge: WB 'As shot'" : "Merge: WB 'None'");
        const zel::color::_color white(zel::color::CCS_ef, as_shot ? shot_e : 0.0f, as_shot ? shot_f : 0.0f);
        zel::raw::apply_wb(*raster, white);
        if (has_overlights) zel::raw::blend_overlights(*raster, glinmere::pow2(kBatchMergeOverlightLevel));
        image = zel::cmss::convert_to_internal(std::move(raster), *reporter, kMergeIntent);
    } else {
        ipcTrace("Merge: WB 'Manual'");
        // The screen-size copy fits the desktop that the GUI announced and
        // is never larger than the merged raster.
        const float scale =
            _historic_image::manual_raw_factor(raster->get_meta().get_width(), raster->get_meta().get_height());
        std::unique_ptr<raw_bitmap> scaled = zel::raw::scale_bitmap(*raster, scale);
        made.params.set_float("tone_e", shot_e);
        made.params.set_float("tone_f", shot_f);
        made.params.set_bool("has_overlights", has_overlights);
        std::unique_ptr<_bitmap_image_float_ex> copy = copy_to_bitmap_image_float_ex(*scaled);
        zel::raw::apply_wb(*copy, zel::color::_color(zel::color::CCS_ef, shot_e, shot_f));
        if (has_overlights) zel::raw::blend_overlights(*copy, glinmere::pow2(kBatchMergeOverlightLevel));
        image = zel::cmss::convert_to_internal(std::move(copy), *reporter, kMergeIntent);
        made.original_raw_image = std::move(raster);
        made.bitmap_image_scaled = std::move(scaled);
    }

    made.params.set_bool("need_B0_correction", true);
    correct_B0(*image);
    made.params.set_int("dynamic_range_mapping", mode);

    if (wb_type != mergeHDROperation::kWbManual) {
        const std::string transformation = mergeHDROperation::mappingTransformation(mode);
        if (!transformation.empty()) {
            std::unique_ptr<_historic_image> before;
            if (unmapped) {
                // The unmapped state is parked by the undo store as soon as
                // the mapped one follows it, so it gets no display bitmap
                // here (update_bitmap or swap_in makes one when it is shown).
                // Its copy counts as the pass that bitmap would have been.
                before = _historic_image::adopt_working_image(copy_working_image(*image));
                reporter->set_progress(1.0f);
            }
            _zelinstance::get_instance()->get_transform_driver()->run(transformation, image.get(),
                                                                      zel::_config_params(), reporter);
            if (unmapped) *unmapped = std::move(before);
        }
    }
    outputs_ = std::move(made);
    return image;
}

void batchMergeProcessor::merge(std::vector<std::unique_ptr<_historic_image>>& results,
                                const _operation_ui& operation, const QList<QFileInfo>& files) {
    const _operation_lib step = the_step(operation);
    const zel::_config_params params = step.get_params();
    const int mode = params.get_int_or("dynamic_range_mapping", 0);
    _progress_reporter* reporter = _progress_reporter::get_instance();
    reporter->set_steps(mode != 0 ? 5 : 3);

    // Every exposure must have the size of the one before it; only headers
    // are read.
    _zelinstance* instance = _zelinstance::get_instance();
    int last_width = 0, last_height = 0;
    for (int i = 0; i < files.size(); ++i) {
        int width = 0, height = 0;
        instance->read_image_size(files[i].absoluteFilePath(), width, height);
        if (i > 0 && (width != last_width || height != last_height))
            zel::raise_runtime_error(ZEL_HERE, "Merge images must all be of the same size");
        last_width = width;
        last_height = height;
    }
    raise_if_cancelled(reporter, "User canceled");

    try {
        std::unique_ptr<_historic_image> unmapped;
        std::unique_ptr<zel::image::_internal_image> image = mergeImages(files, params, &unmapped);
        std::unique_ptr<_historic_image> state;
        if (image) {
            // The state takes the working image over; only its display
            // bitmap is made.
            state = _historic_image::adopt_working_image(std::move(image));
            state->update_bitmap();
            outputs made = take_outputs();
            state->set_params(made.params);
            if (made.original_raw_image) state->set_raw_image(std::move(made.original_raw_image));
            if (made.bitmap_image_scaled) state->set_scaled_raw_image(std::move(made.bitmap_image_scaled));
        }
        // A cancellation after the last report still hands nothing out.
        if (reporter->is_cancelled()) zel::raise_cancelled();
        if (unmapped) results.push_back(std::move(unmapped));
        if (state) results.push_back(std::move(state));
    } catch (const std::bad_alloc&) {
        outputs_ = outputs();
        throw zel::_nvserror("Out of memory", "", "", 0);
    } catch (...) {
        outputs_ = outputs();
        throw;
    }
}

void batchMergeProcessor::mergeScene(const QList<QFileInfo>& files, const QString& output_path,
                                     const _operation_ui& operation, const zel::_config_params& save_options) {
    const _operation_lib step = the_step(operation);
    zel::_config_params params = step.get_params();
    // A batch result is a file: the rasters that a manual white balance
    // hands out would have no taker, so the scene takes the as-shot white.
    if (params.get_int_or("wb_type", mergeHDROperation::kWbNone) == mergeHDROperation::kWbManual)
        params.set_int("wb_type", mergeHDROperation::kWbAsShot);
    _progress_reporter* reporter = _progress_reporter::get_instance();
    try {
        std::unique_ptr<zel::image::_internal_image> image = mergeImages(files, params, nullptr);
        outputs_ = outputs();
        // A cancellation after the last report still writes nothing.
        if (reporter->is_cancelled()) zel::raise_cancelled();
        zel::_config_params save = save_options;
        save.set("file", output_path.toStdWString());
        zel::io::output_driver_save(kBatchMergeContext, *image, save, *reporter);
    } catch (const std::bad_alloc&) {
        outputs_ = outputs();
        throw zel::_nvserror("Out of memory", "", "", 0);
    } catch (...) {
        outputs_ = outputs();
        throw;
    }
}
