// Translation of recipe lines into library commands with the vocabulary of
// the recipe's version: "Brightness(0.5EV)" becomes "brightness brightness.EV 0.5".
#pragma once

#include <QString>
#include <QVector>

#include "core/recipe_vocabulary.h"

class _recipe_file;

// One translated call.
struct _recipe_entry {
    QString display_name;  // the call's display name, as written
    QString command;       // transformation name, then " <key> <value>" per filled key
    QString source;        // the call as written
};

// One argument of a call reduced to its numeric text: digits, "." and "-"
// wherever they stand, "%" only as the first character (after trimming).
QString recipe_argument_value(const QString& argument);

// Translates one call "Display Name" or "Display Name(values)". Raises
// std::runtime_error "Unknown operation name" or "Parenthesis not closed".
QString translate_operation_call(const QString& call, const recipe_vocabulary_map& vocabulary,
                                 QString& display_name);

// Translates every call of every line, in order. Raises std::runtime_error
// "Unsupported recipe version", "Unknown operation name" or
// "Parenthesis not closed" at the first failing call.
QVector<_recipe_entry> translate_recipe(const _recipe_file& recipe);
