// Batch processing as a background task on the worker thread: jobs of files
// made at test time through a recipe, outputs read back by independent
// tools, numbering over repeated runs, progress sized by the counting pass,
// one record for an error that ends the run, and cancellation at every
// report leaving only whole outputs and no open file.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <zel/config_params.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/batch_test_files.h"
#include "task/batch_processing_task.h"
#include "task/headless_progress_view.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"

namespace {

zel::_config_params options(const std::vector<std::pair<std::string, std::wstring>>& pairs) {
    zel::_config_params p;
    for (const auto& [k, v] : pairs) p.set(k, v);
    return p;
}

_batch_job job(const QString& recipe, const QString& folder, const QStringList& images, bool number = false) {
    _batch_job j;
    j.append_number = number;
    j.output_folder = folder;
    j.recipe = recipe;
    j.images = images;
    return j;
}

QStringList batch_task_files_in(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Open file descriptors of this process.
int open_files() { return int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size()); }

class BatchProcessingTask : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = QString::fromStdString(app_test_root()) + QStringLiteral("/batch_task/") + info->name();
        QDir(dir_).removeRecursively();
        QDir().mkpath(in_dir());
        _progress_reporter::get_instance()->reset();
    }
    void TearDown() override { _progress_reporter::get_instance()->reset(); }

    QString in_dir() const { return dir_ + QStringLiteral("/in"); }
    QString in(const QString& name) const { return in_dir() + QLatin1Char('/') + name; }
    QString out(const QString& folder = QStringLiteral("out")) const { return dir_ + QLatin1Char('/') + folder; }

    // Runs the task on the runner; the percentages the global reporter
    // announced go to `percents` when asked.
    void run_on_worker(batchProcessingTask& task, QList<int>* percents = nullptr) {
        _progress_reporter_dialog runner(nullptr, "Batch processing...");
        QList<int> seen;
        auto connection = QObject::connect(_progress_reporter::get_instance(), &_progress_reporter::report_progress,
                                           [&](int percent) { seen << percent; });
        runner.set_task(&task);
        EXPECT_TRUE(runner.run_task(true, true));
        QObject::disconnect(connection);
        if (percents) *percents = seen;
    }

    QString dir_;
};

}  // namespace

// Five sources (one of them a truncated JPEG) through "Resize(50, 50, %)" and
// "Brightness(1EV)" saved as JPEG 90, 16-bit TIFF and OpenEXR in turn: four
// halved outputs each, read by identify, tiffinfo and exrheader, the EXIF
// exposure kept, one record with the reader's text. A second job in the same
// run brings two sources of one base name (a.b.tif, a.c.tif): two outputs.
TEST_F(BatchProcessingTask, FiveFilesAndASecondJobInOneRun) {
    QStringList sources;
    ASSERT_TRUE(batch_test_five_sources(in_dir(), &sources));
    ASSERT_TRUE(batch_test_gradient(in("a.b.tif")));
    ASSERT_TRUE(batch_test_gradient(in("a.c.tif")));
    const QString half = batch_test_recipe(dir_, "half", "2.15.0", {"Resize(50, 50, %)", "Brightness(1EV)"});
    const QString bright = batch_test_recipe(dir_, "r", "2.15.0", {"Brightness(1EV)"});

    struct format_case {
        zel::_config_params save;
        QString extension;
        QString tool;
        QStringList args;
        QString expect;  // in the tool's output for a 32x24 image
    };
    const std::vector<format_case> cases = {
        {options({{"format", L"jpeg"}, {"jpeg.quality", L"90"}}), "jpeg", "identify", {"-format", "%w %h"}, "32 24"},
        {options({{"format", L"tiff"}, {"tiff.type", L"16bit"}}), "tiff", "tiffinfo", {}, "Image Width: 32 Image Length: 24"},
        {options({{"format", L"exr"}}), "exr", "exrheader", {}, "(0 0) - (31 23)"},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.extension.toStdString());
        QDir(out()).removeRecursively();
        QDir(out("same")).removeRecursively();
        batchProcessingTask task;
        task.setJobs(c.save, {job(half, out(), sources), job(bright, out("same"), {in("a.b.tif"), in("a.c.tif")})});
        QList<int> percents;
        run_on_worker(task, &percents);

        EXPECT_TRUE(task.has_error());
        ASSERT_EQ(task.errors().size(), 1);
        EXPECT_EQ(task.errors()[0].file, in("e.jpg"));
        // The JPEG reader's own text for a JPEG file cut short.
        EXPECT_EQ(task.errors()[0].message, QStringLiteral("Premature end of JPEG file"));

        const QString x = "." + c.extension;
        const QStringList written = batch_task_files_in(out());
        EXPECT_EQ(written, (QStringList{"a - half" + x, "b - half" + x, "c - half" + x, "d - half" + x}));
        for (const QString& name : written) {
            SCOPED_TRACE(name.toStdString());
            QByteArray text;
            ASSERT_TRUE(batch_test_run(c.tool, c.args + QStringList{out() + "/" + name}, &text));
            EXPECT_TRUE(text.simplified().contains(c.expect.toUtf8())) << text.toStdString();
        }
        if (c.extension == "jpeg") {
            QByteArray text;
            ASSERT_TRUE(batch_test_run("exiftool", {"-s3", "-ExposureTime", "-FNumber", out() + "/a - half.jpeg"}, &text));
            EXPECT_EQ(text.simplified(), QByteArray("1/125 8.0"));
        }
        EXPECT_EQ(batch_task_files_in(out("same")), (QStringList{"a - r - 0" + x, "a - r" + x}));

        // The percentages rise and stay within the run's size (the failed
        // file's passes are never reported whole).
        ASSERT_FALSE(percents.isEmpty());
        for (int i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
        EXPECT_LT(percents.back(), 100);
    }
}

