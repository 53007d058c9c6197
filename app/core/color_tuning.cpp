/*
 * Converts colour-tuning pairs (a source colour and its target, each a polar point with display
 * chroma and hue) into the other forms the program uses. These are cartesian e/f points, a
 * transformation step with indexed "color-correction" keys, a preset with short e/f keys and a
 * caption text. A preset can also be read back into colour lists. Before pairs are recorded,
 * color_tuning_recorded_pairs shortens any target move that would reach too near another pair's
 * source or the neutral point.
 */
#include "core/color_tuning.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace {

// The index replaces %1: ("e%1n", 2) gives "e2n".
std::string tuning_key(const char* pattern, int index) {
    return QString::fromLatin1(pattern).arg(index).toStdString();
}

// Fixed notation with three decimals: 12.5 gives "12.500".
QString number(float value) { return QStringLiteral("%1").arg(double(value), 0, 'f', 3); }

}  // namespace

zel::ccol::_point color_tuning_ef(const colorTuningColor& color) { return zel::ccol::to_cartesian(color.point); }

QVector<colorTuningPair> color_tuning_recorded_pairs(const QVector<colorTuningPair>& pairs) {
    const auto distance = [](zel::ccol::_point p, zel::ccol::_point q) {
        const float de = p.a - q.a, df = p.b - q.b;
        return std::sqrt(de * de + df * df);
    };
    QVector<zel::ccol::_point> sources, targets;
    for (const colorTuningPair& pair : pairs) {
        sources.append(color_tuning_ef(pair.source));
        targets.append(color_tuning_ef(pair.target));
    }
    QVector<colorTuningPair> out = pairs;
    for (qsizetype k = 0; k < pairs.size(); ++k) {
        const float move = distance(targets[k], sources[k]);
        // A pair whose target equals its source (or whose distance is not a number) is left as it
        // is. Such a pair also never limits another pair's radius.
        if (!(move > 0.0f)) continue;
        // The radius starts at half the source's distance from the origin. It then shrinks to half
        // the distance to each other moving pair's source.
        float radius = distance(sources[k], {0.0f, 0.0f}) / 2.0f;
        for (qsizetype j = 0; j < pairs.size(); ++j)
            if (j != k && distance(targets[j], sources[j]) > 0.0f)
                radius = std::min(radius, distance(sources[k], sources[j]) / 2.0f);
        const float allowed = radius - kColorTuningReplayMargin;
        if (move <= allowed) continue;
        // The target is pulled back along the same line toward its source. For a source at (0.4,
        // 0) with no other moving pairs, the radius is 0.2. A target at (0.9, 0) then moves back
        // to a distance of (0.2 − margin) from the source. If the margin is at least the radius,
        // the target falls onto its source.
        const float scale = allowed > 0.0f ? allowed / move : 0.0f;
        const zel::ccol::_point t{sources[k].a + (targets[k].a - sources[k].a) * scale,
                                  sources[k].b + (targets[k].b - sources[k].b) * scale};
        const zel::ccol::_point p = zel::ccol::to_polar(t);
        colorTuningColor& target = out[k].target;
        target.point = p;
        target.display_chroma = p.a * 100.0f;
        // The hue is turned from radians into degrees in [0, 360). fmod keeps the sign, so
        // negative angles get 360 added. A tiny negative angle can round to exactly 360, which is
        // stored as 0.
        double degrees = std::fmod(double(p.b) * 180.0 / std::numbers::pi, 360.0);
        if (degrees < 0.0) degrees += 360.0;
        target.display_hue = degrees >= 360.0 ? 0.0f : float(degrees);
    }
    return out;
}

QString color_tuning_caption(const QVector<colorTuningPair>& pairs) {
    QString caption = QStringLiteral("Color Tuning(");
    for (const colorTuningPair& pair : pairs)
        caption += QStringLiteral("%1, %2, %3, %4, ")
                       .arg(number(pair.target.display_chroma), number(pair.target.display_hue),
                            number(pair.source.display_chroma), number(pair.source.display_hue));
    // Pads with zero quadruples up to kColorTuningMaxPairs. The chop then removes the trailing ",
    // ". With one pair and a maximum of two, the caption ends "…, 0.000, 0.000, 0.000, 0.000)".
    for (qsizetype k = pairs.size(); k < kColorTuningMaxPairs; ++k)
        caption += QStringLiteral("%1, %2, %3, %4, ").arg(number(0.0f), number(0.0f), number(0.0f), number(0.0f));
    caption.chop(2);
    caption += QLatin1Char(')');
    return caption;
}

_operation_lib color_tuning_step(const QVector<colorTuningPair>& pairs) {
    zel::_config_params params;
    const QString name = QString::fromLatin1(kColorTuningTransformation);
    for (int k = 0; k < int(pairs.size()); ++k) {
        const zel::ccol::_point source = color_tuning_ef(pairs[k].source);
        const zel::ccol::_point target = color_tuning_ef(pairs[k].target);
        // For pair k, the source is stored as e<k>/f<k> and the target as e<k>n/f<k>n, all under
        // the "color-correction." prefix.
        params.set_float(tuning_key("color-correction.e%1", k), source.a);
        params.set_float(tuning_key("color-correction.f%1", k), source.b);
        params.set_float(tuning_key("color-correction.e%1n", k), target.a);
        params.set_float(tuning_key("color-correction.f%1n", k), target.b);
    }
    return _operation_lib(name.toStdString(), params);
}

zel::_config_params color_tuning_preset(const QVector<colorTuningPair>& pairs) {
    zel::_config_params params;
    for (int k = 0; k < int(pairs.size()); ++k) {
        const zel::ccol::_point source = color_tuning_ef(pairs[k].source);
        const zel::ccol::_point target = color_tuning_ef(pairs[k].target);
        // The same layout as the step's parameters, without the prefix, which is what
        // color_tuning_read_preset expects.
        params.set_float(tuning_key("e%1", k), source.a);
        params.set_float(tuning_key("f%1", k), source.b);
        params.set_float(tuning_key("e%1n", k), target.a);
        params.set_float(tuning_key("f%1n", k), target.b);
    }
    return params;
}

void color_tuning_read_preset(const zel::_config_params& preset, QVector<zel::color::_color>& sources,
                              QVector<zel::color::_color>& targets) {
    sources.clear();
    targets.clear();
    const auto read = [&preset](const std::string& e_key, const std::string& f_key, QVector<zel::color::_color>& to) {
        if (!preset.has_float(e_key) || !preset.has_float(f_key)) return false;
        const zel::color::_color qor(zel::color::CCS_qor, 1.0f, preset.get_float(e_key), preset.get_float(f_key));
        to.append(zel::color::_color::init_bch(qor, -1.0f));
        return true;
    };
    // Reading stops at the first index that lacks either float of a colour. A missing target after
    // a present source leaves one more source than targets. Each value becomes a CCS_qor colour
    // with first component 1 and is converted through init_bch.
    for (int k = 0; k < kColorTuningMaxPairs; ++k) {
        if (!read(tuning_key("e%1", k), tuning_key("f%1", k), sources)) return;
        if (!read(tuning_key("e%1n", k), tuning_key("f%1n", k), targets)) return;
    }
}
