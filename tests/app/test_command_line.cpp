// The editor's start-up logic without windows: sorting a command line into
// images and merge options (options files read once and deleted, but only
// when they are regular files), the kind of hand-over, the window title, the
// name and type Save As writes, and the translation file of the stored
// language.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include <gtest/gtest.h>

#include <unistd.h>

#include "app/app_test_support.h"
#include "core/command_line.h"
#include "core/document_title.h"
#include "core/file_types.h"
#include "core/save_target.h"
#include "core/translation_path.h"

namespace {

// Stands in for the real file-type check: ".jpg" matches in any case, but ".tif" only in lower
// case.
bool is_image(const QString& entry) {
    return entry.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) || entry.endsWith(QLatin1String(".tif"));
}

// An options file named as the desktop names it: inside a folder whose path
// holds the marker.
QString write_options_file(const QString& folder, const QByteArray& bytes) {
    // The marker goes at the end of the scratch folder path, so parent folders are created first.
    // The QFile closes when the function returns, which flushes the bytes before the test reads
    // the file.
    const QString path = app_test_scratch(folder, QString()) + options_file_marker();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

}  // namespace

// The first entry is taken as the program name and is neither image nor option. "notes.txt" fits
// neither list and is dropped, and options keep their command-line order.
TEST(CommandLine, SortsImagesOptionsAndIgnoresTheRestInOrder) {
    const command_line_request request = sort_command_line(
        {"glinmere", "a.jpg", "/wb_as_shot", "notes.txt", "/data/b.tif", "/autorun_merge", "/wb_manual"}, is_image);
    EXPECT_EQ(request.images, (QStringList{"a.jpg", "/data/b.tif"}));
    EXPECT_EQ(request.options, (QStringList{"/wb_as_shot", "/autorun_merge", "/wb_manual"}));
    EXPECT_TRUE(request.autorun());
    // The option is matched exactly.
    EXPECT_FALSE(sort_command_line({"x", "/AUTORUN_MERGE", "/autorun_merge2"}, is_image).autorun());
}

// first is the index of the first entry to count. Zero entries from there give none, one gives
// open_one and two or more give merge. An option-like "/wb_manual" counts as a single entry to
// open.
TEST(CommandLine, HandOverKindCountsTheEntriesAfterTheFirst) {
    struct Case {
        QStringList entries;
        int first;
        handover_kind kind;
    };
    const Case cases[] = {
        {{"glinmere"}, 1, handover_kind::none},
        {{"glinmere", "a.jpg"}, 1, handover_kind::open_one},
        {{"glinmere", "/wb_manual"}, 1, handover_kind::open_one},  // a path that does not exist
        {{"glinmere", "a.jpg", "b.jpg"}, 1, handover_kind::merge},
        {{}, 0, handover_kind::none},
        {{"a.jpg"}, 0, handover_kind::open_one},
        {{"a.jpg", "b.jpg", "c.jpg"}, 0, handover_kind::merge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.join(' ').toStdString());
        EXPECT_EQ(c.kind, handover_of(c.entries, c.first));
    }
}

