// Reading a whole file that comes from elsewhere, with a ceiling on its size.
#pragma once

#include <QByteArray>
#include <QIODevice>

// Reads the device to its end in blocks, never holding more than `limit`
// bytes. False when there is more than that (the file is refused) or on a
// read error.
bool read_bounded(QIODevice& device, qint64 limit, QByteArray& out);
