// test-display: xvfb
// The metadata panel: tag values through the typed readers (checked against
// exiftool on a tagged JPEG), the operations history of a saved Qor file with
// recipe steps as children, empty blocks, markup in file texts shown as
// plain characters, and the column widths when column 0 is dragged wide.
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocument>
#include <QTreeView>

#include <gtest/gtest.h>

#include <zel/config_params.h>
#include <zel/image/history.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tags.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>

#include "app/ui/gui_test_support.h"
#include "core/historic_image.h"
#include "helpers/image/operations_history.h"
#include "ui/panels/meta_data.h"

using namespace zel;

namespace {

// The rows below `parent` as (column 0, column 1) texts.
QList<QPair<QString, QString>> rows_of(QStandardItemModel* model, const QModelIndex& parent = {}) {
    // Collects one pair per direct child of parent, so grandchildren are not listed; the default
    // parent gives the top-level rows.
    QList<QPair<QString, QString>> rows;
    for (int r = 0; r < model->rowCount(parent); ++r)
        rows << qMakePair(model->index(r, 0, parent).data().toString(), model->index(r, 1, parent).data().toString());
    return rows;
}

// Returns the first row under parent whose column 0 text matches exactly, or an invalid index when
// none does, which callers check with isValid.
QModelIndex find_row(QStandardItemModel* model, const QString& text, const QModelIndex& parent = {}) {
    for (int r = 0; r < model->rowCount(parent); ++r)
        if (model->index(r, 0, parent).data().toString() == text) return model->index(r, 0, parent);
    return {};
}

QString value_of(QStandardItemModel* model, const QModelIndex& block, const QString& tag) {
    const QModelIndex row = find_row(model, tag, block);
    // An absent tag yields the marker text "<missing>" instead of an empty string, so a failed
    // lookup cannot pass against an expected value.
    return row.isValid() ? row.siblingAtColumn(1).data().toString() : QStringLiteral("<missing>");
}

// What a tooltip shows once Qt renders it.
QString rendered(const QString& tooltip) {
    QTextDocument doc;
    // Qt::mightBeRichText is the same test Qt applies to tooltips, so HTML is parsed only where Qt
    // would parse it; plain text comes back character for character, which lets a test compare
    // what the user sees with the cell text.
    if (Qt::mightBeRichText(tooltip))
        doc.setHtml(tooltip);
    else
        doc.setPlainText(tooltip);
    return doc.toPlainText();
}

// Each test gets its own panel as a fixture member, plus helpers that build a small image and wrap
// it in a state for the panel.
class MetaDataTest : public ::testing::Test {
protected:
    void SetUp() override { start_library_for_tests(); }

    static std::unique_ptr<image::_internal_image> small_image() {
        // A 4 by 3 image whose metadata holds no blocks yet, as the empty-metadata test shows by
        // getting zero rows.
        return std::make_unique<image::_internal_image>(std::make_unique<image::_internal_image_meta>(4, 3, 1.0f));
    }
    static std::unique_ptr<_historic_image> state_of(const image::_internal_image& img) {
        // The dummy controller lives only for the conversion; the returned state belongs to the
        // caller.
        _task_controller_dummy controller;
        return _historic_image::from_working_image(img, controller);
    }
    QString scratch(const QString& name) { return app_test_scratch(QStringLiteral("metadata"), name); }

    cMetaData panel;
};

}  // namespace

