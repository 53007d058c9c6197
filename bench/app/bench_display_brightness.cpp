// A display brightness change on a 24 Mpx image (6000 x 4000): the display
// brightness task run as the main window runs it for a value set on the
// status bar (the display converter rebuilt for the new value, then the
// state's display bitmap rendered again). Goal: at most 150 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/task_test_support.h"
#include "core/historic_image.h"
#include "core/zelinstance.h"
#include "task/display_brightness_operation.h"
#include "task/progress_reporter.h"

namespace {

void BM_DisplayBrightnessChange_24Mpx(benchmark::State& state) {
    _zelinstance::get_instance();
    static std::unique_ptr<_historic_image> image = make_test_state(6000, 4000);
    float ev = 0.5f;
    for (auto _ : state) {
        _progress_reporter::get_instance()->reset();
        displayBrightnessOperation task;
        task.setImages({image.get()}, ev);
        task.run();
        if (task.has_error()) {
            state.SkipWithError(task.error_text().toStdString().c_str());
            break;
        }
        ev = ev > 0.0f ? -0.5f : 0.5f;  // a new value each time
    }
    _zelinstance::get_instance()->get_image_converter()->set_display_brightness(0.0f);
}

}  // namespace

BENCHMARK(BM_DisplayBrightnessChange_24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();
