// test-display: xvfb
// The base of the adjustment dialogs on a minimal brightness dialog, hosted
// by the dialogs' test host (real processor, undo store and worker thread),
// driven with mouse and key events under a private X server: the two preview
// tables, typing over a shown preview, OK refused and accepted, a refused
// close, Alt and Reset, the "Incorrect input" message, the shortcuts, the
// queries by name, form-style connections by name; the radius stop search
// and the power-slider mapping; the quarter turns through the host with
// undo, redo and their captions replayed as recipe lines.
#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include "app/task_test_support.h"
#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/support/brightness_test_dlg.h"
#include "app/ui/support/caption_round_trip.h"
#include "app/ui/support/operation_host.h"
#include "core/preset_manager.h"
#include "core/rotate_operations.h"
#include "core/zelinstance.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/operations/operation_base_dlg.h"
#include "ui/operations/power_slider.h"
#include "ui/operations/radius_stops.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_dblclk.h"

namespace {

// Each test gets a new host named after the test, holding a 48 × 32 test image; teardown destroys
// the host before restoring the system view flag that the custom-style test turns off.
class OperationDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        dialogSystemView = true;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        host = std::make_unique<operationHost>(QString::fromLatin1(info->name()),
                                               QString::fromStdString(app_test_root()));
        host->openImage(make_test_state(48, 32));
    }
    void TearDown() override {
        host.reset();
        dialogSystemView = true;
    }

    // A dialog opened through the host, with a preview-worthy value.
    brightnessTestDlg* open(bool connectByName = false) {
        // The dialog is parented to the host and shown through it; exposure is awaited on
        // dialog->window() because the dialog may sit inside a frame.
        auto* dialog = new brightnessTestDlg(host.get(), connectByName);
        host->showOperationDialog(dialog);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        return dialog;
    }

    // Loads a fresh preset store each call and counts the recent presets of the brightness
    // operation; tests compare counts before and after OK to see whether a preset was recorded.
    int recentPresets() const {
        QPresetManager store;
        store.load();
        return int(store.presetsOf(kBrightnessContrast, _preset_item::KIND_RECENT).size());
    }

    std::unique_ptr<operationHost> host;
};

using chrome_test::click;

// Maps a slider position to a point on the groove with a 4-pixel margin at each end, e.g. width
// 108, maximum 100, position 60 gives x = 4 + 100 × 60 / 100 = 64, at half height.
QPoint groove_point(QSlider* slider, int position) {
    const int x = 4 + (slider->width() - 8) * position / slider->maximum();
    return QPoint(x, slider->height() / 2);
}

// Each row sets a preview status and the box to the opposite of tickedAfterClick, so one click on
// the box toggles it; emitted lists the preview requests the host receives for that click.
TEST_F(OperationDialogTest, PreviewBoxTable) {
    struct row {
        int status;
        bool tickedAfterClick;
        std::vector<int> emitted;
    };
    const std::vector<row> rows = {
        {0, true, {}}, {0, false, {}}, {1, true, {3}}, {1, false, {1}},
        {2, true, {2}}, {2, false, {1}}, {3, true, {1}}, {3, false, {1}},
    };
    brightnessTestDlg* dialog = open();
    // A non-zero value, since neutral values send no preview requests at all.
    dialog->setEv(0.4);
    // A result to show again for the rows that ask for it.
    dialog->sendOperationPreview(operationBaseDlg::previewCompute);
    ASSERT_EQ(dialog->previewStatus(), operationBaseDlg::previewShown);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "status " << r.status << ", ticked " << r.tickedAfterClick);
        dialog->setPreviewStatus(operationBaseDlg::preview_status(r.status));
        dialog->previewBox()->setChecked(!r.tickedAfterClick);
        host->previewRequests.clear();
        click(dialog->previewBox(), QPoint(6, dialog->previewBox()->height() / 2));
        EXPECT_EQ(dialog->previewBox()->isChecked(), r.tickedAfterClick);
        EXPECT_EQ(std::vector<int>(host->previewRequests.begin(), host->previewRequests.end()), r.emitted);
    }
    // Status 1 then ticked shows the stored result: nothing ran again.
    EXPECT_EQ(host->runs, 2);
    save_screenshot(dialog->frame(), QStringLiteral("operation_dialog_system"));
}

