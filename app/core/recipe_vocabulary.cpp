/*
 * Builds, once per process, a table from recipe version to display-name rows, and chooses the
 * table for a recipe. Each version's map starts as a copy of the previous one and then overrides
 * or adds rows. recipe_vocabulary and select_vocabulary trigger the build through call_once before
 * reading. select_vocabulary walks the versions from newest down, using compare_versions on the
 * first three numbers.
 */
#include "core/recipe_vocabulary.h"

#include <QStringList>

#include <atomic>
#include <initializer_list>
#include <mutex>

_recipe_translator_item::~_recipe_translator_item() = default;

namespace {

// A function-local static, so the map exists at first use whatever the order of static
// initialisation. Only build writes to it, and only inside call_once.
QMap<QString, recipe_vocabulary_map>& vocabulary_storage() {
    static QMap<QString, recipe_vocabulary_map> vocabulary;
    return vocabulary;
}

std::once_flag g_built;
std::atomic<int> g_build_count{0};

// Keys are appended in the order given, which is the order a call's positional values fill them.
// QMap::insert replaces an existing row with the same display name, which is how a later version
// overrides a row it copied.
void add_row(recipe_vocabulary_map& map, const char* display, const char* transformation,
             std::initializer_list<const char*> keys) {
    _recipe_translator_item item{QString::fromLatin1(transformation)};
    for (const char* key : keys) item.add_key(QString::fromLatin1(key));
    map.insert(QString::fromLatin1(display), item);
}

void build() {
    g_build_count.fetch_add(1);
    auto& vocabulary = vocabulary_storage();

    recipe_vocabulary_map v200;
    add_row(v200, "Local Contrast", "local-contrast",
            {"local-contrast.gamma", "local-contrast.radius", "local-contrast.reduce_halo_slider"});
    add_row(v200, "Local Contrast 2", "3local-contrast",
            {"3local-contrast.gamma", "3local-contrast.radius", "3local-contrast.reduce_halo_slider"});
    add_row(v200, "Shadow Highlight", "shadow-highlight",
            {"shadow-highlight.shadow", "shadow-highlight.highlight", "shadow-highlight.radius",
             "shadow-highlight.Binvariant"});
    add_row(v200, "Shadow Highlight 2", "3shadow-highlight",
            {"3shadow-highlight.shadow", "3shadow-highlight.highlight", "3shadow-highlight.radius",
             "3shadow-highlight.Binvariant"});
    add_row(v200, "Whiteness", "bleaching-baverage", {"bleaching-baverage.white"});
    add_row(v200, "Brightness", "brightness", {"brightness.EV"});
    add_row(v200, "Saturation", "chroma", {"chroma.gain"});
    add_row(v200, "Contrast", "contrast", {"contrast.gamma"});
    add_row(v200, "Crop", "crop",
            {"crop.left", "crop.top", "crop.right", "crop.bottom", "width", "height"});
    add_row(v200, "Hue", "hue", {"hue.angle"});
    add_row(v200, "none", "none", {""});
    add_row(v200, "Noise Elimination", "nr", {"nr.channe", "nr.sigma", "nr.radius"});
    add_row(v200, "Resize", "resize", {"resize.height", "resize.width", "percent"});
    add_row(v200, "Free Rotate", "rotate", {"rotate.angle"});
    add_row(v200, "Rotate CCW", "rotccw", {""});
    add_row(v200, "Rotate CW", "rotcw", {""});
    // Display names are the map's keys, so several names may share one transformation. "Sharpness
    // 2" drives "3local-contrast" without the halo key, which the operation conversion then reads
    // as 0, leaving the radius as written.
    add_row(v200, "Sharpness 2", "3local-contrast", {"3local-contrast.gamma", "3local-contrast.radius"});
    add_row(v200, "Tint", "toning", {"toning.e", "toning.f"});
    add_row(v200, "Magic Wand", "2wand-1", {""});
    add_row(v200, "Auto Adjustment", "2wand-1", {""});
    add_row(v200, "BlackPt", "black-pipette", {"black-pipette.B", "black-pipette.e", "black-pipette.f"});
    add_row(v200, "BrightPt", "white-pipette", {"white-pipette.B", "white-pipette.e", "white-pipette.f"});
    add_row(v200, "GrayPt", "gray-pipette", {"gray-pipette.B", "gray-pipette.e", "gray-pipette.f"});
    add_row(v200, "Noise Elimination Chromatic", "nr-chromatic", {"nr-chromatic.sigma", "nr-chromatic.radius"});
    add_row(v200, "Noise Elimination Color", "nr-chromatic", {"nr-chromatic.sigma", "nr-chromatic.radius"});
    add_row(v200, "Noise Elimination Brightness", "nr-brightness",
            {"nr-brightness.sigma", "nr-brightness.radius"});
    add_row(v200, "Dynamic Range Mapping", "3wand-sh", {});
    vocabulary.insert(QStringLiteral("2.0.0"), v200);

    // Copied from 2.0.0, then rows re-added under existing names replace their copies. In 2.11.0
    // "Shadow Highlight" takes Binvariant first plus a halo key, "Resize" swaps width and height,
    // and "Dynamic Range Mapping" becomes "wand-contrast". Names not re-added, such as "Noise
    // Elimination Chromatic", keep their 2.0.0 rows.
    recipe_vocabulary_map v211 = v200;
    add_row(v211, "Shadow Highlight", "shadow-highlight",
            {"shadow-highlight.Binvariant", "shadow-highlight.highlight", "shadow-highlight.shadow",
             "shadow-highlight.radius", "shadow-highlight.reduce_halo_slider"});
    add_row(v211, "Shadow Highlight 2", "3shadow-highlight",
            {"3shadow-highlight.Binvariant", "3shadow-highlight.highlight", "3shadow-highlight.shadow",
             "3shadow-highlight.radius", "3shadow-highlight.reduce_halo_slider"});
    add_row(v211, "Resize", "resize", {"resize.width", "resize.height", "percent"});
    add_row(v211, "Noise Elimination Color", "nr-chromatic", {"nr-chromatic.radius", "nr-chromatic.sigma"});
    add_row(v211, "Noise Elimination Brightness", "nr-brightness",
            {"nr-brightness.radius", "nr-brightness.sigma"});
    add_row(v211, "White Balance", "wb-bradford",
            {"wb-bradford.dste", "wb-bradford.dstf", "wb-bradford.srce", "wb-bradford.srcf"});
    add_row(v211, "White Balance Standard", "wb-bradford",
            {"wb-bradford.dste", "wb-bradford.dstf", "wb-bradford.srce", "wb-bradford.srcf"});
    add_row(v211, "White Balance NVS", "wb-locus",
            {"wb-locus.dste", "wb-locus.dstf", "wb-locus.srce", "wb-locus.srcf"});
    add_row(v211, "Color Tuning", "color-correction",
            {"color-correction.e0", "color-correction.f0", "color-correction.e0n", "color-correction.f0n",
             "color-correction.e1", "color-correction.f1", "color-correction.e1n", "color-correction.f1n",
             "color-correction.e2", "color-correction.f2", "color-correction.e2n", "color-correction.f2n"});
    add_row(v211, "Dynamic Range Mapping", "wand-contrast", {});
    add_row(v211, "Dynamic Range Mapping Fast", "wand-contrast", {});
    add_row(v211, "Dynamic Range Mapping Optimal", "3wand-contrast", {});
    add_row(v211, "Dynamic Range Mapping Quality", "3wand-shl", {});
    add_row(v211, "Veiling Glare", "bleaching-absolute", {"bleaching-absolute.ev", "bleaching-absolute.amount"});
    vocabulary.insert(QStringLiteral("2.11.0"), v211);

    recipe_vocabulary_map v212 = v211;
    // Replaces the copied "Saturation" row: from 2.12.0 it drives "color-equalizer" with six gains
    // instead of "chroma" with one.
    add_row(v212, "Saturation", "color-equalizer",
            {"color-equalizer.gain0", "color-equalizer.gain1", "color-equalizer.gain2", "color-equalizer.gain3",
             "color-equalizer.gain4", "color-equalizer.gain5"});
    vocabulary.insert(QStringLiteral("2.12.0"), v212);

    recipe_vocabulary_map v215 = v212;
    // With no keys the step never carries Bavg, so the operation conversion sets it to -1.
    add_row(v215, "Dynamic Range Mapping Highlights Priority", "wand-highlights", {});
    vocabulary.insert(QStringLiteral("2.15.0"), v215);
}

}  // namespace

