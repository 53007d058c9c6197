// Saving a 24 Mpx image with the options the save-option dialogs hand over
// (the dialog built unseen, as a batch or merge step does, its getOptions and
// the image processor's save) against the bare output driver called with the
// same choices written by hand. Formats: Qor at 1 VE, 16-bit TIFF, JPEG
// "Good quality" with "Optimize", OpenEXR with zip compression. Both sides
// write a file of the same name in a temporary folder. Run with
// --benchmark_filter=Save and QT_QPA_PLATFORM=offscreen (no window server
// is needed). Goal: the dialogs' road at most 1 % slower.
#include <QComboBox>
#include <QRadioButton>
#include <QTemporaryDir>

#include <zel/config_params.h>
#include <zel/io/io_driver.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/task_test_support.h"
#include "core/historic_image.h"
#include "core/image_processor.h"
#include "core/zelinstance.h"
#include "task/progress_reporter.h"
#include "ui/dialogs/save_options/exr_setting_dlg.h"
#include "ui/dialogs/save_options/jpeg_setting_dlg.h"
#include "ui/dialogs/save_options/qor_setting.h"
#include "ui/dialogs/save_options/tiff_setting_dlg.h"

namespace {

enum format_case { QOR, TIFF16, JPEG, EXR_ZIP };

const char* suffix(int format) {
    switch (format) {
    case QOR: return "qor";
    case TIFF16: return "tif";
    case JPEG: return "jpg";
    default: return "exr";
    }
}

const _historic_image* photo() {
    static const std::unique_ptr<_historic_image> state = [] {
        _zelinstance::get_instance();
        return make_test_state(6000, 4000);
    }();
    return state.get();
}

QString target(int format) {
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("out.") + QLatin1String(suffix(format)));
}

std::unique_ptr<baseSetting> dialog_for(int format) {
    switch (format) {
    case QOR: return std::make_unique<qorSetting>(false, QString());  // 1 VE
    case TIFF16: {
        auto dialog = std::make_unique<tiffSettingDlg>(false, QString());
        dialog->radio16bpp->setChecked(true);
        return dialog;
    }
    case JPEG: return std::make_unique<jpegSettingDlg>(false, QString());  // 98, optimized
    default: {
        auto dialog = std::make_unique<exrSettingDlg>(false, QString());
        dialog->radioButtonLosslessCompression->setChecked(true);
        dialog->comboBoxLosslessCompression->setCurrentIndex(1);  // zip
        return dialog;
    }
    }
}

// The same choices as the dialogs make, without "original" and the keys the
// driver's defaults already give.
zel::_config_params bare_options(int format) {
    zel::_config_params p;
    switch (format) {
    case QOR:
        p.set("format", L"qor");
        p.set_float("qor.precision", 1.0f);
        break;
    case TIFF16:
        p.set("format", L"tiff");
        p.set("tiff.type", L"16bit");
        break;
    case JPEG:
        p.set("format", L"jpeg");
        p.set_int("jpeg.quality", 98);
        p.set_bool("jpeg.optimize", true);
        break;
    default:
        p.set("format", L"exr");
        p.set("exr.compression", L"zip");
        break;
    }
    return p;
}

std::string describe(const zel::_config_params& options) {
    std::string text;
    for (const auto& [key, value] : options.values())
        text += key + "=" + QString::fromStdWString(value).toStdString() + " ";
    return text;
}

void save_through_dialog(baseSetting& dialog, const _historic_image* image, const QString& path) {
    zel::_config_params options = dialog.getOptions();
    options.set("file", path.toStdWString());
    _progress_reporter::get_instance()->reset();
    _image_processor().save(image, options);
}

void save_bare(int format, const _historic_image* image, const QString& path) {
    zel::_task_controller_dummy none;
    zel::_config_params options = bare_options(format);
    options.set("file", path.toStdWString());
    zel::io::output_driver_save(1, *_historic_image::get_image(image), options, none);
}

struct _times {
    double wall_ms = 0, cpu_ms = 0;
};

template <class F>
_times timed(F&& f) {
    const auto wall = std::chrono::steady_clock::now();
    const std::clock_t cpu = std::clock();  // the whole process, all threads
    f();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count(),
            1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// One iteration saves once each way, in alternating order, so both sides
// meet much the same load on a shared machine; the counters are medians over
// the iterations, and "slower_%" the median of the pairs' ratios.
void BM_SaveDialogOptionsVsBareDriver(benchmark::State& state) {
    const int format = int(state.range(0));
    const _historic_image* image = photo();
    const QString path = target(format);
    std::unique_ptr<baseSetting> dialog = dialog_for(format);
    save_bare(format, image, path);  // warm the page cache and the driver
    std::vector<double> bare_wall, dialog_wall, bare_cpu, dialog_cpu, wall_ratio, cpu_ratio;
    bool dialog_first = false;
    for (auto _ : state) {
        _times bare, through;
        if (dialog_first) {
            through = timed([&] { save_through_dialog(*dialog, image, path); });
            bare = timed([&] { save_bare(format, image, path); });
        } else {
            bare = timed([&] { save_bare(format, image, path); });
            through = timed([&] { save_through_dialog(*dialog, image, path); });
        }
        dialog_first = !dialog_first;
        bare_wall.push_back(bare.wall_ms);
        dialog_wall.push_back(through.wall_ms);
        bare_cpu.push_back(bare.cpu_ms);
        dialog_cpu.push_back(through.cpu_ms);
        wall_ratio.push_back(through.wall_ms / bare.wall_ms);
        cpu_ratio.push_back(through.cpu_ms / bare.cpu_ms);
    }
    state.counters["bare_ms"] = median(bare_wall);
    state.counters["dialog_ms"] = median(dialog_wall);
    state.counters["slower_%"] = 100.0 * (median(wall_ratio) - 1.0);
    state.counters["bare_cpu_ms"] = median(bare_cpu);
    state.counters["dialog_cpu_ms"] = median(dialog_cpu);
    state.counters["cpu_slower_%"] = 100.0 * (median(cpu_ratio) - 1.0);
    state.SetLabel("dialog: " + describe(dialog->getOptions()) + "| bare: " + describe(bare_options(format)));
}
BENCHMARK(BM_SaveDialogOptionsVsBareDriver)
    ->DenseRange(QOR, EXR_ZIP)
    ->ArgName("format")
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the dialogs' road adds before the driver runs: the options read from
// the controls, with the file name, and the progress reporter made ready.
// Measurable on a loaded machine where the whole saves above are not to 1 %.
void BM_SaveOptionsFromDialog(benchmark::State& state) {
    const int format = int(state.range(0));
    std::unique_ptr<baseSetting> dialog = dialog_for(format);
    const std::wstring path = target(format).toStdWString();
    for (auto _ : state) {
        zel::_config_params options = dialog->getOptions();
        options.set("file", path);
        _progress_reporter::get_instance()->reset();
        benchmark::DoNotOptimize(options);
    }
}
BENCHMARK(BM_SaveOptionsFromDialog)->DenseRange(QOR, EXR_ZIP)->ArgName("format")->Unit(benchmark::kMicrosecond);

}  // namespace
