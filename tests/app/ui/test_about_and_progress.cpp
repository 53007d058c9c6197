// test-display: xvfb
// The About box (texts, the agreement link, a screenshot) and the runner's
// progress dialog (Cancel once, busy range, reset, hidden until a job runs,
// Cancel reaching the job), in both window styles.
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <zel/library.h>

#include <atomic>
#include <memory>

#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"
#include "task/progress_task.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/chrome/main_window_frame.h"
#include "ui/chrome/title_bar.h"
#include "ui/dialogs/about_dlg.h"
#include "ui/dialogs/progress_dialog.h"

using namespace chrome_test;

namespace {

// Gives the SCOPED_TRACE label for each pass, so a failure says whether dialogSystemView was true
// or false at the time.
const char* about_style_name(bool system) { return system ? "system style" : "custom style"; }

// Receives what the desktop would open.
class AboutUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to open() since the list was last cleared, in the order the desktop
    // services delivered them.
    QList<QUrl> urls;
public slots:
    // This must be a slot: QDesktopServices::setUrlHandler names it by the string "open", which
    // only works through the meta-object that Q_OBJECT and the moc include at the end provide.
    void open(const QUrl& url) { urls << url; }
};

class AboutBoxTest : public ::testing::Test {
protected:
    // The cases change the application version, so it is saved here and put back in TearDown.
    void SetUp() override {
        dialogSystemView = true;
        version = QCoreApplication::applicationVersion();
    }
    // Restores the system view, the version and an empty style sheet, so one test's style choices
    // do not reach the tests that follow.
    void TearDown() override {
        dialogSystemView = true;
        QCoreApplication::setApplicationVersion(version);
        qApp->setStyleSheet(QString());
    }
    QString version;
};

TEST_F(AboutBoxTest, TheVersionLinesNameTheApplicationTheWordSizeAndTheLibrary) {
    struct Case {
        const char* version;
        const char* line;
    };
    // A four-part version shows its last part as the build; versions with three parts or fewer are
    // shown as given, with no build.
    const Case cases[] = {
        {"1.2.3.4", "%1 64-bit version 1.2.3, build 4"},
        {"1.2.3", "%1 64-bit version 1.2.3"},
        {"7", "%1 64-bit version 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        QCoreApplication::setApplicationVersion(c.version);
        aboutDlg about;
        EXPECT_EQ(about.versionLabel()->text(), QString(c.line).arg(QCoreApplication::applicationName()));
        EXPECT_EQ(about.libraryLabel()->text(),
                  QStringLiteral("ZELlib version ") + QString::fromStdString(zel::get_version()));
        EXPECT_EQ(about.windowTitle(), QStringLiteral("About ") + QCoreApplication::applicationName());
        // The content size is fixed: 508 x 403 whatever the version text is.
        EXPECT_EQ(about.size(), QSize(508, 403));
        EXPECT_EQ(about.windowModality(), Qt::ApplicationModal);
    }
}

TEST_F(AboutBoxTest, TheLinkOpensTheAgreementFromTheProgramOrTheDataFolder) {
    AboutUrlCatcher catcher;
    // Catches every file: URL, so the test sees the path that was asked for and no PDF viewer
    // opens.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("license_en.pdf");
    const QString data_dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString in_data = QDir(data_dir).filePath("license_en.pdf");
    // The first case relies on no agreement existing beside the program; otherwise it could not
    // tell the two folders apart.
    ASSERT_FALSE(QFile::exists(beside));

    struct Case {
        const char* name;
        bool in_data_folder;
        QString expected;
    };
    const Case cases[] = {
        {"nowhere: the program folder's path", false, beside},
        {"in the data folder", true, in_data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.in_data_folder) {
            QDir().mkpath(data_dir);
            QFile file(in_data);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n");
        }
        catcher.urls.clear();
        aboutDlg about;
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(about.frame()));
        QLabel* link = about.linkLabel();
        // Aims 4 pixels in from the left at mid-height, so the click lands on the link text rather
        // than on empty label space to its right.
        const QPoint on_text(4, link->height() / 2);
        move(link, on_text);
        click(link, on_text);
        // Waits up to 2 seconds, because the URL can reach the catcher through the event loop
        // after the click returns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 2000));
        EXPECT_EQ(catcher.urls.first(), QUrl::fromLocalFile(c.expected));
        about.close();
    }
    // Removes the file written by the second case and the handler, so neither outlives this test.
    QFile::remove(in_data);
    QDesktopServices::unsetUrlHandler("file");
}