// Concurrent first callers wait for the one build, and its completion makes the filled map visible
// to every caller that returns.
void build_recipe_vocabulary() { std::call_once(g_built, build); }

const QMap<QString, recipe_vocabulary_map>& recipe_vocabulary() {
    build_recipe_vocabulary();
    return vocabulary_storage();
}

int recipe_vocabulary_build_count() { return g_build_count.load(); }

signed char compare_versions(const QString& a, const QString& b) {
    const QStringList pa = a.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList pb = b.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // Fewer than three parts makes any pair equal, e.g. "2.11" against "2.15.0" gives 0, which
    // lets select_vocabulary pick the newest table for such a version.
    if (pa.size() <= 2 || pb.size() <= 2) return 0;
    for (int i = 0; i < 3; ++i) {
        const int x = pa.at(i).toInt();  // no number: 0
        const int y = pb.at(i).toInt();
        if (x > y) return -1;
        if (x < y) return 1;
    }
    return 0;
}

bool select_vocabulary(const QString& recipe_version, recipe_vocabulary_map& out) {
    const auto& vocabulary = recipe_vocabulary();
    QString chosen = recipe_version;
    // QMap keeps keys in string order, which for these four texts is also version order.
    const QStringList versions = vocabulary.keys();  // ascending
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        // The candidate is not newer than the recipe.
        if (compare_versions(*it, recipe_version) >= 0) {
            chosen = *it;
            break;
        }
    }
    const auto found = vocabulary.constFind(chosen);
    if (found == vocabulary.constEnd()) return false;
    out = found.value();
    return true;
}
