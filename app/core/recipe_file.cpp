/*
 * Reads and writes recipe text files made of a version line, a header line and one operation per
 * line. read_file bounds the size, splits the text into lines and stores them through
 * set_operations, so nested recipes are unwrapped. It then runs translate_recipe as a check and
 * always names the result after the file. read and read_checked differ only in how they treat its
 * status, and write commits the same layout through a QSaveFile.
 */
#include "core/recipe_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <stdexcept>

#include "core/bounded_read.h"
#include "core/recipe_translation.h"

namespace {

// The version and the operation lines of a recipe file's text.
void parse_recipe_text(const QByteArray& bytes, QString& version, QVector<QString>& lines) {
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        qsizetype stop = end;
        if (stop > start && bytes.at(stop - 1) == '\r') --stop;  // CR LF ends a line too
        const QString line = QString::fromUtf8(bytes.constData() + start, stop - start);
        start = end + 1;

        // The first "version:" anywhere in a line makes it the version line; skipping its 8
        // characters turns "version: 1.2" into "1.2", and a later version line overwrites an
        // earlier one.
        const qsizetype at = line.indexOf(QLatin1String("version:"));
        if (at >= 0) {
            version = line.mid(at + 8).trimmed();
        } else if (!line.contains(QLatin1String("operations:")) && !line.isEmpty()) {
            // Header and empty lines are skipped; every other line is kept trimmed, so leading
            // spaces never reach the operation list.
            lines.append(line.trimmed());
        }
    }
}

}  // namespace

QString unwrap_nested_recipe(const QString& line) {
    if (!line.contains(QLatin1String("Recipe"))) return line;
    const qsizetype open = line.indexOf(QLatin1Char('('));
    const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
    const qsizetype from = open < 0 ? 0 : open + 1;
    // For "Recipe (A(1)/B(2))", the first "(" and the last ")" bound "A(1)/B(2)", which keeps the
    // inner parentheses; a ")" before the "(" counts as missing.
    const qsizetype to = (close < 0 || close < from) ? line.size() : close;
    return line.mid(from, to - from);
}

_recipe_file::_recipe_file() = default;

_recipe_file::_recipe_file(const QVector<QString>& lines)
    : name_(QCoreApplication::applicationName()), version_(QCoreApplication::applicationVersion()) {
    set_operations(lines);
}

_recipe_file::_recipe_file(const QString& name, const QVector<QString>& lines)
    : name_(name), version_(QCoreApplication::applicationVersion()) {
    set_operations(lines);
}

void _recipe_file::set_operations(const QVector<QString>& lines) {
    QVector<QString> unwrapped;
    unwrapped.reserve(lines.size());
    for (const QString& line : lines) unwrapped.append(unwrap_nested_recipe(line));
    operations_ = unwrapped;
}

void _recipe_file::write(const QString& path) const {
    QByteArray text;
    // Every line, the last included, ends with a single line feed.
    text += "version: " + version_.toUtf8() + '\n';
    text += "operations: \n";
    for (const QString& line : operations_) text += line.toUtf8() + '\n';

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw std::runtime_error("Error writing recipe");
}

_recipe_file _recipe_file::read_file(const QString& path, int& status) {
    _recipe_file recipe;
    status = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        status = 1;
    } else {
        QByteArray bytes;
        if (file.size() > k_max_file_size) {
            status = 2;
        } else if (!read_bounded(file, k_max_file_size, bytes)) {
            status = bytes.size() > k_max_file_size ? 2 : 1;  // grew meanwhile, or a read error
        } else {
            QVector<QString> lines;
            parse_recipe_text(bytes, recipe.version_, lines);
            recipe.set_operations(lines);
            // A translation failure is printed and swallowed, so the lines already read are still
            // returned.
            try {
                translate_recipe(recipe);
            } catch (const std::exception& e) {
                std::printf("Exception: %s\n", e.what());
                std::fflush(stdout);
            }
        }
    }
    // The name is the file name up to its first ".".
    recipe.name_ = QFileInfo(path).baseName();
    return recipe;
}

_recipe_file _recipe_file::read(const QString& path) {
    // The status is discarded, so any failure to read looks like an empty recipe named after the
    // file.
    int status = 0;
    return read_file(path, status);
}

_recipe_file _recipe_file::read_checked(const QString& path) {
    int status = 0;
    _recipe_file recipe = read_file(path, status);
    // A read error after opening also yields status 1 and is reported as the file not opening.
    if (status == 1)
        throw std::runtime_error("Can't open recipe file \"" + path.toStdString() + "\"");
    if (status == 2) throw std::runtime_error("Recipe file is too large");
    return recipe;
}