// Numbering over repeated runs: the first run writes the plain names, the
// next ones " - 0", then " - 1"; without numbering a later run replaces the
// plain name and adds nothing.
TEST_F(BatchProcessingTask, NumberingOverRepeatedRuns) {
    ASSERT_TRUE(batch_test_gradient(in("IMG_0042.tif"), {"-depth", "16"}));
    const QString warm = batch_test_recipe(dir_, "warm", "2.15.0", {"Brightness(1EV)"});
    const zel::_config_params jpeg = options({{"format", L"jpeg"}, {"jpeg.quality", L"90"}});
    for (int i = 0; i < 3; ++i) {
        batchProcessingTask task;
        task.setJobs(jpeg, {job(warm, out(), {in("IMG_0042.tif")}, true)});
        run_on_worker(task);
        EXPECT_FALSE(task.has_error());
    }
    EXPECT_EQ(batch_task_files_in(out()),
              (QStringList{"IMG_0042 - warm - 0.jpeg", "IMG_0042 - warm - 1.jpeg", "IMG_0042 - warm.jpeg"}));
    batchProcessingTask again;
    again.setJobs(jpeg, {job(warm, out(), {in("IMG_0042.tif")}, false)});
    run_on_worker(again);
    EXPECT_FALSE(again.has_error());
    EXPECT_EQ(batch_task_files_in(out()).size(), 3);
}

// A recipe that cannot be read or translated ends the run in the counting
// pass: one record naming that recipe with the error's text, no output for
// any job, also not for the good job before it.
TEST_F(BatchProcessingTask, RecipeErrorEndsTheRunWithOneRecord) {
    ASSERT_TRUE(batch_test_gradient(in("a.tif")));
    ASSERT_TRUE(batch_test_gradient(in("b.tif")));
    const QString good = batch_test_recipe(dir_, "good", "2.15.0", {"Brightness(1EV)"});
    const QString old = batch_test_recipe(dir_, "old", "1.0.0", {"Brightness(1EV)"});
    const QString noise = batch_test_recipe(dir_, "noise", "2.0.0", {"Noise Elimination(1, 2, 3)"});
    const QString missing = dir_ + "/none.recipe";
    struct error_case {
        QString recipe;
        QString message;  // contained in the record's text
    };
    const std::vector<error_case> cases = {
        {missing, "Can't open recipe file"},
        {old, "Unsupported recipe version"},
        {noise, "Transformation not found"},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.recipe.toStdString());
        QDir(out()).removeRecursively();
        batchProcessingTask task;
        task.setJobs(options({{"format", L"tiff"}}),
                     {job(good, out(), {in("a.tif")}), job(c.recipe, out(), {in("b.tif")})});
        run_on_worker(task);
        EXPECT_TRUE(task.has_error());
        ASSERT_EQ(task.errors().size(), 1);
        EXPECT_EQ(task.errors()[0].file, c.recipe);
        EXPECT_TRUE(task.errors()[0].message.contains(c.message)) << task.errors()[0].message.toStdString();
        EXPECT_TRUE(batch_task_files_in(out()).isEmpty());
    }
}

