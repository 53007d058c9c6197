/*
 * Checks that an operation's caption, read back as a one-line recipe and translated into library
 * steps, rebuilds the same operation. The step count, the step names and the parameter values must
 * agree within the precision the caption prints. Both versions, run through the image processor on
 * the given state, must then give planes within pixelTolerance. The first disagreement is written
 * to message and ends the check, and ok is set only when every stage passes. An exception from
 * parsing, conversion or processing also becomes the message.
 */
#include "app/ui/support/caption_round_trip.h"

#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include <zel/image/internal_image.h>

#include "core/historic_image.h"
#include "core/image_processor.h"
#include "core/operation.h"
#include "core/recipe_file.h"
#include "core/recipe_operations.h"
#include "core/recipe_translation.h"
#include "task/progress_reporter.h"

namespace {

// Half a unit of the fewest decimals a number in the caption shows (integers
// count as 0 decimals); a caption without numbers allows only the float
// text's own rounding.
double caption_tolerance(const QString& caption) {
    // Matches signed integers and decimals, with group 1 holding the digits after the point, so
    // its length is the number's decimals. Example: "1.25 and 3" gives 2 and 0, so fewest is 0.
    static const QRegularExpression number(QStringLiteral("-?\\d+(?:\\.(\\d+))?"));
    int fewest = -1;
    for (auto it = number.globalMatch(caption); it.hasNext();) {
        const auto m = it.next();
        const int decimals = int(m.capturedLength(1));
        fewest = fewest < 0 ? decimals : std::min(fewest, decimals);
    }
    // Continuing the example, fewest 0 gives 0.5 + 1e-6, and a caption showing only "1.25" gives
    // 0.005 + 1e-6. The added 1e-6 absorbs the float text's own rounding.
    return fewest < 0 ? 1e-6 : 0.5 * std::pow(10.0, -fewest) + 1e-6;
}

bool same_value(const std::wstring& a, const std::wstring& b, double tolerance) {
    if (a == b) return true;
    bool ok_a = false, ok_b = false;
    const double x = QString::fromStdWString(a).toDouble(&ok_a);
    const double y = QString::fromStdWString(b).toDouble(&ok_b);
    if (!ok_a || !ok_b) return false;
    // The tolerance is relative above magnitude 1 and absolute below it. With tolerance 0.005, x =
    // 200 allows a difference of 1.0 and x = 0.3 allows 0.005. Texts that do not both parse as
    // numbers match only when identical.
    return std::fabs(x - y) <= tolerance * std::max(1.0, std::fabs(x));
}

std::unique_ptr<_historic_image> apply(const _historic_image& state, const _operation_ui& operation) {
    // The shared progress reporter is reset before each processing run, so state from an earlier
    // run does not carry into this one.
    _progress_reporter::get_instance()->reset();
    _image_processor processor;
    std::unique_ptr<_historic_image> result;
    // result stays null when the processor yields nothing; the caller treats a null on either side
    // as a size mismatch.
    processor.process(&state, result, operation);
    return result;
}

}  // namespace

captionRoundTrip check_caption_round_trip(const _operation_ui& operation, const _historic_image& state,
                                          QObject* host, double pixelTolerance) {
    captionRoundTrip out;
    out.maxPixelDiff = 0.0;
    const QString caption = operation.get_caption();
    const zel::image::_internal_image* image = state.get_image();
    if (!image) {
        out.message = QStringLiteral("no working image");
        return out;
    }
    try {
        // The caption is parsed as a recipe of one line, then translated and expanded for this
        // image's width, height and B0. host is handed to the conversion.
        _recipe_file recipe(QVector<QString>{caption});
        _recipe_operations converted;
        converted.add_entries(host, translate_recipe(recipe), image->get_width(), image->get_height(),
                              recipe.version(), image->get_B0());
        const QVector<_operation_lib> replay = converted.operations();
        const QList<_operation_lib> own = operation.get_operations();
        if (replay.size() != own.size()) {
            out.message = QStringLiteral("%1 steps from the caption \"%2\", %3 in the operation")
                              .arg(replay.size()).arg(caption).arg(own.size());
            return out;
        }
        // A single tolerance, taken from the least precise number in the caption, is used for
        // every parameter of every step.
        const double tolerance = caption_tolerance(caption);
        for (int i = 0; i < own.size(); ++i) {
            if (replay[i].get_name() != own[i].get_name()) {
                out.message = QStringLiteral("step %1: \"%2\" from the caption, \"%3\" in the operation")
                                  .arg(i).arg(QString::fromStdString(replay[i].get_name()),
                                              QString::fromStdString(own[i].get_name()));
                return out;
            }
            const zel::_config_params a = own[i].get_params();
            const zel::_config_params b = replay[i].get_params();
            // Every parameter of the operation must exist in the replay with an agreeing value.
            // Keys found only in the replay are checked by the loop below.
            for (const auto& [key, value] : a.values()) {
                if (!b.has(key) || !same_value(value, b.get(key), tolerance)) {
                    out.message = QStringLiteral("step %1: %2 is \"%3\" in the operation, \"%4\" from the caption")
                                      .arg(i).arg(QString::fromStdString(key), QString::fromStdWString(value),
                                                  b.has(key) ? QString::fromStdWString(b.get(key)) : "missing");
                    return out;
                }
            }
            // The driver hands a transformation only the keys with its own
            // prefix: others from the caption ("width" of "Crop", "percent"
            // of "Resize") never reach it.
            const std::string prefix = own[i].get_name() + ".";
            // A key such as "<step name>.something" that appears only in the replay fails the
            // check; keys without the step's prefix are skipped.
            for (const auto& [key, value] : b.values())
                if (!a.has(key) && key.compare(0, prefix.size(), prefix) == 0) {
                    out.message = QStringLiteral("step %1: %2 only from the caption").arg(i).arg(QString::fromStdString(key));
                    return out;
                }
        }

        // Both runs start from the same state. The replay keeps the operation's type, so only the
        // steps differ between the two runs.
        const auto mine = apply(state, operation);
        const auto theirs = apply(state, _operation_ui(QList<_operation_lib>(replay.begin(), replay.end()),
                                                       operation.get_type()));
        const zel::image::_internal_image* x = mine ? mine->get_image() : nullptr;
        const zel::image::_internal_image* y = theirs ? theirs->get_image() : nullptr;
        if (!x || !y || x->get_width() != y->get_width() || x->get_height() != y->get_height()) {
            out.message = QStringLiteral("the replay's image differs in size");
            return out;
        }
        for (int row = 0; row < x->get_height(); ++row)
            for (int col = 0; col < x->get_width(); ++col) {
                const double d = std::max({std::fabs(double(x->get_channel_B()[row][col]) - y->get_channel_B()[row][col]),
                                           std::fabs(double(x->get_channel_e()[row][col]) - y->get_channel_e()[row][col]),
                                           std::fabs(double(x->get_channel_f()[row][col]) - y->get_channel_f()[row][col])});
                // A NaN difference counts as infinite, so it exceeds any finite pixelTolerance.
                out.maxPixelDiff = std::max(out.maxPixelDiff, std::isnan(d) ? INFINITY : d);
            }
        if (out.maxPixelDiff > pixelTolerance) {
            out.message = QStringLiteral("pixels differ by %1 (allowed %2)").arg(out.maxPixelDiff).arg(pixelTolerance);
            return out;
        }
    } catch (const std::exception& e) {
        out.message = QStringLiteral("\"%1\": %2").arg(caption, QString::fromLocal8Bit(e.what()));
        return out;
    }
    // ok becomes true only here, after every comparison has passed without returning.
    out.ok = true;
    return out;
}
