// What a new recipe is made from: the operation lines of the open document and
// those of the edit-history entries an image carries, with a line of an
// applied recipe taken apart into its steps.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <zel/image/meta_collection.h>

// One readable edit-history entry: its date and time and its lines.
struct recipe_history_record {
    QString date_time;
    QStringList lines;
};

// The entries of an "Operations History" collection, in its order; a tag that
// is not an edit-history record is left out.
QVector<recipe_history_record> recipe_history_records(const zel::image::_meta_collection& history);

// True when the line is an applied recipe (it starts with "Recipe"); its steps
// are then the text between its first "(" and its last ")", trimmed and cut at
// every "/" (empty steps kept, each step as written).
bool recipe_history_steps(const QString& line, QStringList& steps);
