// test-display: xvfb
// The frames of dialogs, message boxes and progress dialogs, in both window
// styles, under a private X server without a window manager: the four
// static boxes and their answers, modal runs and Escape, fixed sizes,
// centring, the style switch with a dialog open, and frames that go with
// their dialogs.
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "ui/chrome/custom_dialog.h"
#include "ui/chrome/custom_main_window.h"
#include "ui/chrome/custom_message_box.h"
#include "ui/chrome/custom_progress_dialog.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/chrome/main_window_frame.h"
#include "ui/chrome/title_bar.h"

using namespace chrome_test;

namespace {

// Height in pixels that the custom style adds above the content for its title bar. The size checks
// below add it only when dialogSystemView is false.
constexpr int kDialogTitle = 22;

// The centring cases clamp against the bottom and right edges of the primary screen's available
// geometry.
QRect dialog_available_area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// A label for SCOPED_TRACE, so that a failure names the style it ran in.
const char* frames_style_name(bool system) { return system ? "system style" : "custom style"; }

// Counts every live DialogFrame by its type, not by its parent. A frame left behind by an already
// deleted dialog is still found, and the tests expect zero once their dialogs are gone.
int frames_alive() {
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<DialogFrame*>(w)) ++n;
    return n;
}

// A small dialog with OK and Cancel.
class OkCancelDialog : public CustomDialog {
public:
    // OK is connected to accept and Cancel to reject, so each run below can tell which one was
    // clicked from exec's return code.
    explicit OkCancelDialog(QWidget* parent = nullptr) : CustomDialog(parent) {
        setWindowTitle(QStringLiteral("Options"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Keep these settings?")));
        ok = new QPushButton(QStringLiteral("OK"));
        cancel = new QPushButton(QStringLiteral("Cancel"));
        layout->addWidget(ok);
        layout->addWidget(cancel);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &CustomDialog::reject);
    }
    // The buttons are public so that the tests can click them directly.
    QPushButton* ok;
    QPushButton* cancel;
};

class DialogFrameTest : public ::testing::Test {
protected:
    // Every test starts in the system style with no style sheet, and TearDown restores the same,
    // so a test that switches style or loads a theme cannot leak it into the next.
    void SetUp() override {
        dialogSystemView = true;
        mainWindowSystemView = true;
        qApp->setStyleSheet(QString());
    }
    void TearDown() override {
        dialogSystemView = true;
        mainWindowSystemView = true;
        qApp->setStyleSheet(QString());
    }
};

// The modal frame's content, once it runs.
template <class T>
T* modal_content(QWidget* modal) {
    // If the modal widget is a DialogFrame, returns its content cast to T. If it is not a frame,
    // or its content is not a T, returns null.
    auto* frame = qobject_cast<DialogFrame*>(modal);
    return frame ? qobject_cast<T*>(frame->content()) : nullptr;
}

TEST_F(DialogFrameTest, EachStaticBoxShowsItsIconAndReturnsTheButtonClicked) {
    using Fn = std::function<int(QWidget*, const QString&, const QString&, QMessageBox::StandardButtons)>;
    struct Case {
        const char* name;
        Fn fn;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton click;
    };
    // Each row names one static box, the icon it must show, the buttons it offers and the button
    // the callback clicks. The value of that clicked button is what the static call must return.
    const Case cases[] = {
        {"information", [](auto p, auto t, auto x, auto b) { return CustomMessageBox::information(p, t, x, b); },
         QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok},
        {"warning", [](auto p, auto t, auto x, auto b) { return CustomMessageBox::warning(p, t, x, b); },
         QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        {"critical", [](auto p, auto t, auto x, auto b) { return CustomMessageBox::critical(p, t, x, b); },
         QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok},
        {"question", [](auto p, auto t, auto x, auto b) { return CustomMessageBox::question(p, t, x, b); },
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes},
    };
    // The whole table runs once in each style. dialogSystemView is set before each static call so
    // that the box opens in that style.
    for (const bool system : {true, false}) {
        dialogSystemView = system;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(frames_style_name(system)) + ", " + c.name);
            // If the callback never reaches a box, these keep their defaults: shown stays NoIcon,
            // which matches no case's icon, so the checks fail instead of reading stale values.
            QMessageBox::Icon shown = QMessageBox::NoIcon;
            QSize frame_size, box_size;
            bool title_visible = true;
            QString title;
            // Everything is read inside the callback, while the box and its frame are up. A modal
            // that holds no box is closed so that the run cannot hang.
            when_modal([&](QWidget* modal) {
                auto* box = modal_content<CustomMessageBox>(modal);
                if (!box) {
                    modal->close();
                    return;
                }
                shown = box->icon();
                frame_size = modal->size();
                box_size = box->size();
                title_visible = box->frame()->titleBar()->isVisible();
                title = modal->windowTitle();
                // The standard button is looked up by its enum value and clicked at its centre.
                QPushButton* button = qobject_cast<QPushButton*>(box->button(c.click));
                click(button, button->rect().center());
            });
            const int answer = c.fn(nullptr, QStringLiteral("Glinmere"), QStringLiteral("Save the image?"), c.buttons);
            EXPECT_EQ(answer, int(c.click));
            EXPECT_EQ(shown, c.icon);
            EXPECT_EQ(title, QStringLiteral("Glinmere"));
            EXPECT_EQ(title_visible, !system);
            // For example, in the custom style a box laid out at 400x150 must sit in a 400x172
            // frame; in the system style the frame and the box have the same size.
            EXPECT_EQ(frame_size, box_size + QSize(0, system ? 0 : kDialogTitle));
        }
    }
    // After all eight runs no frame may remain, so each static box must take its frame with it
    // when it returns.
    EXPECT_EQ(frames_alive(), 0);
}

