// Batch processing of a list of files with one recipe.
#include "core/batch_processor.h"

#include <QDir>
#include <QFileInfo>

#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_driver.h>
#include <zel/utils/block_cache.h>

#include <exception>
#include <memory>
#include <new>

#include "core/file_types.h"
#include "core/operation.h"
#include "core/recipe_operation.h"
#include "core/zelinstance.h"
#include "task/progress_reporter.h"

namespace {

// The conversion context of batch loading and saving.
constexpr zel::io::conversion_context kBatchProcessorContext = 1;

// The text before the first "." of the file's name.
QString base_name(const QString& path) { return QFileInfo(path).baseName(); }

// Loads, converts and saves one source; errors propagate.
void process_one(const QString& source, const QString& recipe_path, const zel::_config_params& params,
                 _progress_reporter* reporter) {
    zel::_config_params load_params;
    load_params.set("file", source.toStdWString());
    std::unique_ptr<zel::image::_internal_image> image =
        zel::io::input_driver_load_file(*reporter, kBatchProcessorContext, load_params);
    // A load that yields no image becomes the runtime error "No image", so process records it like
    // any other failed file.
    if (!image) zel::raise_runtime_error(ZEL_HERE, "No image");

    recipeOperation recipe;
    // The recipe is loaded again for every file because it is fitted to this image's width, height
    // and B0.
    recipe.loadRecipe(nullptr, int(image->get_width()), int(image->get_height()), recipe_path, image->get_B0());

    const zel::transformation::_transform_driver* driver = _zelinstance::get_instance()->get_transform_driver();
    // Steps run in recipe order on the one image, each with its own parameters, reporting to the
    // shared progress reporter.
    for (const _operation_lib& step : recipe.get_operations())
        driver->run(step.get_name(), image.get(), step.get_params(), reporter);

    // A cancellation after the last report still writes nothing.
    if (reporter->is_cancelled()) zel::raise_cancelled();
    // params already hold the save format's options and the "file" that process set to the output
    // path.
    zel::io::output_driver_save(kBatchProcessorContext, *image, params, *reporter);
}

}  // namespace

_batch_processor::~_batch_processor() = default;

QString _batch_processor::output_file_name(const QString& source_path, const QString& recipe_path,
                                           const QString& format, const QString& output_folder,
                                           bool append_number) {
    QDir folder(output_folder);
    // mkpath also creates missing parents; if it fails, the source is recorded as failed.
    if (!folder.exists() && !QDir().mkpath(output_folder))
        zel::raise_runtime_error(ZEL_HERE, "Can't create output folder");
    // The folder is rebuilt from an absolute path, so every returned path and every path in
    // written_ is absolute, even for a relative output_folder.
    folder = QDir(QFileInfo(output_folder).absoluteFilePath());

    const QString extension = _file_type_list(4).format_key_of(format);
    const QString source_base = base_name(source_path);
    const QString recipe_base = base_name(recipe_path);

    // Source "/in/beach.day.tif", recipe "warm.rcp" and a format whose key is "jpg" give
    // "<folder>/beach - warm.jpg".
    QString path = folder.absoluteFilePath(QStringLiteral("%1 - %2.%3").arg(source_base, recipe_base, extension));
    const auto taken = [&](const QString& candidate) {
        // A name this processor already wrote is always taken. A file already on disk counts only
        // with append_number, so without it the earlier file is overwritten.
        return written_.contains(candidate) || (append_number && QFileInfo::exists(candidate));
    };
    // The unnumbered name is tried first, then counters from 0. If "beach - warm.jpg" is taken,
    // the next try is "beach - warm - 0.jpg", then "beach - warm - 1.jpg".
    for (int counter = 0; taken(path); ++counter)
        path = folder.absoluteFilePath(
            QStringLiteral("%1 - %2 - %3.%4").arg(source_base, recipe_base, QString::number(counter), extension));
    return path;
}

bool _batch_processor::process(const QStringList& sources, const QString& recipe_path, const QString& output_folder,
                               bool append_number, const zel::_config_params& save_parameters,
                               QList<_batch_error>& errors) {
    _progress_reporter* reporter = _progress_reporter::get_instance();
    bool attempted = false;
    for (const QString& source : sources) {
        // Checked before each file, so a cancellation during one file stops the batch before the
        // next. Cancelling before the first file leaves attempted false.
        if (reporter->is_cancelled()) break;
        attempted = true;
        try {
            zel::_config_params params = save_parameters;
            const QString format = QString::fromStdWString(params.get("format"));
            const QString output = output_file_name(source, recipe_path, format, output_folder, append_number);
            params.set("file", output.toStdWString());
            try {
                process_one(source, recipe_path, params, reporter);
            } catch (const std::bad_alloc&) {
                // A bad_alloc from this one file is rethrown with the text "Out of memory", which
                // then becomes the file's error record.
                throw zel::_nvserror("Out of memory", "", "", 0);
            }
            // An output is recorded only after a successful save, so the name of a failed file
            // stays free for later sources.
            written_.insert(output);
        } catch (const zel::_nvserror_cancelled&) {
            // The check at the top of the loop ends the batch.
        } catch (const std::exception& e) {
            errors.append(_batch_error{source, QString::fromUtf8(e.what())});
        }
        // The next file rarely has this one's sizes: keep only a little of
        // the memory its planes left behind.
        zel::utils::block_cache::release_idle();
    }
    // True even if every file failed. False for an empty list or when cancelled before the first
    // file.
    return attempted;
}