TEST_F(AboutBoxTest, RunsModallyInBothStylesAndOkEndsIt) {
    QFile sheet(":/themes/DarkGrey.qss");
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    // The dark theme applies to both passes; the custom-style pass also saves a screenshot of it.
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    for (const bool system : {true, false}) {
        SCOPED_TRACE(about_style_name(system));
        dialogSystemView = system;
        aboutDlg about;
        QSize frame_size;
        // The answer runs from inside exec()'s modal loop; the OK click made there is what lets
        // exec() return.
        when_modal([&](QWidget* modal) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(modal));
            QCoreApplication::processEvents();
            frame_size = modal->size();
            if (!system) save_screenshot(modal, "dialog_about_dark");
            click(about.okButton(), about.okButton()->rect().center());
        });
        EXPECT_EQ(about.exec(), int(QDialog::Rejected));
        // The custom frame adds 22 pixels of height to the 508 x 403 content, for example 425
        // high; the system frame adds none.
        EXPECT_EQ(frame_size, QSize(508, 403 + (system ? 0 : 22)));
        EXPECT_FALSE(about.frame()->isVisible());
    }
}

// A job that runs until it is cancelled.
class until_cancelled_task : public _progress_task {
public:
    std::atomic<bool> started{false};
    std::atomic<bool> saw_cancel{false};
    // Sets started before polling, so the test can wait until the job is running; it polls the
    // cancel flag every 2 ms.
    void run() override {
        started = true;
        while (!is_cancelled()) QThread::msleep(2);
        // Set only after the loop has ended, so it shows run() returned because it saw the cancel
        // and not for some other reason.
        saw_cancel = true;
    }
};

class ProgressDialogTest : public ::testing::Test {
protected:
    // The progress reporter is one shared instance, so it is reset both before and after each test
    // to keep cancel state from crossing tests.
    void SetUp() override {
        dialogSystemView = true;
        _progress_reporter::get_instance()->reset();
    }
    void TearDown() override {
        dialogSystemView = true;
        _progress_reporter::get_instance()->reset();
    }
};

TEST_F(ProgressDialogTest, CancelReportsOnceAndResetEnablesItAgainButKeepsTheFlag) {
    for (const bool system : {true, false}) {
        SCOPED_TRACE(about_style_name(system));
        dialogSystemView = system;
        progressDialog dialog("Saving image...", "Cancel", 0, 99);
        QSignalSpy canceled(&dialog, &progressDialog::progressDialogCanceled);
        int handled = 0;
        dialog.setCancelHandler([&] { ++handled; });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.frame()));
        QPushButton* cancel = dialog.cancelButton();
        click(cancel, cancel->rect().center());
        EXPECT_EQ(canceled.count(), 1);
        EXPECT_EQ(handled, 1);
        EXPECT_TRUE(dialog.isCanceled());
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_EQ(dialog.labelText(), QStringLiteral("Canceling..."));
        // The button is disabled by now, so this second click must change neither the signal count
        // nor the handler count.
        click(cancel, cancel->rect().center());
        EXPECT_EQ(canceled.count(), 1);
        EXPECT_EQ(handled, 1);
        // Cancel neither hides nor resets the dialog.
        EXPECT_TRUE(dialog.frame()->isVisible());
        EXPECT_TRUE(dialog.isVisible());

        // reset() makes the button usable again but leaves isCanceled() true; only
        // setCanceled(false) clears it.
        dialog.reset();
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_TRUE(dialog.isCanceled());
        dialog.setCanceled(false);
        EXPECT_FALSE(dialog.isCanceled());
    }
}