// Each row fixes the status and the box, releases the slider at a new position and checks the
// requests sent, the status afterwards and whether the box is still ticked.
TEST_F(OperationDialogTest, SliderReleaseTable) {
    struct row {
        int status;
        bool ticked;
        std::vector<int> emitted;
        int statusAfter;
        bool tickedAfter;
    };
    const std::vector<row> rows = {
        {0, true, {2}, 3, true},  {0, false, {}, 2, false}, {1, true, {}, 2, false}, {1, false, {}, 2, false},
        {2, true, {}, 2, true},   {2, false, {}, 2, false}, {3, true, {2}, 3, true}, {3, false, {}, 3, false},
    };
    brightnessTestDlg* dialog = open();
    int position = 60;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "status " << r.status << ", ticked " << r.ticked);
        dialog->setPreviewStatus(operationBaseDlg::preview_status(r.status));
        dialog->previewBox()->setChecked(r.ticked);
        host->previewRequests.clear();
        // Alternating between 60 and 80 makes every click change the value, so each release is a
        // real edit.
        position = position == 60 ? 80 : 60;
        click(dialog->slider, groove_point(dialog->slider, position));
        // The dialog maps slider values to ev as (value − 50) / 25, e.g. 60 gives 0.4 and 80 gives
        // 1.2, never the neutral 0.
        EXPECT_NEAR(dialog->ev, (dialog->slider->value() - 50) / 25.0, 1e-9);
        EXPECT_NE(dialog->ev, 0.0);
        EXPECT_EQ(std::vector<int>(host->previewRequests.begin(), host->previewRequests.end()), r.emitted);
        EXPECT_EQ(int(dialog->previewStatus()), r.statusAfter);
        EXPECT_EQ(dialog->previewBox()->isChecked(), r.tickedAfter);
    }
}

TEST_F(OperationDialogTest, FirstReleaseComputesAndTypingOverAShownPreviewHidesIt) {
    brightnessTestDlg* dialog = open();
    EXPECT_TRUE(dialog->previewBox()->isChecked());
    EXPECT_EQ(dialog->previewStatus(), operationBaseDlg::previewNone);
    // A freshly opened dialog has the box ticked and no preview, so its first release asks for a
    // computation.
    click(dialog->slider, groove_point(dialog->slider, 70));
    ASSERT_EQ(host->previewRequests, (QList<int>{2}));
    EXPECT_EQ(dialog->previewStatus(), operationBaseDlg::previewShown);
    // While a preview is shown the host displays the task's result image, not the store's current
    // image.
    EXPECT_EQ(host->shown(), host->task().resultImage());
    EXPECT_NE(host->shown(), host->store()->current_image());

    // Typing over a shown preview sends a hide request, puts the stored image back on screen,
    // unticks the box and marks the preview to be computed again.
    dialog->edit->setFocus();
    dialog->edit->selectAll();
    QTest::keyClicks(dialog->edit, QStringLiteral("1"));
    EXPECT_EQ(host->previewRequests, (QList<int>{2, 1}));
    EXPECT_EQ(host->shown(), host->store()->current_image());
    EXPECT_FALSE(dialog->previewBox()->isChecked());
    EXPECT_EQ(dialog->previewStatus(), operationBaseDlg::previewCompute);
    EXPECT_DOUBLE_EQ(dialog->ev, 1.0);
    // Ticking the box brings the preview back, computed for the new value.
    click(dialog->previewBox(), QPoint(6, dialog->previewBox()->height() / 2));
    EXPECT_EQ(host->previewRequests, (QList<int>{2, 1, 2}));
    // The second run is the recomputation for the typed value 1.0.
    EXPECT_EQ(host->runs, 2);
}

