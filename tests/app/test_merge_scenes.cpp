// What the merge dialog decides without widgets: found files grouped into
// scenes and named after their numbers, the bracket name, which files may be
// merged together, the number of images per scene and the output folder.
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

#include "app/app_test_support.h"
#include "core/merge_scenes.h"

namespace {

QStringList paths(const QString& folder, const QStringList& names) {
    QStringList out;
    for (const QString& name : names) out << folder + "/" + name;
    return out;
}

QList<int> sizes(const QList<merge_scene>& scenes) {
    QList<int> out;
    for (const merge_scene& scene : scenes) out << int(scene.files.size());
    return out;
}

}  // namespace

TEST(MergeScenes, FilesGroupIntoScenesOfTheGivenSizeAndTheCounterRunsOn) {
    const QStringList seven = paths("/p", {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg"});
    int counter = 1;
    // Seven files in scenes of three give 3, 3 and 1; every scene takes the counter's value and
    // advances it, so a counter starting at 1 ends at 4.
    const QList<merge_scene> scenes = group_merge_scenes(seven, 3, counter);
    EXPECT_EQ(sizes(scenes), (QList<int>{3, 3, 1}));
    ASSERT_EQ(scenes.size(), 3);
    // These names have no digits before the suffix, so the scenes fall back to SceneN.
    EXPECT_EQ(scenes[0].name, "Scene1");
    EXPECT_EQ(scenes[2].name, "Scene3");
    EXPECT_EQ(scenes[2].files, QStringList{"/p/g.jpg"});
    EXPECT_EQ(counter, 4);
    // The next folder goes on counting.
    const QList<merge_scene> more = group_merge_scenes(paths("/q", {"x.jpg", "y.jpg"}), 3, counter);
    ASSERT_EQ(more.size(), 1);
    EXPECT_EQ(more[0].name, "Scene4");
    // An empty list makes no scene and leaves the counter at 5.
    EXPECT_TRUE(group_merge_scenes({}, 3, counter).isEmpty());
    EXPECT_EQ(counter, 5);
}

// A stored count below 1 (an edited settings store) must not stop the
// grouping: it counts as 3.
TEST(MergeScenes, AStoredCountBelowOneGroupsByThree) {
    const QStringList four = paths("/p", {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    for (const int stored : {0, -5}) {
        int counter = 1;
        EXPECT_EQ(sizes(group_merge_scenes(four, stored, counter)), (QList<int>{3, 1})) << stored;
    }
    int counter = 1;
    // A count of 1 makes each file its own scene, and merge_shots_per_scene returns a count of 7
    // unchanged.
    EXPECT_EQ(sizes(group_merge_scenes(four, 1, counter)), (QList<int>{1, 1, 1, 1}));
    EXPECT_EQ(merge_shots_per_scene(7), 7);
}

TEST(MergeScenes, ScenesAreNamedAfterTheNumbersBeforeTheSuffix) {
    const struct {
        QStringList texts;
        QString name;
    } cases[] = {
        {{"/x/IMG_0042.CR2", "/x/IMG_0043.CR2", "/x/IMG_0044.CR2"}, "hdr-0042-0044"},
        {{"/x/IMG_0044.CR2", "/x/IMG_0042.CR2", "/x/IMG_0043.CR2"}, "hdr-0042-0044"},  // any order
        {{"/x/IMG_12345.jpg", "/x/IMG_12346.jpg"}, "hdr-2345-2346"},                  // four characters
        {{"7.jpg", "12.jpg"}, "hdr-7-12"},        // bracket rows: names without folder
        {{"/x/7.jpg", "/x/12.jpg"}, ""},          // "/x/7" is no number
        {{"/x/IMG_0042.CR2", "/x/sunset.jpg"}, ""},  // one text without a number
        {{"/x.y/noext"}, ""},                         // the point is not in the name
        {{}, ""},
    };
    // The name uses the up to four characters before the last point, and these must all be digits:
    // IMG_12345 gives 2345, while /x/7 is four characters that include slashes. The lowest and
    // highest numbers form the name and are compared by value, so 7 comes before 12.
    for (const auto& c : cases) EXPECT_EQ(merge_scene_name(c.texts), c.name) << c.texts.join(',').toStdString();

    int counter = 1;
    // The three numbered files form one scene named from their numbers, and sunset.jpg alone falls
    // back to Scene2, since the first scene used counter value 1.
    const QList<merge_scene> scenes =
        group_merge_scenes(paths("/x", {"IMG_0042.CR2", "IMG_0043.CR2", "IMG_0044.CR2", "sunset.jpg"}), 3, counter);
    ASSERT_EQ(scenes.size(), 2);
    EXPECT_EQ(scenes[0].name, "hdr-0042-0044");
    EXPECT_EQ(scenes[1].name, "Scene2");

    EXPECT_EQ(merge_bracket_name({"IMG_0042.CR2", "IMG_0043.CR2"}), "hdr-0042-0043");
    // merge_bracket_name gives Undefined where merge_scene_name gives an empty text.
    EXPECT_EQ(merge_bracket_name({"IMG_0042.CR2", "sunset.jpg"}), "Undefined");
    EXPECT_EQ(merge_bracket_name({}), "Undefined");
}

TEST(MergeScenes, ShotsPerSceneAreTwoToNinetyEightWrittenInDigits) {
    const struct {
        const char* text;
        bool valid;
        int shots;
    } cases[] = {{"2", true, 2},    {"98", true, 98}, {"3", true, 3},  {"02", true, 2}, {"1", false, 0},
                 {"99", false, 0},  {"0", false, 0},  {"", false, 0},  {"-3", false, 0}, {"+5", false, 0},
                 {" 5", false, 0},  {"5a", false, 0}, {"100", false, 0}};
    // Only plain digits from 2 to 98 pass, a leading zero included; any rejected text leaves shots
    // as it was, -1 here.
    for (const auto& c : cases) {
        int shots = -1;
        EXPECT_EQ(parse_shots_per_scene(QString::fromLatin1(c.text), shots), c.valid) << c.text;
        if (c.valid) EXPECT_EQ(shots, c.shots) << c.text;
        else EXPECT_EQ(shots, -1) << c.text;
    }
}

TEST(MergeScenes, MergeSourcesAreJpegTiffAndRawOfOneKind) {
    start_library_for_tests();
    // Sources are recognised by suffix in any case, raw suffixes such as cr2 and NEF included; HDR
    // formats and other image types are not sources.
    for (const char* source : {"/x/a.jpg", "/x/a.JPEG", "/x/a.tif", "/x/a.TIFF", "/x/a.cr2", "/x/a.NEF"})
        EXPECT_TRUE(is_merge_source(QString::fromLatin1(source))) << source;
    for (const char* other : {"/x/a.exr", "/x/a.hdr", "/x/a.qor", "/x/a.bmp", "/x/a.txt", "/x/noext"})
        EXPECT_FALSE(is_merge_source(QString::fromLatin1(other))) << other;

    // Agreement is by kind: jpg and JPEG count as one type, jpg and tif do not, and an empty list
    // agrees.
    EXPECT_TRUE(merge_sources_agree({"/x/a.jpg", "/x/b.JPEG", "/x/c.jpg"}));  // one type
    EXPECT_TRUE(merge_sources_agree({"/x/a.tif", "/x/b.TIF"}));
    EXPECT_FALSE(merge_sources_agree({"/x/a.jpg", "/x/b.tif"}));
    EXPECT_FALSE(merge_sources_agree({"/x/a.cr2", "/x/b.jpg"}));
    EXPECT_TRUE(merge_sources_agree({}));

    // The scenes of a batch: the suffix exactly as written.
    EXPECT_TRUE(merge_suffixes_agree({"/x/a.jpg", "/y/b.jpg"}));
    // Suffix agreement compares the text exactly, so differences of case or spelling fail.
    EXPECT_FALSE(merge_suffixes_agree({"/x/a.jpg", "/y/b.JPG"}));
    EXPECT_FALSE(merge_suffixes_agree({"/x/a.jpg", "/y/b.jpeg"}));
    EXPECT_TRUE(merge_suffixes_agree({}));
}

TEST(MergeScenes, OutputFolderDefaultAndWritableFolders) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The default is a fixed subfolder of the user's documents location, ending in a slash.
    EXPECT_EQ(default_merge_output_folder(), documents + "/Glinmere/");

    const QString root = app_test_scratch("merge_scenes", "folders");
    // Leftovers of an earlier run are removed so that the folder tree starts from a known state.
    QDir(root).removeRecursively();
    QDir().mkpath(root + "/locked");
    QFile file(root + "/plain.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(is_writable_merge_folder(root));
    EXPECT_TRUE(is_writable_merge_folder(root + "/"));
    // A folder that does not exist yet counts as writable when its nearest existing ancestor is
    // writable.
    EXPECT_TRUE(is_writable_merge_folder(root + "/new"));          // made by the merge
    EXPECT_TRUE(is_writable_merge_folder(root + "/new/deeper/"));  // nearest existing: root
    EXPECT_FALSE(is_writable_merge_folder(root + "/plain.txt"));   // a file
    EXPECT_FALSE(is_writable_merge_folder(root + "/plain.txt/sub"));
    EXPECT_FALSE(is_writable_merge_folder(""));
    // Empty or blank text is never a writable folder.
    EXPECT_FALSE(is_writable_merge_folder("   "));
    // Permission bits do not stop the superuser, so the locked checks run only for other users.
    if (::geteuid() != 0) {
        QFile::setPermissions(root + "/locked", QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_FALSE(is_writable_merge_folder(root + "/locked"));
        EXPECT_FALSE(is_writable_merge_folder(root + "/locked/new"));
        // Write permission is given back so that the tree can be removed below.
        QFile::setPermissions(root + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QDir(root).removeRecursively();
}
