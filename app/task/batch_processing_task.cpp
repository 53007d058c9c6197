#include "task/batch_processing_task.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>

#include "core/batch_processor.h"
#include "core/recipe_operation.h"
#include "task/progress_reporter.h"

void batchProcessingTask::setJobs(const zel::_config_params& output_options, const QList<_batch_job>& jobs) {
    output_options_ = output_options;
    jobs_ = jobs;
}

void batchProcessingTask::run() {
    clear_error_text();
    errors_.clear();
    _progress_reporter* reporter = _progress_reporter::get_instance();
    QString recipe_read_last;
    try {
        auto processor = std::make_unique<_batch_processor>();

        // Counting pass: the recipe of every job, converted for no image
        // (0 x 0), gives its number of library steps.
        qint64 total = 0;
        for (const _batch_job& job : jobs_) {
            recipe_read_last = job.recipe;
            recipeOperation recipe;
            recipe.loadRecipe(nullptr, 0, 0, job.recipe);
            total += qint64(job.images.size()) * (qint64(recipe.get_operations().size()) + 2);
        }

        // The reset must not swallow a Cancel pressed during the counting
        // pass: a job of hundreds of files would otherwise run to its end.
        // The runner's Cancel also sets this task's own flag, which the reset
        // of the global reporter leaves alone.
        const bool cancelled_early = reporter->is_cancelled();
        reporter->reset();
        if (cancelled_early || is_cancelled()) {
            reporter->cancel();
            return;
        }
        reporter->set_steps(int(std::clamp<qint64>(total, 1, INT_MAX)));

        for (const _batch_job& job : jobs_) {
            if (reporter->is_cancelled()) break;
            recipe_read_last = job.recipe;
            processor->process(job.images, job.recipe, job.output_folder, job.append_number, output_options_,
                               errors_);
        }
    } catch (const std::exception& e) {
        // A cancelled run records nothing.
        if (!reporter->is_cancelled()) errors_.append(_batch_error{recipe_read_last, QString::fromUtf8(e.what())});
    }
}
