// Batch processing: one recipe applied to a list of image files, each result
// saved under a name made from the source's and the recipe's names.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <zel/config_params.h>

#include "core/batch_error.h"

class _batch_processor {
public:
    _batch_processor() = default;
    virtual ~_batch_processor();

    // For every source in order: load it, apply the recipe's steps (the
    // recipe is read again for each file, converted for the image's size and
    // B0), save it with a copy of the save parameters ("format" and the
    // format's options) under output_file_name. A file that fails for any
    // reason (unreadable source, missing save option, unknown format, a
    // refused recipe, a failed step or save) adds one record to `errors` and
    // the next file is processed. A cancellation stops the loop: the outputs
    // already saved stay, the current file's output is not written (saving
    // goes through a temporary file). True once a source was attempted.
    bool process(const QStringList& sources, const QString& recipe_path, const QString& output_folder,
                 bool append_number, const zel::_config_params& save_parameters, QList<_batch_error>& errors);

    // The absolute path of the output "<source base> - <recipe base>.<ext>"
    // in the output folder (created with its parents), the base names being
    // the text before the first ".", the extension the format key of the
    // save type named by `format` (std::runtime_error "Unsupported file
    // type" otherwise). With append_number, while the name is taken on disk,
    // " - 0", " - 1", ... is inserted before the extension; without it a file
    // from an earlier run is replaced. A name this processor has already
    // written is never used again: it gets the next free number either way,
    // so two sources with one base name (a.b.tif, a.c.tif) give two outputs.
    QString output_file_name(const QString& source_path, const QString& recipe_path, const QString& format,
                             const QString& output_folder, bool append_number);

private:
    // Absolute paths of the outputs written by this processor.
    QSet<QString> written_;
};
