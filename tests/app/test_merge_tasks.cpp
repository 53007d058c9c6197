// test-link: TIFF::TIFF
// The merge tasks on the worker thread: a single merge hands out its states
// in order; a batch merge names its outputs without writing over earlier
// ones, goes on past a failing scene, writes files that independent tools
// (exrheader, tiffinfo) and our own QOR reader read, and makes a missing
// output folder. Cancelled at every report, neither leaves a result, a
// partial output, a swap file or a temporary file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/task_test_support.h"
#include "core/historic_image.h"
#include "core/merge_hdr_operation.h"
#include "support/brackets.h"
#include "task/merge_tasks.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"

namespace {

QString merge_task_scratch(const QString& name) { return app_test_scratch("merge_tasks", name); }

QList<QFileInfo> merge_task_infos(const std::vector<std::string>& paths) {
    QList<QFileInfo> out;
    for (const auto& p : paths) out << QFileInfo(QString::fromStdString(p));
    return out;
}

// Three scenes of three JPEG exposures each (2 EV apart, EXIF by exiftool).
struct merge_task_fixtures {
    zel_test::temp_folder dir;
    std::vector<std::vector<std::string>> scenes;
    std::vector<std::string> broken;  // the second scene with a truncated file
};
merge_task_fixtures* g_merge_task_fix = nullptr;

mergeHDROperation single(int mode) {
    mergeHDROperation op;
    op.setSourceFiles(merge_task_infos(g_merge_task_fix->scenes[0]));
    op.setDynamicRangeMappingMode(mode);
    op.setResultName("merged");
    op.buildOperation();
    return op;
}

mergeHDROperation batch(const QString& folder, const zel::_config_params& save, int mode, bool broken = false,
                        const QStringList& names = {"scene", "", "last"}) {
    mergeHDROperation op;
    op.setBatchMerge(true);
    QList<QList<QFileInfo>> scenes;
    for (std::size_t k = 0; k < g_merge_task_fix->scenes.size(); ++k)
        scenes << merge_task_infos(broken && k == 1 ? g_merge_task_fix->broken : g_merge_task_fix->scenes[k]);
    op.setScenes(scenes);
    op.setSceneOutputNames(names);
    op.setOutputFolder(folder);
    op.setSaveConfiguration(save);
    op.setDynamicRangeMappingMode(mode);
    op.buildOperation();
    return op;
}

zel::_config_params save_as(const wchar_t* format) {
    zel::_config_params p;
    p.set("format", format);
    return p;
}

QString fresh_folder(const QString& name) {
    const QString dir = merge_task_scratch(name);
    QDir(dir).removeRecursively();
    return dir;
}

QStringList merge_task_files_in(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList merge_task_temp_entries() {
    return QDir(QDir::tempPath()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Our own QOR reader's working image of a file.
std::unique_ptr<zel::image::_internal_image> read_qor(const QString& path) {
    zel::_config_params p;
    p.set("file", path.toStdWString());
    p.set("format", L"qor");
    zel::_task_controller_dummy none;
    return zel::io::input_driver_load_file(none, 1, p);
}

class MergeTasks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QSettings().clear();
        // A private temporary folder, so that swap files can be counted.
        const QString tmp = merge_task_scratch("tmp");
        QDir().mkpath(tmp);
        ::setenv("TMPDIR", tmp.toLocal8Bit().constData(), 1);
        start_library_for_tests();
        g_merge_task_fix = new merge_task_fixtures;
        for (int k = 0; k < 3; ++k) {
            zel_test::bracket_options o;
            o.scene = {160, 112, std::uint64_t(3 + k), 1.0};
            o.ev_steps = {-2.0, 0.0, 2.0};
            g_merge_task_fix->scenes.push_back(
                zel_test::make_bracket(o, g_merge_task_fix->dir.path(), "scene" + std::to_string(k)).paths);
        }
        g_merge_task_fix->broken = g_merge_task_fix->scenes[1];
        const QString cut = QString::fromStdString(g_merge_task_fix->dir.file("cut.jpg"));
        QFile whole(QString::fromStdString(g_merge_task_fix->broken[1]));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QFile part(cut);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(bytes.left(bytes.size() / 3));
        g_merge_task_fix->broken[1] = cut.toStdString();
    }
    static void TearDownTestSuite() {
        delete g_merge_task_fix;
        g_merge_task_fix = nullptr;
    }
    void SetUp() override { _progress_reporter::get_instance()->reset(); }
    void TearDown() override { _progress_reporter::get_instance()->reset(); }
};

}  // namespace

// Mode 0 gives one state, mode 2 the unmapped and the mapped state; the
// caller takes them, and a bracket of two sizes records the refusal.
TEST_F(MergeTasks, SingleMergeHandsOutItsStates) {
    _progress_reporter_dialog runner(nullptr, "Merging HDR image...");
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        mergeHDRTask task;
        task.setOperation(single(mode));
        runner.set_task(&task);
        EXPECT_TRUE(runner.run_task(true, true));
        EXPECT_FALSE(task.has_error()) << task.error_text().toStdString();
        EXPECT_EQ(_progress_reporter::get_instance()->steps(), mode ? 5 : 3);
        const QVector<_historic_image*> states = task.results();
        ASSERT_EQ(states.size(), mode ? 2 : 1);
        for (_historic_image* s : states) {
            ASSERT_NE(s->get_image(), nullptr);
            EXPECT_EQ(s->get_image()->get_width(), 160);
            // The unmapped state gets its display bitmap when it is shown.
            if (s != states.back()) {
                EXPECT_EQ(s->get_bitmap(), nullptr);
                s->update_bitmap();
            }
            ASSERT_NE(s->get_bitmap(), nullptr);
            EXPECT_EQ(s->get_bitmap()->get_width(), 160);
        }
        auto taken = task.take_results();
        EXPECT_EQ(taken.size(), std::size_t(states.size()));
        EXPECT_TRUE(task.results().isEmpty());
    }
    const QString other = merge_task_scratch("other.jpg");
    ASSERT_TRUE(run_tool("convert", {"-size", "112x160", "xc:gray50", other}));
    mergeHDROperation op = single(0);
    op.setSourceFiles(merge_task_infos(g_merge_task_fix->scenes[0]) << QFileInfo(other));
    op.buildOperation();
    mergeHDRTask task;
    task.setOperation(op);
    task.run();
    EXPECT_EQ(task.error_text(), "Merge images must all be of the same size");
    EXPECT_TRUE(task.results().isEmpty());
}

