// test-link: TIFF::TIFF
// The document tasks run directly and on the worker thread: saves cancelled
// at every report keep the old file, completed ones are read by independent
// tools; a failed load records the library's text, a cancelled one nothing;
// operations cancelled at every report hand nothing out; undo and redo steps
// below 1 are one step.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/task_controller.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "app/app_test_support.h"
#include "app/task_test_support.h"
#include "core/historic_image.h"
#include "core/operation.h"
#include "core/undo_redo_manager.h"
#include "task/image_tasks.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"

namespace {

QString tasks_scratch(const QString& name) { return app_test_scratch("tasks", name); }

bool tool_output(const QString& program, const QStringList& args, QByteArray* out) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    *out = p.readAllStandardOutput();
    return true;
}

_operation_ui tasks_brightness_twice() {
    QList<_operation_lib> steps;
    for (int i = 0; i < 2; ++i) {
        zel::_config_params p;
        p.set("brightness.EV", L"0.3");
        steps << _operation_lib("brightness", p);
    }
    return _operation_ui(steps, 1);
}

// One brightness step of -0.7 EV.
_operation_ui tasks_darker() {
    zel::_config_params p;
    p.set("brightness.EV", L"-0.7");
    return _operation_ui(QList<_operation_lib>{_operation_lib("brightness", p)}, 1);
}

// The two states hold the same working image, bit for bit.
void expect_same_working_images(const _historic_image* x, const _historic_image* y) {
    const zel::image::_internal_image* a = x->get_image();
    const zel::image::_internal_image* b = y->get_image();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->get_B0(), b->get_B0());
    const std::pair<const zel::_channel<float>*, const zel::_channel<float>*> planes[] = {
        {&a->get_channel_B(), &b->get_channel_B()},
        {&a->get_channel_e(), &b->get_channel_e()},
        {&a->get_channel_f(), &b->get_channel_f()}};
    for (const auto& [p, q] : planes) {
        ASSERT_EQ(p->size(), q->size());
        EXPECT_EQ(std::memcmp(p->data(), q->data(), std::size_t(p->size()) * sizeof(float)), 0);
    }
}

class ImageTasks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_library_for_tests(); }
    void SetUp() override { _progress_reporter::get_instance()->reset(); }
    void TearDown() override { _progress_reporter::get_instance()->reset(); }
};

}  // namespace

TEST_F(ImageTasks, SaveCancelledAtEveryReportKeepsTheTarget) {
    auto state = make_test_state(300, 200);
    const QString dir = tasks_scratch("save");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString path = dir + "/photo.tif";
    const QByteArray old_bytes("the user's old photograph");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(old_bytes);
    }
    zel::_config_params params;
    params.set("file", path.toStdWString());
    params.set("format", L"tiff");
    params.set("tiff.type", L"16bit");
    _progress_reporter_dialog runner(nullptr, "Saving image...");
    bool completed = false;
    for (int n = 1; n < 200 && !completed; ++n) {
        SCOPED_TRACE(n);
        imageSaveTask task;
        task.setImage(state.get(), params);
        const bool ended_early = run_cancelled_at(runner, task, n);
        EXPECT_FALSE(task.has_error()) << task.error_text().toStdString();
        QFile target(path);
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        // A cancel at the very last report comes after the file was written.
        completed = ended_early || target.readAll() != old_bytes;
        if (!completed) {
            EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"photo.tif"});
        }
    }
    ASSERT_TRUE(completed);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"photo.tif"});
    QByteArray out;
    ASSERT_TRUE(tool_output("tiffinfo", {path}, &out));
    EXPECT_TRUE(out.contains("Image Width: 300 Image Length: 200")) << out.toStdString();
    EXPECT_TRUE(out.contains("Bits/Sample: 16")) << out.toStdString();
    ASSERT_TRUE(tool_output("exiftool", {"-s", "-ImageWidth", "-BitsPerSample", path}, &out));
    EXPECT_TRUE(out.contains("300")) << out.toStdString();
    EXPECT_TRUE(out.contains("16 16 16")) << out.toStdString();
}

// A save into a folder that does not exist records the library's text.
TEST_F(ImageTasks, FailedSaveRecordsItsText) {
    auto state = make_test_state(32, 16);
    zel::_config_params params;
    params.set("file", tasks_scratch("missing/photo.tif").toStdWString());
    params.set("format", L"tiff");
    imageSaveTask task;
    task.setImage(state.get(), params);
    task.run();
    EXPECT_TRUE(task.has_error());
    EXPECT_FALSE(QFileInfo::exists(tasks_scratch("missing/photo.tif")));
}