TEST_F(DialogFrameTest, ABoxClosedWithoutAButtonAnswersCancel) {
    for (const bool system : {true, false}) {
        SCOPED_TRACE(frames_style_name(system));
        dialogSystemView = system;
        when_modal([&](QWidget* modal) {
            auto* frame = qobject_cast<DialogFrame*>(modal);
            // The system style shows no custom title bar, so the window's own close stands in for
            // it. In the custom style the title bar's close button must be visible and is clicked.
            if (!frame || system) {
                modal->close();  // the window manager's close
                return;
            }
            QPushButton* close = frame->titleBar()->getCloseButton();
            ASSERT_TRUE(close->isVisible());
            click(close, close->rect().center());
        });
        // Neither path presses a button of the box, and the box must answer Cancel.
        EXPECT_EQ(CustomMessageBox::information(nullptr, "Glinmere", "Done."), int(QMessageBox::Cancel));
    }
}

TEST_F(DialogFrameTest, ADialogsRunReturnsItsOwnResultAndEscapeRejectsAndCloses) {
    for (const bool system : {true, false}) {
        SCOPED_TRACE(frames_style_name(system));
        dialogSystemView = system;
        // One dialog object is run four times in a row, so whatever one run leaves behind would
        // show up in the next.
        OkCancelDialog dialog;
        when_modal([&](QWidget*) { click(dialog.ok, dialog.ok->rect().center()); });
        EXPECT_EQ(dialog.exec(), int(QDialog::Accepted));
        // The frame must be hidden together with the dialog once the run has ended.
        EXPECT_FALSE(dialog.frame()->isVisible());

        // done(7) checks that exec passes any result code through, not just Accepted or Rejected.
        when_modal([&](QWidget*) { dialog.done(7); });
        EXPECT_EQ(dialog.exec(), 7);

        // Escape goes to a button inside the dialog, not to the frame. It must still reject the
        // run and hide both the dialog and its frame.
        when_modal([&](QWidget*) { QTest::keyClick(dialog.ok, Qt::Key_Escape); });
        EXPECT_EQ(dialog.exec(), int(QDialog::Rejected));
        EXPECT_FALSE(dialog.frame()->isVisible());
        EXPECT_FALSE(dialog.isVisible());

        when_modal([&](QWidget*) { click(dialog.cancel, dialog.cancel->rect().center()); });
        EXPECT_EQ(dialog.exec(), int(QDialog::Rejected));
        EXPECT_FALSE(dialog.frame()->isVisible());
    }
}

