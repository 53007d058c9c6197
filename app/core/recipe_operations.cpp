#include "core/recipe_operations.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

#include <zel/color/color.h>
#include <zel/common_driver/common_driver.h>

#include "core/zelinstance.h"
#include "helpers/image/power.h"
#include "core/recipe_vocabulary.h"
#include "core/local_contrast_settings.h"
#include "core/shadow_highlight_operation.h"

namespace {

constexpr double k_recipe_pi = 3.141592653589793;

// Truncation toward zero kept inside int: a recipe is outside input, and a
// huge or non-numeric radius must not overflow the conversion.
int recipe_truncate_to_int(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

std::string recipe_param_key(const std::string& transformation, const char* parameter) {
    return _recipe_item::param_key(QString::fromStdString(transformation), QString::fromLatin1(parameter));
}

bool is(const std::string& name, const char* candidate) {
    return QString::fromStdString(name).compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0;
}

// The operation's version against a reference: true when it is that
// version or newer (a version without three numbers counts as any).
bool at_least(const _operation_lib& operation, const char* version) {
    return compare_versions(operation.get_version(), QString::fromLatin1(version)) <= 0;
}

// The dialog's own rules (local_contrast_settings.h): only the
// halo-reducing "3local-contrast" takes a mask threshold, a grid radius and
// the minimum radius of 10; a plain "local-contrast" keeps its Gaussian
// kernel's two parameters.
void convert_local_contrast(_operation_lib& operation, int width, int height) {
    const std::string n = operation.get_name();
    zel::_config_params p = operation.get_params();
    const double radius = p.get_float(recipe_param_key(n, "radius"));
    const double gamma = p.get_float(recipe_param_key(n, "gamma"));
    const std::string halo_key = recipe_param_key(n, "reduce_halo_slider");
    const int h = p.has_int(halo_key) ? p.get_int(halo_key) : 0;
    // Read here only; the transformation does not take it.
    p.erase(halo_key);
    const bool halo_kernel = is(n, "3local-contrast") && h >= 1 && h <= 3;

    if (halo_kernel) {
        float maskthreshold = 1.0f;
        float gridradius = 5.0f;
        local_contrast_halo_settings(h, gamma, maskthreshold, gridradius);
        p.set_float(recipe_param_key(n, "maskthreshold"), maskthreshold);
        p.set_float(recipe_param_key(n, "gridradius"), gridradius);
    }
    // The recipe holds the radius in percent of the shorter side.
    if (h >= 1) p.set_int(recipe_param_key(n, "radius"), local_contrast_pixel_radius(radius, width, height, halo_kernel));
    operation.set_params(p);
}

void convert_resize(_operation_lib& operation, int image_width, int image_height) {
    zel::_config_params p = operation.get_params();
    std::int64_t w = p.get_int("resize.width");
    std::int64_t h = p.get_int("resize.height");
    if (w == 0 || h == 0) return;
    if (p.get("percent") == L"%") {
        w = w * image_width / 100;
        h = h * image_height / 100;
    }
    // At most three times the image. The counting pass of a batch runs on a
    // 0 x 0 image, where there is nothing to compare with.
    const std::int64_t W = image_width;
    const std::int64_t H = image_height;
    if (W > 0 && H > 0) {
        const bool tall = h > 3 * H;
        const bool wide = w > 3 * W;
        if (tall && wide) {
            if (H > W) {
                h = 3 * H;
                w = h * W / H;
            } else {
                w = 3 * W;
                h = w * H / W;
            }
        } else if (tall) {
            h = w * H / W;
        } else if (wide) {
            w = h * W / H;
        }
    }
    p.set_int("resize.height", recipe_truncate_to_int(static_cast<double>(h)));
    p.set_int("resize.width", recipe_truncate_to_int(static_cast<double>(w)));
    operation.set_params(p);
}

// A colour in bch (log brightness b, chroma, hue) as its e and f in qor.
void bch_to_ef(float b, double chroma, double hue, float& e, float& f) {
    const zel::color::_color bch(zel::color::CCS_bch, b, static_cast<float>(chroma), static_cast<float>(hue));
    const zel::color::_color qor = zel::color::_color::init_qor(bch, -1.0f);
    e = qor.components[1];
    f = qor.components[2];
}

void convert_toning(_operation_lib& operation) {
    if (!at_least(operation, "2.11.0")) return;
    zel::_config_params p = operation.get_params();
    const double e = p.get_float("toning.e");
    const double f = p.get_float("toning.f");
    const double chroma = at_least(operation, "2.12.0") ? e / 100.0 : e * 89.0 / 100.0 * k_recipe_pi / 180.0;
    float qe = 0.0f;
    float qf = 0.0f;
    bch_to_ef(1.0f, chroma, f * k_recipe_pi / 180.0, qe, qf);
    p.set_float("toning.e", qe);
    p.set_float("toning.f", qf);
    operation.set_params(p);
}

void convert_veiling_glare(_operation_lib& operation) {
    zel::_config_params p = operation.get_params();
    if (!p.has_float("bleaching-absolute.ev")) return;
    float white = 0.0f;
    if (p.has_float("bleaching-absolute.amount")) {
        const float ev = p.get_float("bleaching-absolute.ev");
        const float amount = p.get_float("bleaching-absolute.amount");
        p.erase("bleaching-absolute.ev");
        p.erase("bleaching-absolute.amount");
        white = amount * (glinmere::pow2(ev) * _zelinstance::get_instance()->display_white_brightness()) / 100.0f;
    } else {
        white = p.get_float("bleaching-absolute.ev");
        p.erase("bleaching-absolute.ev");
    }
    p.set_float("bleaching-absolute.white", white);
    operation.set_params(p);
}

// A pair (chroma x 100, hue in degrees) as (e, f) in qor.
void convert_pair(const zel::_config_params& in, zel::_config_params& out, const std::string& chroma_key,
                  const std::string& hue_key, const std::string& e_key, const std::string& f_key) {
    const double c = in.get_float(chroma_key) / 100.0;
    double h = std::fmod(in.get_float(hue_key) * k_recipe_pi / 180.0, 2.0 * k_recipe_pi);
    if (h < 0.0) h += 2.0 * k_recipe_pi;
    float e = 0.0f;
    float f = 0.0f;
    bch_to_ef(0.0f, c, h, e, f);
    out.set_float(e_key, e);
    out.set_float(f_key, f);
}

void convert_white_balance(_operation_lib& operation) {
    const std::string n = operation.get_name();
    const zel::_config_params in = operation.get_params();
    zel::_config_params out = in;
    convert_pair(in, out, recipe_param_key(n, "dste"), recipe_param_key(n, "dstf"), recipe_param_key(n, "dste"), recipe_param_key(n, "dstf"));
    convert_pair(in, out, recipe_param_key(n, "srce"), recipe_param_key(n, "srcf"), recipe_param_key(n, "srce"), recipe_param_key(n, "srcf"));
    operation.set_params(out);
}

void convert_color_tuning(_operation_lib& operation) {
    const zel::_config_params in = operation.get_params();
    zel::_config_params out = in;
    for (const char* k : {"0", "1", "2"}) {
        const std::string e = std::string("color-correction.e") + k;
        const std::string f = std::string("color-correction.f") + k;
        // The plain and the "n" pair change places on the way back.
        convert_pair(in, out, e + "n", f + "n", e, f);
        convert_pair(in, out, e, f, e + "n", f + "n");
    }
    operation.set_params(out);
}

// The pipettes turn the picked pixel's brightness B into an exposure
// change, which needs B above 0 (the library asserts it). A recipe is
// outside input: a step whose B the pipette would read as 0 or below is
// refused here, naming the step, instead of failing that assertion on every
// image. The pipette reads a missing or unreadable B as its default: 0 for
// the black pipette, 1 for the others.
void check_pipette_brightness(const _operation_lib& operation, const QString& step) {
    const std::string n = operation.get_name();
    const bool black = is(n, "black-pipette");
    if (!black && !is(n, "gray-pipette") && !is(n, "white-pipette")) return;
    const float brightness = operation.get_params().get_float_or(recipe_param_key(n, "B"), black ? 0.0f : 1.0f);
    if (!(brightness > 0.0f))
        throw std::runtime_error(
            QStringLiteral("The picked brightness must be above 0 in recipe step \"%1\"").arg(step).toStdString());
}

}  // namespace

bool transformation_registered(const std::string& name) {
    // Asking the pool makes every transformation describe itself, which took
    // most of the time of loading a recipe. Transformations are only ever
    // added to the pool, so a name found once is remembered (recipes load on
    // the GUI thread and on the worker thread).
    static std::mutex lock;
    static std::set<std::string> known;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (known.count(name) != 0) return true;
    }
    if (zel::common_driver::get_subdriver_pool("transformation_driver").find(name) == nullptr) return false;
    const std::lock_guard<std::mutex> guard(lock);
    known.insert(name);
    return true;
}