// A failed load records the library's own text, directly and on the worker.
TEST_F(ImageTasks, FailedLoadRecordsTheLibraryText) {
    const QString path = tasks_scratch("broken.tif");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        static const char bytes[] = "II*\0garbage that is no image";
        f.write(bytes, sizeof bytes - 1);
    }
    QString expected;
    try {
        _historic_image::load_from_file(path, 0);
    } catch (const std::exception& e) {
        expected = QString::fromUtf8(e.what());
    }
    ASSERT_FALSE(expected.isEmpty());
    {
        _image_loader_task task(path);
        task.run();
        EXPECT_EQ(task.error_text(), expected);
        EXPECT_EQ(task.result(), nullptr);
    }
    {
        _progress_reporter_dialog runner(nullptr, "Loading image");
        _image_loader_task task(path);
        runner.set_task(&task);
        EXPECT_TRUE(runner.run_task(true, true));
        EXPECT_EQ(task.error_text(), expected);
        EXPECT_EQ(task.take_result(), nullptr);
    }
}

TEST_F(ImageTasks, LoadCancelledAtEveryReportRecordsNothing) {
    auto state = make_test_state(200, 150);
    const QString path = tasks_scratch("load.tif");
    QFile::remove(path);
    zel::_config_params params;
    params.set("file", path.toStdWString());
    params.set("format", L"tiff");
    {
        imageSaveTask save;
        save.setImage(state.get(), params);
        save.run();
        ASSERT_FALSE(save.has_error()) << save.error_text().toStdString();
    }
    _progress_reporter_dialog runner(nullptr, "Loading image");
    bool completed = false;
    for (int n = 1; n < 200 && !completed; ++n) {
        SCOPED_TRACE(n);
        _image_loader_task task(path);
        // A cancel at the very last report comes after the state was made.
        completed = run_cancelled_at(runner, task, n) || task.result() != nullptr;
        EXPECT_FALSE(task.has_error()) << task.error_text().toStdString();
        if (completed) {
            ASSERT_NE(task.result(), nullptr);
            EXPECT_EQ(task.result()->get_image()->get_width(), 200);
        } else {
            EXPECT_EQ(task.result(), nullptr);
        }
    }
    EXPECT_TRUE(completed);
}

// An operation cancelled at every report hands out no result and no error;
// the completed one hands out its state once.
TEST_F(ImageTasks, OperationCancelledAtEveryReportHandsNothingOut) {
    auto source = make_test_state(256, 192);
    _progress_reporter_dialog runner(nullptr, "Applying");
    bool completed = false;
    for (int n = 1; n < 300 && !completed; ++n) {
        SCOPED_TRACE(n);
        _operation_task task;
        task.set_operation(source.get(), tasks_brightness_twice());
        completed = run_cancelled_at(runner, task, n) || task.resultImage() != nullptr;
        EXPECT_FALSE(task.has_error()) << task.error_text().toStdString();
        if (completed) {
            auto result = task.release_result();
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(task.resultImage(), nullptr);
            EXPECT_NE(result.get(), source.get());
        } else {
            EXPECT_EQ(task.resultImage(), nullptr);
        }
    }
    EXPECT_TRUE(completed);
    // An unknown step records the library's text and no result.
    _operation_task task;
    task.set_operation(source.get(), _operation_ui(QList<_operation_lib>{_operation_lib("no such step")}, 1));
    task.run();
    EXPECT_EQ(task.error_text(), "Transformation not found");
    EXPECT_EQ(task.resultImage(), nullptr);
    // Running again drops an unreleased result before making the next one.
    task.set_operation(source.get(), tasks_brightness_twice());
    task.run();
    ASSERT_NE(task.resultImage(), nullptr);
    task.run();
    ASSERT_NE(task.resultImage(), nullptr);
    task.discard_result();
    EXPECT_EQ(task.resultImage(), nullptr);
}

