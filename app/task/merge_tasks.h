// The two merge jobs of the worker thread: the merge of one bracket into new
// document states, and the batch merge of many scenes into files. Both copy
// the whole merge record, so the dialog that filled it may be gone while
// they run; neither lets an error escape run().
#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

#include "core/batch_error.h"
#include "core/merge_hdr_operation.h"
#include "task/progress_task.h"

class _historic_image;

// Merges the record's bracket into one or two new states (the unmapped one
// first when a mapping ran). A failed or cancelled merge hands out nothing.
class mergeHDRTask : public _progress_task {
    Q_OBJECT
public:
    mergeHDRTask();
    // Deletes every state still held.
    ~mergeHDRTask() override;

    void setOperation(const mergeHDROperation& operation);
    void run() override;

    // The states in the order the merge made them, still owned by the task.
    QVector<_historic_image*> results() const;
    // The caller takes the states; the task holds none afterwards.
    std::vector<std::unique_ptr<_historic_image>> take_results();
    // Forgets the states without deleting them, after the caller took them
    // through results().
    void clearResults();

private:
    mergeHDROperation operation_;
    std::vector<std::unique_ptr<_historic_image>> results_;
};

// Merges every scene of the record into its own file in the output folder
// (made when missing), named "<scene output name>.<format key>" and never
// over an existing file: "name(1).ext", "name(2).ext", ... A scene without
// an output name is named "Scene<k>" by its number k from 1. A scene that
// fails adds one error (the output path and the error's text) and the next
// scene follows; a cancellation ends the batch without an error.
class batchMergeTask : public _progress_task {
    Q_OBJECT
public:
    batchMergeTask();
    ~batchMergeTask() override;

    void setOperation(const mergeHDROperation& operation);
    void run() override;

    QList<_batch_error> errors() const { return errors_; }
    bool has_error() const override { return !errors_.isEmpty() || _progress_task::has_error(); }

    // The path of `name` in `folder`; while a file of that path exists the
    // name becomes "<text before its first point>(<n>).<text after its last
    // point>" with n = 1, 2, ...
    static QString unique_output_path(const QString& folder, const QString& name);
    // The progress steps of a batch: 2 per scene, 3 with a mapping.
    static int steps_of(int scenes, int mapping_mode) { return scenes * (mapping_mode != 0 ? 3 : 2); }

private:
    mergeHDROperation operation_;
    QList<_batch_error> errors_;
};
