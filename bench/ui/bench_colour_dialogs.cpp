// The colour and noise dialogs' own costs, with a 24 Mpx image open in the
// dialogs' test host: the saturation dialog's six chroma ramps rendered
// again (a display brightness or profile change), one tint edit (swatch and
// one ramp), and the noise preview on a 1920 x 1080 preview area with the
// dialog's defaults (crop, colour noise, the area's display bitmap).
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QTest>
#include <memory>

#include "app/task_test_support.h"
#include "app/ui/support/colour_scene.h"
#include "app/ui/support/operation_host.h"
#include "core/app_identity.h"
#include "core/zelinstance.h"
#include "ui/operations/noise_elimination_dlg.h"
#include "ui/operations/saturation_dlg.h"
#include "ui/operations/tint_dlg.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/slider_color.h"

namespace {

void colour_dialogs_start() {
    set_application_identity();
    _zelinstance::get_instance();
}

template <class Dialog>
Dialog* show(operationHost& host, benchmark::State& state) {
    auto* dialog = new Dialog(&host);
    host.showOperationDialog(dialog);
    if (!QTest::qWaitForWindowExposed(dialog->window())) {
        state.SkipWithError("the dialog was not shown (no window server?)");
        delete dialog;
        return nullptr;
    }
    return dialog;
}

void BM_Saturation_SixRamps(benchmark::State& state) {
    colour_dialogs_start();
    operationHost host(QStringLiteral("bench-saturation-ramps"));
    host.openImage(make_test_state(6000, 4000));
    auto* dialog = show<saturationDlg>(host, state);
    if (!dialog) return;
    for (auto _ : state) dialog->updateImages();
    if (dialog->gainSlider(0)->pixmap().size() != dialog->gainSlider(0)->size())
        state.SkipWithError("no ramp of the slider's size");
}
BENCHMARK(BM_Saturation_SixRamps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Tint_Edit(benchmark::State& state) {
    colour_dialogs_start();
    operationHost host(QStringLiteral("bench-tint-edit"));
    host.openImage(make_test_state(6000, 4000));
    auto* dialog = show<tintDlg>(host, state);
    if (!dialog) return;
    int step = 0;
    // Saturation and hue by turns: the swatch and the other slider's ramp.
    for (auto _ : state) {
        const int n = step++;
        if (n % 2)
            dialog->saturationEdit()->setText(QString::number(30 + n % 40));
        else
            dialog->hueEdit()->setText(QString::number(n % 360));
    }
}
BENCHMARK(BM_Tint_Edit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Noise_PreviewOnArea(benchmark::State& state) {
    colour_dialogs_start();
    operationHost host(QStringLiteral("bench-noise-preview"));
    host.openImage(make_colour_scene(6000, 4000, 0.05f));
    auto* dialog = show<noiseEliminationDlg>(host, state);
    if (!dialog) return;
    cQuad& area = host.noiseTool()->selection();
    area.setWidth(1920);
    area.setHeight(1080);
    area.setX(2000);
    area.setY(1500);
    const _operation_ui op = dialog->makeOperation();
    for (auto _ : state) host.operationPreview(op, operationBaseDlg::previewCompute);
    const _historic_image* result = host.task().resultImage();
    if (!host.errors.isEmpty() || !result || result->get_image()->get_width() != 1920)
        state.SkipWithError("the preview failed");
}
BENCHMARK(BM_Noise_PreviewOnArea)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library's share of that preview: the colour noise filter alone on an
// image of the area's size.
void BM_Noise_FilterOnAreaSize(benchmark::State& state) {
    colour_dialogs_start();
    const auto scene = make_colour_scene(1920, 1080, 0.05f);
    zel::_config_params chromatic;
    chromatic.set_float("nr-chromatic.sigma", 32.0f);
    chromatic.set_float("nr-chromatic.radius", 3.0f);
    for (auto _ : state) {
        auto result = run_library_steps(*scene->get_image(), {{"nr-chromatic", chromatic}});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Noise_FilterOnAreaSize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
