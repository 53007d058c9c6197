// The recipe vocabulary: for each recipe version, the display names that
// recipe lines use, each with the library transformation it stands for and
// the parameter keys that a call's positional values fill.
#pragma once

#include <QMap>
#include <QString>
#include <QVector>

// One row of the vocabulary.
class _recipe_translator_item {
public:
    _recipe_translator_item() = default;
    explicit _recipe_translator_item(const QString& name) : name_(name) {}
    _recipe_translator_item(const _recipe_translator_item&) = default;
    _recipe_translator_item& operator=(const _recipe_translator_item&) = default;
    virtual ~_recipe_translator_item();

    void add_key(const QString& key) { keys_.append(key); }
    QVector<QString> keys() const { return keys_; }
    QString name() const { return name_; }

private:
    QVector<QString> keys_;
    QString name_;
};

// Display name -> row, for one version.
using recipe_vocabulary_map = QMap<QString, _recipe_translator_item>;

// Builds the process-wide vocabulary ("2.0.0", "2.11.0", "2.12.0",
// "2.15.0") on the first call, once even when threads call it together.
void build_recipe_vocabulary();

// The whole vocabulary, version text -> map (built when needed).
const QMap<QString, recipe_vocabulary_map>& recipe_vocabulary();

// How many times the vocabulary has been built in this process (1 once used).
int recipe_vocabulary_build_count();

// The vocabulary of a recipe version: the newest vocabulary version not newer
// than it (a version without three numbers matches the newest). False when
// there is none.
bool select_vocabulary(const QString& recipe_version, recipe_vocabulary_map& out);

// Dotted versions compared by their first three numbers: -1 when a is the
// larger (sic: the vocabulary choice and the value conversions are written
// for this sign), +1 when a is the smaller, 0 when equal or when either has
// fewer than three parts.
signed char compare_versions(const QString& a, const QString& b);
