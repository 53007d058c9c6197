/*
 * Wraps one recipe string for drag and drop: encoding and decoding use a QDataStream pinned to one
 * version, and recipe_mime_data attaches the encoded bytes under the recipe MIME type.
 */
#include "core/recipe_drag_payload.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

const char* const recipe_mime_type = "recipe/x-nvs-recipe";

namespace {

// The byte layout is fixed by the stream version, not by the Qt at hand.
constexpr QDataStream::Version payload_version = QDataStream::Qt_5_15;

}  // namespace

QByteArray encode_recipe_payload(const QString& text) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(payload_version);
    stream << text;
    return bytes;
}

QString decode_recipe_payload(const QByteArray& bytes) {
    QDataStream stream(bytes);
    stream.setVersion(payload_version);
    QString text;
    stream >> text;
    // Truncated or empty bytes leave the stream in an error state, which gives a null string
    // rather than partial text.
    if (stream.status() != QDataStream::Ok) return QString();
    return text;
}

QMimeData* recipe_mime_data(const QString& text) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(recipe_mime_type), encode_recipe_payload(text));
    return data;
}
