// The recipe vocabulary, version choice and the translation of calls.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "core/recipe_file.h"
#include "core/recipe_translation.h"
#include "core/recipe_vocabulary.h"

namespace {

// Builds a recipe named "t" from Latin-1 lines and sets its version.
_recipe_file recipe_of(const char* version, std::initializer_list<const char*> lines) {
    QVector<QString> v;
    for (const char* l : lines) v.append(QString::fromLatin1(l));
    _recipe_file r(QStringLiteral("t"), v);
    r.set_version(QString::fromLatin1(version));
    return r;
}

// The commands of a recipe, or the error text.
std::vector<std::string> commands(const char* version, std::initializer_list<const char*> lines) {
    // Only std::runtime_error is turned into text. The "error: " prefix lets a row expect a
    // refusal in the same vector as a list of commands.
    try {
        std::vector<std::string> out;
        for (const _recipe_entry& e : translate_recipe(recipe_of(version, lines)))
            out.push_back(e.command.toStdString());
        return out;
    } catch (const std::runtime_error& e) {
        return {std::string("error: ") + e.what()};
    }
}

using S = std::vector<std::string>;

}  // namespace

TEST(RecipeVocabulary, TranslationTable) {
    struct Row {
        const char* version;
        const char* line;
        S expected;
    };
    // Version decides the vocabulary. 2.0.0 orders Resize height before width, and 2.11.0 orders
    // width first. Saturation maps to chroma before 2.12.0 and to the colour equalizer after.
    // 2.13.7 uses the 2.12.0 rows, so highlights priority is unknown there, while 2.15.42 and
    // "2.15" use 2.15.0.
    const Row rows[] = {
        {"2.15.0", "Brightness", {"brightness"}},
        {"2.15.0", "Brightness(0.5EV)", {"brightness brightness.EV 0.5"}},
        {"2.15.0", "Crop(10, 20, 110, 220, 1000, 800)",
         {"crop crop.left 10 crop.top 20 crop.right 110 crop.bottom 220 width 1000 height 800"}},
        {"2.0.0", "Resize(50, 50, %)", {"resize resize.height 50 resize.width 50 percent %"}},
        {"2.11.0", "Resize(50, 60, %)", {"resize resize.width 50 resize.height 60 percent %"}},
        {"2.11.0", "Saturation(1.5)", {"chroma chroma.gain 1.5"}},
        {"2.12.0", "Saturation(1.5)", {"color-equalizer color-equalizer.gain0 1.5"}},
        {"2.0.0", "White Balance(1, 2, 3, 4)", {"error: Unknown operation name"}},
        {"2.11.0", "White Balance(1, 2, 3, 4)",
         {"wb-bradford wb-bradford.dste 1 wb-bradford.dstf 2 wb-bradford.srce 3 wb-bradford.srcf 4"}},
        {"2.15.0", "Brightness(0.5EV", {"error: Parenthesis not closed"}},
        {"1.9.0", "Brightness", {"error: Unsupported recipe version"}},
        {"2.13.7", "Saturation(2)", {"color-equalizer color-equalizer.gain0 2"}},
        {"2.13.7", "Dynamic Range Mapping Highlights Priority", {"error: Unknown operation name"}},
        {"2.15.42", "Dynamic Range Mapping Highlights Priority", {"wand-highlights"}},
        {"2.0.0", "Dynamic Range Mapping", {"3wand-sh"}},
        {"2.11.0", "Dynamic Range Mapping", {"wand-contrast"}},
        {"2.15", "Dynamic Range Mapping Highlights Priority", {"wand-highlights"}},
        // Grammar of arguments: units dropped, "%" kept only in front,
        // empty values between commas, no value for a comma at the end,
        // surplus values and keys ignored, text after ")" ignored.
        {"2.15.0", "Veiling Glare(0.5EV, 30%)", {"bleaching-absolute bleaching-absolute.ev 0.5 bleaching-absolute.amount 30"}},
        {"2.15.0", "Local Contrast( 12pix ,, 7 )", {"local-contrast local-contrast.gamma 12 local-contrast.radius  local-contrast.reduce_halo_slider 7"}},
        {"2.15.0", "Local Contrast(1,)", {"local-contrast local-contrast.gamma 1"}},
        {"2.15.0", "Local Contrast()", {"local-contrast"}},
        {"2.15.0", "Hue(-5 deg, 9, 9) tail", {"hue hue.angle -5"}},
        {"2.15.0", "Tint(px, a%b)", {"toning toning.e  toning.f "}},
        {"2.15.0", "Rotate CW(1)", {"rotcw  1"}},
        {"2.15.0", "Rotate CW", {"rotcw"}},
        {"2.15.0", "Brightness(1)/Contrast(2)/Rotate CCW", {"brightness brightness.EV 1", "contrast contrast.gamma 2", "rotccw"}},
        {"2.15.0", "Brightness(1)//Contrast(2)", {"error: Unknown operation name"}},
        {"2.15.0", "brightness", {"error: Unknown operation name"}},
    };
    // Whole command vectors are compared, so extra or missing steps fail the row.
    for (const Row& row : rows) EXPECT_EQ(commands(row.version, {row.line}), row.expected) << row.version << " " << row.line;

    // Entries keep the call as written and its display name.
    const auto entries = translate_recipe(recipe_of("2.15.0", {"Brightness(1EV)/Rotate CW"}));
    // source keeps each call as written, with arguments, while display_name has only the name.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].display_name, QStringLiteral("Brightness"));
    EXPECT_EQ(entries[0].source, QStringLiteral("Brightness(1EV)"));
    EXPECT_EQ(entries[1].display_name, QStringLiteral("Rotate CW"));
}