TEST_F(DialogFrameTest, AFixedSizeBeforeTheFirstShowHoldsAndTheBorderDoesNotResize) {
    for (const bool system : {true, false}) {
        SCOPED_TRACE(frames_style_name(system));
        dialogSystemView = system;
        OkCancelDialog dialog;
        // Size and position are fixed before the first show, and the frame must keep both across
        // four shows.
        dialog.setFixedSize(QSize(320, 180));
        dialog.move(QPoint(400, 300));
        // For example, 320x180 content gives a 320x202 frame in the custom style and a 320x180
        // frame in the system style.
        const QSize expected(320, 180 + (system ? 0 : kDialogTitle));
        for (int i = 0; i < 4; ++i) {
            dialog.show();
            QCoreApplication::processEvents();
            DialogFrame* frame = dialog.frame();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
            EXPECT_EQ(frame->size(), expected) << i;
            // The minimum and maximum sizes equal the size, so the frame cannot be resized.
            EXPECT_EQ(frame->minimumSize(), expected);
            EXPECT_EQ(frame->maximumSize(), expected);
            EXPECT_EQ(dialog.size(), QSize(320, 180));
            EXPECT_EQ(frame->pos(), QPoint(400, 300)) << i;
        }
        DialogFrame* frame = dialog.frame();
        const QRect before = frame->geometry();
        // Two probes: the left border at y 60, below the title bar, and the bottom-right corner,
        // two pixels in from the edges. Neither may show a resize cursor, and a press-drag-release
        // of 40,30 must leave the geometry unchanged.
        for (const QPoint& at : {QPoint(1, 60), QPoint(frame->width() - 2, frame->height() - 2)}) {
            move(frame, at);
            EXPECT_NE(frame->cursor().shape(), Qt::SizeHorCursor);
            EXPECT_NE(frame->cursor().shape(), Qt::SizeFDiagCursor);
            // The press goes to the child under the point, if there is one, in that child's own
            // coordinates.
            QWidget* receiver = frame->childAt(at) ? frame->childAt(at) : frame;
            const QPoint start = frame->mapToGlobal(at);
            press(receiver, receiver->mapFrom(frame, at));
            move_to_global(frame, start + QPoint(40, 30));
            // The release happens at the moved-to point, mapped from global into the coordinates
            // of handle(frame), because the pointer is no longer where it was pressed.
            QTest::mouseRelease(handle(frame), Qt::LeftButton, {}, handle(frame)->mapFromGlobal(start + QPoint(40, 30)));
            EXPECT_EQ(frame->geometry(), before);
        }
        dialog.close();
        EXPECT_FALSE(frame->isVisible());
    }
}

TEST_F(DialogFrameTest, CentringPullsInBelowAndRightAndLeavesAboveAndLeft) {
    const QRect area = dialog_available_area();
    const QSize size(300, 200);
    struct Case {
        const char* name;
        QRect parent;  // null: no parent
        bool in_main_window;
        std::function<QPoint(const QRect& reference, const QSize& frame)> expected;
    };
    // Integer centre of s in r. For example, r 500,400 600x400 and s 300x222 give 650,489.
    auto centred = [](const QRect& r, const QSize& s) {
        return QPoint(r.x() + (r.width() - s.width()) / 2, r.y() + (r.height() - s.height()) / 2);
    };
    // The reference rectangle is the parent's geometry, or the screen when there is no parent. A
    // parent above and to the left stays centred even off screen; only overflow below or to the
    // right is pulled back.
    const Case cases[] = {
        {"no parent: the screen", QRect(), false, [&](const QRect&, const QSize& s) { return centred(area, s); }},
        {"parent in the middle", QRect(500, 400, 600, 400), false, centred},
        {"below the screen", QRect(500, area.bottom() - 100, 400, 400), false,
         [&](const QRect& r, const QSize& s) {
             // The parent starts 100 pixels above the area's bottom and is 400 tall, so a centred
             // dialog would spill below. The frame's bottom goes on the area's bottom edge, and x
             // stays centred.
             return QPoint(centred(r, s).x(), area.y() + area.height() - s.height());
         }},
        {"right of the screen", QRect(area.right() - 150, 300, 400, 300), false,
         [&](const QRect& r, const QSize& s) { return QPoint(area.x() + area.width() - s.width(), centred(r, s).y()); }},
        {"above and left", QRect(-500, -400, 400, 300), false, centred},
        {"main window in its frame", QRect(200, 150, 900, 700), true, centred},
    };
    for (const bool system : {true, false}) {
        dialogSystemView = system;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(frames_style_name(system)) + ", " + c.name);
            std::unique_ptr<QWidget> owner;
            QWidget* parent = nullptr;
            QRect reference = c.parent;
            // For the main window the geometry goes to its frame, and the dialog must then report
            // that main window as its frameParent.
            if (c.in_main_window) {
                auto* window = new CustomMainWindow();
                owner.reset(window);
                window->frame()->setGeometry(c.parent);
                parent = window;
            } else if (!c.parent.isNull()) {
                // A plain parent widget that is never shown; only its geometry serves as the
                // reference.
                owner = std::make_unique<QWidget>();
                owner->setGeometry(c.parent);
                parent = owner.get();
            }
            OkCancelDialog dialog(parent);
            dialog.setFixedSize(size);
            dialog.startSkining();
            dialog.moveToCenter();
            // The frame size, title bar included in the custom style, is what the expected
            // position is centred with.
            const QSize frame_size = dialog.frame()->size();
            EXPECT_EQ(frame_size, size + QSize(0, system ? 0 : kDialogTitle));
            EXPECT_EQ(dialog.frame()->pos(), c.expected(reference, frame_size));
            if (c.in_main_window) {
                EXPECT_EQ(dialog.frameParent(), parent);
            }
        }
    }
}

