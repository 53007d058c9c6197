// The white-balance dialogs' own work: a pick in the White Balance dialog
// (the 801 x 801 gamut picture rendered again through the display
// conversion, the picked colour converted, the marks placed; the preview
// itself is the host's share and is left out by an unticked Preview box),
// and the manual white balance's preview of a 24 Mpx DNG opened in the
// manual mode: the host's whole preview of the re-development of the
// screen-size copy (2560 x 1440 desktop) with its display bitmap.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

#include "app/task_test_support.h"
#include "app/ui/support/operation_host.h"
#include "core/app_identity.h"
#include "core/historic_image.h"
#include "core/zelinstance.h"
#include "support/dng_writer.h"
#include "ui/operations/white_balance_manual_dlg.h"
#include "ui/operations/whitebalance_dlg.h"

namespace {

void white_balance_start() {
    set_application_identity();
    _zelinstance::get_instance();
}

void BM_WhiteBalance_Pick(benchmark::State& state) {
    white_balance_start();
    operationHost host(QStringLiteral("bench-wb-pick"));
    host.openImage(make_test_state(640, 480));
    auto* dialog = new whitebalanceDlg(&host);
    host.showOperationDialog(dialog);
    dialog->previewBox()->setChecked(false);
    int step = 0;
    for (auto _ : state) {
        dialog->setPipettePoint(QPoint(10 + (step % 200), 10 + (step % 150)));
        ++step;
    }
    if (!host.previewRequests.isEmpty()) state.SkipWithError("a pick computed a preview");
    delete dialog;
}
BENCHMARK(BM_WhiteBalance_Pick)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WhiteBalanceManual_Preview24Mpx(benchmark::State& state) {
    white_balance_start();
    operationHost host(QStringLiteral("bench-wb-manual"));
    const QString path = QDir::tempPath() + QStringLiteral("/bench-wb-manual-24mpx.dng");
    zel_test::dng_options o;
    o.scene = {6000, 4000, 3, 4.0};
    o.white_level = 16383;
    o.offsets_as_long = true;
    o.as_shot_neutral = {0.5, 1.0, 0.7};
    zel_test::write_dng(o, path.toStdString());
    _historic_image::set_desktop_size(2560, 1440);
    _progress_reporter::get_instance()->reset();
    host.openImage(_historic_image::load_from_file(path, 2));
    QFile::remove(path);
    auto* dialog = new whiteBalanceManualDlg(&host);
    dialog->previewBox()->setChecked(false);
    host.showOperationDialog(dialog);
    dialog->initFromImage();
    const _operation_ui op = dialog->makeOperation();
    for (auto _ : state) host.operationPreview(op, operationBaseDlg::previewCompute);
    const _historic_image* shown = host.task().resultImage();
    if (!host.errors.isEmpty() || !shown || !shown->get_bitmap())
        state.SkipWithError("the preview failed");
    else
        state.counters["preview Mpx"] =
            double(shown->get_image()->get_width()) * shown->get_image()->get_height() / 1e6;
    delete dialog;
    _historic_image::set_desktop_size(0, 0);
}
BENCHMARK(BM_WhiteBalanceManual_Preview24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
