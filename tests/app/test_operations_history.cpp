// The operations history in a working image's metadata: appending entries per
// save, reading them back for display, and the panel's number formatting.
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <zel/image/history.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_history.h>
#include <zel/config_params.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>

#include "app/app_test_support.h"
#include "helpers/image/operations_history.h"

using namespace zel;

namespace {

// Each test gets its own image, so entries written by one test never show up in another.
class OperationsHistory : public ::testing::Test {
protected:
    void SetUp() override { start_library_for_tests(); }

    std::unique_ptr<image::_internal_image> image_ = std::make_unique<image::_internal_image>(
        std::make_unique<image::_internal_image_meta>(4, 3, 1.0f));

    // Reads the history block through get_external; the empty-list test checks that the block is
    // absent through the map instead of calling this.
    const image::_meta_collection::tag_map& entries() {
        return image_->get_meta().get_external(operations_history_block_name()).get_tag_map();
    }
};

// Stores an entry as an older version would have written it.
void put_entry(image::_internal_image& img, const std::string& key, const std::wstring& version,
               const std::vector<std::wstring>& lines) {
    // The key doubles as the record's date-time field, matching what append_operations_history
    // writes; widening it byte by byte suits only ASCII keys.
    const image::_history_operations record(L"Glinmere", version, std::wstring(key.begin(), key.end()),
                                            lines);
    // operator[] creates the history block if it is not there yet, so entries can be planted
    // before any append.
    img.get_meta().get_external_map()[operations_history_block_name()].set_tag(
        key, image::history_to_meta_tag(record));
}

}  // namespace

TEST_F(OperationsHistory, EmptyListAddsNothing) {
    QString key;
    // With no lines, the key is left empty and no history block is created at all.
    append_operations_history(*image_, {}, key);
    EXPECT_TRUE(key.isEmpty());
    EXPECT_EQ(image_->get_meta().get_external_map().count(operations_history_block_name()), 0u);
}

TEST_F(OperationsHistory, SavingOneDocumentTwiceKeepsOneEntryUnderTheSecondTime) {
    put_entry(*image_, "2020-01-01 10:00:00", L"2.15.0", {L"Brightness(1EV)"});
    QString key;
    append_operations_history(*image_, {QStringLiteral("Brightness(0.5EV)")}, key);
    // The key is a date and time to the second, in the form YYYY-MM-DD hh:mm:ss.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(key).hasMatch()) << key.toStdString();
    const QString first = key;
    // The count is the planted entry from an earlier file plus the new one.
    EXPECT_EQ(entries().size(), 2u);

    // Keys have one-second resolution, so waiting over a second makes the second save's key differ
    // from the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // Passing the previous key back makes this save replace its own earlier entry. first is
    // removed and the new key is added, so the count stays at 2.
    append_operations_history(*image_, {QStringLiteral("Brightness(0.5EV)"), QStringLiteral("Rotate CW")},
                              key);
    EXPECT_NE(key, first);
    ASSERT_EQ(entries().size(), 2u);  // the earlier file's entry stays
    EXPECT_EQ(entries().count(first.toStdString()), 0u);
    const image::_history_operations record =
        image::meta_tag_to_history(entries().at(key.toStdString()));
    // The record is stamped with the running application's name and version, its date-time equals
    // the key, and its lines keep their order.
    EXPECT_EQ(record.software, QCoreApplication::applicationName().toStdWString());
    EXPECT_EQ(record.version, QCoreApplication::applicationVersion().toStdWString());
    EXPECT_EQ(record.get_datetime(), key.toStdWString());
    EXPECT_EQ(record.get_operations(), (std::vector<std::wstring>{L"Brightness(0.5EV)", L"Rotate CW"}));
}

// The key is matched without regard to case, and only its first match goes.
TEST_F(OperationsHistory, KeyMatchesInAnyCase) {
    put_entry(*image_, "Entry", L"2.15.0", {L"Brightness(1EV)"});
    put_entry(*image_, "entry", L"2.15.0", {L"Brightness(1EV)"});
    QString key = QStringLiteral("ENTRY");
    // "ENTRY" matches both "Entry" and "entry" when case is ignored, but only the first match is
    // removed: 2 - 1 + 1 leaves 2.
    append_operations_history(*image_, {QStringLiteral("Rotate CW")}, key);
    EXPECT_EQ(entries().size(), 2u);  // one of the two went, the new one came
}