TEST_F(OperationDialogTest, NeutralValuesDisableOkAndSendNothing) {
    brightnessTestDlg* dialog = open();
    EXPECT_FALSE(dialog->ok()->isEnabled());
    // Two clicks toggle the box off and on; with a neutral value neither sends a request.
    click(dialog->previewBox(), QPoint(6, dialog->previewBox()->height() / 2));
    click(dialog->previewBox(), QPoint(6, dialog->previewBox()->height() / 2));
    EXPECT_TRUE(host->previewRequests.isEmpty());
    dialog->setEv(0.5);
    // OK is enabled by the button check, which runs on a timer, so it is polled instead of read at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->ok()->isEnabled(); }, 5000));
}

// Both kinds of refusal must leave the dialog open and enabled with nothing stored; each round
// opens a new image, so undo_count starts again at 1.
TEST_F(OperationDialogTest, RefusedOkKeepsTheDialogAndAcceptedOkClosesItOnce) {
    enum { failing_run, cancelled_run };
    for (int refusal : {failing_run, cancelled_run}) {
        SCOPED_TRACE(refusal == failing_run ? "failing run" : "cancelled run");
        host->openImage(make_test_state(48, 32));
        host->okCalls = 0;
        host->errors.clear();
        const int recentBefore = recentPresets();
        QPointer<brightnessTestDlg> dialog = open();
        dialog->setEv(0.4);
        // fail makes the dialog's own run fail, reporting one error; cancelRuns makes the host
        // cancel the run, which reports none.
        dialog->fail = refusal == failing_run;
        host->cancelRuns = refusal == cancelled_run;
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->ok()->isEnabled(); }, 5000));
        click(dialog->ok(), QPoint(10, 10));
        EXPECT_EQ(host->okCalls, 1);
        EXPECT_EQ(host->errors.size(), refusal == failing_run ? 1 : 0);
        // Processing pending events once lets any deferred close or deletion happen before the
        // dialog is checked.
        QTest::qWait(0);
        ASSERT_FALSE(dialog.isNull());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isEnabled());
        EXPECT_TRUE(dialog->isOpenFlag());
        EXPECT_EQ(host->store()->undo_count(), 1);
        EXPECT_EQ(recentPresets(), recentBefore);

        dialog->fail = false;
        host->cancelRuns = false;
        // The host closes the dialog when it stores the result, and runs
        // the store on the worker meanwhile; the dialog closes itself again
        // afterwards. It is deleted once, after its handler, and never asked
        // to cancel.
        bool aliveAfterHost = false;
        // Qt calls a signal's slots in connection order, so this slot, connected last, sees the
        // dialog as the earlier handlers left it.
        QObject::connect(dialog.data(), &operationBaseDlg::operationOk, host.get(),
                         [&](const _operation_ui&, bool&) { aliveAfterHost = !dialog.isNull() && dialog->isHidden(); });
        int destroyed = 0;
        QObject::connect(dialog.data(), &QObject::destroyed, [&] { ++destroyed; });
        click(dialog->ok(), QPoint(10, 10));
        EXPECT_EQ(host->okCalls, 2);
        EXPECT_TRUE(aliveAfterHost);
        // Deletion is deferred to the event loop, so the guarded pointer is polled until it
        // clears.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(host->cancelCalls, 0);
        EXPECT_FALSE(host->dialogVisible);
        EXPECT_EQ(host->store()->undo_count(), 2);
        EXPECT_EQ(host->undoEntries, QStringList{QStringLiteral("Brightness/Contrast")});
        // The history line carries the value with two decimals, here 0.4 as "0.40".
        EXPECT_EQ(host->getCurrentHistory(), QStringList{QStringLiteral("Brightness(0.40)")});
        EXPECT_EQ(recentPresets(), 1);  // the one recent preset of the operation
        EXPECT_TRUE(host->modified);
    }
}