// Each case pairs a tag built by a typed constructor with the text tagValueText must give; an
// empty text marks a type shown without a value (history, unknown type) or a payload that does not
// parse as its type, such as "abc" for an int.
TEST(MetaDataTagValue, TypedReadersInTurn) {
    struct Case {
        const char* name;
        image::_meta_tag tag;
        const char* text;
    };
    // The 0.1f case expects the shortest text that reads back as the same float, "0.1", and the
    // integer list expects only its first element, "3".
    const Case cases[] = {
        {"integer", image::int_to_meta_tag(100), "100"},
        {"negative integer", image::int_to_meta_tag(-7), "-7"},
        {"float", image::float_to_meta_tag(2.8f), "2.8"},
        {"float shortest", image::float_to_meta_tag(0.1f), "0.1"},
        {"string", image::wstring_to_meta_tag(L"Glinmere Optics \u00e9\u4e2d"), "Glinmere Optics \u00e9\u4e2d"},
        {"rational", image::rational_to_meta_tag(1, 250), "1/250"},
        {"integer list", image::int_vector_to_meta_tag({3, 4}), "3"},
        {"history", image::history_to_meta_tag(image::_history_operations(L"a", L"1", L"t", {L"x"})), ""},
        {"unknown type", image::_meta_tag("meta::type::unknown", 1, "1"), ""},
        {"broken integer", image::_meta_tag("meta::type::int", 1, "abc"), ""},
    };
    // The case name is streamed with the failure so the broken reader can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(cMetaData::tagValueText(c.tag), QString::fromUtf8(c.text)) << c.name;
}

// The values of a JPEG that exiftool tagged read as exiftool reads them.
TEST_F(MetaDataTest, ExifTagsOfAJpegReadAsExiftoolReadsThem) {
    const QString jpeg = scratch("tagged.jpg");
    // Both tools are optional: the test is skipped, not failed, when either cannot be run.
    if (!run_tool("convert", {"-size", "24x16", "xc:#808080", jpeg})) GTEST_SKIP() << "ImageMagick is missing";
    if (!run_tool("exiftool", {"-q", "-overwrite_original", "-ExposureTime=1/250", "-ISO=100", "-FNumber=2.8",
                               "-Make=Glinmere Optics", jpeg}))
        GTEST_SKIP() << "exiftool is missing";
    QByteArray shown, raw;
    // With -s3 exiftool prints bare values one per line in the order asked, which is why
    // oracle[0..2] line up with ExposureTime, ISO and Make below.
    ASSERT_TRUE(run_tool("exiftool", {"-s3", "-ExposureTime", "-ISO", "-Make", jpeg}, &shown));
    // The -n flag asks for FNumber as a plain number, compared numerically with the panel's
    // fraction further down.
    ASSERT_TRUE(run_tool("exiftool", {"-s3", "-n", "-FNumber", jpeg}, &raw));
    const QStringList oracle = QString::fromUtf8(shown).split('\n', Qt::SkipEmptyParts);
    // Checks the oracle itself first, so a different exiftool output fails here and not in the
    // panel comparisons.
    ASSERT_EQ(oracle, QStringList({"1/250", "100", "Glinmere Optics"}));

    const auto state = _historic_image::load_from_file(jpeg, 0);
    panel.resize(390, 462);
    panel.show();
    panel.showImageMetadata(state.get());
    QStandardItemModel* model = panel.model();
    const QModelIndex exif = find_row(model, QStringLiteral("EXIF"));
    ASSERT_TRUE(exif.isValid());
    EXPECT_EQ(value_of(model, exif, QStringLiteral("ExposureTime")), oracle[0]);
    // The value exiftool calls ISO is looked up under the EXIF tag name ISOSpeedRatings.
    EXPECT_EQ(value_of(model, exif, QStringLiteral("ISOSpeedRatings")), oracle[1]);
    EXPECT_EQ(value_of(model, exif, QStringLiteral("Make")), oracle[2]);
    // FNumber is an EXIF rational: shown as its fraction, whose value is the
    // number exiftool reads.
    const QStringList fraction = value_of(model, exif, QStringLiteral("FNumber")).split('/');
    ASSERT_EQ(fraction.size(), 2);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so a fraction such as 28/10 matches
    // the 2.8 exiftool prints.
    EXPECT_DOUBLE_EQ(fraction[0].toDouble() / fraction[1].toDouble(), QString::fromUtf8(raw).trimmed().toDouble());
    // Every row is open, and tooltips repeat the texts.
    EXPECT_TRUE(panel.treeView()->isExpanded(exif));
    // The tooltip goes through rendered, so any escaping in it does not matter, only the text a
    // user reads.
    EXPECT_EQ(rendered(find_row(model, "Make", exif).siblingAtColumn(1).data(Qt::ToolTipRole).toString()),
              oracle[2]);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Tag Name"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Tag Value"));
    save_screenshot(&panel, "metadata_exif");
}

