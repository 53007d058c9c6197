// The colour-tuning dialog's costs: the influence view drawn again for a new
// source (a pipette click, aimed at 30 ms at most), the button check with
// three rows (aimed at 0.5 ms), and a three-pair preview through the test
// host on a 24 Mpx image against the bare transformation on the same image
// (the preview adds the copy and the display bitmap; aimed at 5 % more).
#include <QTest>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include <zel/color/color.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include "app/ui/support/operation_host.h"
#include "core/app_identity.h"
#include "core/color_tuning.h"
#include "core/historic_image.h"
#include "core/zelinstance.h"
#include "ui/operations/color_tuning_dlg.h"
#include "ui/widgets/color_samples_widget.h"

namespace {

void color_tuning_start() {
    set_application_identity();
    _zelinstance::get_instance();
}

// width x height pixels; the first three blocks of 8 columns hold colours
// far apart (chroma, hue in degrees), the rest a slow hue sweep.
std::unique_ptr<_historic_image> make_state(int width, int height) {
    const float chroma[] = {0.2f, 0.5f, 0.4f}, hue[] = {40.0f, 200.0f, 300.0f};
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, 0.2f));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int i = x / 8;
            const float c = i < 3 ? chroma[i] : 0.05f + 0.4f * float(y) / float(height);
            const float h = i < 3 ? hue[i] : 360.0f * float(x) / float(width);
            const zel::color::_color bch(zel::color::CCS_bch, 0.9f, c, float(h * std::numbers::pi / 180.0));
            const zel::color::_color qor = zel::color::_color::init_qor(bch, -1.0f);
            image->get_channel_B()[y][x] = qor.components[0];
            image->get_channel_e()[y][x] = qor.components[1];
            image->get_channel_f()[y][x] = qor.components[2];
        }
    zel::_task_controller_dummy none;
    return _historic_image::from_working_image(*image, none);
}

// A dialog on the host with `pairs` rows, each source picked from its block
// and its target moved a little.
colorTuningDlg* open_dialog(operationHost& host, int pairs) {
    auto* dialog = new colorTuningDlg(&host);
    host.showOperationDialog(dialog);
    if (!QTest::qWaitForWindowExposed(dialog->window())) return nullptr;
    dialog->setPreviewStatus(operationBaseDlg::previewCompute);  // no previews meanwhile
    for (int k = 0; k < pairs; ++k) {
        if (k > 0) dialog->buttonAddNewClicked();
        host.clickLeftMouse(QPoint(8 * k + 3, 2));
        dialog->markerGamutChanging(QPoint(210, 195));
        dialog->markerGamutChanged(QPoint(210, 195));
    }
    return dialog;
}

void BM_InfluenceView_NewSource(benchmark::State& state) {
    color_tuning_start();
    operationHost host(QStringLiteral("bench-tuning-view"));
    host.openImage(make_state(64, 16));
    colorTuningDlg* dialog = open_dialog(host, 1);
    if (!dialog) {
        state.SkipWithError("the dialog was not shown (no window server?)");
        return;
    }
    int step = 0;
    for (auto _ : state) host.clickLeftMouse(QPoint((step++ % 2) ? 3 : 11, 2));
    if (dialog->model().size() != 1 || dialog->tooClose()) state.SkipWithError("a source was refused");
    delete dialog;
}
BENCHMARK(BM_InfluenceView_NewSource)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ButtonCheck_ThreeRows(benchmark::State& state) {
    color_tuning_start();
    operationHost host(QStringLiteral("bench-tuning-check"));
    host.openImage(make_state(64, 16));
    colorTuningDlg* dialog = open_dialog(host, 3);
    if (!dialog || dialog->model().size() != 3) {
        state.SkipWithError("the three rows were not set up");
        return;
    }
    for (auto _ : state) dialog->checkButtons();
    delete dialog;
}
BENCHMARK(BM_ButtonCheck_ThreeRows)->Unit(benchmark::kMicrosecond);

// The three-pair operation of the dialog, built on a small image.
_operation_ui three_pair_operation() {
    operationHost host(QStringLiteral("bench-tuning-op"));
    host.openImage(make_state(64, 16));
    colorTuningDlg* dialog = open_dialog(host, 3);
    if (!dialog) return _operation_ui(kColorTuningType);
    const _operation_ui op = dialog->makeOperation();
    delete dialog;
    return op;
}

void BM_ThreePairPreview_24Mpx(benchmark::State& state) {
    color_tuning_start();
    const _operation_ui op = three_pair_operation();
    if (op.get_operations().isEmpty() || op.get_operations()[0].get_params().size() != 12) {
        state.SkipWithError("no three-pair operation");
        return;
    }
    operationHost host(QStringLiteral("bench-tuning-preview"));
    host.openImage(make_state(6000, 4000));
    for (auto _ : state) host.operationPreview(op, operationBaseDlg::previewCompute);
    if (!host.errors.isEmpty()) state.SkipWithError(host.errors.join("; ").toStdString().c_str());
}
BENCHMARK(BM_ThreePairPreview_24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThreePairBareTransformation_24Mpx(benchmark::State& state) {
    color_tuning_start();
    const _operation_ui op = three_pair_operation();
    if (op.get_operations().isEmpty()) {
        state.SkipWithError("no three-pair operation");
        return;
    }
    const auto source = make_state(6000, 4000);
    const zel::image::_internal_image* original = source->get_image();
    zel::image::_internal_image image(std::make_unique<zel::image::_internal_image_meta>(
        original->get_width(), original->get_height(), original->get_B0()));
    zel::_task_controller_dummy none;
    for (auto _ : state) {
        state.PauseTiming();
        image.set_channels(original->get_width(), original->get_height(), original->get_channel_B(),
                           original->get_channel_e(), original->get_channel_f());
        state.ResumeTiming();
        _zelinstance::get_instance()->get_transform_driver()->run("color-correction", &image,
                                                                  op.get_operations()[0].get_params(), &none);
    }
}
BENCHMARK(BM_ThreePairBareTransformation_24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
