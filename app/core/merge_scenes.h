// What the Merge-to-HDR dialog decides without widgets: which files may be
// merged together, how found files are grouped into scenes, how scenes and
// brackets are named, the number of images per scene and the output folder.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One scene made from found files: its name and its images (full paths).
struct merge_scene {
    QString name;
    QStringList files;
};

// Whether the library reads the file and its suffix names a merge source
// type (JPEG, TIFF, camera RAW).
bool is_merge_source(const QString& path);
// The merge source type id of a suffix (any letter case), 0 for none.
int merge_source_type(const QString& suffix);
// Whether the files may form one bracket: each has the merge source type of
// the first file's suffix or, in lower case, the first file's suffix.
bool merge_sources_agree(const QStringList& paths);
// Whether every path has exactly (letter case included) the first path's
// suffix; true for an empty list.
bool merge_suffixes_agree(const QStringList& paths);

// The number of images per scene from a stored value: below 1 (only an
// edited settings store holds that) counts as the default 3.
int merge_shots_per_scene(int stored);
// A number of images per scene typed by the user: a decimal number from 2 to
// 98; empty and other texts are refused.
bool parse_shots_per_scene(const QString& text, int& shots);
constexpr int merge_shots_minimum = 2;
constexpr int merge_shots_maximum = 98;
constexpr int merge_shots_default = 3;

// The files in order, `shots` to a scene (the last may hold fewer). Scene k
// from `counter` on is first called "Scene<k>"; `counter` runs on. A scene
// whose images all carry a number before the suffix is then called by
// merge_scene_name.
QList<merge_scene> group_merge_scenes(const QStringList& files, int shots, int& counter);
// "hdr-<smallest>-<largest>" of the up to four characters before the last
// point of each text, read as decimal numbers and kept as written
// (IMG_0042.CR2 .. IMG_0044.CR2 give "hdr-0042-0044"); empty when a text
// carries no such number or there is no text.
QString merge_scene_name(const QStringList& texts);
// merge_scene_name of a bracket's file names, or "Undefined" (translated).
QString merge_bracket_name(const QStringList& names);

// The default folder of batch merge results: the documents folder with "/"
// separators, followed by "/Glinmere/".
QString default_merge_output_folder();
// Whether results can be written into the folder: an existing writable
// folder, or a missing one whose nearest existing ancestor is a writable
// folder (the batch merge makes it). An empty text is not a folder.
bool is_writable_merge_folder(const QString& path);
