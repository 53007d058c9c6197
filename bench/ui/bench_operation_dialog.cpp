// The road of an adjustment preview: the dialog's share (a click on the
// slider's groove, i.e. press and release at a new position, up to the
// emitted operationPreview) and the host's whole preview of a "brightness"
// step (the processor's run on the worker thread plus the result's display
// bitmap), on a 24 Mpx image and on a screen-sized 2560 x 1440 one. The host
// is the dialogs' test host with the real processor and undo store.
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

#include "app/task_test_support.h"
#include "app/ui/support/brightness_test_dlg.h"
#include "app/ui/support/operation_host.h"
#include "core/app_identity.h"
#include "core/zelinstance.h"

namespace {

void operation_dialog_start() {
    set_application_identity();
    _zelinstance::get_instance();
}

_operation_ui brightness_step() {
    zel::_config_params p;
    p.set_float("brightness.EV", 0.4f);
    _operation_ui op(_operation_lib("brightness", p), kBrightnessContrast);
    op.set_caption(QStringLiteral("Brightness(0.40)"));
    return op;
}

void BM_DialogShare_SliderReleaseToPreview(benchmark::State& state) {
    operation_dialog_start();
    operationHost host(QStringLiteral("bench-dialog-share"));
    host.openImage(make_test_state(6000, 4000));
    auto* dialog = new brightnessTestDlg(&host);
    dialog->showDialog();
    if (!QTest::qWaitForWindowExposed(dialog->window())) {
        state.SkipWithError("the dialog was not shown (no window server?)");
        return;
    }
    // The main window's answer is not the dialog's share: the signal goes to
    // a counter only.
    int previews = 0;
    QObject::connect(dialog, &operationBaseDlg::operationPreview,
                     [&](const _operation_ui&, const operationBaseDlg::preview_status&) { ++previews; });
    QWindow* window = dialog->window()->windowHandle();
    QSlider* slider = dialog->slider;
    int step = 0;
    for (auto _ : state) {
        // A shown preview with the box ticked: the release computes anew.
        state.PauseTiming();
        dialog->setPreviewStatus(operationBaseDlg::previewShown);
        const int position = (step++ % 2) ? 30 : 70;
        const QPoint at = slider->mapTo(slider->window(), QPoint(4 + (slider->width() - 8) * position / 100,
                                                                 slider->height() / 2));
        state.ResumeTiming();
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
    }
    if (previews != int(state.iterations())) state.SkipWithError("a release sent no preview");
    delete dialog;
}
BENCHMARK(BM_DialogShare_SliderReleaseToPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostPreview_Brightness(benchmark::State& state) {
    operation_dialog_start();
    operationHost host(QStringLiteral("bench-host-preview"));
    host.openImage(make_test_state(int(state.range(0)), int(state.range(1))));
    const _operation_ui op = brightness_step();
    for (auto _ : state) host.operationPreview(op, operationBaseDlg::previewCompute);
    if (!host.errors.isEmpty() || !host.task().resultImage() || !host.task().resultImage()->get_bitmap())
        state.SkipWithError("the preview failed");
    state.counters["Mpx"] = double(state.range(0)) * double(state.range(1)) / 1e6;
}
BENCHMARK(BM_HostPreview_Brightness)
    ->Args({6000, 4000})
    ->Args({2560, 1440})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
