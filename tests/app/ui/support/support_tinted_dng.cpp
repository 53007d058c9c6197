/*
 * Writes the tinted test DNG only when nothing is at the path, so later calls reuse the file
 * already there, and returns the path.
 */
#include <QFile>

#include "app/ui/support/tinted_dng.h"
#include "support/dng_writer.h"

QString tinted_dng(const QString& path) {
    if (QFile::exists(path)) return path;
    zel_test::dng_options o;
    o.scene = {96, 64, 3, 1.0};
    o.white_level = 4095;
    o.shot = {1.0 / 250.0, 5.6, 400};
    o.offsets_as_long = true;
    o.as_shot_neutral = {0.5, 1.0, 0.7};
    o.multiplier = 0.005;
    zel_test::write_dng(o, path.toStdString());
    return path;
}
