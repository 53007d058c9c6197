// Source files and recipes for the batch tests, made at test time by
// ImageMagick, exiftool and the library's own writers.
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_driver.h>

#include "core/recipe_file.h"
#include "task/progress_reporter.h"

// Runs a tool with its output channels merged; true when it exits with 0.
inline bool batch_test_run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000)) return false;
    if (out) *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A 64x48 gradient made by ImageMagick in the format of the path's suffix.
inline bool batch_test_gradient(const QString& path, const QStringList& extra = {}) {
    return batch_test_run(QStringLiteral("convert"),
                          QStringList{"-size", "64x48", "gradient:red-blue"} + extra + QStringList{path});
}

// A recipe "<dir>/<name>.recipe" of the given version and lines.
inline QString batch_test_recipe(const QString& dir, const QString& name, const QString& version,
                                 const QVector<QString>& lines) {
    _recipe_file recipe(name, lines);
    recipe.set_version(version);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".recipe");
    recipe.write(path);
    return path;
}

// Five 64x48 sources in the folder: a.jpg (JPEG with an EXIF exposure of
// 1/125 s at f/8), b.bmp, c.tif (16 bits), d.exr and e.jpg (a.jpg cut in half).
// False when a tool failed.
inline bool batch_test_five_sources(const QString& in_dir, QStringList* sources) {
    const auto in = [&](const char* name) { return in_dir + QLatin1Char('/') + QLatin1String(name); };
    if (!batch_test_gradient(in("a.jpg"))) return false;
    if (!batch_test_run("exiftool", {"-overwrite_original", "-ExposureTime=1/125", "-FNumber=8", in("a.jpg")}))
        return false;
    // The library reads the 40-byte BMP header; ImageMagick writes that form
    // when asked for BMP3.
    if (!batch_test_run(QStringLiteral("convert"),
                        {"-size", "64x48", "gradient:red-blue", "-type", "TrueColor", "BMP3:" + in("b.bmp")}))
        return false;
    if (!batch_test_gradient(in("c.tif"), {"-depth", "16"})) return false;
    // ImageMagick here has no OpenEXR writer: the library writes it.
    {
        _progress_reporter* reporter = _progress_reporter::get_instance();
        zel::_config_params load;
        load.set("file", in("c.tif").toStdWString());
        auto image = zel::io::input_driver_load_file(*reporter, 1, load);
        zel::_config_params save;
        save.set("file", in("d.exr").toStdWString());
        save.set("format", L"exr");
        zel::io::output_driver_save(1, *image, save, *reporter);
        reporter->reset();
    }
    QFile whole(in("a.jpg"));
    QFile cut(in("e.jpg"));
    if (!whole.open(QIODevice::ReadOnly) || !cut.open(QIODevice::WriteOnly)) return false;
    cut.write(whole.read(whole.size() / 2));
    *sources = {in("a.jpg"), in("b.bmp"), in("c.tif"), in("d.exr"), in("e.jpg")};
    return true;
}
