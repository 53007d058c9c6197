// Batch processing: a recipe over a list of files made at test time, the
// outputs read back by independent tools, output naming and numbering, error
// records and cancellation.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <zel/config_params.h>
#include <zel/io/io_driver.h>
#include <zel/image/internal_image.h>

#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/batch_test_files.h"
#include "core/batch_processor.h"
#include "core/operation.h"
#include "core/recipe_operation.h"
#include "core/recipe_file.h"
#include "task/progress_reporter.h"

namespace {

bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    return batch_test_run(program, args, out);
}

class BatchProcessor : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = QString::fromStdString(app_test_root()) + QStringLiteral("/batch/") + info->name();
        QDir(dir_).removeRecursively();
        QDir().mkpath(dir_ + QStringLiteral("/in"));
        _progress_reporter::get_instance()->reset();
    }

    QString in(const QString& name) const { return dir_ + QStringLiteral("/in/") + name; }
    QString out_dir() const { return dir_ + QStringLiteral("/out"); }

    QString write_recipe(const QString& name, const QString& version, const QVector<QString>& lines) {
        return batch_test_recipe(dir_, name, version, lines);
    }

    bool make_image(const QString& path, const QStringList& extra = {}) { return batch_test_gradient(path, extra); }

    QStringList make_sources() {
        QStringList sources;
        EXPECT_TRUE(batch_test_five_sources(dir_ + QStringLiteral("/in"), &sources));
        return sources;
    }

    QString dir_;
};

}  // namespace

// Four good sources give four halved, brighter outputs in each save format;
// the truncated one gives one record with the reader's text.
TEST_F(BatchProcessor, FiveFilesThroughARecipe) {
    const QStringList sources = make_sources();
    const QString recipe = write_recipe("half", "2.15.0", {"Resize(50, 50, %)", "Brightness(1EV)"});

    struct format_case {
        std::vector<std::pair<std::string, std::wstring>> options;
        QString extension;
        QString tool;
        QStringList args;
        QString expect;  // in the tool's output for a 32x24 image
    };
    const std::vector<format_case> cases = {
        {{{"format", L"jpeg"}, {"jpeg.quality", L"90"}}, "jpeg", "identify", {"-format", "%w %h"}, "32 24"},
        {{{"format", L"tiff"}, {"tiff.type", L"16bit"}}, "tiff", "tiffinfo", {}, "Image Width: 32 Image Length: 24"},
        {{{"format", L"exr"}}, "exr", "exrheader", {}, "(0 0) - (31 23)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension.toStdString());
        QDir(out_dir()).removeRecursively();
        zel::_config_params save;
        for (const auto& [k, v] : c.options) save.set(k, v);
        _progress_reporter::get_instance()->reset();
        QList<_batch_error> errors;
        _batch_processor processor;
        EXPECT_TRUE(processor.process(sources, recipe, out_dir(), false, save, errors));

        ASSERT_EQ(errors.size(), 1) << errors[0].file.toStdString() << ": " << errors[0].message.toStdString();
        EXPECT_EQ(errors[0].file, in("e.jpg"));
        // The JPEG reader's own text for a JPEG file cut short.
        EXPECT_EQ(errors[0].message, QStringLiteral("Premature end of JPEG file"));

        const QStringList written = QDir(out_dir()).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(written, (QStringList{"a - half." + c.extension, "b - half." + c.extension,
                                        "c - half." + c.extension, "d - half." + c.extension}));
        for (const QString& name : written) {
            SCOPED_TRACE(name.toStdString());
            QByteArray out;
            ASSERT_TRUE(run(c.tool, c.args + QStringList{out_dir() + "/" + name}, &out));
            EXPECT_TRUE(out.simplified().contains(c.expect.toUtf8())) << out.toStdString();
        }
        if (c.extension == "jpeg") {
            QByteArray out;
            ASSERT_TRUE(run("exiftool", {"-s3", "-ExposureTime", "-FNumber", out_dir() + "/a - half.jpeg"}, &out));
            EXPECT_EQ(out.simplified(), QByteArray("1/125 8.0"));
        }
    }
}

// The truncated or missing source's record carries the reader's message.
TEST_F(BatchProcessor, UnreadableSourceIsOneRecord) {
    const QString recipe = write_recipe("r", "2.15.0", {"Brightness(1EV)"});
    zel::_config_params save;
    save.set("format", L"tiff");
    QList<_batch_error> errors;
    const QString missing = in("missing.tif");
    EXPECT_TRUE(_batch_processor().process({missing}, recipe, out_dir(), false, save, errors));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].file, missing);
    EXPECT_TRUE(errors[0].message.contains("can't be opened")) << errors[0].message.toStdString();
    EXPECT_TRUE(QDir(out_dir()).entryList(QDir::Files).isEmpty());
}