// Per-file failures of every kind stay per file in the task's list, in
// processing order across jobs; no jobs or no images is a clean run.
TEST_F(BatchProcessingTask, FileFailuresAcrossJobs) {
    ASSERT_TRUE(batch_test_gradient(in("a.tif")));
    const QString good = batch_test_recipe(dir_, "good", "2.15.0", {"Brightness(1EV)"});
    batchProcessingTask task;
    task.setJobs(options({{"format", L"tiff"}}), {job(good, out("one"), {in("missing.tif"), in("a.tif")}),
                                                  job(good, out("two"), {in("a.tif"), in("gone.tif")})});
    run_on_worker(task);
    ASSERT_EQ(task.errors().size(), 2);
    EXPECT_EQ(task.errors()[0].file, in("missing.tif"));
    EXPECT_EQ(task.errors()[1].file, in("gone.tif"));
    EXPECT_TRUE(task.errors()[1].message.contains("can't be opened")) << task.errors()[1].message.toStdString();
    EXPECT_EQ(batch_task_files_in(out("one")), QStringList{"a - good.tiff"});
    EXPECT_EQ(batch_task_files_in(out("two")), QStringList{"a - good.tiff"});

    // A missing "format" costs each file one record.
    batchProcessingTask unformatted;
    unformatted.setJobs(zel::_config_params(), {job(good, out("three"), {in("a.tif"), in("a.tif")})});
    run_on_worker(unformatted);
    EXPECT_EQ(unformatted.errors().size(), 2);

    for (const QList<_batch_job>& jobs : {QList<_batch_job>{}, QList<_batch_job>{job(good, out("four"), {})}}) {
        batchProcessingTask empty;
        empty.setJobs(options({{"format", L"tiff"}}), jobs);
        run_on_worker(empty);
        EXPECT_FALSE(empty.has_error());
        EXPECT_TRUE(batch_task_files_in(out("four")).isEmpty());
    }
}

// A Cancel that arrives before the counting pass has ended is kept: the run
// processes nothing and records nothing, whether it came through the global
// reporter or through the task (the runner's Cancel).
TEST_F(BatchProcessingTask, CancelDuringTheCountingPassIsKept) {
    ASSERT_TRUE(batch_test_gradient(in("a.tif")));
    const QString good = batch_test_recipe(dir_, "good", "2.15.0", {"Brightness(1EV)"});
    for (bool through_task : {false, true}) {
        SCOPED_TRACE(through_task);
        _progress_reporter::get_instance()->reset();
        batchProcessingTask task;
        task.setJobs(options({{"format", L"tiff"}}), {job(good, out(), {in("a.tif")})});
        if (through_task)
            task.cancel();
        else
            _progress_reporter::get_instance()->cancel();
        task.run();
        EXPECT_FALSE(task.has_error());
        EXPECT_TRUE(_progress_reporter::get_instance()->is_cancelled());
        EXPECT_TRUE(batch_task_files_in(out()).isEmpty());
    }
}

