// A small camera RAW file for the white-balance roads.
#pragma once

#include <QString>

// A 96 x 64 DNG without clipped highlights and with a tinted as-shot white
// (neutral 0.5, 1, 0.7), written at `path` unless a file is there; `path`.
QString tinted_dng(const QString& path);