// The next operation given to the task drops a result it still holds; that
// result's planes serve the next run's copy of the source (planes of 16 MB,
// which the block cache keeps), and the run gives the very values of a
// task that never held anything. A task given an operation and destroyed
// without running frees them too (the sanitizer build checks for leaks).
TEST_F(ImageTasks, NextOperationDropsTheHeldResultAndReusesItsPlanes) {
    auto source = make_test_state(2048, 2048);
    _progress_reporter_dialog runner(nullptr, "Applying");
    _operation_task fresh;
    fresh.set_operation(source.get(), tasks_brightness_twice());
    ASSERT_TRUE(run_cancelled_at(runner, fresh, 1000));
    ASSERT_NE(fresh.resultImage(), nullptr);

    _operation_task task;
    task.set_operation(source.get(), tasks_darker());
    ASSERT_TRUE(run_cancelled_at(runner, task, 1000));
    ASSERT_NE(task.resultImage(), nullptr);
    task.set_operation(source.get(), tasks_brightness_twice());
    EXPECT_EQ(task.resultImage(), nullptr);
    ASSERT_TRUE(run_cancelled_at(runner, task, 1000));
    ASSERT_NE(task.resultImage(), nullptr);
    expect_same_working_images(task.resultImage(), fresh.resultImage());
    const _bitmap_image_rgb32* shown = task.resultImage()->get_bitmap();
    const _bitmap_image_rgb32* expected = fresh.resultImage()->get_bitmap();
    ASSERT_TRUE(shown && expected);
    EXPECT_EQ(std::memcmp(_bitmap_image_rgb32::get_data(shown), _bitmap_image_rgb32::get_data(expected),
                          std::size_t(2048) * 2048 * 4),
              0);

    // Given an operation, destroyed without running.
    _operation_task unrun;
    unrun.set_operation(source.get(), tasks_brightness_twice());
    ASSERT_TRUE(run_cancelled_at(runner, unrun, 1000));
    unrun.set_operation(source.get(), tasks_brightness_twice());
}

// A result the task still holds, given back to it as the next source, is
// kept (neither recycled nor deleted) and gives what a task that does not
// hold it makes of it; given another source, the task lets it go.
TEST_F(ImageTasks, AHeldResultGivenAsTheSourceIsKept) {
    auto source = make_test_state(256, 192);
    _progress_reporter_dialog runner(nullptr, "Applying");
    _operation_task task;
    task.set_operation(source.get(), tasks_darker());
    ASSERT_TRUE(run_cancelled_at(runner, task, 1000));
    const _historic_image* held = task.resultImage();
    ASSERT_NE(held, nullptr);
    _operation_task fresh;
    fresh.set_operation(held, tasks_brightness_twice());
    ASSERT_TRUE(run_cancelled_at(runner, fresh, 1000));
    ASSERT_NE(fresh.resultImage(), nullptr);

    task.set_operation(held, tasks_brightness_twice());
    ASSERT_NE(held->get_image(), nullptr);
    EXPECT_EQ(held->get_image()->get_width(), 256);
    ASSERT_TRUE(run_cancelled_at(runner, task, 1000));
    ASSERT_NE(task.resultImage(), nullptr);
    EXPECT_NE(task.resultImage(), held);
    expect_same_working_images(task.resultImage(), fresh.resultImage());
    // Another source: the former result goes (the sanitizer build checks
    // that nothing leaks or is freed twice).
    task.set_operation(source.get(), tasks_brightness_twice());
    ASSERT_TRUE(run_cancelled_at(runner, task, 1000));
    EXPECT_NE(task.resultImage(), nullptr);
}

// Steps below 1 are one step, for undo and for redo, on the worker thread.
TEST_F(ImageTasks, UndoRedoStepsBelowOneAreOneStep) {
    struct step_case {
        int steps;
    };
    for (const step_case c : {step_case{0}, step_case{-3}}) {
        SCOPED_TRACE(c.steps);
        auto store = _undo_redo_manager::create();
        for (int i = 0; i < 4; ++i) store->push_image(make_test_state(24, 16, 0.1f * float(i + 1)));
        ASSERT_EQ(store->undo_count(), 4);
        _progress_reporter_dialog runner(nullptr, "Undo");
        _undoredo_task undo;
        undo.set(store.get(), 0, c.steps);
        EXPECT_EQ(undo.steps(), 1);
        runner.set_task(&undo);
        EXPECT_TRUE(runner.run_task(false, false));
        EXPECT_FALSE(undo.has_error());
        EXPECT_EQ(store->undo_count(), 3);
        EXPECT_EQ(store->redo_count(), 1);

        runner.set_label_text("Redo");
        _undoredo_task redo;
        redo.set(store.get(), 1, c.steps);
        runner.set_task(&redo);
        EXPECT_TRUE(runner.run_task(false, false));
        EXPECT_FALSE(redo.has_error());
        EXPECT_EQ(store->undo_count(), 4);
        EXPECT_EQ(store->redo_count(), 0);

        // Another direction does nothing.
        _undoredo_task other;
        other.set(store.get(), 2, 1);
        other.run();
        EXPECT_EQ(store->undo_count(), 4);
    }
}