_recipe_operations::_recipe_operations() = default;

void _recipe_operations::add_entries(QObject* main_window, const QVector<_recipe_entry>& entries, int image_width,
                                     int image_height, const QString& recipe_version, float image_b0) {
    for (const _recipe_entry& entry : entries) {
        const QStringList parts = entry.command.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        const std::string name = parts.value(0).toStdString();
        // A step the library cannot run fails the recipe now, not halfway
        // through an image.
        if (!transformation_registered(name))
            throw std::runtime_error(QStringLiteral("Transformation not found: \"%1\" in recipe step \"%2\"")
                                         .arg(parts.value(0), entry.source)
                                         .toStdString());
        _operation_lib operation(name);
        operation.set_version(recipe_version);

        zel::_config_params params;
        bool any = false;
        for (qsizetype i = 1; i + 1 < parts.size(); i += 2) {
            params.set(parts.at(i).toStdString(), parts.at(i + 1).toStdWString());
            any = true;
        }
        if (any) operation.set_params(params);
        check_pipette_brightness(operation, entry.source);

        _recipe_item::convert(main_window, operation, image_width, image_height, image_b0);
        operations_.append(operation);
    }
}

_recipe_item::~_recipe_item() = default;

void _recipe_item::convert(QObject* main_window, _operation_lib& operation, int image_width, int image_height,
                           float image_b0) {
    const std::string n = operation.get_name();
    if (is(n, "contrast")) {
        zel::_config_params p = operation.get_params();
        p.set_float("contrast.Binvariant", 0.25494695f);
        operation.set_params(p);
    } else if (is(n, "local-contrast") || is(n, "3local-contrast")) {
        convert_local_contrast(operation, image_width, image_height);
    } else if (is(n, "resize")) {
        convert_resize(operation, image_width, image_height);
    } else if (is(n, "toning")) {
        convert_toning(operation);
    } else if (is(n, "shadow-highlight") || is(n, "3shadow-highlight")) {
        if (at_least(operation, "2.11.0"))
            shadowHighlightOperationRecipe(main_window, image_b0).convertParameters(operation, image_width, image_height);
    } else if (is(n, "bleaching-absolute")) {
        convert_veiling_glare(operation);
    } else if (is(n, "wb-bradford") || is(n, "wb-locus")) {
        convert_white_balance(operation);
    } else if (is(n, "color-correction")) {
        convert_color_tuning(operation);
    } else if (is(n, "wand-highlights")) {
        zel::_config_params p = operation.get_params();
        if (!p.has_float("wand-highlights.Bavg")) {
            p.set_float("wand-highlights.Bavg", -1.0f);
            operation.set_params(p);
        }
    }
}

std::string _recipe_item::param_key(const QString& transformation, const QString& parameter) {
    return QStringLiteral("%1.%2").arg(transformation, parameter).toStdString();
}
