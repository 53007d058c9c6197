// The tone dialogs' previews on a 24 Mpx image, on the dialogs' test host
// (real processor on the worker thread, display bitmap of the result):
// - a release on the Brightness/Contrast dialog's brightness slider up to the
//   shown preview, the whole road of a brightness change (the dialog always
//   builds its three steps; goal at most 250 ms);
// - the halo-reducing steps at 2.5 % radius (about 100 pixels here), as the dialogs
//   build them: "3local-contrast" (Brightness/Contrast with "Reduce halo
//   artifact", local contrast power 1.5) and "3shadow-highlight"
//   (Shadow/Highlight with halo reduction, highlight power 0.7), each through
//   the host's preview beside the bare library transformation run on a copy
//   of the same image.
// The argument is the halo quality (1 Fast, 2 Optimal, 3 Quality).
#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include "app/task_test_support.h"
#include "app/ui/support/operation_host.h"
#include "core/app_identity.h"
#include "core/zelinstance.h"
#include "ui/operations/brightness_contrast_dlg.h"
#include "ui/operations/shadow_highlight_dlg.h"
#include "ui/widgets/slider_dblclk.h"

namespace {

constexpr int kToneDialogWidth = 6000;
constexpr int kToneDialogHeight = 4000;

void tone_dialogs_start() {
    set_application_identity();
    _zelinstance::get_instance();
}

QPoint groove_point(QSlider* slider, int position) {
    const int span = slider->maximum() - slider->minimum();
    const int x = 4 + (slider->width() - 8) * (position - slider->minimum()) / span;
    return slider->mapTo(slider->window(), QPoint(x, slider->height() / 2));
}

void set_text(QObject* dialog, const char* edit, const QString& text) {
    if (auto* e = dialog->findChild<QLineEdit*>(QLatin1String(edit))) e->setText(text);
}

void set_quality(QObject* dialog, int quality) {
    if (auto* halo = dialog->findChild<QCheckBox*>(QStringLiteral("checkReduceHalo"))) halo->setChecked(true);
    if (auto* slider = dialog->findChild<QSlider*>(QStringLiteral("sliderQuality"))) slider->setValue(quality);
}

// The halo step as the dialog builds it: Brightness/Contrast (kind 0) or
// Shadow/Highlight (kind 1).
_operation_ui dialog_operation(operationHost& host, int kind, int quality) {
    std::unique_ptr<operationBaseDlg> dialog;
    if (kind == 0) {
        dialog = std::make_unique<brightnessContrastDlg>(&host);
        set_text(dialog.get(), "editLocalContrast", QStringLiteral("1.5"));
    } else {
        dialog = std::make_unique<shadowHighlightDlg>(&host);
        set_text(dialog.get(), "editHighlight", QStringLiteral("0.7"));
    }
    set_quality(dialog.get(), quality);
    return dialog->makeOperation();
}

void BM_BrightnessContrast_SliderReleaseToPreview(benchmark::State& state) {
    tone_dialogs_start();
    operationHost host(QStringLiteral("bench-tone-release"));
    host.openImage(make_test_state(kToneDialogWidth, kToneDialogHeight));
    auto* dialog = new brightnessContrastDlg(&host);
    host.showOperationDialog(dialog);
    if (!QTest::qWaitForWindowExposed(dialog->window())) {
        state.SkipWithError("the dialog was not shown (no window server?)");
        delete dialog;
        return;
    }
    QWindow* window = dialog->window()->windowHandle();
    auto* slider = dialog->findChild<QSlider*>(QStringLiteral("sliderBrightness"));
    // One release first: the first preview also makes the view's first
    // display bitmap.
    dialog->setPreviewStatus(operationBaseDlg::previewShown);
    QTest::mouseClick(window, Qt::LeftButton, {}, groove_point(slider, 40));
    const int runsBefore = host.runs;
    int step = 0;
    for (auto _ : state) {
        // A shown preview with the box ticked: the release computes anew.
        state.PauseTiming();
        dialog->setPreviewStatus(operationBaseDlg::previewShown);
        const QPoint at = groove_point(slider, (step++ % 2) ? 12 : 48);
        state.ResumeTiming();
        // The host answers the preview signal directly: the click returns
        // with the preview's display bitmap made.
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
    }
    if (host.runs - runsBefore != int(state.iterations()) || !host.errors.isEmpty() || !host.shown())
        state.SkipWithError("a release showed no preview");
    state.counters["Mpx"] = double(kToneDialogWidth) * kToneDialogHeight / 1e6;
    delete dialog;
}
BENCHMARK(BM_BrightnessContrast_SliderReleaseToPreview)->MinTime(3.0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The host's preview of the dialog's whole operation (kind 0: the three
// Brightness/Contrast steps with "3local-contrast"; kind 1: the one
// "3shadow-highlight" step).
void BM_HostPreview_Halo(benchmark::State& state) {
    tone_dialogs_start();
    const int kind = int(state.range(0));
    operationHost host(QStringLiteral("bench-tone-host"));
    host.openImage(make_test_state(kToneDialogWidth, kToneDialogHeight));
    const _operation_ui op = dialog_operation(host, kind, int(state.range(1)));
    // Once untimed: the first preview also makes the first display bitmap.
    host.operationPreview(op, operationBaseDlg::previewCompute);
    for (auto _ : state) host.operationPreview(op, operationBaseDlg::previewCompute);
    if (!host.errors.isEmpty() || !host.task().resultImage() || !host.task().resultImage()->get_bitmap())
        state.SkipWithError("the preview failed");
    state.SetLabel(op.get_caption().toStdString());
}
BENCHMARK(BM_HostPreview_Halo)
    ->MinTime(2.0)
    ->ArgNames({"shadow_highlight", "quality"})
    ->ArgsProduct({{0, 1}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The bare transformation of the dialog's halo step, on a copy of the same
// working image refreshed before each run.
void BM_BareKernel_Halo(benchmark::State& state) {
    tone_dialogs_start();
    const int kind = int(state.range(0));
    operationHost host(QStringLiteral("bench-tone-kernel"));
    host.openImage(make_test_state(kToneDialogWidth, kToneDialogHeight));
    const _operation_ui op = dialog_operation(host, kind, int(state.range(1)));
    const _operation_lib step = op.get_operations().last();
    const zel::image::_internal_image* source = host.store()->current_image()->get_image();
    zel::image::_internal_image image(
        std::make_unique<zel::image::_internal_image_meta>(kToneDialogWidth, kToneDialogHeight, source->get_B0()));
    const std::size_t samples = std::size_t(kToneDialogWidth) * kToneDialogHeight;
    zel::_task_controller_dummy none;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy_n(source->get_channel_B().data(), samples, image.get_channel_B().data());
        std::copy_n(source->get_channel_e().data(), samples, image.get_channel_e().data());
        std::copy_n(source->get_channel_f().data(), samples, image.get_channel_f().data());
        state.ResumeTiming();
        _zelinstance::get_instance()->get_transform_driver()->run(step.get_name(), &image, step.get_params(), &none);
    }
    state.SetLabel(step.get_name());
}
BENCHMARK(BM_BareKernel_Halo)
    ->MinTime(2.0)
    ->ArgNames({"shadow_highlight", "quality"})
    ->ArgsProduct({{0, 1}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