TEST(RecipeVocabulary, CompareVersionsAndSelection) {
    struct Row {
        const char* a;
        const char* b;
        int expected;
    };
    const Row rows[] = {
        {"2.11.0", "2.15.0", 1}, {"2.15.0", "2.11.0", -1}, {"1.4.2.7", "1.4.2", 0}, {"2.15", "2.0.0", 0},
        {"2.0.0", "2.15", 0},    {"2.15.0", "2.15.0", 0},  {"3.0.0", "2.99.99", -1}, {"x.1.0", "0.1.0", 0},
        {"", "2.0.0", 0},        {"2..1", "2.0.0", -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(compare_versions(QString::fromLatin1(row.a), QString::fromLatin1(row.b)), row.expected)
            << row.a << " vs " << row.b;

    // The rows expect the newest vocabulary not newer than the version: 2.13.7 picks 2.12.0 and
    // 9.0.0 picks 2.15.0. An empty version gets 2.15.0, and a version older than 2.0.0 gets none.
    const struct {
        const char* version;
        const char* chosen;  // null: none
    } choices[] = {{"2.13.7", "2.12.0"}, {"2.15.42", "2.15.0"}, {"", "2.15.0"}, {"1.9.0", nullptr},
                   {"2.0.0", "2.0.0"},   {"2.11.5", "2.11.0"},  {"9.0.0", "2.15.0"}};
    for (const auto& c : choices) {
        recipe_vocabulary_map map;
        const bool found = select_vocabulary(QString::fromLatin1(c.version), map);
        EXPECT_EQ(found, c.chosen != nullptr) << c.version;
        if (found) EXPECT_EQ(map, recipe_vocabulary().value(QString::fromLatin1(c.chosen))) << c.version;
    }
}

// Lets EXPECT_EQ compare vocabulary maps. Only the name and the key list take part.
bool operator==(const _recipe_translator_item& a, const _recipe_translator_item& b) {
    return a.name() == b.name() && a.keys() == b.keys();
}

// Every row of every version: one value per key gives the row's command.
TEST(RecipeVocabulary, EveryRowTranslates) {
    const auto& vocabulary = recipe_vocabulary();
    // Map keys come back in order, so the sizes line up with 2.0.0, 2.11.0, 2.12.0 and 2.15.0.
    ASSERT_EQ(vocabulary.keys(), (QStringList{"2.0.0", "2.11.0", "2.12.0", "2.15.0"}));
    const int sizes[] = {27, 35, 35, 36};
    int index = 0;
    for (auto version = vocabulary.cbegin(); version != vocabulary.cend(); ++version, ++index) {
        EXPECT_EQ(version.value().size(), sizes[index]) << version.key().toStdString();
        for (auto row = version.value().cbegin(); row != version.value().cend(); ++row) {
            QStringList values;
            QString expected = row.value().name();
            int n = 0;
            for (const QString& key : row.value().keys()) {
                // Values "1.5", "2.5", ... are written with an "x" unit that translation must
                // drop. A row with no keys is called by its bare name.
                const QString value = QString::number(++n) + QStringLiteral(".5");
                values.append(value + QStringLiteral("x"));
                expected += QLatin1Char(' ') + key + QLatin1Char(' ') + value;
            }
            const QString call = values.isEmpty() ? row.key() : row.key() + QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
            QString display;
            EXPECT_EQ(translate_operation_call(call, version.value(), display), expected) << call.toStdString();
            EXPECT_EQ(display, row.key());
        }
    }
    // One row per version against a hand-written command.
    EXPECT_EQ(commands("2.0.0", {"Shadow Highlight(1, 2, 3, 4)"}),
              S{"shadow-highlight shadow-highlight.shadow 1 shadow-highlight.highlight 2 shadow-highlight.radius 3 shadow-highlight.Binvariant 4"});
    EXPECT_EQ(commands("2.11.0", {"Noise Elimination Brightness(2, 3)"}),
              S{"nr-brightness nr-brightness.radius 2 nr-brightness.sigma 3"});
    EXPECT_EQ(commands("2.12.0", {"Saturation(1, 2, 3, 4, 5, 6)"}),
              S{"color-equalizer color-equalizer.gain0 1 color-equalizer.gain1 2 color-equalizer.gain2 3 color-equalizer.gain3 4 color-equalizer.gain4 5 color-equalizer.gain5 6"});
    // A step with no keys still passes its value, after an empty key.
    EXPECT_EQ(commands("2.15.0", {"none(7)"}), S{"none  7"});
}

TEST(RecipeVocabulary, BuiltOnceUnderConcurrentUse) {
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    // Eight threads each translate 50 times. Each run must give two commands, and the vocabulary
    // must have been built exactly once.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &ok] {
            for (int i = 0; i < 50; ++i)
                ok[t] += commands("2.15.0", {"Brightness(1)/Crop(1, 2, 3, 4)"}).size() == 2 ? 1 : 0;
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(ok[t], 50);
    EXPECT_EQ(recipe_vocabulary_build_count(), 1);
    // A later explicit build must not build again.
    build_recipe_vocabulary();
    EXPECT_EQ(recipe_vocabulary_build_count(), 1);
}

// Recipes the application writes carry its own version; they must translate.
TEST(RecipeVocabulary, TheApplicationsOwnVersionHasAVocabulary) {
    recipe_vocabulary_map vocabulary;
    EXPECT_TRUE(select_vocabulary(QCoreApplication::applicationVersion(), vocabulary))
        << QCoreApplication::applicationVersion().toStdString();
    // A recipe made from lines alone, with no version set, must still translate.
    EXPECT_NO_THROW(translate_recipe(_recipe_file(QVector<QString>{QStringLiteral("Brightness(1EV)")})));
}
