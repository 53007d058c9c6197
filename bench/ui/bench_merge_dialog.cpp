// The Merge-to-HDR dialog's work that the user waits for:
// - grouping the files a folder search found into scenes of three and
//   filling the batch tree with them (1,000 files; goal at most 50 ms), and
//   the core grouping alone;
// - the Highlights Priority dialog's preview on 24 Mpx through the dialogs'
//   test host (real processor on the worker thread, display bitmap of the
//   result) beside the bare "wand-highlights" transformation run on a copy of
//   the same image (goal: within 5 %).
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include "app/task_test_support.h"
#include "app/ui/support/operation_host.h"
#include "core/app_identity.h"
#include "core/merge_scenes.h"
#include "core/zelinstance.h"
#include "ui/merge/automatic_tone_mapping_dlg.h"
#include "ui/merge/merge_hdr_dlg.h"
#include "ui/widgets/tree_widget_recipe.h"

namespace {

constexpr int kMergeDialogWidth = 6000;
constexpr int kMergeDialogHeight = 4000;
constexpr int kFound = 1000;

void merge_dialog_start() {
    set_application_identity();
    _zelinstance::get_instance();
}

// What a folder search hands over: full paths, numbered in name order.
QStringList found_files() {
    QStringList files;
    for (int i = 0; i < kFound; ++i)
        files << QStringLiteral("/home/user/Pictures/2026-12-15 bracket shoot/IMG_%1.CR2").arg(i + 1, 4, 10, QLatin1Char('0'));
    return files;
}

void BM_GroupFoundFiles_Core(benchmark::State& state) {
    const QStringList files = found_files();
    for (auto _ : state) {
        int counter = 1;
        benchmark::DoNotOptimize(group_merge_scenes(files, 3, counter));
    }
    state.counters["files"] = kFound;
}
BENCHMARK(BM_GroupFoundFiles_Core)->Unit(benchmark::kMillisecond)->UseRealTime();

// The dialog's share after the search: grouping, the tree's scene and image
// items with their check marks, the scene output names.
void BM_GroupFoundFiles_Dialog(benchmark::State& state) {
    merge_dialog_start();
    operationHost host(QStringLiteral("bench-merge-group"));
    QSettings().setValue(QStringLiteral("Settings/MergeShotsPerScene"), 3);
    const QStringList files = found_files();
    MergeHDRDlg dialog(&host);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(dialog.window())) {
        state.SkipWithError("the dialog was not shown (no window server?)");
        return;
    }
    dialog.tabWidget->setCurrentIndex(1);
    for (auto _ : state) {
        state.PauseTiming();
        dialog.on_removeAllButton_clicked();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        dialog.addFoundImages(files);
        // The tree drawn once with its new items.
        dialog.batchMergeTree->viewport()->repaint();
    }
    if (dialog.batchMergeTree->topLevelItemCount() != (kFound + 2) / 3)
        state.SkipWithError("wrong number of scenes");
    state.counters["files"] = kFound;
}
BENCHMARK(BM_GroupFoundFiles_Dialog)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

_operation_ui highlights_operation(operationHost& host) {
    automaticToneMappingDlg dialog(&host);
    return dialog.makeOperation();
}

void BM_HostPreview_HighlightsPriority(benchmark::State& state) {
    merge_dialog_start();
    operationHost host(QStringLiteral("bench-merge-highlights-host"));
    host.openImage(make_test_state(kMergeDialogWidth, kMergeDialogHeight));
    const _operation_ui op = highlights_operation(host);
    // Once untimed: the first preview also makes the first display bitmap.
    host.operationPreview(op, operationBaseDlg::previewCompute);
    for (auto _ : state) host.operationPreview(op, operationBaseDlg::previewCompute);
    if (!host.errors.isEmpty() || !host.task().resultImage() || !host.task().resultImage()->get_bitmap())
        state.SkipWithError("the preview failed");
    state.SetLabel(op.get_caption().toStdString());
}
BENCHMARK(BM_HostPreview_HighlightsPriority)->MinTime(3.0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareKernel_HighlightsPriority(benchmark::State& state) {
    merge_dialog_start();
    operationHost host(QStringLiteral("bench-merge-highlights-kernel"));
    host.openImage(make_test_state(kMergeDialogWidth, kMergeDialogHeight));
    const _operation_lib step = highlights_operation(host).get_operations().last();
    const zel::image::_internal_image* source = host.store()->current_image()->get_image();
    zel::image::_internal_image image(
        std::make_unique<zel::image::_internal_image_meta>(kMergeDialogWidth, kMergeDialogHeight, source->get_B0()));
    const std::size_t samples = std::size_t(kMergeDialogWidth) * kMergeDialogHeight;
    zel::_task_controller_dummy none;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy_n(source->get_channel_B().data(), samples, image.get_channel_B().data());
        std::copy_n(source->get_channel_e().data(), samples, image.get_channel_e().data());
        std::copy_n(source->get_channel_f().data(), samples, image.get_channel_f().data());
        image.get_meta().set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(source->get_B0()));
        state.ResumeTiming();
        _zelinstance::get_instance()->get_transform_driver()->run(step.get_name(), &image, step.get_params(), &none);
    }
    state.SetLabel(step.get_name());
}
BENCHMARK(BM_BareKernel_HighlightsPriority)->MinTime(3.0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