TEST(CommandLine, OptionsFileLinesBecomeOptionsAndTheFileIsDeleted) {
    // The file mixes CRLF and LF endings; both come out as bare options.
    const QString path = write_options_file("options-file", "/wb_as_shot\r\n/align_source_on\n/autorun_merge\n");
    // The options file given as an argument disappears from the lists, its lines are added as
    // options and the file is deleted after reading.
    const command_line_request request = sort_command_line({"glinmere", "a.jpg", path, "b.jpg"}, is_image);
    EXPECT_EQ(request.images, (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(request.options, (QStringList{"/wb_as_shot", "/align_source_on", "/autorun_merge"}));
    EXPECT_FALSE(QFileInfo::exists(path));
    // A file that is not there gives no options and no error.
    EXPECT_TRUE(read_options_file(path).isEmpty());
}

// Only a regular file is ever deleted. A folder gives no options and stays. A symbolic link is
// followed for reading, but neither the link nor its target is removed.
TEST(CommandLine, OptionsFileThatIsNoRegularFileIsNeverRemoved) {
    // A folder by the marker's name.
    const QString folder = app_test_scratch("options-folder", QString()) + options_file_marker();
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(read_options_file(folder).isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A link to a file elsewhere: the link is read through, neither removed.
    const QString target = app_test_scratch("options-link", "target.txt");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("/wb_default\n");
    }
    const QString link = app_test_scratch("options-link", QString()) + options_file_marker();
    QDir().mkpath(QFileInfo(link).absolutePath());
    // POSIX symlink returns 0 on success; the link's name carries the marker while its target does
    // not.
    ASSERT_EQ(0, ::symlink(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()));
    EXPECT_EQ(read_options_file(link), QStringList{"/wb_default"});
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST(CommandLine, OversizedOptionsFileGivesNoOptions) {
    QByteArray bytes;
    while (bytes.size() <= k_max_options_file_size) bytes += "/wb_as_shot\n";
    const QString path = write_options_file("options-large", bytes);
    // An oversized file gives no options, yet it is still deleted.
    EXPECT_TRUE(read_options_file(path).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(DocumentTitle, ApplicationNameAloneOrPathWithModifiedMark) {
    // %1 is filled with the path, %2 with the application name and %3 with the modified mark " *".
    // With no path, the title is the application name alone, and the modified flag is ignored.
    const QString pattern = QStringLiteral("[%1%3] - %2");
    EXPECT_EQ(document_title(pattern, QString(), true, "Glinmere 2"), "Glinmere 2");
    EXPECT_EQ(document_title(pattern, "/p/a.jpg", false, "Glinmere 2"), "[/p/a.jpg] - Glinmere 2");
    EXPECT_EQ(document_title(pattern, "/p/a.jpg", true, "Glinmere 2"), "[/p/a.jpg *] - Glinmere 2");
    // Markers inside the path are not filled in again.
    EXPECT_EQ(document_title(pattern, "/p/%2 %3.jpg", false, "G"), "[/p/%2 %3.jpg] - G");
}

TEST(SaveTarget, SuffixFromTheChosenFilterAndTypeFromTheSuffix) {
    // The list of savable types comes from the library, so the library must be started before
    // _file_type_list is built.
    start_library_for_tests();
    _file_type_list types(_zel_file_type::CAN_SAVE);
    types.filter(true);
    const QString qor = types.type_filter(7);
    const QString jpeg = types.type_filter(2);
    ASSERT_FALSE(qor.isEmpty());
    ASSERT_FALSE(jpeg.isEmpty());
    struct Case {
        QString chosen;
        QString filter;
        QString save_path;
        QString path;
        int type;
        bool same;
    };
    // A suffix comes from the filter when the chosen name has none or ends in a bare dot, and a
    // typed suffix wins over the filter. same_format compares the suffix with the previous save
    // path's exactly, so ".JPG" against "old.jpg" is false. A suffix that cannot be saved, like
    // ".hdr" or ".xyz", or an unknown filter gives type 0.
    const Case cases[] = {
        {"/p/a", qor, "", "/p/a.qor", 7, false},
        {"/p/a", jpeg, "", "/p/a.jpg", 2, false},
        {"/p/a.", jpeg, "", "/p/a.jpg", 2, false},
        {"/p/a.tif", qor, "", "/p/a.tif", 3, false},       // a typed suffix wins
        {"/p/a.JPG", jpeg, "/p/old.jpg", "/p/a.JPG", 2, false},  // exact comparison
        {"/p/a.jpg", jpeg, "/p/old.jpg", "/p/a.jpg", 2, true},
        {"/p/a.bmp", jpeg, "", "/p/a.bmp", 1, false},
        {"/p/a.exr", qor, "", "/p/a.exr", 8, false},
        {"/p/a.hdr", qor, "", "/p/a.hdr", 0, false},       // not savable
        {"/p/a.xyz", qor, "", "/p/a.xyz", 0, false},
        {"/p/a", "Unknown (*.xyz)", "", "/p/a", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString() + " / " + c.filter.toStdString());
        const save_target target = resolve_save_target(types, c.chosen, c.filter, c.save_path);
        EXPECT_EQ(target.path, c.path);
        EXPECT_EQ(target.type_id, c.type);
        EXPECT_EQ(target.same_format, c.same);
    }
}

TEST(TranslationPath, OnlyRussianFindsItsFileInTheFolder) {
    const QString folder = app_test_scratch("translations", QString());
    // Language 1049 finds nothing while the folder has no ru_RU.qm.
    EXPECT_TRUE(translation_file_path(1049, folder).isEmpty());  // no file yet
    {
        QFile file(folder + "/ru_RU.qm");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Once the file exists, 1049 resolves to it; every other code, including 0 and -1, still gives
    // an empty path.
    EXPECT_EQ(translation_file_path(1049, folder), QDir(folder).filePath("ru_RU.qm"));
    for (int language : {1033, 0, 1031, -1}) EXPECT_TRUE(translation_file_path(language, folder).isEmpty());
    EXPECT_EQ(translations_folder(), ":/translations/translations");

    // A stored language decides; without the key the desktop's does.
    QSettings().setValue("Settings/Current language", 1033);
    // A stored language wins. 1033 gives no translation file, and without the key the desktop's
    // language is used.
    EXPECT_EQ(interface_language(), 1033);
    EXPECT_TRUE(interface_translation_file_path().isEmpty());
    QSettings().setValue("Settings/Current language", 1049);
    EXPECT_EQ(interface_language(), 1049);
    QSettings().remove("Settings/Current language");
    EXPECT_EQ(interface_language(), desktop_language());
}

TEST(TranslationPath, ARussianDesktopLocaleGivesRussianAnyOtherEnglish) {
    struct Case {
        const char* locale;
        int language;
    };
    const Case cases[] = {
        {"ru_RU", 1049}, {"ru_UA", 1049}, {"ru", 1049},    {"ru-RU", 1049}, {"en_US", 1033},
        {"en_GB", 1033}, {"de_DE", 1033}, {"uk_UA", 1033}, {"C", 1033},     {"", 1033},
    };
    // Any Russian locale, with or without region and with either separator, gives 1049. Everything
    // else, Ukrainian, "C" and the empty locale included, gives 1033.
    for (const Case& c : cases)
        EXPECT_EQ(language_of_locale(QLocale(QString::fromLatin1(c.locale))), c.language)
            << c.locale;
}
