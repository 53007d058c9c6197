// A recipe: a named, versioned list of operation lines, and its text file
//   version: <version>
//   operations: 
//   <one operation line per line>
// with line feeds only. An operation line is one or more calls
// "Display Name(arg, arg, ...)" joined by "/" (see recipe_translation.h).
#pragma once

#include <QString>
#include <QVector>

class _recipe_file {
public:
    // Empty name, empty version, no lines.
    _recipe_file();
    // Named after the application, with the application's version.
    explicit _recipe_file(const QVector<QString>& lines);
    // The given name, with the application's version.
    _recipe_file(const QString& name, const QVector<QString>& lines);

    QString name() const { return name_; }
    QString version() const { return version_; }
    void set_version(const QString& version) { version_ = version; }
    QVector<QString> operations() const { return operations_; }
    // Stores the lines, each with an applied recipe unwrapped into its steps.
    void set_operations(const QVector<QString>& lines);

    // Writes the file through a temporary file that replaces the old one
    // only when everything was written; raises std::runtime_error
    // "Error writing recipe" otherwise, leaving the old file as it was.
    void write(const QString& path) const;

    // Reads a recipe file. Never raises: a missing, unreadable or oversized
    // file gives an empty recipe named after the file. The recipe is checked
    // by translating it; the error of a failed check goes to standard output
    // as "Exception: <message>" and the recipe is returned anyway.
    static _recipe_file read(const QString& path);
    // The same recipe as read(), but a file that cannot be opened raises
    // std::runtime_error "Can't open recipe file \"<path>\"" (and an
    // oversized one "Recipe file is too large"), for callers that must tell
    // the user.
    static _recipe_file read_checked(const QString& path);

    // Recipe files larger than this are refused by the readers.
    static constexpr qint64 k_max_file_size = 16 * 1024 * 1024;

private:
    // 0: read; 1: cannot be opened; 2: too large.
    static _recipe_file read_file(const QString& path, int& status);

    QString name_;
    QString version_;
    QVector<QString> operations_;
};

// A recipe applied as one operation has the caption "Recipe (<steps>)"; a
// line containing "Recipe" becomes the text between its first "(" and its
// last ")" (from the start or to the end where one is missing).
QString unwrap_nested_recipe(const QString& line);
