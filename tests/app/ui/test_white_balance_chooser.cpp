// test-display: xvfb
// The white-balance question asked before a camera RAW file opens: the real
// modal dialog reached through askWhiteBalanceMode and driven with mouse and
// keys in both window styles, and the answer carried to the RAW developer
// through the open command's chooser seam.
#include <gtest/gtest.h>
#include <zel/image/internal_image.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <functional>
#include <memory>

#include "app/app_test_support.h"
#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "core/historic_image.h"
#include "support/dng_writer.h"
#include "task/headless_progress_view.h"
#include "task/image_tasks.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/chrome/title_bar.h"
#include "ui/dialogs/open_choosers.h"
#include "ui/dialogs/select_wb_type.h"

using namespace chrome_test;

namespace {

// Gives SCOPED_TRACE a label, so a failure inside a loop names which of the two window styles was
// being driven.
const char* chooser_style_name(bool system) { return system ? "system style" : "custom style"; }

// dialogSystemView is a global style switch read when a dialog is built. SetUp and TearDown both
// put it back to the system style, so a test that switches to the custom style cannot leak into
// the next test, even when an ASSERT ends it early.
class WhiteBalanceChooser : public ::testing::Test {
protected:
    void SetUp() override { dialogSystemView = true; }
    void TearDown() override { dialogSystemView = true; }
};

// Returns the white-balance form hosted by a modal, or null when the modal is not a DialogFrame or
// holds some other content. ask relies on the null to tell an unexpected modal apart.
SelectWbType* question_in(QWidget* modal) {
    auto* frame = qobject_cast<DialogFrame*>(modal);
    return frame ? qobject_cast<SelectWbType*>(frame->content()) : nullptr;
}

// Looks the standard button up in the form's own button box. Callers click its centre so the press
// and release land inside it.
QPushButton* button(SelectWbType* dialog, QDialogButtonBox::StandardButton which) {
    return dialog->buttonBox->button(which);
}

// Opens the list with a click and clicks the row `row` in the popup.
bool pick_with_mouse(QComboBox* combo, int row) {
    // The first click only opens the popup list; the row is chosen by a second click inside the
    // popup's viewport.
    click(combo, combo->rect().center());
    QAbstractItemView* view = combo->view();
    // qWaitFor keeps processing events for up to 3000 ms. A false result means the popup never
    // became visible, and the caller's ASSERT reports it.
    if (!QTest::qWaitFor([&] { return view->isVisible(); }, 3000)) return false;
    // The row's centre is taken once, in viewport coordinates, while the popup is open. Each retry
    // below clicks the same point.
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    // The popup refuses a release that comes too soon after it opened;
    // click again until it takes one and closes.
    return QTest::qWaitFor(
        [&] {
            // A release that did take effect closes the popup, so an already hidden view counts as
            // success without another click.
            if (!view->isVisible()) return true;
            // The pointer is moved over the row before each click, as a real mouse would be before
            // pressing.
            move(view->viewport(), at);
            click(view->viewport(), at);
            return !view->isVisible();
        },
        3000);
}

// Runs askWhiteBalanceMode with `drive` answering the dialog; the mode
// starts at `start`.
struct asked {
    // The value askWhiteBalanceMode returned: true for an accepted dialog, false for Cancel,
    // Escape or closing.
    bool answer = false;
    // The in/out argument given to askWhiteBalanceMode. It starts at the caller's value, so the
    // tests can see whether the answer overwrote it.
    int mode = 0;
    // Stays false unless the modal handler found the form and ran the driver. Without this check
    // every expectation could pass on a run where nothing was clicked.
    bool reached = false;
};
// The handler is registered before the blocking call, because askWhiteBalanceMode does not return
// until its modal dialog closes. The driver must run from inside that modal loop.
asked ask(int start, const std::function<void(SelectWbType*)>& drive) {
    asked result;
    result.mode = start;
    when_modal([&](QWidget* modal) {
        SelectWbType* dialog = question_in(modal);
        // Any modal other than the form is closed at once, so the blocking call returns instead of
        // waiting forever; reached then stays false.
        if (!dialog) {
            modal->close();
            return;
        }
        result.reached = true;
        drive(dialog);
    });
    // Blocks until the driver (or the fallback close) ends the dialog.
    result.answer = askWhiteBalanceMode(result.mode);
    return result;
}

// Each style's form is read while it is open, and the values are compared only after ask returns,
// once the dialog is gone.
TEST_F(WhiteBalanceChooser, TheFormShowsTheThreeModesUnderItsTitleAndSize) {
    for (const bool system : {true, false}) {
        SCOPED_TRACE(chooser_style_name(system));
        dialogSystemView = system;
        QStringList texts;
        QList<QVariant> data;
        QString title, frame_title;
        QSize size, frame_size;
        int current = -1;
        int title_height = -1;
        const asked r = ask(0, [&](SelectWbType* dialog) {
            // The screenshot below needs the frame actually exposed on the X server, not only
            // shown.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->frame()));
            for (int i = 0; i < dialog->comboBox->count(); ++i) {
                texts << dialog->comboBox->itemText(i);
                data << dialog->comboBox->itemData(i);
            }
            current = dialog->comboBox->currentIndex();
            title = dialog->windowTitle();
            frame_title = dialog->frame()->windowTitle();
            size = dialog->size();
            frame_size = dialog->frame()->size();
            title_height = dialog->frame()->titleBar()->height();
            EXPECT_GE(dialog->comboBox->width(), 150);
            const QString shot =
                save_screenshot(dialog->frame(), system ? QStringLiteral("select_wb_type_system")
                                                        : QStringLiteral("select_wb_type_custom"));
            EXPECT_FALSE(shot.isEmpty());
            // Cancel ends the modal loop so ask can return; the values read above do not depend on
            // the answer.
            click(button(dialog, QDialogButtonBox::Cancel),
                  button(dialog, QDialogButtonBox::Cancel)->rect().center());
        });
        ASSERT_TRUE(r.reached);
        EXPECT_EQ(texts, QStringList({"Default", "As shot", "Manual"}));
        // The item data holds the mode value written back to the caller. The list order and the
        // data agree: row 1 is "As shot" with mode 1.
        EXPECT_EQ(data, QList<QVariant>({0, 1, 2}));
        EXPECT_EQ(current, 0);
        EXPECT_EQ(title, QStringLiteral("Select White Balance Mode"));
        EXPECT_EQ(frame_title, title);
        EXPECT_EQ(size, QSize(281, 150));
        // The form keeps 281 by 150 in both styles. Only the custom frame adds its own title bar;
        // for example, a 30 px title bar makes a 281 by 180 frame. The system frame relies on the
        // window manager's decoration and so matches the form.
        EXPECT_EQ(frame_size, QSize(281, 150 + (system ? 0 : title_height)));
    }
}

// Each case starts the caller's mode at 9, which no item carries. Whatever r.mode holds afterwards
// must therefore have been written by the accepted answer.
TEST_F(WhiteBalanceChooser, AnAcceptedAnswerGivesTheModeOfTheActivatedItem) {
    struct Case {
        const char* name;
        std::function<void(SelectWbType*)> drive;
        int mode;
    };
    const Case cases[] = {
        {"OK on the untouched list",
         [](SelectWbType* d) {
             QPushButton* ok = button(d, QDialogButtonBox::Ok);
             click(ok, ok->rect().center());
         },
         0},
        {"As shot by keyboard, then Return",
         [](SelectWbType* d) {
             d->comboBox->setFocus();
             // From the untouched first row, Down moves the current item to row 1, "As shot".
             QTest::keyClick(d->comboBox, Qt::Key_Down);
             EXPECT_EQ(d->comboBox->currentText(), QStringLiteral("As shot"));
             // Return accepts the dialog with the current item, with no OK click.
             QTest::keyClick(d->comboBox, Qt::Key_Return);
         },
         1},
        {"Manual by mouse, then OK",
         [](SelectWbType* d) {
             // Row 2 is "Manual". The helper returns false if the popup never opened or never
             // closed.
             ASSERT_TRUE(pick_with_mouse(d->comboBox, 2));
             EXPECT_EQ(d->comboBox->currentText(), QStringLiteral("Manual"));
             QPushButton* ok = button(d, QDialogButtonBox::Ok);
             click(ok, ok->rect().center());
         },
         2},
    };
    for (const bool system : {true, false}) {
        dialogSystemView = system;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(chooser_style_name(system)) + ", " + c.name);
            const asked r = ask(9, c.drive);
            ASSERT_TRUE(r.reached);
            EXPECT_TRUE(r.answer);
            EXPECT_EQ(r.mode, c.mode);
        }
    }
}

