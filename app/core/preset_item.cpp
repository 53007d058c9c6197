/*
 * Implements a preset's construction, parameter setting, checksum and the text form of its kind.
 * The checksum runs the version and the parameter values through crc32 in the order the parameter
 * container iterates.
 */
#include "core/preset_item.h"

#include <zel/library.h>

#include "core/crc32.h"
#include "core/operation.h"

_preset_item::_preset_item(const int& operation_id)
    : operation_id_(operation_id),
      name_(operation_type_name(operation_id)),
      version_(QString::fromStdString(zel::get_version())) {}

_preset_item::~_preset_item() = default;

void _preset_item::set_parameter(const QString& key, const QString& value) {
    parameters_.set(key.toStdString(), value.toStdWString());
}

QString _preset_item::checksum() const {
    QString text = version_;
    // Keys themselves are not hashed. Only the values are appended, directly after the version and
    // with nothing between them.
    for (const auto& entry : parameters_) text += QString::fromStdWString(entry.second);
    // toLatin1 turns characters outside Latin-1 into '?', so such values hash as those bytes.
    const QByteArray bytes = text.toLatin1();
    const unsigned sum = crc32(reinterpret_cast<const unsigned char*>(bytes.constData()),
                               static_cast<int>(bytes.size()));
    // Base 16 with no padding: a sum of 0x0000abcd prints as "abcd".
    return QString::number(sum, 16);
}

QString _preset_item::kind_text(int kind) {
    switch (kind) {
    case KIND_USER: return QStringLiteral("user");
    case KIND_RECENT: return QStringLiteral("recent");
    case KIND_CONST: return QStringLiteral("const");
    default: return QString();
    }
}

int _preset_item::kind_from_text(const QString& text) {
    if (text == QLatin1String("user")) return KIND_USER;
    if (text == QLatin1String("recent")) return KIND_RECENT;
    if (text == QLatin1String("const")) return KIND_CONST;
    return KIND_NONE;
}