TEST_F(MetaDataTest, EmptyMetadataShowsHeadersOnlyAndEmptyBlocksVanish) {
    auto img = small_image();
    panel.show();
    // An image without metadata blocks gives no rows, yet both header columns stay.
    panel.showImageMetadata(state_of(*img).get());
    EXPECT_EQ(panel.model()->rowCount(), 0);
    EXPECT_EQ(panel.model()->columnCount(), 2);
    EXPECT_EQ(panel.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Tag Value"));
    save_screenshot(&panel, "metadata_empty");

    auto& blocks = img->get_meta().get_external_map();
    // operator[] creates each block empty; only Gamma gets a tag, so only Gamma is listed, with an
    // empty value column.
    blocks["Alpha"];  // two empty blocks in a row, then one with a tag
    blocks["Beta"];
    blocks["Gamma"].set_tag("Lens", image::wstring_to_meta_tag(L"50 mm"));
    panel.showImageMetadata(state_of(*img).get());
    EXPECT_EQ(rows_of(panel.model()), (QList<QPair<QString, QString>>{{"Gamma", ""}}));
    // index(0, 0) is Gamma, the only top-level row left.
    EXPECT_EQ(rows_of(panel.model(), panel.model()->index(0, 0)),
              (QList<QPair<QString, QString>>{{"Lens", "50 mm"}}));

    // A null state, or one without a working image, leaves the panel alone;
    // clear empties it.
    panel.showImageMetadata(nullptr);
    // A default-constructed state carries no working image, so the Gamma row from before stays and
    // the count is still 1.
    _historic_image empty;
    panel.showImageMetadata(&empty);
    EXPECT_EQ(panel.model()->rowCount(), 1);
    panel.clear();
    EXPECT_EQ(panel.model()->rowCount(), 0);
}

// A Qor file saved after two operations, one of them a recipe, shows its
// history; an entry whose operation the vocabulary does not know is shown
// too, and an entry that cannot be read is left out.
TEST_F(MetaDataTest, OperationsHistoryOfASavedQorFile) {
    auto img = small_image();
    auto& history = img->get_meta().get_external_map()[operations_history_block_name()];
    // A foreign entry with an operation the vocabulary lacks: it is still shown, with 0.5 written
    // as 0.500 and the integer 2 unchanged.
    history.set_tag("2020-01-01 10:00:00",
                    image::history_to_meta_tag(image::_history_operations(
                        L"Other editor", L"9, 1", L"2020-01-01 10:00:00", {L"Frobnicate(0.5, 2)"})));
    // A history-typed tag whose payload does not parse; it must not appear among the rows checked
    // below.
    history.set_tag("2020-01-02 10:00:00", image::_meta_tag("meta::type::history", 1, "garbage"));
    QString key;
    // Appends one entry of two operations and writes its tag name into key, used below to find
    // that row.
    append_operations_history(
        *img, {QStringLiteral("Brightness(0.5)"), QStringLiteral("Recipe (Saturation(1.25)/Sharpness(2, 0.75))")},
        key);
    const QString path = scratch("history.qor");
    _config_params params;
    params.set("file", path.toStdWString());
    params.set("format", L"qor");
    _task_controller_dummy controller;
    // Saved through the Qor output driver and loaded again, so the panel reads the history from
    // the file and not from the in-memory metadata.
    io::output_driver_save(0, *img, params, controller);

    const auto state = _historic_image::load_from_file(path, 0);
    panel.resize(390, 462);
    panel.show();
    panel.showImageMetadata(state.get());
    QStandardItemModel* model = panel.model();
    const QModelIndex block = find_row(model, QString::fromLatin1(operations_history_block_name()));
    ASSERT_TRUE(block.isValid());
    // Exactly two entries, the foreign one and the appended one; the unreadable entry is absent.
    EXPECT_EQ(rows_of(model, block),
              (QList<QPair<QString, QString>>{{"2020-01-01 10:00:00", ""}, {key, ""}}));
    EXPECT_EQ(rows_of(model, model->index(0, 0, block)),
              (QList<QPair<QString, QString>>{{"Frobnicate(0.500, 2)", ""}}));
    const QModelIndex entry = model->index(1, 0, block);
    // The recipe text becomes a row "Recipe" whose children are its steps split at "/", each with
    // numbers reformatted to three decimals.
    EXPECT_EQ(rows_of(model, entry), (QList<QPair<QString, QString>>{{"Brightness(0.500)", ""}, {"Recipe", ""}}));
    const QModelIndex recipe = model->index(1, 0, entry);
    EXPECT_EQ(rows_of(model, recipe),
              (QList<QPair<QString, QString>>{{"Saturation(1.250)", ""}, {"Sharpness(2, 0.750)", ""}}));
    // The recipe sits two levels below its block and is still open.
    EXPECT_TRUE(panel.treeView()->isExpanded(recipe));
    EXPECT_FALSE(panel.treeView()->rootIsDecorated());
    save_screenshot(&panel, "metadata_history");
}

// Texts from a file are never rendered as markup, neither in the rows nor
// in their tooltips.
TEST_F(MetaDataTest, MarkupInATagIsShownAsItsCharacters) {
    const QString markup = QStringLiteral("<b>x</b><img src=a.png>");
    auto img = small_image();
    // The block name carries markup too, so block rows and tag rows are both checked.
    img->get_meta().get_external_map()["<i>Block</i>"].set_tag(markup.toStdString(),
                                                               image::wstring_to_meta_tag(markup.toStdWString()));
    panel.resize(390, 200);
    panel.show();
    panel.showImageMetadata(state_of(*img).get());
    QStandardItemModel* model = panel.model();
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex block = model->index(0, 0);
    const QModelIndex name = model->index(0, 0, block);
    EXPECT_EQ(block.data().toString(), QStringLiteral("<i>Block</i>"));
    EXPECT_EQ(name.data().toString(), markup);
    EXPECT_EQ(name.siblingAtColumn(1).data().toString(), markup);
    // For each cell the tooltip must hold no raw <img and must render back to exactly the cell
    // text, so markup in it is either escaped or left as plain text.
    for (const QModelIndex& index : {block, name, name.siblingAtColumn(1)}) {
        const QString tooltip = index.data(Qt::ToolTipRole).toString();
        EXPECT_FALSE(tooltip.contains(QStringLiteral("<img"))) << tooltip.toStdString();
        EXPECT_EQ(rendered(tooltip), index.data().toString());
    }
    save_screenshot(&panel, "metadata_markup");
}

TEST_F(MetaDataTest, ColumnsFollowTheViewAndColumnZeroCannotSqueezeColumnOne) {
    auto img = small_image();
    img->get_meta().get_external_map()["EXIF"].set_tag("Make", image::wstring_to_meta_tag(L"Glinmere Optics"));
    panel.resize(300, 300);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.showImageMetadata(state_of(*img).get());
    QTreeView* view = panel.treeView();
    const int width = view->width();
    // Column 0 starts at half the view width less 2; a view 296 pixels wide, for instance, gives
    // 146.
    EXPECT_EQ(view->columnWidth(0), width / 2 - 2);
    EXPECT_EQ(view->header()->minimumSectionSize(), 100);
    EXPECT_EQ(panel.minimumWidth(), 200);
    EXPECT_EQ(panel.maximumWidth(), 400);

    // Dragging column 0 wider than the view leaves column 1 at its minimum.
    view->header()->resizeSection(0, width + 50);
    EXPECT_EQ(view->columnWidth(1), 100);
    // Column 0 is clamped so that, with column 1 at its 100-pixel minimum, both together fill the
    // viewport width.
    EXPECT_EQ(view->columnWidth(0), view->viewport()->width() - 100);
    save_screenshot(&panel, "metadata_wide_column");

    // A larger panel splits the width again.
    panel.resize(380, 300);
    // The new size reaches the view through the event loop, so the test waits up to two seconds
    // for the view to grow before checking the split again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->width() > width; }, 2000));
    EXPECT_EQ(view->columnWidth(0), view->width() / 2 - 2);
}
