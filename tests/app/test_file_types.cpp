// The file types of the dialogs: the lists of each capability, lookup by
// suffix in any letter case, the file-dialog filters and the QDir name
// filters, both from a full set of reader names and from the readers the
// library has registered.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTranslator>

#include <stdexcept>

#include "app/app_test_support.h"
#include "core/file_types.h"

namespace {

// The readers of a complete library, in the library's own (probing) order,
// with the dump reader that no type uses.
const QStringList all_drivers{"qor", "bmp", "bin", "jpeg", "exr", "pic", "raw", "tiff"};

// The nineteen raw suffixes in the order the filter texts list them. The expected texts below are
// built from this string.
const QString raw_patterns =
    "*.3fr *.arw *.crw *.cr2 *.dcr *.dng *.kdc *.k25 *.mef *.mrw *.nef *.raw *.raf *.rw2 *.orf *.pef "
    "*.pnx *.sfr *.sr2";

// Type ids in the list's order, so the tests compare both membership and order.
QVector<int> ids_of(const _file_type_list& list) {
    QVector<int> ids;
    for (const _zel_file_type& type : list.types()) ids.append(type.id);
    return ids;
}

// The reader names the table uses that the running library lacks.
QStringList missing_drivers(const QStringList& wanted) {
    // The names keep the order of wanted; a missing list that is not empty makes the
    // complete-library test skip.
    const QStringList present = _file_type_list::library_driver_names();
    QStringList missing;
    for (const QString& name : wanted)
        if (!present.contains(name)) missing.append(name);
    return missing;
}

}  // namespace

// A default-constructed type has position 0, id 0, capabilities 1, is not listed and has no
// extensions.
TEST(FileTypes, BlankRecord) {
    const _zel_file_type blank;
    EXPECT_EQ(blank.position, 0);
    EXPECT_EQ(blank.id, 0);
    EXPECT_EQ(blank.capabilities, 1);
    EXPECT_FALSE(blank.listed);
    EXPECT_TRUE(blank.extensions.isEmpty());
}

TEST(FileTypes, ListsOfEachCapabilityInTableOrder) {
    struct row {
        int mode;
        QVector<int> ids;
    };
    // Each mode keeps the table's order. Modes 1 and 2 give the same seven ids, mode 4 drops 6 and
    // 9, mode 8 keeps 2, 9 and 3, and mode 16 keeps 7, 8 and 3. The constructor marks each type
    // listed with position 0; only building a filter numbers them.
    for (const row& r : {row{1, {7, 1, 8, 2, 6, 9, 3}}, row{2, {7, 1, 8, 2, 6, 9, 3}},
                         row{4, {7, 1, 8, 2, 3}}, row{8, {2, 9, 3}}, row{16, {7, 8, 3}}}) {
        const _file_type_list list(r.mode, all_drivers);
        EXPECT_EQ(ids_of(list), r.ids) << "mode " << r.mode;
        EXPECT_EQ(list.mode(), r.mode);
        for (const _zel_file_type& type : list.types()) {
            EXPECT_TRUE(type.listed);
            EXPECT_EQ(type.position, 0);
        }
    }
    // The readers' order does not change the list's; unknown readers and the
    // dump reader give no type.
    QStringList shuffled{"tiff", "bin", "raw", "pic", "exr", "jpeg", "bmp", "qor", "meta", "png"};
    // Reversed order plus the unknown names "meta" and "png" still give the table's order.
    EXPECT_EQ(ids_of(_file_type_list(1, shuffled)), (QVector<int>{7, 1, 8, 2, 6, 9, 3}));
    // Only the types whose reader is there.
    EXPECT_EQ(ids_of(_file_type_list(1, {"bin", "exr", "pic"})), (QVector<int>{8, 6}));
    EXPECT_TRUE(_file_type_list(2, {}).types().isEmpty());
}

