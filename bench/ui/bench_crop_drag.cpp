// A crop-rectangle drag feeding the crop dialog: one mouse move of the view's
// crop tool with the left button held, up to the dialog's edits, ranges and
// record updated (the tool's changingQuadArea as the main window connects
// it). Goal: at most 1 ms per move.
#include <QLineEdit>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <memory>

#include "app/task_test_support.h"
#include "app/ui/support/operation_host.h"
#include "core/app_identity.h"
#include "core/zelinstance.h"
#include "ui/operations/crop_dlg.h"
#include "ui/view/gl_scene.h"
#include "ui/view/tool_crop.h"

namespace {

void BM_CropDrag_MoveToDialogEdits(benchmark::State& state) {
    set_application_identity();
    _zelinstance::get_instance();
    operationHost host(QStringLiteral("bench-crop-drag"));
    host.openImage(make_test_state(600, 400));
    glScene scene(nullptr);
    toolCrop* tool = scene.cropTool();
    tool->setImageSize(600, 400);
    tool->setIdleCursor(QCursor(Qt::CrossCursor));
    tool->setActive(true);
    auto* dialog = new cropDlg(&host);
    dialog->setToolCrop(tool);
    QObject::connect(tool, SIGNAL(changingQuadArea(cQuad*)), dialog, SLOT(changingQuadArea(cQuad*)));
    host.attach(dialog);

    // A new rectangle from (50, 40), its corner moving back and forth.
    tool->press(QPoint(50, 40));
    int step = 0;
    for (auto _ : state) {
        const QPoint p(150 + (step % 200), 120 + (step % 150));
        ++step;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        tool->mouseMove(&move, p);
    }
    // The last move reached the edits.
    const auto* width = dialog->findChild<QLineEdit*>(QStringLiteral("editWidth"));
    if (!width || width->text() != QString::number(tool->area()->width()))
        state.SkipWithError("the dialog's width edit does not follow the rectangle");
    tool->release(QPoint(150, 120));
    delete dialog;
}

}  // namespace

BENCHMARK(BM_CropDrag_MoveToDialogEdits)->Unit(benchmark::kMicrosecond)->UseRealTime();
