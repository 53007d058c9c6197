// Batch processing as a background task: every job's recipe applied to the
// job's images, each result saved with the task's output options. A file that
// fails costs one error record, not the batch.
#pragma once

#include <QList>

#include <zel/config_params.h>

#include "core/batch_error.h"
#include "core/batch_job.h"
#include "task/progress_task.h"

class batchProcessingTask : public _progress_task {
    Q_OBJECT
public:
    // The output options hold "format" and that format's options; the jobs
    // are copied.
    void setJobs(const zel::_config_params& output_options, const QList<_batch_job>& jobs);

    // A counting pass reads every job's recipe and sizes the progress as the
    // sum of images x (recipe steps + 2) (load, the steps, save); a second
    // pass hands each job to a batch processor. A failed file is one record
    // (its path and the error's text); an error that ends the run (a recipe
    // that cannot be read or translated) is one record naming the recipe
    // read last. A cancel, also one during the counting pass, stops the run
    // with the outputs already saved in place and no record for it.
    void run() override;

    // The failed files of the last run, in processing order.
    const QList<_batch_error>& errors() const { return errors_; }
    bool has_error() const override { return !errors_.isEmpty(); }

private:
    zel::_config_params output_options_;
    QList<_batch_job> jobs_;
    QList<_batch_error> errors_;
};
