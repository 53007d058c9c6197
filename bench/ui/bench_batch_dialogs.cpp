// The batch-processing dialog with 1,000 images: adding them to a recipe
// (Add Images with the file question answered at once; Add Folder over a
// folder of 1,000 files, the search running on the worker thread behind the
// progress dialog), and Execute up to the start of the batch task (the
// output options and the 16-bit TIFF option dialog built unseen and read
// from their settings, the jobs gathered from the tree, handed to
// batchProcessingTask::setJobs). The dialog is shown, as the user sees it.
// Run under a window server: scripts/run-xvfb.sh build-bench/bench/bench_ui
// --benchmark_filter=Batch. Goals: adding at most 200 ms, Execute to the task
// at most 50 ms.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

#include "app/ui/support/operation_host.h"
#include "task/batch_processing_task.h"
#include "ui/batch/batch_choosers.h"
#include "ui/batch/batch_processing_dlg.h"
#include "ui/widgets/tree_widget_batch_processing.h"

namespace {

constexpr int kImages = 1000;

// A folder of 1,000 empty image files (the search matches names only).
const QString& image_folder() {
    static QTemporaryDir dir;
    static const bool made = [] {
        for (int i = 0; i < kImages; ++i) {
            QFile f(dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
            f.open(QIODevice::WriteOnly);
        }
        return true;
    }();
    (void)made;
    static const QString path = dir.path();
    return path;
}

QStringList image_paths() {
    QStringList paths;
    for (int i = 0; i < kImages; ++i)
        paths << image_folder() + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    return paths;
}

// Settings in a private home: TIFF 16 bits into a folder that exists.
operationHost& host() {
    static operationHost h(QStringLiteral("bench-batch"));
    static const bool stored = [] {
        QSettings settings;
        settings.setValue("Settings/Batch Output/Batch Output Format", 3);
        settings.setValue("Settings/Batch Output/Batch Output Folder", image_folder());
        settings.setValue("Settings/Batch Output/tif/bits", 16);
        return true;
    }();
    (void)stored;
    return h;
}

const QStringList kRecipes{QStringLiteral("/recipes/warm.recipe"), QStringLiteral("/recipes/cool.recipe")};

void BM_BatchAddImages(benchmark::State& state) {
    const QStringList paths = image_paths();
    batch_choosers answers;
    answers.image_files = [&](const QString&, const QString&, const QString&, const QString&) { return paths; };
    scoped_batch_choosers seam(std::move(answers));
    for (auto _ : state) {
        state.PauseTiming();
        auto dialog = std::make_unique<batchProcessingDlg>(&host(), kRecipes);
        dialog->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        dialog->pushButtonAddImages->click();
        // The tree drawn with its new rows.
        dialog->treeWidget->viewport()->repaint();
        state.PauseTiming();
        if (dialog->treeWidget->topLevelItem(0)->childCount() != kImages) state.SkipWithError("not added");
        dialog.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BatchAddImages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchAddFolder(benchmark::State& state) {
    batch_choosers answers;
    answers.folder = [](const QString&, const QString&) { return image_folder(); };
    scoped_batch_choosers seam(std::move(answers));
    for (auto _ : state) {
        state.PauseTiming();
        auto dialog = std::make_unique<batchProcessingDlg>(&host(), kRecipes);
        dialog->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        dialog->pushButtonAddFolder->click();
        dialog->treeWidget->viewport()->repaint();
        state.PauseTiming();
        if (dialog->treeWidget->topLevelItem(0)->childCount() != kImages) state.SkipWithError("not found");
        dialog.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BatchAddFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchExecuteToTask(benchmark::State& state) {
    const QStringList paths = image_paths();
    batch_choosers answers;
    answers.image_files = [&](const QString&, const QString&, const QString&, const QString&) { return paths; };
    scoped_batch_choosers seam(std::move(answers));
    for (auto _ : state) {
        state.PauseTiming();
        auto dialog = std::make_unique<batchProcessingDlg>(&host(), kRecipes);
        dialog->show();
        dialog->pushButtonAddImages->click();
        QCoreApplication::processEvents();
        batchProcessingTask task;
        state.ResumeTiming();
        dialog->pushButtonExecute->click();
        task.setJobs(dialog->outputOptions(), dialog->jobs());
        state.PauseTiming();
        if (dialog->result() != QDialog::Accepted || dialog->jobs().value(0).images.size() != kImages)
            state.SkipWithError("no jobs");
        dialog.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BatchExecuteToTask)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
