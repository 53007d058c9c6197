#include "core/color_tuning.h"

#include <QStringList>

#include <string>

namespace {

std::string key(const char* pattern, int index) {
    return QString::fromLatin1(pattern).arg(index).toStdString();
}

QString number(float value) { return QStringLiteral("%1").arg(double(value), 0, 'f', 3); }

}  // namespace

zel::ccol::_point color_tuning_ef(const colorTuningColor& color) { return zel::ccol::to_cartesian(color.point); }

QString color_tuning_caption(const QVector<colorTuningPair>& pairs) {
    QString caption = QStringLiteral("Color Tuning(");
    for (const colorTuningPair& pair : pairs)
        caption += QStringLiteral("%1, %2, %3, %4, ")
                       .arg(number(pair.target.display_chroma), number(pair.target.display_hue),
                            number(pair.source.display_chroma), number(pair.source.display_hue));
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
        params.set_float(key("color-correction.e%1", k), source.a);
        params.set_float(key("color-correction.f%1", k), source.b);
        params.set_float(key("color-correction.e%1n", k), target.a);
        params.set_float(key("color-correction.f%1n", k), target.b);
    }
    return _operation_lib(name.toStdString(), params);
}

zel::_config_params color_tuning_preset(const QVector<colorTuningPair>& pairs) {
    zel::_config_params params;
    for (int k = 0; k < int(pairs.size()); ++k) {
        const zel::ccol::_point source = color_tuning_ef(pairs[k].source);
        const zel::ccol::_point target = color_tuning_ef(pairs[k].target);
        params.set_float(key("e%1", k), source.a);
        params.set_float(key("f%1", k), source.b);
        params.set_float(key("e%1n", k), target.a);
        params.set_float(key("f%1n", k), target.b);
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
    for (int k = 0; k < kColorTuningMaxPairs; ++k) {
        if (!read(key("e%1", k), key("f%1", k), sources)) return;
        if (!read(key("e%1n", k), key("f%1n", k), targets)) return;
    }
}