TEST(FileTypes, FindBySuffixInAnyCase) {
    const _file_type_list list(1, all_drivers);
    struct row {
        const char* suffix;
        int id;
        const char* key;
    };
    // Suffixes match in any letter case, and several suffixes lead to one type: JPG, jpg, jpeg and
    // JpEg all give id 2 with key "jpeg".
    for (const row& r : {row{"JPG", 2, "jpeg"}, row{"jpg", 2, "jpeg"}, row{"jpeg", 2, "jpeg"},
                         row{"JpEg", 2, "jpeg"}, row{"NEF", 9, "raw"}, row{"cr2", 9, "raw"},
                         row{"DNG", 9, "raw"}, row{"Raw", 9, "raw"}, row{"hdr", 6, "pic"},
                         row{"PIC", 6, "pic"}, row{"exr", 8, "exr"}, row{"TIF", 3, "tiff"},
                         row{"tiff", 3, "tiff"}, row{"qor", 7, "qor"}, row{"BMP", 1, "bmp"}}) {
        EXPECT_EQ(list.type_id_of(r.suffix), r.id) << r.suffix;
        EXPECT_EQ(list.format_key_of(r.suffix), r.key) << r.suffix;
        EXPECT_EQ(list.find_by_suffix(r.suffix).id, r.id) << r.suffix;
    }
    // An empty suffix, a reader name without a type (bin), a partial suffix, or one with a dot or
    // a trailing space finds nothing. find_by_suffix throws "Unsupported file type", type_id_of
    // returns 0, and format_key_of throws.
    for (const char* suffix : {"dump", "", "txt", "bin", "meta", "jp", "png", ".jpg", "jpg "}) {
        try {
            list.find_by_suffix(suffix);
            ADD_FAILURE() << "'" << suffix << "' found a type";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unsupported file type");
        }
        EXPECT_EQ(list.type_id_of(suffix), 0) << suffix;
        EXPECT_THROW(list.format_key_of(suffix), std::runtime_error) << suffix;
    }
    // A list of one capability knows only its own types.
    EXPECT_EQ(_file_type_list(4, all_drivers).type_id_of("NEF"), 0);
    EXPECT_EQ(_file_type_list(16, all_drivers).type_id_of("jpg"), 0);
}

TEST(FileTypes, FilterTexts) {
    // For mode 2, filter(true) opens with an entry joining every pattern and closes with "All
    // files (*)"; each type's entry uses the word images. Building it numbers the positions 1 to 7
    // in list order.
    _file_type_list open(2, all_drivers);
    EXPECT_EQ(open.filter(true),
              "All supported images (*.qor *.bmp *.exr *.jpg *.jpeg *.pic *.hdr " + raw_patterns +
                  " *.tif *.tiff);;QOR images (*.qor);;BMP images (*.bmp);;OpenEXR images (*.exr);;"
                  "JPEG images (*.jpg *.jpeg);;HDR/PIC images (*.pic *.hdr);;RAW images (" +
                  raw_patterns + ");;TIFF 8/16/32 bpc images (*.tif *.tiff);;All files (*)");
    QVector<int> positions;
    for (const _zel_file_type& type : open.types()) positions.append(type.position);
    EXPECT_EQ(positions, (QVector<int>{1, 2, 3, 4, 5, 6, 7}));
    // With false, both extra entries are dropped, and each type entry still ends in ";;".
    EXPECT_EQ(_file_type_list(2, all_drivers).filter(false),
              "QOR images (*.qor);;BMP images (*.bmp);;OpenEXR images (*.exr);;JPEG images (*.jpg *.jpeg);;"
              "HDR/PIC images (*.pic *.hdr);;RAW images (" + raw_patterns +
                  ");;TIFF 8/16/32 bpc images (*.tif *.tiff);;");

    _file_type_list save(4, all_drivers);
    // For the save list, filter(true) adds neither the joined entry nor "All files".
    EXPECT_EQ(save.filter(true),
              "QOR images (*.qor);;BMP images (*.bmp);;OpenEXR images (*.exr);;JPEG images (*.jpg *.jpeg);;"
              "TIFF 8/16/32 bpc images (*.tif *.tiff);;");
    EXPECT_EQ(_file_type_list(8, all_drivers).filter(true),
              "JPEG images (*.jpg *.jpeg);;RAW images (" + raw_patterns + ");;TIFF 8/16/32 bpc images (*.tif *.tiff);;");
    // Merge output: no word, so two spaces before each parenthesis.
    EXPECT_EQ(_file_type_list(16, all_drivers).filter(true),
              "QOR  (*.qor);;OpenEXR  (*.exr);;TIFF 8/16/32 bpc  (*.tif *.tiff);;");
    // The mode 1 list also has no word; only its first 22 characters are checked.
    EXPECT_EQ(_file_type_list(1, all_drivers).filter(true).left(22), "QOR  (*.qor);;BMP  (*.");
    // An empty list still yields both extra entries, the first with empty parentheses.
    EXPECT_EQ(_file_type_list(2, {}).filter(true), "All supported images ();;All files (*)");
}

TEST(FileTypes, TypeFilter) {
    const _file_type_list open(2, all_drivers);
    // type_filter gives the single entry of one type id.
    EXPECT_EQ(open.type_filter(6), "HDR/PIC images (*.pic *.hdr)");
    EXPECT_EQ(open.type_filter(7), "QOR images (*.qor)");
    const _file_type_list save(4, all_drivers);
    // Id 6 is absent from the save list and gives an empty string that is not null.
    const QString none = save.type_filter(6);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.isNull());
    // The merge-output list has no word in its filter, but one type's entry
    // always says images.
    EXPECT_EQ(_file_type_list(16, all_drivers).type_filter(3), "TIFF 8/16/32 bpc images (*.tif *.tiff)");
    // Id 10 gives a null string, while id 4, also absent from this list, gives an empty one that
    // is not null.
    EXPECT_TRUE(open.type_filter(10).isNull());
    EXPECT_FALSE(open.type_filter(4).isNull());
    EXPECT_TRUE(open.type_filter(4).isEmpty());
}

