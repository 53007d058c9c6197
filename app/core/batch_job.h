// One job of batch processing: a recipe applied to a list of images, with
// the results written into one folder.
#pragma once

#include <QString>
#include <QStringList>

struct _batch_job {
    bool append_number = false;  // output names get an automatic number
    QString output_folder;       // folder that receives the results
    QString recipe;              // path of the recipe file to apply
    QStringList images;          // source images, in tree order
};