// While the host refuses, Cancel leaves the dialog visible; cancelCalls counts the refused click
// as well as the one that closes it.
TEST_F(OperationDialogTest, RefusedCancelKeepsTheDialogOpen) {
    QPointer<brightnessTestDlg> dialog = open();
    host->refuseCancel = true;
    click(dialog->cancel(), QPoint(10, 10));
    QTest::qWait(0);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(host->cancelCalls, 1);
    host->refuseCancel = false;
    click(dialog->cancel(), QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
    EXPECT_EQ(host->cancelCalls, 2);
}

TEST_F(OperationDialogTest, AltTurnsCancelIntoReset) {
    brightnessTestDlg* dialog = open();
    dialog->setEv(1.2);
    // Holding Alt relabels Cancel as Reset; releasing Alt or the pointer leaving the dialog
    // changes it back.
    QTest::keyPress(dialog, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(dialog->cancel()->text(), QStringLiteral("Reset"));
    save_screenshot(dialog->frame(), QStringLiteral("operation_dialog_reset"));
    QTest::keyRelease(dialog, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(dialog->cancel()->text(), QStringLiteral("Cancel"));

    QTest::keyPress(dialog, Qt::Key_Alt, Qt::AltModifier);
    ASSERT_EQ(dialog->cancel()->text(), QStringLiteral("Reset"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(dialog, &leave);
    EXPECT_EQ(dialog->cancel()->text(), QStringLiteral("Cancel"));

    QTest::keyPress(dialog, Qt::Key_Alt, Qt::AltModifier);
    click(dialog->cancel(), QPoint(10, 10));
    // Reset returns to the neutral value: ev 0, slider 50 since (50 − 50) / 25 = 0, and edit text
    // "0.00", without calling the host's cancel.
    EXPECT_EQ(dialog->ev, 0.0);
    EXPECT_EQ(dialog->slider->value(), 50);
    EXPECT_EQ(dialog->edit->text(), QStringLiteral("0.00"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(host->cancelCalls, 0);
    EXPECT_EQ(dialog->cancel()->text(), QStringLiteral("Cancel"));
    // Cancel cancels again, once.
    QPointer<brightnessTestDlg> guard(dialog);
    click(dialog->cancel(), QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 2000));
    EXPECT_EQ(host->cancelCalls, 1);
}

TEST_F(OperationDialogTest, InvalidEditShowsIncorrectInputAndDisablesTheButtons) {
    brightnessTestDlg* dialog = open();
    dialog->setEv(0.4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->ok()->isEnabled(); }, 5000));
    // setEnabledOk is emitted at once on each change of validity, while the buttons themselves
    // follow at the next timer tick.
    QSignalSpy enabledOk(dialog, SIGNAL(setEnabledOk(bool)));
    dialog->edit->setFocus();
    dialog->edit->selectAll();
    // Typing over the selection leaves "7" in the edit, which the dialog rejects with the status
    // message and by disabling the preset action.
    QTest::keyClicks(dialog->edit, QStringLiteral("7"));
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Incorrect input"));
    EXPECT_FALSE(dialog->presets()->addPresetAction()->isEnabled());
    ASSERT_EQ(enabledOk.size(), 1);
    EXPECT_FALSE(enabledOk.at(0).at(0).toBool());
    // By the next tick of the button check (counted in ticks, not in time,
    // so that a busy machine does not matter).
    auto* timer = dialog->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
    QSignalSpy tick(timer, &QTimer::timeout);
    ASSERT_TRUE(tick.wait(5000));
    EXPECT_FALSE(dialog->ok()->isEnabled());
    EXPECT_FALSE(dialog->previewBox()->isEnabled());
    save_screenshot(dialog->frame(), QStringLiteral("operation_dialog_incorrect_input"));

    // Replacing the text by "1" makes it valid: message and preset action recover at once, OK and
    // the box at the next tick, with a second setEnabledOk carrying true.
    QTest::keyClick(dialog->edit, Qt::Key_Backspace);
    QTest::keyClicks(dialog->edit, QStringLiteral("1"));
    EXPECT_FALSE(dialog->hasStatusMessage());
    EXPECT_TRUE(dialog->presets()->addPresetAction()->isEnabled());
    tick.clear();
    ASSERT_TRUE(tick.wait(5000));
    EXPECT_TRUE(dialog->ok()->isEnabled());
    EXPECT_TRUE(dialog->previewBox()->isEnabled());
    ASSERT_EQ(enabledOk.size(), 2);
    EXPECT_TRUE(enabledOk.at(1).at(0).toBool());
}

// Each row opens a new dialog and presses one key; the dialog must close and reach exactly one of
// the host's OK or cancel handlers once.
TEST_F(OperationDialogTest, Shortcuts) {
    struct row {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int ok, cancel;
    };
    const row rows[] = {
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 0, 1},
        {"Ctrl+F4", Qt::Key_F4, Qt::ControlModifier, 0, 1},
        {"Return", Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        host->okCalls = host->cancelCalls = 0;
        QPointer<brightnessTestDlg> dialog = open();
        dialog->setEv(0.2);
        // Key events go to the active window, so activation is awaited before the key is sent.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog->window()));
        QTest::keyClick(dialog->window(), Qt::Key(r.key), r.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
        EXPECT_EQ(host->okCalls, r.ok);
        EXPECT_EQ(host->cancelCalls, r.cancel);
    }
}

// With connections made by name as well, a handler connected twice would show up as a second call
// to OK, preview or cancel.
TEST_F(OperationDialogTest, FormConnectionsByNameRunEachHandlerOnce) {
    QPointer<brightnessTestDlg> dialog = open(/*connectByName=*/true);
    dialog->setEv(0.4);
    dialog->fail = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->ok()->isEnabled(); }, 5000));
    click(dialog->ok(), QPoint(10, 10));
    EXPECT_EQ(host->okCalls, 1);
    dialog->fail = false;
    dialog->setPreviewStatus(operationBaseDlg::previewCompute);
    dialog->previewBox()->setChecked(false);
    click(dialog->previewBox(), QPoint(6, dialog->previewBox()->height() / 2));
    EXPECT_EQ(host->previewRequests, (QList<int>{2}));
    host->refuseCancel = true;
    click(dialog->cancel(), QPoint(10, 10));
    EXPECT_EQ(host->cancelCalls, 1);
}

TEST_F(OperationDialogTest, QueriesByName) {
    // A parent without the query slots leaves the defaults.
    QWidget plain;
    {
        // A plain widget parent answers no queries, so every query falls back to zero, null or an
        // empty colour in the CCS_Qor system.
        brightnessTestDlg dialog(&plain);
        EXPECT_EQ(dialog.imageB0(), 0.0f);
        EXPECT_EQ(dialog.pixelRadius(), 0);
        EXPECT_EQ(dialog.currentImageState(), nullptr);
        int w = -1, h = -1;
        dialog.imageSize(w, h);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(dialog.pixelValueAt(QPoint(0, 0)).system, zel::color::CCS_Qor);
        EXPECT_EQ(dialog.pixelValueAt(QPoint(0, 0)).components[0], 0.0f);
    }
    // The host answers from its image, also after the dialog was shown in
    // its frame.
    brightnessTestDlg* dialog = open();
    const _historic_image* state = host->store()->current_image();
    EXPECT_EQ(dialog->currentImageState(), state);
    EXPECT_FLOAT_EQ(dialog->imageB0(), state->get_image()->get_B0());
    int w = 0, h = 0;
    dialog->imageSize(w, h);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 32);
    // The radius follows the host's view scale; 0.25 gives 3, so the table, not 1 / scale, fixes
    // the mapping.
    for (auto [scale, radius] : std::vector<std::pair<float, int>>{{1.0f, 1}, {0.5f, 2}, {0.9f, 2}, {0.25f, 3}}) {
        host->viewScale = scale;
        EXPECT_EQ(dialog->pixelRadius(), radius) << scale;
    }
    const zel::color::_color c = dialog->pixelValueAt(QPoint(3, 2));
    EXPECT_EQ(c.system, zel::color::CCS_Qor);
    EXPECT_GT(c.components[0], 0.0f);
    // x = 48 lies just outside the 48-pixel-wide image and reads as zero.
    EXPECT_EQ(dialog->pixelValueAt(QPoint(48, 0)).components[0], 0.0f);
}

TEST_F(OperationDialogTest, CustomStyleScreenshot) {
    // Turning the system view off makes the dialog draw its custom frame style for the screenshot.
    dialogSystemView = false;
    brightnessTestDlg* dialog = open();
    dialog->setEv(0.4);
    // 150 ms covers one 100 ms interval of the button check, which is what enables OK here.
    QTest::qWait(150);  // the button check's first tick paints the enabled OK
    const QString path = save_screenshot(dialog->frame(), QStringLiteral("operation_dialog_custom"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Brightness/Contrast"));
}

// NaN gives −1, values below the first stop give 0 and above the last give 19; 2.2 stays on index
// 6 while 2.25 moves to 7.
TEST(RadiusStops, NearestStopIndex) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct row {
        float value;
        int expected;
    };
    for (const row& r : {row{2.2f, 6}, row{2.25f, 7}, row{0.1f, 0}, row{50.0f, 19}, row{3.0f, 8}, row{nan, -1},
                         row{0.5f, 0}, row{12.0f, 19}, row{-1.0f, 0}})
        EXPECT_EQ(nearest_stop_index(r.value, radius_stops, radius_stop_count), r.expected) << r.value;
    // An empty table is never read.
    EXPECT_EQ(nearest_stop_index(2.0f, nullptr, 0), -1);
    EXPECT_EQ(nearest_stop_index(2.0f, radius_stops, 0), -1);
    EXPECT_EQ(nearest_stop_index(2.0f, radius_stops, -3), -1);
}

// Factors outside 1/3..3 clamp to 0 or 120; 2.0 gives 60 × log3 2 + 60 ≈ 97.85, shown as 97, so
// the fraction is dropped; zero, negative, infinite and NaN factors return the fallback.
TEST(PowerSlider, PositionOfAFactor) {
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        double value;
        int expected;
    };
    // 60 log3(t) + 60 on a slider 0..120, 77 standing for "keep the position".
    for (const row& r : {row{1.0, 60}, row{3.0, 120}, row{1.0 / 3.0, 0}, row{2.0, 97}, row{100.0, 120},
                         row{0.001, 0}, row{0.0, 77}, row{-1.0, 77}, row{inf, 77},
                         row{std::numeric_limits<double>::quiet_NaN(), 77}})
        EXPECT_EQ(power_to_position(r.value, 60.0, 60.0, 0, 120, 77), r.expected) << r.value;
    // An empty string converts to 0.0, which is not a valid factor and keeps the position.
    EXPECT_EQ(power_to_position(QString().toDouble(), 60.0, 60.0, 0, 120, 77), 77);
    EXPECT_DOUBLE_EQ(power_from_position(120, 60.0, 60.0), 3.0);
    EXPECT_DOUBLE_EQ(power_from_position(60, 60.0, 60.0), 1.0);
}

// The pixel of a turned image that comes from (x, y) of the source.
struct turned {
    bool clockwise;
    int w, h;  // source size
    QPoint operator()(int x, int y) const { return clockwise ? QPoint(h - 1 - y, x) : QPoint(y, w - 1 - x); }
};

// Flattens channel B row by row, so source pixel (x, y) sits at index y × width + x.
std::vector<float> channel_B(const _historic_image* state) {
    const zel::image::_internal_image* image = state->get_image();
    std::vector<float> out;
    for (int y = 0; y < image->get_height(); ++y)
        for (int x = 0; x < image->get_width(); ++x) out.push_back(image->get_channel_B()[y][x]);
    return out;
}

// The library's own run of a transformation on a copy of the state's image.
std::unique_ptr<zel::image::_internal_image> operation_library_run(const _historic_image* state, const std::string& name) {
    const zel::image::_internal_image* source = state->get_image();
    auto image = std::make_unique<zel::image::_internal_image>(std::make_unique<zel::image::_internal_image_meta>(
        source->get_width(), source->get_height(), source->get_B0()));
    for (int y = 0; y < source->get_height(); ++y)
        for (int x = 0; x < source->get_width(); ++x) {
            image->get_channel_B()[y][x] = source->get_channel_B()[y][x];
            image->get_channel_e()[y][x] = source->get_channel_e()[y][x];
            image->get_channel_f()[y][x] = source->get_channel_f()[y][x];
        }
    zel::_task_controller_dummy none;
    _zelinstance::get_instance()->get_transform_driver()->run(name, image.get(), zel::_config_params(), &none);
    return image;
}

TEST_F(OperationDialogTest, QuarterTurnsThroughTheHost) {
    for (bool clockwise : {true, false}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        // A 3 × 2 image makes the turn visible as a swap to 2 × 3.
        host->openImage(make_test_state(3, 2));
        const _historic_image* source = host->store()->current_image();
        const std::vector<float> before = channel_B(source);
        // (The store parks the source in its swap file once the result is
        // current: the library runs first.)
        const auto library = operation_library_run(source, clockwise ? "rotcw" : "rotccw");

        _operation_ui op(0);
        if (clockwise) {
            rotateCwOperation record;
            record.makeOperation();
            // makeOperation is called twice and only the second result is checked, so the record
            // must give the same operation on a repeated call.
            op = record.makeOperation();
        } else {
            rotateCcwOperation record;
            record.makeOperation();
            op = record.makeOperation();
        }
        ASSERT_EQ(op.get_operations().size(), 1);
        EXPECT_EQ(op.get_operations()[0].get_name(), clockwise ? "rotcw" : "rotccw");
        EXPECT_TRUE(op.get_operations()[0].get_params().empty());
        EXPECT_EQ(op.get_type(), clockwise ? 2 : 3);
        EXPECT_EQ(op.get_caption(), clockwise ? QStringLiteral("Rotate CW") : QStringLiteral("Rotate CCW"));
        EXPECT_EQ(op.get_name(), op.get_caption());

        // A tolerance of 0.0: replaying the caption must reproduce the turn exactly.
        const captionRoundTrip replay = check_caption_round_trip(op, *source, host.get(), 0.0);
        EXPECT_TRUE(replay.ok) << replay.message.toStdString();

        host->applyOperation(op);
        ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
        const _historic_image* result = host->store()->current_image();
        const zel::image::_internal_image* image = result->get_image();
        ASSERT_EQ(image->get_width(), 2);
        ASSERT_EQ(image->get_height(), 3);
        ASSERT_EQ(library->get_width(), 2);
        // The host's result must match the library's own run in all three channels.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x) {
                EXPECT_EQ(image->get_channel_B()[y][x], library->get_channel_B()[y][x]);
                EXPECT_EQ(image->get_channel_e()[y][x], library->get_channel_e()[y][x]);
                EXPECT_EQ(image->get_channel_f()[y][x], library->get_channel_f()[y][x]);
            }
        // Every source pixel of channel B must land where the turn formula puts it.
        const turned to{clockwise, 3, 2};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const QPoint t = to(x, y);
                EXPECT_EQ(image->get_channel_B()[t.y()][t.x()], before[size_t(y * 3 + x)]) << x << "," << y;
            }
        EXPECT_EQ(host->undoEntries, QStringList{op.get_name()});
        EXPECT_EQ(host->getCurrentHistory(), QStringList{op.get_caption()});
        const std::vector<float> after = channel_B(result);

        // Undo brings back the original pixels and width 3; redo brings back the turned pixels,
        // and the displayed image follows the store.
        host->undo();
        EXPECT_EQ(channel_B(host->store()->current_image()), before);
        EXPECT_EQ(host->store()->current_image()->get_image()->get_width(), 3);
        host->redo();
        EXPECT_EQ(channel_B(host->store()->current_image()), after);
        EXPECT_EQ(host->shown(), host->store()->current_image());
    }
}

TEST_F(OperationDialogTest, BrightnessCaptionReplays) {
    brightnessTestDlg dialog(host.get());
    dialog.setEv(0.4);
    const _operation_ui op = dialog.makeOperation();
    // The replay of the brightness caption is compared with a small tolerance of 1e-4.
    const captionRoundTrip replay = check_caption_round_trip(op, *host->store()->current_image(), host.get(), 1e-4);
    EXPECT_TRUE(replay.ok) << replay.message.toStdString();
}

}  // namespace
