/*
 * Turns recipe lines into library command strings. translate_recipe picks the vocabulary for the
 * recipe's version and splits each line at '/'. translate_operation_call looks up each call's
 * display name and pairs its comma-separated values, in order, with that row's keys, after
 * recipe_argument_value reduces each value to numeric text.
 */
#include "core/recipe_translation.h"

#include <QStringList>

#include <stdexcept>

#include "core/recipe_file.h"

QString recipe_argument_value(const QString& argument) {
    const QString trimmed = argument.trimmed();
    QString value;
    value.reserve(trimmed.size());
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        const char16_t u = c.unicode();
        // This filters rather than parses: " 0.5EV" gives "0.5" and "px" gives "". "%" survives
        // only at index 0 of the trimmed text, so the resize caption's " %" gives "%" but "50%"
        // gives "50".
        if ((u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || (u == u'%' && i == 0)) value.append(c);
    }
    return value;
}

QString translate_operation_call(const QString& call, const recipe_vocabulary_map& vocabulary,
                                 QString& display_name) {
    const qsizetype open = call.indexOf(QLatin1Char('('));
    display_name = open < 0 ? call : call.left(open);
    const auto row = vocabulary.constFind(display_name);
    if (row == vocabulary.constEnd()) throw std::runtime_error("Unknown operation name");

    QString command = row->name();
    if (open < 0) return command;

    // Text after the first ')' is ignored.
    const qsizetype close = call.indexOf(QLatin1Char(')'), open + 1);
    if (close < 0) throw std::runtime_error("Parenthesis not closed");

    QStringList arguments = call.mid(open + 1, close - open - 1).split(QLatin1Char(','), Qt::KeepEmptyParts);
    // "()" gives no argument and a comma at the very end adds none.
    if (!arguments.isEmpty() && arguments.last().isEmpty()) arguments.removeLast();

    const QVector<QString> keys = row->keys();
    // Extra values are dropped, and missing ones leave the later keys out, e.g. "Brightness(1, 2)"
    // yields "brightness brightness.EV 1".
    const qsizetype pairs = std::min<qsizetype>(keys.size(), arguments.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        command += QLatin1Char(' ') + keys.at(i) + QLatin1Char(' ') + recipe_argument_value(arguments.at(i));
    }
    return command;
}

QVector<_recipe_entry> translate_recipe(const _recipe_file& recipe) {
    recipe_vocabulary_map vocabulary;
    if (!select_vocabulary(recipe.version(), vocabulary))
        throw std::runtime_error("Unsupported recipe version");

    QVector<_recipe_entry> entries;
    for (const QString& line : recipe.operations()) {
        // Empty parts stay and fail as unknown names.
        for (const QString& call : line.split(QLatin1Char('/'), Qt::KeepEmptyParts)) {
            _recipe_entry entry;
            entry.command = translate_operation_call(call, vocabulary, entry.display_name);
            entry.source = call;
            entries.append(entry);
        }
    }
    return entries;
}