// Cancel at every n-th report of a three-file batch, through the task and the
// worker thread: the outputs finished before the cancel are whole (equal to
// those of a complete run), in source order; nothing partial or temporary is
// left; no record; no file left open.
TEST_F(BatchProcessingTask, CancelAtEveryReportOfAThreeFileBatch) {
    for (const char* name : {"a.tif", "b.tif", "c.tif"})
        ASSERT_TRUE(batch_test_gradient(in(name), {"-depth", "16"}));
    const QString half = batch_test_recipe(dir_, "half", "2.15.0", {"Resize(50, 50, %)", "Brightness(1EV)"});
    const zel::_config_params tiff = options({{"format", L"tiff"}, {"tiff.type", L"16bit"}});
    const QList<_batch_job> jobs = {job(half, out(), {in("a.tif"), in("b.tif"), in("c.tif")})};
    const QStringList names = {"a - half.tiff", "b - half.tiff", "c - half.tiff"};

    // A complete run gives the reference outputs and the number of reports.
    std::vector<QByteArray> whole;
    QList<int> percents;
    {
        batchProcessingTask task;
        task.setJobs(tiff, jobs);
        run_on_worker(task, &percents);
        ASSERT_FALSE(task.has_error());
        ASSERT_EQ(batch_task_files_in(out()), names);
        for (const QString& name : names) whole.push_back(bytes_of(out() + "/" + name));
    }
    const int reports = int(percents.size());
    ASSERT_GT(reports, 3);
    // The counting pass sized the progress as files x (steps + 2): the load,
    // each step and the save of every file are one pass each, so a complete
    // run ends exactly at 100.
    EXPECT_EQ(percents.back(), 100);

    const int files_before = open_files();
    _progress_reporter* reporter = _progress_reporter::get_instance();
    _progress_reporter_dialog runner(nullptr, "Batch processing...");
    bool stopped_early = false;
    for (int n = 1; n <= reports; ++n) {
        SCOPED_TRACE(n);
        QDir(out()).removeRecursively();
        batchProcessingTask task;
        task.setJobs(tiff, jobs);
        std::atomic<int> seen{0};
        // The runner's own Cancel: the view's button calls it on the GUI thread.
        auto* view = static_cast<_headless_progress_view*>(runner.view());
        auto connection = QObject::connect(reporter, &_progress_reporter::report_progress, [&](int) {
            if (++seen == n) QMetaObject::invokeMethod(&runner, [view] { view->press_cancel(); });
        });
        runner.set_task(&task);
        EXPECT_TRUE(runner.run_task(true, true));
        QObject::disconnect(connection);

        EXPECT_FALSE(task.has_error()) << task.errors()[0].message.toStdString();
        const QStringList left = batch_task_files_in(out());
        ASSERT_LE(left.size(), 3) << left.join(", ").toStdString();
        if (left.size() < 3) stopped_early = true;
        for (int i = 0; i < left.size(); ++i) {
            EXPECT_EQ(left[i], names[i]);
            EXPECT_EQ(bytes_of(out() + "/" + left[i]), whole[size_t(i)]) << "not whole: " << left[i].toStdString();
        }
    }
    EXPECT_TRUE(stopped_early);
    EXPECT_EQ(open_files(), files_before);
}

// The batch road's halving and +1 EV agree with ImageMagick doing the same in
// linear light on the same 16-bit TIFF (its own resize filter): compare's
// normalised RMSE stays small.
TEST_F(BatchProcessingTask, AgreesWithImageMagickInLinearLight) {
    ASSERT_TRUE(batch_test_run("convert", {"-size", "600x400", "gradient:#201008-#a08060", "-swirl", "90",
                                           "-depth", "16", in("s.tif")}));
    const QString half = batch_test_recipe(dir_, "half", "2.15.0", {"Resize(50, 50, %)", "Brightness(1EV)"});
    batchProcessingTask task;
    task.setJobs(options({{"format", L"tiff"}, {"tiff.type", L"16bit"}}), {job(half, out(), {in("s.tif")})});
    run_on_worker(task);
    ASSERT_FALSE(task.has_error()) << task.errors()[0].message.toStdString();
    // ImageMagick's normalised RMSE between our output and its own.
    const auto rmse_against = [&](const QStringList& steps) {
        const QString peer = dir_ + "/peer.tif";
        QFile::remove(peer);
        EXPECT_TRUE(batch_test_run("convert", QStringList{in("s.tif"), "-colorspace", "RGB"} + steps +
                                                  QStringList{"-colorspace", "sRGB", "-depth", "16", peer}));
        QByteArray text;
        // compare exits with 1 when the images differ at all; the metric counts.
        batch_test_run("compare", {"-metric", "RMSE", out() + "/s - half.tiff", peer, "null:"}, &text);
        const int open = text.indexOf('('), close = text.indexOf(')');
        bool ok = false;
        const double value = open >= 0 && close > open ? text.mid(open + 1, close - open - 1).toDouble(&ok) : 0.0;
        EXPECT_TRUE(ok) << text.toStdString();
        return ok ? value : 1.0;
    };
    EXPECT_LT(rmse_against({"-resize", "50%", "-evaluate", "Multiply", "2"}), 0.002);
    // The measure tells: without the exposure the images are far apart.
    EXPECT_GT(rmse_against({"-resize", "50%"}), 0.05);
}