// Every case first changes the list to Manual (2), while the caller's mode starts at 1. A leaked
// selection would therefore show up as 2 instead of 1.
TEST_F(WhiteBalanceChooser, CancelEscapeAndClosingLeaveTheCallersModeAlone) {
    struct Case {
        const char* name;
        std::function<void(SelectWbType*)> answer;
    };
    const Case cases[] = {
        {"Cancel",
         [](SelectWbType* d) {
             QPushButton* cancel = button(d, QDialogButtonBox::Cancel);
             click(cancel, cancel->rect().center());
         }},
        {"Escape", [](SelectWbType* d) { QTest::keyClick(d->comboBox, Qt::Key_Escape); }},
        {"closing the window",
         [](SelectWbType* d) {
             DialogFrame* frame = d->frame();
             // The system style has no title bar of its own, so close() on the frame stands in for
             // the window manager's close.
             if (frame->isSystemStyle()) {
                 frame->close();  // what the window manager's close does
                 return;
             }
             // The custom style draws its own title bar, and its close button is clicked like any
             // other button.
             QPushButton* close = frame->titleBar()->getCloseButton();
             ASSERT_TRUE(close->isVisible());
             click(close, close->rect().center());
         }},
    };
    for (const bool system : {true, false}) {
        dialogSystemView = system;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(chooser_style_name(system)) + ", " + c.name);
            const asked r = ask(1, [&](SelectWbType* d) {
                ASSERT_TRUE(pick_with_mouse(d->comboBox, 2));
                c.answer(d);
            });
            ASSERT_TRUE(r.reached);
            EXPECT_FALSE(r.answer);
            EXPECT_EQ(r.mode, 1);
        }
    }
    // After all six runs (three answers in two styles), no modal widget may be left open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Opening a camera RAW file as the open command does, without a main window:
