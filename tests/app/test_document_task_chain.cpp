// The document's tasks as the main window chains them on the worker thread:
// open a file, apply an operation, store the result with its operation, undo,
// redo, each cancelled at every n-th report. A cancelled task hands out no
// result and leaves the undo store exactly as it was; in the end no swap file
// is left behind. Also the display rebuild and the undo store task on their
// own.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/task_controller.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "app/app_test_support.h"
#include "app/task_test_support.h"
#include "core/historic_image.h"
#include "core/operation.h"
#include "core/undo_redo_manager.h"
#include "core/zelinstance.h"
#include "helpers/image/image_converter.h"
#include "task/image_tasks.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"
#include "task/store_undo_task.h"
#include "task/update_images_task.h"

namespace {

_operation_ui chain_brightness_twice() {
    QList<_operation_lib> steps;
    for (int i = 0; i < 2; ++i) {
        zel::_config_params p;
        p.set("brightness.EV", L"0.4");
        steps << _operation_lib("brightness", p);
    }
    return _operation_ui(steps, 1);
}

// The shared runner helper; every run here must start on the runner.
bool run_started_cancelled_at(_progress_reporter_dialog& runner, _progress_task& task, int n) {
    bool started = false;
    const bool ran_out = run_cancelled_at(runner, task, n, &started);
    EXPECT_TRUE(started);
    return ran_out;
}

QByteArray bitmap_bytes(const _historic_image* state) {
    const _bitmap_image_rgb32* bitmap = state ? state->get_bitmap() : nullptr;
    if (!bitmap || !bitmap->get_data()) return {};
    return QByteArray(reinterpret_cast<const char*>(bitmap->get_data()), qsizetype(bitmap->byte_count()));
}

// Everything of the store a cancelled task must not change.
struct store_snapshot {
    int undo = 0, redo = 0, undo_ops = 0, redo_ops = 0;
    _historic_image* current = nullptr;
    bool resident = false;
    std::vector<const _historic_image*> states;
    QByteArray pixels;
    bool operator==(const store_snapshot&) const = default;
};

store_snapshot snapshot(const _undo_redo_manager& store) {
    store_snapshot s;
    s.undo = store.undo_count();
    s.redo = store.redo_count();
    s.undo_ops = store.undo_operation_count();
    s.redo_ops = store.redo_operation_count();
    s.current = store.current_image();
    s.resident = s.current && s.current->is_resident();
    for (const auto& state : store.undo_states()) s.states.push_back(state.get());
    for (const auto& state : store.redo_states()) s.states.push_back(state.get());
    s.pixels = bitmap_bytes(s.current);
    return s;
}

QStringList temporary_files() {
    return QDir(QDir::tempPath()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class DocumentTaskChain : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_library_for_tests(); }
    void SetUp() override { _progress_reporter::get_instance()->reset(); }
    void TearDown() override {
        _zelinstance::get_instance()->get_image_converter()->set_display_brightness(0.0f);
        _progress_reporter::get_instance()->reset();
    }
};

}  // namespace

// Open, operation, store, undo, redo; each task cancelled at its first,
// second, ... report until it runs to the end.
TEST_F(DocumentTaskChain, EveryTaskCancelledAtEveryReport) {
    const QStringList files_before = temporary_files();
    const QString path = app_test_scratch("chain", "photo.tif");
    {
        QFile::remove(path);
        auto original = make_test_state(240, 160);
        zel::_config_params params;
        params.set("file", path.toStdWString());
        params.set("format", L"tiff");
        params.set("tiff.type", L"16bit");
        imageSaveTask save;
        save.setImage(original.get(), params);
        save.run();
        ASSERT_FALSE(save.has_error()) << save.error_text().toStdString();
    }
    const QStringList files_with_fixture = temporary_files();

    auto store = _undo_redo_manager::create();
    _progress_reporter_dialog runner(nullptr, "Loading image");
    const int max_reports = 400;

    // Open: a cancelled load hands out nothing; the store stays empty.
    int cancelled = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, max_reports);
        SCOPED_TRACE(testing::Message() << "load, cancel at report " << n);
        const store_snapshot before = snapshot(*store);
        _image_loader_task load(path);
        const bool ran_out = run_started_cancelled_at(runner, load, n);
        EXPECT_FALSE(load.has_error()) << load.error_text().toStdString();
        if (!ran_out && _progress_reporter::get_instance()->is_cancelled() && !load.result()) {
            EXPECT_EQ(snapshot(*store), before);
            ++cancelled;
            continue;
        }
        // A cancel at the very last report comes after the state was made.
        ASSERT_NE(load.result(), nullptr);
        store->push_image(load.take_result());  // the main window installs it
        break;
    }
    EXPECT_GT(cancelled, 0);
    ASSERT_EQ(store->undo_count(), 1);
    _historic_image* opened = store->current_image();

    // Operation and storing: a cancelled operation hands out nothing and the
    // store is unchanged; a finished one is stored with its operation by a
    // StoreUndoTask.
    const _operation_ui operation = chain_brightness_twice();
    runner.set_label_text(operation.translated_type_name());
    std::unique_ptr<_historic_image> result;
    cancelled = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, max_reports);
        SCOPED_TRACE(testing::Message() << "operation, cancel at report " << n);
        const store_snapshot before = snapshot(*store);
        _operation_task task;
        task.set_operation(store->current_image(), operation);
        run_started_cancelled_at(runner, task, n);
        EXPECT_FALSE(task.has_error()) << task.error_text().toStdString();
        EXPECT_EQ(snapshot(*store), before);
        if (!task.resultImage()) {
            ++cancelled;
            continue;
        }
        result = task.release_result();
        break;
    }
    EXPECT_GT(cancelled, 0);
    // Storing reports no progress, so a cancel never reaches it: it runs
    // to the end even when Cancel was pressed at its first report.
    runner.set_label_text("Storing the undo");
    {
        StoreUndoTask task;
        _historic_image* state = result.get();
        task.set(std::move(result), &operation, store.get());
        EXPECT_TRUE(run_started_cancelled_at(runner, task, 1));
        EXPECT_FALSE(task.has_error()) << task.error_text().toStdString();
        EXPECT_EQ(store->current_image(), state);
    }
    ASSERT_EQ(store->undo_count(), 2);
    ASSERT_EQ(store->undo_operation_count(), 1);
    ASSERT_NE(store->current_image(), opened);
    EXPECT_FALSE(opened->is_resident());
    const store_snapshot after_operation = snapshot(*store);

    // Undo, then redo: a cancelled step leaves the store as it was, with the
    // same current state resident and showing the same pixels.
    struct step_case {
        const char* label;
        int direction;
        int undo_after, redo_after;
    };
    for (const step_case step : {step_case{"Undo", 0, 1, 1}, step_case{"Redo", 1, 2, 0}}) {
        runner.set_label_text(step.label);
        cancelled = 0;
        for (int n = 1;; ++n) {
            ASSERT_LT(n, max_reports);
            SCOPED_TRACE(testing::Message() << step.label << ", cancel at report " << n);
            const store_snapshot before = snapshot(*store);
            _undoredo_task task;
            task.set(store.get(), step.direction, 1);
            run_started_cancelled_at(runner, task, n);
            EXPECT_FALSE(task.has_error()) << task.error_text().toStdString();
            if (store->current_image() == before.current) {
                EXPECT_EQ(snapshot(*store), before);
                ++cancelled;
                continue;
            }
            EXPECT_EQ(store->undo_count(), step.undo_after);
            EXPECT_EQ(store->redo_count(), step.redo_after);
            EXPECT_TRUE(store->current_image()->is_resident());
            break;
        }
        EXPECT_GT(cancelled, 0);
    }
    // Back where the operation left it: same states, same pixels.
    EXPECT_EQ(snapshot(*store), after_operation);

    // Every swap file goes with the store.
    store.reset();
    EXPECT_EQ(temporary_files(), files_with_fixture);
    QFile::remove(path);
    EXPECT_EQ(temporary_files(), files_before);
}

