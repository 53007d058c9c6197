// The display brightness task: the brightness taken from a pick (the
// brightest pixel around it becomes the display's white, held within
// +-20 EV) or given, the converter rebuilt only for a new value, the display
// bitmaps rendered again on the worker thread, null entries skipped and a
// failing render reported as the task's error.
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <zel/color/color.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>

#include "app/app_test_support.h"
#include "core/historic_image.h"
#include "core/zelinstance.h"
#include "helpers/image/display_profile.h"
#include "helpers/image/image_converter.h"
#include "task/display_brightness_operation.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"

namespace {

constexpr float kB0 = 0.2f;

// A 12 x 8 state, black but for a 3 x 3 block at (6, 4) of Qor brightness
// `block` (the brightest pixel, in its centre) over a block of block / 8.
std::unique_ptr<_historic_image> make_pick_state(float block) {
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(12, 8, kB0));
    const auto qor_of = [](float B) {
        return zel::color::_color::init_qor(zel::color::_color(zel::color::CCS_Qor, B, 0.0f, 0.0f), kB0);
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            float B = 0.0f;
            if (std::abs(x - 6) <= 1 && std::abs(y - 4) <= 1) B = block / 8.0f;
            if (x == 6 && y == 4) B = block;
            const zel::color::_color q = qor_of(B);
            image->get_channel_B()[y][x] = q.components[0];
            image->get_channel_e()[y][x] = q.components[1];
            image->get_channel_f()[y][x] = q.components[2];
        }
    zel::_task_controller_dummy none;
    return _historic_image::from_working_image(*image, none);
}

class DisplayBrightnessOperation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_library_for_tests(); }
    void SetUp() override {
        QSettings().clear();
        install_monitor_profile_provider({});
        converter()->rebuild();
        converter()->set_display_brightness(0.0f);
        _progress_reporter::get_instance()->reset();
    }
    void TearDown() override {
        install_monitor_profile_provider({});
        converter()->rebuild();
        converter()->set_display_brightness(0.0f);
    }
    static _image_converter* converter() { return _zelinstance::get_instance()->get_image_converter(); }
    static float white() { return _zelinstance::get_instance()->display_white_brightness(); }

    // Runs the task on the worker thread, as the main window does (no
    // progress bar, not cancellable).
    static void run(displayBrightnessOperation& task) {
        _progress_reporter_dialog runner(nullptr, "Display brightness");
        runner.set_task(&task);
        EXPECT_TRUE(runner.run_task(false, false));
    }
};

}  // namespace

TEST_F(DisplayBrightnessOperation, PickMakesTheBrightestPixelTheDisplayWhite) {
    ASSERT_GT(white(), 0.0f);
    const struct {
        const char* what;
        float block;     // brightest pixel, in units of the display's white
        int radius;
        QPoint pick;
        float expected;  // EV
    } cases[] = {
        {"brightest pixel at white", 1.0f, 1, {6, 4}, 0.0f},
        {"four times darker", 0.25f, 1, {6, 4}, 2.0f},
        {"twice as bright", 2.0f, 2, {5, 3}, -1.0f},
        // Only the block's dimmer edge lies within the window: 1/8 of 1.
        {"the window holds the edge only", 1.0f, 1, {8, 6}, 3.0f},
        // Clipped at the image's corner: black, never infinity.
        {"black area", 1.0f, 2, {0, 0}, 20.0f},
        {"far brighter than the display", 1.0e9f, 1, {6, 4}, -20.0f},
    };
    for (const auto& c : cases) {
        auto state = make_pick_state(c.block * white());
        displayBrightnessOperation task;
        EXPECT_EQ(task.brightness(), 0.0f);
        task.setFromPickedPoint(state.get(), c.pick, c.radius);
        EXPECT_NEAR(task.brightness(), c.expected, 1e-5) << c.what;
        EXPECT_TRUE(std::isfinite(task.brightness())) << c.what;
    }
    // A state without a working image keeps the brightness as it was.
    displayBrightnessOperation task;
    task.setImages({}, 1.5f);
    _historic_image empty;
    task.setFromPickedPoint(&empty, QPoint(0, 0), 1);
    task.setFromPickedPoint(nullptr, QPoint(0, 0), 1);
    EXPECT_EQ(task.brightness(), 1.5f);
}

TEST_F(DisplayBrightnessOperation, RunRendersAgainAndRebuildsTheConverterOnlyForANewValue) {
    auto first = make_pick_state(white());
    auto second = make_pick_state(white() / 4.0f);

    // A pick on the darker state: +2 EV, both states rendered with it, the
    // null entry skipped.
    displayBrightnessOperation pick;
    pick.setImages({nullptr, first.get()}, 0.0f);
    pick.setFromPickedPoint(second.get(), QPoint(6, 4), 1);
    ASSERT_NEAR(pick.brightness(), 2.0f, 1e-5);
    const auto generation = converter()->generation();
    run(pick);
    EXPECT_FALSE(pick.has_error()) << pick.error_text().toStdString();
    EXPECT_EQ(converter()->display_brightness(), pick.brightness());
    EXPECT_EQ(converter()->generation(), generation + 1);
    for (const _historic_image* state : {first.get(), second.get()})
        EXPECT_EQ(state->get_bitmap()->get_display_exposure(), pick.brightness());
    unsigned char r = 0, g = 0, b = 0;
    second->get_bitmap()->get_pixel(6, 4, r, g, b);
    EXPECT_GE(r, 250);  // the picked pixel is the display's white

    // The same value again: rendered again, nothing rebuilt.
    const _bitmap_image_rgb32* old_bitmap = first->get_bitmap();
    displayBrightnessOperation same;
    same.setImages({first.get(), nullptr}, pick.brightness());
    run(same);
    EXPECT_FALSE(same.has_error());
    EXPECT_EQ(converter()->generation(), generation + 1);
    EXPECT_NE(first->get_bitmap(), old_bitmap);
    EXPECT_EQ(first->get_bitmap()->get_display_exposure(), pick.brightness());
}

TEST_F(DisplayBrightnessOperation, AFailingRenderIsTheTasksError) {
    const QString grey = QStringLiteral("/usr/share/color/icc/Gray.icc");
    if (!QFile::exists(grey)) GTEST_SKIP() << "no grey ICC profile installed";
    // The monitor turns out to have a grey profile: the display bitmap of
    // three channels cannot be made through it.
    install_monitor_profile_provider([&](const QString& path) {
        QFile::remove(path);
        return QFile::copy(grey, path);
    });
    auto state = make_pick_state(1.0f);
    displayBrightnessOperation task;
    task.setImages({state.get()}, 1.0f);
    run(task);
    EXPECT_TRUE(task.has_error());
    EXPECT_EQ(task.error_text(), QStringLiteral("Can't use this ICC profile"));
    // The state keeps the bitmap it had.
    ASSERT_NE(state->get_bitmap(), nullptr);
    EXPECT_EQ(state->get_bitmap()->get_display_exposure(), 0.0f);
}