TEST_F(DialogFrameTest, AStyleSwitchWithADialogOpenKeepsItsCornerAndChangesItsHeight) {
    // Shown.
    OkCancelDialog dialog;
    dialog.move(QPoint(420, 310));
    dialog.show();
    DialogFrame* frame = dialog.frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    // The frame's system-style geometry is the reference that both switches are measured against.
    const QRect system_rect = frame->geometry();
    // Switching to the custom style while the dialog is shown keeps the top-left corner and the
    // width. The height grows by kDialogTitle, so the content keeps its own height.
    dialog.changeStyle(false);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->pos(), system_rect.topLeft());
    EXPECT_EQ(frame->height(), system_rect.height() + kDialogTitle);
    EXPECT_EQ(frame->width(), system_rect.width());
    EXPECT_TRUE(frame->titleBar()->isVisible());
    QCoreApplication::processEvents();
    // The dialog's own height is checked only after pending events have been handled.
    EXPECT_EQ(dialog.height(), system_rect.height());
    // Switching back must restore the exact system geometry and hide the title bar.
    dialog.changeStyle(true);
    EXPECT_EQ(frame->geometry(), system_rect);
    EXPECT_FALSE(frame->titleBar()->isVisible());
    dialog.close();

    // In a modal run: the run goes on through the switch.
    bool still_running = false;
    QRect switched;
    // The same switch inside a modal run: the same frame must stay visible as the active modal
    // widget, and OK must still accept the run.
    when_modal([&](QWidget* modal) {
        const QRect before = modal->geometry();
        dialog.changeStyle(false);
        QCoreApplication::processEvents();
        still_running = modal->isVisible() && QApplication::activeModalWidget() == modal;
        switched = modal->geometry();
        EXPECT_EQ(switched.topLeft(), before.topLeft());
        EXPECT_EQ(switched.height(), before.height() + kDialogTitle);
        click(dialog.ok, dialog.ok->rect().center());
    });
    EXPECT_EQ(dialog.exec(), int(QDialog::Accepted));
    EXPECT_TRUE(still_running);
}

TEST_F(DialogFrameTest, NoFrameOutlivesItsDialog) {
    ASSERT_EQ(frames_alive(), 0);
    for (const bool system : {true, false}) {
        SCOPED_TRACE(frames_style_name(system));
        dialogSystemView = system;
        QWidget parent;
        // Each message box lives on the stack and is destroyed at the end of its iteration.
        for (int i = 0; i < 100; ++i) {
            CustomMessageBox box(QMessageBox::Warning, "Glinmere", "Disk full", QMessageBox::Ok, &parent);
            box.show();
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < 100; ++i) {
            auto* dialog = new OkCancelDialog(&parent);
            // After a second show on an already shown dialog, deleting the dialog must still leave
            // no frame behind.
            dialog->show();
            dialog->show();
            QCoreApplication::processEvents();
            delete dialog;
        }
        for (int i = 0; i < 100; ++i) {
            // Progress dialogs are shown and destroyed without any event processing in between.
            CustomProgressDialog progress("Working", "Cancel", 0, 99, &parent);
            progress.show();
        }
        // Frames are checked both among the parent's children and across the whole application.
        EXPECT_TRUE(parent.findChildren<DialogFrame*>().isEmpty());
        EXPECT_EQ(frames_alive(), 0);

        // The other way round: the parent goes first and takes frame and
        // dialog with it.
        auto* owner = new QWidget();
        // QPointer is used for both objects, so that their deletion through the owner can be
        // observed.
        QPointer<OkCancelDialog> dialog = new OkCancelDialog(owner);
        dialog->show();
        QPointer<DialogFrame> frame = dialog->frame();
        delete owner;
        EXPECT_TRUE(dialog.isNull());
        EXPECT_TRUE(frame.isNull());
        EXPECT_EQ(frames_alive(), 0);
    }
}

TEST_F(DialogFrameTest, ScreenshotOfAMessageBoxInTheCustomStyle) {
    // The dark theme comes from the resources; TearDown clears the style sheet again.
    QFile sheet(":/themes/DarkGrey.qss");
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    dialogSystemView = false;
    QString path;
    when_modal([&](QWidget* modal) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(modal));
        QCoreApplication::processEvents();
        // The screenshot is taken before the click, once the box is exposed and its events are
        // handled. The file is checked only after the run.
        path = save_screenshot(modal, "dialog_message_box_dark");
        auto* box = modal_content<CustomMessageBox>(modal);
        ASSERT_NE(box, nullptr);
        QPushButton* no = qobject_cast<QPushButton*>(box->button(QMessageBox::No));
        click(no, no->rect().center());
    });
    // Three buttons are offered, and a click on No must return No.
    EXPECT_EQ(CustomMessageBox::question(nullptr, "Glinmere 2",
                                         "Would you like to save changes before closing?",
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel),
              int(QMessageBox::No));
    EXPECT_TRUE(QFile::exists(path));
}

}  // namespace