// A recipe whose grey-pipette step holds a brightness of 0: each file fails
// with the recipe's own error naming that step, not with the pipette's
// failed assertion, and nothing is written.
TEST_F(BatchProcessor, APipetteStepOfBrightnessZeroIsARecipeError) {
    ASSERT_TRUE(make_image(in("a.tif")));
    const QString recipe = write_recipe("pick", "2.15.0", {"Brightness(1EV)", "GrayPt(0, 0.01, 0.02)"});
    zel::_config_params save;
    save.set("format", L"tiff");
    QList<_batch_error> errors;
    EXPECT_TRUE(_batch_processor().process({in("a.tif")}, recipe, out_dir(), false, save, errors));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].message.contains("\"GrayPt(0, 0.01, 0.02)\"")) << errors[0].message.toStdString();
    EXPECT_FALSE(errors[0].message.contains("Assertion")) << errors[0].message.toStdString();
    EXPECT_TRUE(QDir(out_dir()).entryList(QDir::Files).isEmpty());
}

// Names, numbering, replacement, several dots, and the same base twice.
TEST_F(BatchProcessor, OutputNames) {
    const QString recipe = dir_ + "/warm.recipe";
    const QString out = out_dir();
    const auto touch = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    {
        _batch_processor p;
        EXPECT_EQ(p.output_file_name(in("IMG_0042.tif"), recipe, "jpeg", out, false), out + "/IMG_0042 - warm.jpeg");
        EXPECT_TRUE(QDir(out).exists());
        EXPECT_EQ(p.output_file_name(in("a.b.tif"), recipe, "tiff", out, true), out + "/a - warm.tiff");
        EXPECT_EQ(p.output_file_name(in("x.tif"), dir_ + "/cool.v2.recipe", "exr", out, false), out + "/x - cool.exr");
        EXPECT_EQ(p.output_file_name(in("x.tif"), recipe, "bmp", out, false), out + "/x - warm.bmp");
        EXPECT_THROW(p.output_file_name(in("x.tif"), recipe, "gif", out, false), std::runtime_error);
    }
    // Numbering skips files on disk; without it an earlier run's file is replaced.
    touch(out + "/IMG_0042 - warm.jpeg");
    {
        _batch_processor p;
        EXPECT_EQ(p.output_file_name(in("IMG_0042.tif"), recipe, "jpeg", out, true), out + "/IMG_0042 - warm - 0.jpeg");
        touch(out + "/IMG_0042 - warm - 0.jpeg");
        EXPECT_EQ(p.output_file_name(in("IMG_0042.tif"), recipe, "jpeg", out, true), out + "/IMG_0042 - warm - 1.jpeg");
        EXPECT_EQ(p.output_file_name(in("IMG_0042.tif"), recipe, "jpeg", out, false), out + "/IMG_0042 - warm.jpeg");
    }
    // A relative folder (made inside this test's folder) gives an absolute path.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_));
    const QString relative = _batch_processor().output_file_name("s.tif", recipe, "tiff", "rel_out", false);
    QDir::setCurrent(previous);
    EXPECT_EQ(relative, QDir(dir_).absoluteFilePath("rel_out/s - warm.tiff"));
}

// Two sources with one base name in one run never overwrite each other,
// with or without numbering; a later run replaces without numbering.
TEST_F(BatchProcessor, SameBaseNameTwiceInOneRun) {
    ASSERT_TRUE(make_image(in("a.b.tif")));
    ASSERT_TRUE(make_image(in("a.c.tif")));
    const QString recipe = write_recipe("r", "2.15.0", {"Brightness(1EV)"});
    zel::_config_params save;
    save.set("format", L"tiff");
    for (bool number : {false, true}) {
        SCOPED_TRACE(number);
        QDir(out_dir()).removeRecursively();
        QList<_batch_error> errors;
        _batch_processor().process({in("a.b.tif"), in("a.c.tif")}, recipe, out_dir(), number, save, errors);
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(QDir(out_dir()).entryList(QDir::Files, QDir::Name), (QStringList{"a - r - 0.tiff", "a - r.tiff"}));
    }
    // Second run without numbering: the same two names, replaced.
    QList<_batch_error> errors;
    _batch_processor().process({in("a.b.tif"), in("a.c.tif")}, recipe, out_dir(), false, save, errors);
    EXPECT_EQ(QDir(out_dir()).entryList(QDir::Files, QDir::Name), (QStringList{"a - r - 0.tiff", "a - r.tiff"}));
}

// Failures that are not the file's own still cost one record per file.
TEST_F(BatchProcessor, EveryFileFailsAlike) {
    ASSERT_TRUE(make_image(in("a.tif")));
    ASSERT_TRUE(make_image(in("b.tif")));
    const QString good = write_recipe("good", "2.15.0", {"Brightness(1EV)"});
    const QString old = write_recipe("old", "1.0.0", {"Brightness(1EV)"});
    zel::_config_params tiff;
    tiff.set("format", L"tiff");
    zel::_config_params gif;
    gif.set("format", L"gif");
    struct fail_case {
        const char* label;
        QString recipe;
        zel::_config_params save;
    };
    const std::vector<fail_case> cases = {
        {"unsupported version", old, tiff},
        {"missing recipe", dir_ + "/none.recipe", tiff},
        {"missing format", good, zel::_config_params()},
        {"unknown format", good, gif},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(out_dir()).removeRecursively();
        QList<_batch_error> errors;
        EXPECT_TRUE(_batch_processor().process({in("a.tif"), in("b.tif")}, c.recipe, out_dir(), false, c.save, errors));
        ASSERT_EQ(errors.size(), 2);
        EXPECT_EQ(errors[0].file, in("a.tif"));
        EXPECT_EQ(errors[1].file, in("b.tif"));
        EXPECT_EQ(errors[0].message, errors[1].message);
        EXPECT_TRUE(QDir(out_dir()).entryList(QDir::Files).isEmpty());
    }
    QList<_batch_error> errors;
    EXPECT_FALSE(_batch_processor().process({}, good, out_dir(), false, tiff, errors));
    EXPECT_TRUE(errors.isEmpty());
}