TEST_F(OperationsHistory, ReadingNormalisesVersionsAndDropsWhatDoesNotTranslate) {
    // The comma-separated version "2, 15, 0" is read back as "2.15.0".
    put_entry(*image_, "a", L"2, 15, 0", {L"Brightness(1EV)", L"Rotate CW"});
    // Entry b has a line with no known operation, so the whole entry is left out of the read
    // result.
    put_entry(*image_, "b", L"2.15.0", {L"Brightness(1EV)", L"No Such Operation(3)"});
    put_entry(*image_, "c", L"1.0.0", {L"Brightness(1EV)"});  // no vocabulary for it
    // A tag that is not a history record is skipped when reading.
    image_->get_meta().get_external_map()[operations_history_block_name()].set_tag(
        "d", image::_meta_tag("string", 1, "not a history record"));
    QString key;
    append_operations_history(*image_, {QStringLiteral("Brightness(0.5EV)")}, key);

    const image::_meta_collection read = read_operations_history(image_.get());
    // Only a and the new entry remain; b, c and d are dropped from the collection that
    // read_operations_history returns.
    ASSERT_EQ(read.get_tag_map().size(), 2u);
    EXPECT_EQ(image::meta_tag_to_history(read.get_tag("a")).version, L"2.15.0");
    EXPECT_EQ(read.get_tag_map().count(key.toStdString()), 1u);
    // The image's own block is left as it was.
    EXPECT_EQ(entries().size(), 5u);

    // A null image and an image without a history block both give an empty collection.
    EXPECT_TRUE(read_operations_history(nullptr).get_tag_map().empty());
    const image::_internal_image bare(std::make_unique<image::_internal_image_meta>(1, 1, 1.0f));
    EXPECT_TRUE(read_operations_history(&bare).get_tag_map().empty());
}

// The block travels with the metadata's stored form.
TEST_F(OperationsHistory, SurvivesTheMetadataXml) {
    QString key;
    // One line with an embedded newline, to check that it cannot split into two lines after the
    // round trip.
    append_operations_history(*image_, {QStringLiteral("Brightness(0.5EV)\nRotate CW")}, key);
    std::stringstream xml;
    // The metadata is written to XML and read into a separate image, so the block must come back
    // from the text alone.
    image_->get_meta().write_xml(xml);
    image::_internal_image copy(std::make_unique<image::_internal_image_meta>(4, 3, 1.0f));
    image::read_meta_xml(xml, copy.get_meta());
    const auto read = read_operations_history(&copy);
    ASSERT_EQ(read.get_tag_map().size(), 1u);
    // A line break inside a line is blanked, so it cannot add a line.
    EXPECT_EQ(image::meta_tag_to_history(read.get_tag(key.toStdString())).get_operations(),
              (std::vector<std::wstring>{L"Brightness(0.5EV) Rotate CW"}));
}

// A saved image keeps its history: written as Qor, read back through the
// library's file entry points.
TEST_F(OperationsHistory, SurvivesAQorSaveAndReload) {
    QString key;
    append_operations_history(*image_, {QStringLiteral("Brightness(0.5EV)"), QStringLiteral("Rotate CW")}, key);
    const std::string path = app_test_root() + "/history.qor";
    zel::_config_params params;
    // Saving is given both the file and an explicit format, while loading below gets only the
    // file.
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", L"qor");
    zel::_task_controller_dummy controller;
    // The dummy controller fills the task-controller argument of both driver calls.
    zel::io::output_driver_save(0, *image_, params, controller);

    zel::_config_params in_params;
    in_params.set("file", std::wstring(path.begin(), path.end()));
    const auto back = zel::io::input_driver_load_file(controller, 0, in_params);
    // An empty result ends the test here, before the history is read from it.
    ASSERT_TRUE(back);
    const image::_meta_collection read = read_operations_history(back.get());
    ASSERT_EQ(read.get_tag_map().size(), 1u);
    const image::_history_operations record = image::meta_tag_to_history(read.get_tag(key.toStdString()));
    EXPECT_EQ(record.get_operations(), (std::vector<std::wstring>{L"Brightness(0.5EV)", L"Rotate CW"}));
    // The saved record keeps the version of the running application.
    EXPECT_EQ(record.version, QCoreApplication::applicationVersion().toStdWString());
}

// format_history_numbers(digits, line) rewrites each decimal inside parentheses to the given
// number of decimals. It returns whether the line had a complete argument list.
TEST(FormatHistoryNumbers, Table) {
    struct Case {
        const wchar_t* line;
        bool result;
        const wchar_t* expected;
    };
    // Integers pass through. A word among several arguments is dropped together with its comma. A
    // line with no parentheses, or no closing one, comes back unchanged with false.
    const Case cases[] = {
        {L"Brightness(0.5, 12)", true, L"Brightness(0.500, 12)"},
        {L"Crop(10, 20)", true, L"Crop(10, 20)"},
        {L"Rotate CW", false, L"Rotate CW"},
        {L"Broken(0.5", false, L"Broken(0.5"},
        {L"Curve(0.5, linear, 2)", true, L"Curve(0.500, 2)"},
        {L"Shift(-0.25EV)", true, L"Shift(-0.250EV)"},
        {L"A(0.5)/B(1.25, 3)", true, L"A(0.500)/B(1.250, 3)"},
        // A word as the last argument drops out together with the ")".
        {L"Mode(0.5, soft)", true, L"Mode(0.500, "},
        {L"Word(soft)", true, L"Word(soft)"},
    };
    for (const Case& c : cases) {
        std::wstring line = c.line;
        // With 3 digits, 0.5 becomes 0.500 and -0.25 becomes -0.250, and a unit such as EV stays
        // attached.
        EXPECT_EQ(format_history_numbers(3, line), c.result) << QString::fromWCharArray(c.line).toStdString();
        EXPECT_EQ(line, c.expected) << QString::fromWCharArray(c.line).toStdString();
    }
    std::wstring line = L"Gamma(2.2)";
    // With one digit, 2.2 already has the right form and is written back unchanged.
    format_history_numbers(1, line);
    EXPECT_EQ(line, L"Gamma(2.2)");
}