// A display rebuild cancelled at any report keeps the old bitmap; the
// finished one shows the new display brightness.
TEST_F(DocumentTaskChain, DisplayRebuildCancelledKeepsTheOldBitmap) {
    auto state = make_test_state(300, 200);
    const _bitmap_image_rgb32* old_bitmap = state->get_bitmap();
    const QByteArray old_pixels = bitmap_bytes(state.get());
    const float old_exposure = old_bitmap->get_display_exposure();
    _zelinstance::get_instance()->get_image_converter()->set_display_brightness(1.0f);
    _progress_reporter_dialog runner(nullptr, "Updating image");
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 400);
        SCOPED_TRACE(n);
        updateImagesTask task;
        task.setImage(state.get());
        run_started_cancelled_at(runner, task, n);
        EXPECT_FALSE(task.has_error()) << task.error_text().toStdString();
        if (state->get_bitmap() == old_bitmap) {
            EXPECT_EQ(bitmap_bytes(state.get()), old_pixels);
            EXPECT_EQ(state->get_bitmap()->get_display_exposure(), old_exposure);
            continue;
        }
        break;
    }
    EXPECT_EQ(state->get_bitmap()->get_display_exposure(), 1.0f);
    EXPECT_NE(bitmap_bytes(state.get()), old_pixels);

    // A state without a working image (parked) has nothing to rebuild.
    updateImagesTask none;
    none.run();
    EXPECT_FALSE(none.has_error());
}

// The store task pushes the state, the operation, both or neither; a state
// it was given but never ran with is deleted with the task.
TEST_F(DocumentTaskChain, StoreUndoTaskPushesWhatItHas) {
    auto store = _undo_redo_manager::create();
    store->push_image(make_test_state(20, 10, 0.1f));
    const _operation_ui operation = chain_brightness_twice();
    {
        StoreUndoTask task;
        task.set(make_test_state(20, 10, 0.2f), &operation, store.get());
        task.run();
        EXPECT_FALSE(task.has_error());
        EXPECT_EQ(store->undo_count(), 2);
        EXPECT_EQ(store->undo_operation_count(), 1);
        EXPECT_EQ(store->undo_operation_name(), operation.translated_type_name());
    }
    {
        StoreUndoTask task;  // a state only (the manual white balance)
        task.set(make_test_state(20, 10, 0.3f), nullptr, store.get());
        task.run();
        EXPECT_EQ(store->undo_count(), 3);
        EXPECT_EQ(store->undo_operation_count(), 1);
    }
    {
        StoreUndoTask task;  // no store: nothing happens, the state is deleted
        task.set(make_test_state(20, 10, 0.4f), &operation, nullptr);
        task.run();
        EXPECT_FALSE(task.has_error());
    }
    {
        StoreUndoTask task;  // never run: the state goes with the task
        task.set(make_test_state(20, 10, 0.5f), &operation, store.get());
    }
    {
        StoreUndoTask task;  // the current state again changes nothing
        task.set(store->current_image(), nullptr, store.get());
        task.run();
        EXPECT_EQ(store->undo_count(), 3);
    }
    {
        StoreUndoTask task;  // nor does it delete the store's state unrun
        task.set(store->current_image(), nullptr, store.get());
    }
    EXPECT_EQ(store->undo_count(), 3);
    EXPECT_EQ(store->undo_operation_count(), 1);
    EXPECT_TRUE(store->current_image()->is_resident());
}
