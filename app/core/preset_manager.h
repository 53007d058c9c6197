// The presets store: every preset of every operation in one XML file,
// "presets.xml" (by default under the documents folder, or where the setting
// "Settings/Presets" says). Each user of presets owns a QPresetManager, a
// snapshot of the file that it reloads when it needs the current state.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/preset_item.h"

class QPresetManager {
    Q_DECLARE_TR_FUNCTIONS(QPresetManager)

public:
    QPresetManager();
    virtual ~QPresetManager();

    // The presets file: the setting "Settings/Presets", else the documents
    // folder + "/Glinmere/presets/presets.xml". Creates the folder.
    static QString presetsPath();
    // Stores the path in "Settings/Presets".
    static void setPresetsPath(const QString& path);

    // Replaces the list with the presets of the file. False, with the list
    // unchanged, when the file cannot be opened, is no well-formed XML (or
    // is too large or too deeply nested) or is XML of another kind: its
    // document element is not "operations". Presets naming no known
    // operation, with an empty kind or with a checksum that does not match
    // are dropped.
    bool readFile(const QString& path);
    bool load();
    // Why the last readFile failed, for the user: the file and the reason;
    // empty after a read that succeeded.
    QString errorString() const { return error_; }

    // Writes the list (with userOnly, only user presets) to presetsPath()
    // through a temporary file: false, with the old file kept, on any error.
    bool save(bool userOnly);

    QList<_preset_item> presets() const { return presets_; }
    void clear() { presets_.clear(); }
    QList<_preset_item> presetsOf(int operation_id, int kind) const;

    // False when a preset with the same operation id and description exists,
    // or when a preset other than a recent one has an empty or blank
    // description; otherwise appends a copy.
    bool addPreset(const _preset_item& preset);
    // The first preset with the same operation id and description.
    bool removePreset(const _preset_item& preset);
    bool replacePreset(const _preset_item& preset);
    // Appends each incoming preset for which no preset in the store has the
    // same operation id, operation name and description.
    void mergePresets(const QList<_preset_item>& incoming);

    // Presets files larger than this, or nested deeper than this, are refused.
    static constexpr qint64 k_max_file_size = 64 * 1024 * 1024;
    static constexpr int k_max_depth = 64;

private:
    int find(const _preset_item& preset) const;

    QList<_preset_item> presets_;
    QString error_;
};

// The command-line merge "<program> -preset_merge <presets file> [folder]":
// true when the arguments ask for it (at least three, the second
// "-preset_merge" in any letter case).
bool is_preset_merge_command(const QStringList& arguments);

// Runs the merge: reads the file, with a fourth argument moves the user's
// store to <folder>/Glinmere/presets/presets.xml, loads the store, merges
// and saves. The process exit code: 0 when the save succeeded, -1 otherwise
// (also when the arguments ask for no merge). A store that exists but
// cannot be read is left untouched (-1). `error`, when given, receives what
// went wrong for the user (empty on success or without a merge asked for).
int preset_merge_command(const QStringList& arguments, QString* error = nullptr);