TEST(FileTypes, NameFiltersFindFilesInAnyCase) {
    const _file_type_list sources(8, all_drivers);
    // The filters are the patterns of the list's types in order: 2 for JPEG, 19 for RAW and 2 for
    // TIFF.
    const QStringList filters = sources.name_filters();
    ASSERT_GE(filters.size(), 3);
    EXPECT_EQ(filters.mid(0, 3), (QStringList{"*.jpg", "*.jpeg", "*.3fr"}));
    EXPECT_EQ(filters.size(), 2 + 19 + 2);
    EXPECT_EQ(filters.last(), "*.tiff");

    // The image search lists a folder with QDir: camera files named in
    // capitals are found like the others.
    const QString folder = QString::fromStdString(app_test_root()) + "/name-filters";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList images{"a.JPG", "b.jpeg", "c.NEF", "d.Cr2", "e.tif", "f.TIFF", "g.dng"};
    for (const QString& name : images + QStringList{"h.txt", "i.exr", "jpg", "k.jpg.txt"}) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Expected are just the seven images, sorted by name. h.txt, i.exr (EXR is no source type),
    // "jpg" (no dot) and k.jpg.txt (the pattern must match the whole name) are left out, while the
    // capitals still match.
    QStringList found = QDir(folder).entryList(filters, QDir::Files, QDir::Name);
    EXPECT_EQ(found, images);
    QDir(folder).removeRecursively();
}

TEST(FileTypes, WordsTranslatedInContextQObject) {
    class german : public QTranslator {
    public:
        // Answers only in the "QObject" context and only for the three filter words, so the German
        // texts below show that the list looks its words up there.
        QString translate(const char* context, const char* source, const char*, int) const override {
            if (QByteArray(context) != "QObject") return QString();
            if (QByteArray(source) == "images") return "Bilder";
            if (QByteArray(source) == "All supported images") return "Alle Bilder";
            if (QByteArray(source) == "All files") return "Alle Dateien";
            return QString();
        }
        bool isEmpty() const override { return false; }
    } translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    _file_type_list open(2, {"exr"});
    // The type name "OpenEXR" stays as it is; only the words change.
    EXPECT_EQ(open.filter(true), "Alle Bilder (*.exr);;OpenEXR Bilder (*.exr);;Alle Dateien (*)");
    EXPECT_EQ(open.type_filter(8), "OpenEXR Bilder (*.exr)");
    QCoreApplication::removeTranslator(&translator);
    // Once the translator is removed, the English word returns, so the texts are built on each
    // call.
    EXPECT_EQ(open.type_filter(8), "OpenEXR images (*.exr)");
}

// The lists the application builds come from the readers the library has
// registered: a type shows exactly when its reader is there.
TEST(FileTypesOfLibrary, TypesFollowTheRegisteredReaders) {
    const QStringList present = _file_type_list::library_driver_names();
    EXPECT_TRUE(present.contains("bin"));  // the dump reader, which no type uses
    EXPECT_TRUE(present.contains("exr"));
    EXPECT_TRUE(present.contains("pic"));
    // For each mode, the list built from the library equals the list built from the registered
    // names, and every type it holds names a registered reader.
    for (int mode : {1, 2, 4, 8, 16}) {
        const _file_type_list mine(mode);
        const _file_type_list expected(mode, present);
        EXPECT_EQ(ids_of(mine), ids_of(expected)) << "mode " << mode;
        for (const _zel_file_type& type : mine.types()) EXPECT_TRUE(present.contains(type.name));
    }
    const _file_type_list open(2);
    EXPECT_EQ(open.type_filter(6), "HDR/PIC images (*.pic *.hdr)");
    EXPECT_EQ(open.type_id_of("EXR"), 8);
    // The "bin" reader is registered, yet its suffix gives no type.
    EXPECT_EQ(open.type_id_of("bin"), 0);
}

TEST(FileTypesOfLibrary, FiltersOfACompleteLibrary) {
    // The texts are compared with the full list only when all seven readers that types use are
    // present; otherwise they would differ, so the test skips.
    const QStringList missing = missing_drivers({"qor", "bmp", "exr", "jpeg", "pic", "raw", "tiff"});
    if (!missing.isEmpty())
        GTEST_SKIP() << "no input driver registered for " << missing.join(", ").toStdString();
    for (int mode : {1, 2, 4, 8, 16}) {
        _file_type_list mine(mode);
        _file_type_list full(mode, all_drivers);
        EXPECT_EQ(mine.filter(true), full.filter(true)) << "mode " << mode;
        EXPECT_EQ(mine.name_filters(), full.name_filters()) << "mode " << mode;
    }
    EXPECT_EQ(_file_type_list(8).name_filters().mid(0, 3), (QStringList{"*.jpg", "*.jpeg", "*.3fr"}));
}
