/*
 * Holds the merge dialog's rules that need no widgets: suffix checks on which files can be merged
 * together, grouping a found file list into fixed-size scenes, naming scenes from the numbers in
 * their file names, and output-folder checks. Grouping calls the naming function on each finished
 * scene, and the bracket name falls back to a translated word.
 */
#include "core/merge_scenes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include "core/file_types.h"
#include "core/zelinstance.h"

namespace {

const _file_type_list& merge_source_types() {
    static const _file_type_list types(_zel_file_type::MERGE_SOURCE);
    return types;
}

// The number written in the up to four characters before the last point.
bool number_before_suffix(const QString& text, QString& digits, int& value) {
    const int point = text.lastIndexOf(QLatin1Char('.'));
    if (point < 0) return false;
    // For "IMG_0042.CR2" the point is at 8 and digits is "0042". With fewer than four characters
    // before the point all of them are taken, so "7.jpg" gives "7".
    digits = text.mid(std::max(0, point - 4), point - std::max(0, point - 4));
    bool ok = false;
    // Any non-digit among those characters fails here, so "IMG_12.jpg" takes "G_12" and has no
    // number.
    value = digits.toInt(&ok, 10);
    return ok;
}

}  // namespace

bool is_merge_source(const QString& path) {
    return _zelinstance::get_instance()->is_supported_file(path) &&
           merge_source_type(QFileInfo(path).suffix()) != 0;
}

int merge_source_type(const QString& suffix) { return merge_source_types().type_id_of(suffix); }

bool merge_sources_agree(const QStringList& paths) {
    if (paths.isEmpty()) return true;
    const QString first = QFileInfo(paths.first()).suffix();
    const int type = merge_source_type(first);
    for (const QString& path : paths) {
        const QString suffix = QFileInfo(path).suffix();
        // A file agrees when it has the first file's type id or the first file's suffix in any
        // letter case. So when the first suffix has type 0, any other suffix of type 0 also
        // agrees.
        if (merge_source_type(suffix) != type && suffix.toLower() != first.toLower()) return false;
    }
    return true;
}

bool merge_suffixes_agree(const QStringList& paths) {
    if (paths.isEmpty()) return true;
    const QString first = QFileInfo(paths.first()).suffix();
    for (const QString& path : paths)
        if (QFileInfo(path).suffix() != first) return false;
    return true;
}

int merge_shots_per_scene(int stored) { return stored < 1 ? merge_shots_default : stored; }

bool parse_shots_per_scene(const QString& text, int& shots) {
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok || n < merge_shots_minimum || n > merge_shots_maximum) return false;
    shots = n;
    return true;
}

QList<merge_scene> group_merge_scenes(const QStringList& files, int shots, int& counter) {
    // A stored value below 1 becomes 3 here, which keeps the division and modulo below free of
    // zero.
    shots = merge_shots_per_scene(shots);
    QList<merge_scene> scenes;
    // Room for the scene count rounded up: 7 files at 3 to a scene need 3 scenes.
    scenes.reserve((files.size() + shots - 1) / shots);
    for (int i = 0; i < files.size(); ++i) {
        // A new scene starts at file 0, at shots, at 2 x shots and so on. Its provisional name
        // takes the counter, which goes up once per scene and carries across calls.
        if (i % shots == 0) scenes.append(merge_scene{QStringLiteral("Scene%1").arg(counter++), {}});
        scenes.last().files.append(files[i]);
    }
    for (merge_scene& scene : scenes) {
        const QString name = merge_scene_name(scene.files);
        if (!name.isEmpty()) scene.name = name;
    }
    return scenes;
}

QString merge_scene_name(const QStringList& texts) {
    if (texts.isEmpty()) return QString();
    int largest = -1;
    int smallest = 10000;
    QString largest_text, smallest_text;
    for (const QString& text : texts) {
        QString digits;
        int value = 0;
        if (!number_before_suffix(text, digits, value)) return QString();
        if (value > largest) {
            largest = value;
            largest_text = digits;
        }
        if (value < smallest) {
            smallest = value;
            smallest_text = digits;
        }
    }
    return QStringLiteral("hdr-") + smallest_text + QLatin1Char('-') + largest_text;
}

QString merge_bracket_name(const QStringList& names) {
    const QString name = merge_scene_name(names);
    return name.isEmpty() ? QCoreApplication::translate("MergeHDRDlg", "Undefined") : name;
}

QString default_merge_output_folder() {
    return QDir::fromNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) +
           QStringLiteral("/Glinmere/");
}

bool is_writable_merge_folder(const QString& path) {
    if (path.trimmed().isEmpty()) return false;
    QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    // A file of that name stands in the way of the folder.
    if (info.exists()) return info.isDir() && info.isWritable();
    // For a missing folder the walk goes up one parent at a time until a parent exists. A path
    // that is its own parent means the root was passed without finding one.
    for (QString here = info.absoluteFilePath();;) {
        const QString parent = QFileInfo(here).absolutePath();
        if (parent == here) return false;
        const QFileInfo up(parent);
        if (up.exists()) return up.isDir() && up.isWritable();
        here = parent;
    }
}