// Cancelling at the n-th progress report of a three-file batch: the outputs
// finished before stay whole, nothing partial or temporary is left, and the
// files after it are not touched.
TEST_F(BatchProcessor, CancelLeavesNoPartialOutput) {
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) ASSERT_TRUE(make_image(in(name), {"-depth", "16"}));
    const QStringList sources = {in("a.tif"), in("b.tif"), in("c.tif")};
    const QString recipe = write_recipe("r", "2.15.0", {"Resize(50, 50, %)", "Brightness(1EV)"});
    zel::_config_params save;
    save.set("format", L"tiff");
    save.set("tiff.type", L"16bit");

    // Count the reports of a whole run first.
    _progress_reporter* reporter = _progress_reporter::get_instance();
    int reports = 0;
    {
        reporter->reset();
        reporter->set_steps(3 * 4);
        auto connection = QObject::connect(reporter, &_progress_reporter::report_progress, [&](int) { ++reports; });
        QList<_batch_error> errors;
        _batch_processor().process(sources, recipe, out_dir(), false, save, errors);
        QObject::disconnect(connection);
        ASSERT_TRUE(errors.isEmpty());
        ASSERT_GT(reports, 3);
    }
    bool stopped_early = false;
    for (int n = 1; n <= reports; ++n) {
        SCOPED_TRACE(n);
        QDir(out_dir()).removeRecursively();
        reporter->reset();
        reporter->set_steps(3 * 4);
        int seen = 0;
        auto connection = QObject::connect(reporter, &_progress_reporter::report_progress, [&](int) {
            if (++seen == n) reporter->cancel();
        });
        QList<_batch_error> errors;
        _batch_processor().process(sources, recipe, out_dir(), false, save, errors);
        QObject::disconnect(connection);
        EXPECT_TRUE(errors.isEmpty());
        const QStringList left = QDir(out_dir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        // Only whole outputs, in source order, each a readable 32x24 TIFF.
        const QStringList expected_order = {"a - r.tiff", "b - r.tiff", "c - r.tiff"};
        ASSERT_LE(left.size(), 3);
        if (left.size() < 3) stopped_early = true;
        for (int i = 0; i < left.size(); ++i) {
            EXPECT_EQ(left[i], expected_order[i]);
            QByteArray out;
            EXPECT_TRUE(run("tiffinfo", {out_dir() + "/" + left[i]}, &out)) << out.toStdString();
            EXPECT_TRUE(out.simplified().contains("Image Width: 32 Image Length: 24"));
        }
    }
    EXPECT_TRUE(stopped_early);
    reporter->reset();
}


// A shadow/highlight step is converted with the loaded image's B0: the batch
// output equals the steps converted with that B0 by hand. (For 8- and 16-bit
// sources the B0 lies so far below the display white that the midtone floor
// is the same as without it.)
TEST_F(BatchProcessor, ShadowHighlightUsesTheImageB0) {
    ASSERT_TRUE(make_image(in("a.tif"), {"-depth", "16"}));
    const QString recipe = write_recipe("sh", "2.15.0", {"Shadow Highlight(-9.9, 1, 1, 5)"});
    zel::_config_params save;
    save.set("format", L"tiff");
    save.set("tiff.type", L"16bit");
    QList<_batch_error> errors;
    _batch_processor().process({in("a.tif")}, recipe, out_dir(), false, save, errors);
    ASSERT_TRUE(errors.isEmpty()) << errors[0].message.toStdString();

    const auto by_hand = [&](const QString& file) {
        zel::_config_params load;
        load.set("file", in("a.tif").toStdWString());
        _progress_reporter* reporter = _progress_reporter::get_instance();
        auto image = zel::io::input_driver_load_file(*reporter, 1, load);
        recipeOperation op;
        op.loadRecipe(nullptr, image->get_width(), image->get_height(), recipe, image->get_B0());
        for (const _operation_lib& step : op.get_operations())
            _zelinstance::get_instance()->get_transform_driver()->run(step.get_name(), image.get(),
                                                                      step.get_params(), reporter);
        zel::_config_params params = save;
        params.set("file", file.toStdWString());
        zel::io::output_driver_save(1, *image, params, *reporter);
    };
    by_hand(dir_ + "/with_b0.tiff");
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray batch = bytes(out_dir() + "/a - sh.tiff");
    ASSERT_FALSE(batch.isEmpty());
    EXPECT_EQ(batch, bytes(dir_ + "/with_b0.tiff"));
}