TEST_F(ProgressDialogTest, BusyShowsTheMovingRangeAndOtherwiseTheConstructorsRange) {
    progressDialog dialog("Working", "Cancel", 5, 60);
    EXPECT_EQ(dialog.minimum(), 5);
    EXPECT_EQ(dialog.maximum(), 60);
    // Busy mode shows a range of 0 to 0; leaving it must bring back the 5 to 60 given to the
    // constructor.
    dialog.setBusy(true);
    EXPECT_EQ(dialog.minimum(), 0);
    EXPECT_EQ(dialog.maximum(), 0);
    dialog.setBusy(false);
    EXPECT_EQ(dialog.minimum(), 5);
    EXPECT_EQ(dialog.maximum(), 60);
    dialog.setCancelEnabled(false);
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
    dialog.setCancelEnabled(true);
    EXPECT_TRUE(dialog.cancelButton()->isEnabled());
}

TEST_F(ProgressDialogTest, HiddenUntilTheRunnerRunsAJobWhoseCancelReachesTheJob) {
    for (const bool system : {true, false}) {
        SCOPED_TRACE(about_style_name(system));
        dialogSystemView = system;
        // Created with new and handed to the runner wrapped in a progressDialogView held by a
        // unique_ptr.
        auto* dialog = new progressDialog("Loading image", "Cancel", 0, 99);
        _progress_reporter_dialog runner(nullptr, "Loading image",
                                         std::make_unique<progressDialogView>(dialog));
        // Values and resets never show it.
        runner.view()->set_value(0);
        runner.view()->set_value(40);
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->frame()->isVisible());

        until_cancelled_task task;
        // The callback below runs inside run_task()'s modal loop; run_task() returns only after
        // the job's run() ends.
        runner.set_task(&task);
        bool was_shown = false;
        when_modal([&](QWidget* modal) {
            was_shown = modal == dialog->frame() && dialog->isVisible();
            // The job resets its own flag when it starts: cancel after that.
            EXPECT_TRUE(QTest::qWaitFor([&] { return task.started.load(); }, 60000));
            EXPECT_TRUE(QTest::qWaitForWindowExposed(modal));
            QPushButton* cancel = dialog->cancelButton();
            click(cancel, cancel->rect().center());
            // A click that went astray fails here instead of leaving the
            // job running for ever.
            EXPECT_TRUE(QTest::qWaitFor([&] { return task.is_cancelled(); }, 30000));
            // Cancels directly if the click did not, so run_task() can still return and the test
            // does not hang.
            if (!task.is_cancelled()) task.cancel();
        });
        EXPECT_TRUE(runner.run_task(true, true));
        EXPECT_TRUE(was_shown);
        EXPECT_TRUE(task.saw_cancel);
        EXPECT_TRUE(dialog->isCanceled());
        // The runner closed and reset it.
        EXPECT_FALSE(dialog->frame()->isVisible());
        EXPECT_TRUE(dialog->cancelButton()->isEnabled());

        // Reused: a second job shows it again.
        _progress_reporter::get_instance()->reset();
        until_cancelled_task second;
        runner.set_task(&second);
        when_modal([&](QWidget*) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return second.started.load(); }, 60000));
            // Escape is a shortcut of the active window.
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->frame()->isActiveWindow(); }, 30000));
            // The key goes to the cancel button only after the frame is the active window, as the
            // wait above ensures.
            QTest::keyClick(dialog->cancelButton(), Qt::Key_Escape);
            EXPECT_TRUE(QTest::qWaitFor([&] { return second.is_cancelled(); }, 30000));
            if (!second.is_cancelled()) second.cancel();
        });
        EXPECT_TRUE(runner.run_task(false, true));
        EXPECT_TRUE(second.saw_cancel);
        EXPECT_FALSE(dialog->frame()->isVisible());
    }
}

}  // namespace

#include "test_about_and_progress.moc"
