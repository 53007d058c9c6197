/*
 * Runs the two merge jobs on the worker thread, each run through a freshly created
 * batchMergeProcessor. mergeHDRTask hands the whole record and its source files to one merge call
 * that fills its result list. batchMergeTask reads the output folder, mapping mode and format from
 * the record, sets the global reporter's passes, then merges one scene after another into unique
 * paths. Both clear their earlier results or errors at the start of run(), so a task can run
 * again; exceptions become error text, and an error raised after a cancel is dropped.
 */
#include "task/merge_tasks.h"

#include <QDir>
#include <QFileInfo>

#include <zel/config_params.h>
#include <zel/errors.h>

#include <exception>

#include "core/batch_merge_processor.h"
#include "core/historic_image.h"
#include "task/progress_reporter.h"

namespace {

// The source named in the batch merge's assertion failures.
constexpr const char* kMergeTaskSource = "task/batchmergetask";

// The exception's message, read as UTF-8, is the recorded error text in both tasks.
QString merge_error_text(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

mergeHDRTask::mergeHDRTask() = default;
mergeHDRTask::~mergeHDRTask() = default;

void mergeHDRTask::setOperation(const mergeHDROperation& operation) { operation_ = operation; }

void mergeHDRTask::run() {
    clear_error_text();
    results_.clear();
    try {
        std::unique_ptr<batchMergeProcessor> processor = batchMergeProcessor::create();
        processor->merge(results_, operation_, operation_.sourceFiles());
    } catch (const std::exception& e) {
        // A merge that failed part-way may have filled some states; they are deleted so a failed
        // run hands out nothing.
        results_.clear();
        set_error_text(merge_error_text(e));
    }
}

QVector<_historic_image*> mergeHDRTask::results() const {
    QVector<_historic_image*> states;
    for (const auto& state : results_) states.append(state.get());
    return states;
}

std::vector<std::unique_ptr<_historic_image>> mergeHDRTask::take_results() {
    // Clearing after the move leaves the vector surely empty, since a moved-from vector's contents
    // are not specified.
    std::vector<std::unique_ptr<_historic_image>> taken = std::move(results_);
    results_.clear();
    return taken;
}

void mergeHDRTask::clearResults() {
    // Releasing each pointer first keeps clear() from deleting states the caller now owns.
    for (auto& state : results_) (void)state.release();
    results_.clear();
}

batchMergeTask::batchMergeTask() = default;
batchMergeTask::~batchMergeTask() = default;

void batchMergeTask::setOperation(const mergeHDROperation& operation) { operation_ = operation; }

QString batchMergeTask::unique_output_path(const QString& folder, const QString& name) {
    const QDir dir(folder);
    QString path = dir.filePath(name);
    const QString head = name.section(QLatin1Char('.'), 0, 0);
    const QString tail = name.section(QLatin1Char('.'), -1);
    // Example: with Scene1.tif and Scene1(1).tif present, the name Scene1.tif gives Scene1(2).tif.
    for (int counter = 1; QFileInfo::exists(path); ++counter)
        path = dir.filePath(QStringLiteral("%1(%2).%3").arg(head, QString::number(counter), tail));
    return path;
}

void batchMergeTask::run() {
    clear_error_text();
    errors_.clear();
    _progress_reporter* reporter = _progress_reporter::get_instance();
    QString output_folder;
    try {
        std::unique_ptr<batchMergeProcessor> processor = batchMergeProcessor::create();
        const QList<_operation_lib> steps = operation_.get_operations();
        // The record must carry exactly one step; otherwise the failure reaches the outer catch
        // before the output folder is read, so its error names an empty path.
        if (steps.size() != 1) zel::raise_assertion_failure(kMergeTaskSource, 26, "Assertion 'op_list.size() == 1'");
        const zel::_config_params params = steps.first().get_params();
        output_folder = QString::fromStdWString(params.get("output_folder"));
        const int mode = params.get_int_or("dynamic_range_mapping", 0);
        const zel::_config_params& save_options = operation_.saveConfiguration();
        const QString format = QString::fromStdWString(save_options.get("format"));
        const QList<QList<QFileInfo>>& scenes = operation_.scenes();
        const QStringList names = operation_.sceneOutputNames();

        // The code that started the job has reset the reporter; a cancel
        // pressed before the worker got here is kept.
        reporter->set_steps(steps_of(int(scenes.size()), mode));
        // mkpath also succeeds when the folder already exists; only a folder that cannot be made
        // ends the whole batch.
        if (!QDir().mkpath(output_folder)) zel::raise_runtime_error(ZEL_HERE, "Can't create output folder");

        for (int k = 1; k <= scenes.size(); ++k) {
            if (reporter->is_cancelled()) break;
            // A missing or empty output name falls back to the scene number: the third scene
            // without a name becomes Scene3.
            const QString base = k - 1 < names.size() && !names[k - 1].isEmpty()
                                     ? names[k - 1]
                                     : QStringLiteral("Scene%1").arg(k);
            const QString path = unique_output_path(output_folder, QStringLiteral("%1.%2").arg(base, format));
            try {
                // A cancellation ends the batch without an error; any other failure is recorded
                // for this scene only and the loop goes on, unless Cancel was pressed meanwhile.
                processor->mergeScene(scenes[k - 1], path, operation_, save_options);
            } catch (const zel::_nvserror_cancelled&) {
                break;
            } catch (const std::exception& e) {
                if (reporter->is_cancelled()) break;
                errors_.append(_batch_error{path, merge_error_text(e)});
            }
        }
    } catch (const std::exception& e) {
        // Settings the merge dialog never makes (no step, no output folder,
        // no format) or an output folder that cannot be made.
        if (!reporter->is_cancelled()) errors_.append(_batch_error{output_folder, merge_error_text(e)});
        set_error_text(merge_error_text(e));
    }
}