// scene.qor and scene(1).qor exist, so the first scene writes scene(2).qor;
// the unnamed second scene is "Scene2"; the steps are 2 per scene, 3 with a
// mapping; the folder is made when missing.
TEST_F(MergeTasks, BatchNamesStepsAndFolder) {
    struct row {
        int mode;
        int steps;
    };
    for (const row r : {row{0, 6}, row{2, 9}}) {
        SCOPED_TRACE(r.mode);
        const QString dir = fresh_folder(QStringLiteral("batch%1").arg(r.mode));
        const QString folder = dir + "/made/here";
        QDir().mkpath(folder);
        for (const char* name : {"scene.qor", "scene(1).qor"}) {
            QFile f(folder + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("an earlier result");
        }
        _progress_reporter_dialog runner(nullptr, "Merge to HDR...");
        batchMergeTask task;
        task.setOperation(batch(folder, save_as(L"qor"), r.mode));
        runner.set_task(&task);
        EXPECT_TRUE(runner.run_task(true, true));
        EXPECT_FALSE(task.has_error()) << (task.errors().isEmpty() ? "" : task.errors()[0].message.toStdString());
        EXPECT_EQ(_progress_reporter::get_instance()->steps(), r.steps);
        EXPECT_EQ(merge_task_files_in(folder),
                  (QStringList{"Scene2.qor", "last.qor", "scene(1).qor", "scene(2).qor", "scene.qor"}));
        for (const char* name : {"scene.qor", "scene(1).qor"}) {
            QFile f(folder + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("an earlier result"));
        }
        for (const char* name : {"scene(2).qor", "Scene2.qor", "last.qor"}) {
            auto image = read_qor(folder + "/" + name);
            ASSERT_NE(image, nullptr) << name;
            EXPECT_EQ(image->get_width(), 160);
            EXPECT_EQ(image->get_height(), 112);
        }
    }
    const QString missing = fresh_folder("absent") + "/deeper";
    batchMergeTask task;
    task.setOperation(batch(missing, save_as(L"qor"), 0));
    task.run();
    EXPECT_FALSE(task.has_error());
    EXPECT_EQ(merge_task_files_in(missing), (QStringList{"Scene2.qor", "last.qor", "scene.qor"}));
    EXPECT_EQ(batchMergeTask::unique_output_path("/x", "a.b.qor"), "/x/a.b.qor");
}

// A middle scene with a truncated exposure is listed under its output path
// and the other two are merged; OpenEXR (PIZ) and float TIFF outputs are read
// by exrheader and tiffinfo.
TEST_F(MergeTasks, BatchGoesOnPastAFailingSceneInEveryFormat) {
    zel::_config_params exr = save_as(L"exr");
    exr.set("exr.compression", L"piz");
    zel::_config_params tif = save_as(L"tiff");
    tif.set("tiff.type", L"float");
    struct row {
        const char* ext;
        zel::_config_params save;
    };
    for (const row& r : {row{"exr", exr}, row{"tiff", tif}, row{"qor", save_as(L"qor")}}) {
        SCOPED_TRACE(r.ext);
        const QString folder = fresh_folder(QStringLiteral("failing_%1").arg(r.ext));
        _progress_reporter_dialog runner(nullptr, "Merge to HDR...");
        batchMergeTask task;
        task.setOperation(batch(folder, r.save, 1, true));
        runner.set_task(&task);
        EXPECT_TRUE(runner.run_task(true, true));
        EXPECT_TRUE(task.has_error());
        ASSERT_EQ(task.errors().size(), 1);
        EXPECT_EQ(task.errors()[0].file, QDir(folder).filePath(QStringLiteral("Scene2.%1").arg(r.ext)));
        EXPECT_FALSE(task.errors()[0].message.isEmpty());
        const QString first = QDir(folder).filePath(QStringLiteral("scene.%1").arg(r.ext));
        const QString last = QDir(folder).filePath(QStringLiteral("last.%1").arg(r.ext));
        EXPECT_EQ(merge_task_files_in(folder), (QStringList{QFileInfo(last).fileName(), QFileInfo(first).fileName()}));
        for (const QString& path : {first, last}) {
            QByteArray out;
            if (QString(r.ext) == "exr") {
                ASSERT_TRUE(run_tool("exrheader", {path}, &out));
                EXPECT_TRUE(out.contains("piz")) << out.toStdString();
                EXPECT_TRUE(out.contains("(0 0) - (159 111)")) << out.toStdString();
            } else if (QString(r.ext) == "tiff") {
                ASSERT_TRUE(run_tool("tiffinfo", {path}, &out));
                EXPECT_TRUE(out.contains("Image Width: 160 Image Length: 112")) << out.toStdString();
                EXPECT_TRUE(out.contains("IEEE floating point")) << out.toStdString();
            } else {
                auto image = read_qor(path);
                ASSERT_NE(image, nullptr);
                EXPECT_EQ(image->get_width(), 160);
            }
        }
    }
}

// Cancelled at every n-th report: no result, no error, no swap file left in
// the temporary folder; the completed run hands out its states.
TEST_F(MergeTasks, SingleMergeCancelledAtEveryReport) {
    const QStringList temp_before = merge_task_temp_entries();
    _progress_reporter_dialog runner(nullptr, "Merging HDR image...");
    bool completed = false;
    for (int n = 1; n < 200 && !completed; ++n) {
        SCOPED_TRACE(n);
        mergeHDRTask task;
        task.setOperation(single(2));
        completed = run_cancelled_at(runner, task, n) || !task.results().isEmpty();
        EXPECT_FALSE(task.has_error()) << task.error_text().toStdString();
        if (completed)
            EXPECT_EQ(task.results().size(), 2);
        else
            EXPECT_TRUE(task.results().isEmpty());
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(merge_task_temp_entries(), temp_before);
}

// Cancelled at every n-th report: only whole outputs of finished scenes, no
// temporary file beside them, no error; the completed run writes all three.
TEST_F(MergeTasks, BatchMergeCancelledAtEveryReport) {
    const QStringList temp_before = merge_task_temp_entries();
    const QString folder = merge_task_scratch("cancelled");
    _progress_reporter_dialog runner(nullptr, "Merge to HDR...");
    bool completed = false;
    for (int n = 1; n < 200 && !completed; ++n) {
        SCOPED_TRACE(n);
        QDir(folder).removeRecursively();
        batchMergeTask task;
        task.setOperation(batch(folder, save_as(L"qor"), 2));
        const bool early = run_cancelled_at(runner, task, n);
        EXPECT_FALSE(task.has_error()) << (task.errors().isEmpty() ? "" : task.errors()[0].message.toStdString());
        const QStringList written = merge_task_files_in(folder);
        completed = early || written.size() == 3;
        const QStringList order{"scene.qor", "Scene2.qor", "last.qor"};
        for (int k = 0; k < written.size(); ++k) {
            ASSERT_TRUE(order.contains(written[k])) << written[k].toStdString();
            auto image = read_qor(folder + "/" + written[k]);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->get_width(), 160);
        }
        if (completed) {
            EXPECT_EQ(written.size(), 3);
        }
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(merge_task_temp_entries(), temp_before);
}
