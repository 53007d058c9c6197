// The payload of a recipe item dragged between the trees of the batch
// dialogs: MIME type "recipe/x-nvs-recipe", one QString in a QDataStream
// (big-endian: a 32-bit byte count, then the UTF-16 code units; a null
// string is the count FFFFFFFF alone).
#pragma once

#include <QByteArray>
#include <QString>

class QMimeData;

extern const char* const recipe_mime_type;

QByteArray encode_recipe_payload(const QString& text);
// The string of a payload; a null string for bytes that hold none.
QString decode_recipe_payload(const QByteArray& bytes);

// New mime data holding the payload of `text` (the caller owns it).
QMimeData* recipe_mime_data(const QString& text);
