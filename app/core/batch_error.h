// One file that batch processing could not turn into an output: its path as
// the job listed it and the error's text.
#pragma once

#include <QString>

struct _batch_error {
    QString file;     // the source path exactly as in the job's list
    QString message;  // what() of the error that stopped this file
};