// the question through the chooser seam, then the loader task on the worker
// thread behind a headless progress view.
class RawOpeningStory : public ::testing::Test {
protected:
    // The DNG is written once for the whole suite, before any test runs. Its as-shot neutral is
    // set away from the default white, so modes 0 and 1 give different pictures.
    static void SetUpTestSuite() {
        start_library_for_tests();
        zel_test::dng_options o;
        o.scene = {96, 64, 3, 1.0};
        o.white_level = 4095;
        o.shot = {1.0 / 250.0, 5.6, 400};
        o.offsets_as_long = true;
        o.as_shot_neutral = {0.5, 1.0, 0.7};
        zel_test::write_dng(o, path().toStdString());
    }
    // Both the writer and every open read the same scratch file, so the path is built the same way
    // each time.
    static QString path() { return app_test_scratch("wb_chooser", "tinted.dng"); }
    void SetUp() override {
        // The progress reporter is a shared instance; resetting it keeps state from earlier runs
        // out of this test. A desktop size of (0, 0) is also the value the manual-dialog fixture
        // restores after itself.
        _progress_reporter::get_instance()->reset();
        _historic_image::set_desktop_size(0, 0);
    }

    // answer < 0: the question is cancelled. Null when nothing was opened.
    std::unique_ptr<_historic_image> open_raw(int answer, bool* asked_question) {
        // Replaces the interactive question with a hook that records being asked. It writes the
        // mode and returns true only for a non-negative answer.
        open_choosers answers;
        answers.white_balance_mode = [&](int& mode) {
            *asked_question = true;
            if (answer < 0) return false;
            mode = answer;
            return true;
        };
        // The chooser hooks stay installed only for this scope. choose_white_balance_mode below
        // goes through them, as the open command does.
        scoped_open_choosers choosers(std::move(answers));
        int mode = 0;
        // A cancelled question returns before any loader task is built, so nothing is read from
        // the file.
        if (!choose_white_balance_mode(mode)) return nullptr;
        _image_loader_task task(path());
        // The chosen mode must reach the task before it runs, because the RAW development happens
        // inside the task.
        task.set_raw_mode(mode);
        // The headless view lets the runner report progress with no window. The result is taken
        // only after run_task returns.
        _progress_reporter_dialog runner(nullptr, QStringLiteral("Loading image"),
                                         std::make_unique<_headless_progress_view>());
        runner.set_task(&task);
        runner.run_task(true, true);
        EXPECT_FALSE(task.has_error()) << task.error_text().toStdString();
        return task.take_result();
    }
};

// Compares the three float planes byte for byte, so it checks exact bit equality and not
// closeness. The memcmp runs only after the sizes match.
bool chooser_same_planes(const zel::image::_internal_image& a, const zel::image::_internal_image& b) {
    if (a.get_width() != b.get_width() || a.get_height() != b.get_height()) return false;
    const std::size_t bytes = std::size_t(a.get_width()) * a.get_height() * sizeof(float);
    return std::memcmp(a.get_channel_B().data(), b.get_channel_B().data(), bytes) == 0 &&
           std::memcmp(a.get_channel_e().data(), b.get_channel_e().data(), bytes) == 0 &&
           std::memcmp(a.get_channel_f().data(), b.get_channel_f().data(), bytes) == 0;
}

// Each of the three modes opens the file through the chooser hook; the result is then compared
// with a direct load in the same mode.
TEST_F(RawOpeningStory, EachAnswerReachesTheDeveloperAndOnlyManualKeepsTheRawSource) {
    std::unique_ptr<_historic_image> opened[3];
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        bool asked_question = false;
        opened[mode] = open_raw(mode, &asked_question);
        EXPECT_TRUE(asked_question);
        ASSERT_NE(opened[mode], nullptr);
        ASSERT_NE(opened[mode]->get_image(), nullptr);
        // Only Manual (mode 2) keeps the RAW source and the "tone_e" parameter. Default and As
        // shot drop both.
        EXPECT_EQ(opened[mode]->has_raw_image(), mode == 2);
        EXPECT_EQ(opened[mode]->get_params().has("tone_e"), mode == 2);
        // The same state as the developer makes when given the mode directly.
        const auto direct = _historic_image::load_from_file(path(), mode);
        EXPECT_TRUE(chooser_same_planes(*opened[mode]->get_image(), *direct->get_image()));
    }
    // The tinted file's as-shot white differs from the default one.
    EXPECT_FALSE(chooser_same_planes(*opened[0]->get_image(), *opened[1]->get_image()));
}

// A negative answer makes the hook refuse. open_raw then returns null, and the hook must still
// have been called.
TEST_F(RawOpeningStory, ACancelledQuestionOpensNothing) {
    bool asked_question = false;
    EXPECT_EQ(open_raw(-1, &asked_question), nullptr);
    EXPECT_TRUE(asked_question);
}

}  // namespace
