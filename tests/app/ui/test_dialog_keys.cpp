// test-display: xvfb-wm
// The keyboard in the dialogs, under a window manager (real activation and
// focus), in both window styles. Every dialog and message box of the
// program, opened as its caller opens it: Return and keypad Enter press its
// default button (nothing when that is disabled), Escape cancels it, whether
// the focus is on a control, on the dialog itself or on nothing inside the
// dialog's frame. Over the real main window: Space works the focused control
// of a save-option dialog and of an adjustment dialog, ticks a recipe tree
// as a click does, types a blank into a text field, and scrolls the view
// only when the focus is in the main window outside such controls.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "app/task_test_support.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/support/operation_host.h"
#include "ui/batch/batch_choosers.h"
#include "ui/batch/batch_processing_dlg.h"
#include "ui/batch/batch_processing_error.h"
#include "ui/batch/batch_processing_options.h"
#include "ui/chrome/custom_message_box.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/chrome/main_window_frame.h"
#include "ui/dialogs/about_dlg.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/dialogs/save_options/exr_setting_dlg.h"
#include "ui/dialogs/save_options/jpeg_setting_dlg.h"
#include "ui/dialogs/save_options/qor_setting.h"
#include "ui/dialogs/save_options/tiff_setting_dlg.h"
#include "ui/dialogs/select_wb_type.h"
#include "ui/dialogs/start_up_dlg.h"
#include "ui/main_window/main_window.h"
#include "ui/merge/automatic_tone_mapping_dlg.h"
#include "ui/merge/folder_picker_dlg.h"
#include "ui/merge/merge_hdr_dlg.h"
#include "ui/merge/merge_settings_dlg.h"
#include "ui/operations/brightness_contrast_dlg.h"
#include "ui/operations/operation_base_dlg.h"
#include "ui/presets/add_preset_dlg.h"
#include "ui/presets/preset_dialog.h"
#include "ui/recipes/recent_recipe.h"
#include "ui/recipes/recipe_create_dlg.h"
#include "ui/recipes/recipe_file_choosers.h"
#include "ui/statusbar/ustatus_bar.h"
#include "ui/view/gl_scene.h"
#include "ui/widgets/slider_zoom.h"
#include "ui/widgets/tree_widget_batch_processing.h"

namespace {

const char* keys_style_name(bool system) { return system ? "system style" : "custom style"; }

// ---------------------------------------------------------------- pressing

// Where the focus is when the key goes in.
enum class focus_on {
    opened,   // where the dialog put it
    control,  // a control that is no push button, reached with Tab
    dialog,   // the dialog itself
    frame,    // nothing: the key goes to the dialog's window
};

struct key_press {
    const char* name;
    focus_on where;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool escape;
};

// Each style with its own presses, so that every focus place meets Return,
// keypad Enter and Escape in one style or the other; Return with nothing
// focused in both.
const key_press system_presses[] = {
    {"Return as opened", focus_on::opened, Qt::Key_Return, Qt::NoModifier, false},
    {"keypad Enter on a control", focus_on::control, Qt::Key_Enter, Qt::KeypadModifier, false},
    {"Return on the dialog", focus_on::dialog, Qt::Key_Return, Qt::NoModifier, false},
    {"Return on the frame", focus_on::frame, Qt::Key_Return, Qt::NoModifier, false},
    {"Escape on the frame", focus_on::frame, Qt::Key_Escape, Qt::NoModifier, true},
};
const key_press custom_presses[] = {
    {"Return on a control", focus_on::control, Qt::Key_Return, Qt::NoModifier, false},
    {"Return on the frame", focus_on::frame, Qt::Key_Return, Qt::NoModifier, false},
    {"keypad Enter on the frame", focus_on::frame, Qt::Key_Enter, Qt::KeypadModifier, false},
    {"Escape as opened", focus_on::opened, Qt::Key_Escape, Qt::NoModifier, true},
    {"Escape on a control", focus_on::control, Qt::Key_Escape, Qt::NoModifier, true},
};

bool inside(const QWidget* widget, const QWidget* top) { return widget && widget->window() == top; }

// Makes `top` the window the keys go to. Waits for it to be the focus
// window: an adjustment dialog, a tool window, counts as active already
// while the main window is.
bool give_keys_to(QWidget* top) {
    top->activateWindow();
    return QTest::qWaitFor([top] { return QGuiApplication::focusWindow() == top->windowHandle(); }, 5000);
}

// Puts the focus where `press` says, as far as the dialog allows: a dialog
// without any control but push buttons keeps the focus where it was.
void place_focus(QWidget* top, QWidget* dialog, focus_on where) {
    switch (where) {
    case focus_on::opened:
        return;
    case focus_on::control: {
        QWidget* start = QApplication::focusWidget();
        for (int i = 0; i < 40; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (inside(focus, top) && focus != dialog && focus != top && !qobject_cast<QPushButton*>(focus)) return;
            QTest::keyClick(top->windowHandle(), Qt::Key_Tab);
        }
        if (start) start->setFocus(Qt::TabFocusReason);
        return;
    }
    case focus_on::dialog:
        dialog->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), dialog);
        return;
    case focus_on::frame:
        if (QWidget* focus = top->focusWidget()) focus->clearFocus();
        EXPECT_EQ(top->focusWidget(), nullptr);
        return;
    }
}

// Closes every other modal window that comes up while it lives: a key that
// pressed a wrong button (a Browse that asks for a folder) must not leave
// the test waiting for an answer. Their titles are noted.
class stray_windows {
public:
    explicit stray_windows(QWidget* top) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this, top] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal->window() == top) return;
            titles << modal->windowTitle();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            else modal->close();
        });
        timer_.start();
    }
    QStringList titles;

private:
    QTimer timer_;
};

// ---------------------------------------------------------------- dialogs

// One dialog as its caller builds it.
struct opened_dialog {
    std::shared_ptr<void> keep;                // the dialog and what it needs
    QPointer<QWidget> dialog;                  // the dialog (inside its frame once shown)
    QPointer<QAbstractButton> default_button;  // what Return presses
    // Runs the dialog as its caller does; `drive` works it while it is up
    // (its window given) and must end it.
    std::function<void(const std::function<void(QWidget*)>&)> run;
    // What the caller saw afterwards.
    std::function<QString()> outcome;
    // A message box's default, found once the box runs.
    QMessageBox::StandardButton box_default = QMessageBox::NoButton;
};

const char* dialog_code(int result) { return result == QDialog::Accepted ? "accepted" : "rejected"; }

QString button_name(int button) {
    switch (button) {
    case QMessageBox::Ok: return "Ok";
    case QMessageBox::Yes: return "Yes";
    case QMessageBox::No: return "No";
    case QMessageBox::Cancel: return "Cancel";
    default: return QString::number(button);
    }
}

// Runs `exec`, a modal run; once the modal window is shown and active,
// `drive` works it, and whatever is still up afterwards is rejected.
// Returns what `exec` returned.
int run_modal(const std::function<int()>& exec, const std::function<void(QWidget*)>& drive) {
    bool reached = false;
    when_modal([&](QWidget* modal) {
        reached = true;
        QWidget* top = modal->window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(top));
        EXPECT_TRUE(give_keys_to(top));
        drive(top);
        if (QWidget* still = QApplication::activeModalWidget()) {
            auto* frame = qobject_cast<DialogFrame*>(still);
            auto* dialog = qobject_cast<QDialog*>(frame && frame->content() ? frame->content() : still);
            if (dialog) dialog->reject();
        }
    });
    const int result = exec();
    EXPECT_TRUE(reached);
    return result;
}

// A framed dialog run modally (CustomDialog::exec); the outcome is its result.
template <class T>
opened_dialog modal_dialog(std::shared_ptr<T> dialog, QAbstractButton* button) {
    auto result = std::make_shared<int>(-1);
    opened_dialog opened;
    opened.keep = dialog;
    opened.dialog = dialog.get();
    opened.default_button = button;
    opened.run = [dialog, result](const std::function<void(QWidget*)>& drive) {
        *result = run_modal([&] { return dialog->exec(); }, drive);
    };
    opened.outcome = [result] { return QString::fromLatin1(dialog_code(*result)); };
    return opened;
}

// A static message box as the program asks it, whose default is
// `default_button`; the outcome is its answer. The box exists only while it
// runs: its dialog and buttons are found then, in its frame.
opened_dialog message_box(const std::function<int()>& ask, QMessageBox::StandardButton default_button) {
    auto answer = std::make_shared<int>(-1);
    opened_dialog opened;
    opened.keep = answer;
    opened.box_default = default_button;
    opened.run = [ask, answer](const std::function<void(QWidget*)>& drive) { *answer = run_modal(ask, drive); };
    opened.outcome = [answer] { return button_name(*answer); };
    return opened;
}

class DialogKeys : public ::testing::TestWithParam<bool> {
public:
    void SetUp() override {
        start_library_for_tests();
        QSettings().clear();
        dialogSystemView = GetParam();
        const QString folder = QStringLiteral("dialog_keys_") + QString::number(GetParam());
        host = std::make_unique<operationHost>(folder, QString::fromStdString(app_test_root()));
        host->openImage(make_test_state(8, 6));
        scratch = QString::fromStdString(app_test_root()) + "/dialog_keys/" + folder;
        QDir(scratch).removeRecursively();
        QDir().mkpath(scratch);
    }
    void TearDown() override {
        host.reset();
        QSettings().clear();
        dialogSystemView = true;
    }

    // Empty files, enough for dialogs that look at names only.
    QStringList files(const QStringList& names) const {
        QStringList paths;
        for (const QString& name : names) {
            QFile file(scratch + "/" + name);
            file.open(QIODevice::WriteOnly);
            paths << file.fileName();
        }
        return paths;
    }

    std::unique_ptr<operationHost> host;
    QString scratch;
};

// An adjustment dialog beside the host (not modal); the outcome is what the
// host heard: OK applied, or the dialog cancelled.
opened_dialog adjustment_dialog(operationHost* host, operationBaseDlg* dialog) {
    QPointer<operationBaseDlg> guarded(dialog);
    opened_dialog opened;
    opened.dialog = dialog;
    opened.default_button = dialog->findChild<QPushButton*>(QStringLiteral("okButton"));
    opened.run = [host, guarded](const std::function<void(QWidget*)>& drive) {
        host->showOperationDialog(guarded);
        QWidget* top = guarded->window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(top));
        EXPECT_TRUE(give_keys_to(top));
        drive(top);
        if (guarded && guarded->isVisible()) guarded->reject();
    };
    const int ok = host->okCalls;
    const int cancel = host->cancelCalls;
    opened.outcome = [host, ok, cancel] {
        if (host->okCalls > ok) return QStringLiteral("applied");
        if (host->cancelCalls > cancel) return QStringLiteral("cancelled");
        return QStringLiteral("nothing");
    };
    opened.keep = std::shared_ptr<void>(nullptr, [guarded](void*) { delete guarded.data(); });
    return opened;
}

struct dialog_row {
    const char* name;
    std::function<opened_dialog(DialogKeys&)> open;
    const char* after_return;  // the outcome after Return or keypad Enter
    const char* after_escape;  // ... after Escape
    unsigned flags = 0;        // row_flag values
};

enum row_flag : unsigned {
    default_disabled = 1,  // Return presses nothing
    escape_clicks = 2,     // Escape answers with the default button (a box with one button)
    runner_closes = 4,     // the dialog stays up until its runner closes it
    // Return does the default button's work without a click on it: the
    // adjustment dialogs' own key shortcuts, Qt's file dialog confirming
    // its name field. The outcome tells.
    no_click = 8,
};

}  // namespace

// Every dialog class of the program, each opened as its caller opens it.
// The default button's clicks are counted; the outcome is what the caller
// sees. A dialog whose key did nothing is rejected afterwards (outcome
// "rejected" with no click, or "open").
TEST_P(DialogKeys, ReturnPressesTheDefaultButtonAndEscapeCancelsInEveryDialog) {
    const dialog_row rows[] = {
        {"QOR options",
         [](DialogKeys&) {
             auto d = std::make_shared<qorSetting>(true, QString(), nullptr);
             return modal_dialog(d, d->pushButtonOK);
         },
         "accepted", "rejected"},
        {"TIFF options",
         [](DialogKeys&) {
             auto d = std::make_shared<tiffSettingDlg>(true, QString(), nullptr);
             return modal_dialog(d, d->buttonOk);
         },
         "accepted", "rejected"},
        {"JPEG options",
         [](DialogKeys&) {
             auto d = std::make_shared<jpegSettingDlg>(true, QString(), nullptr);
             return modal_dialog(d, d->buttonOk);
         },
         "accepted", "rejected"},
        {"OpenEXR options",
         [](DialogKeys&) {
             auto d = std::make_shared<exrSettingDlg>(true, QString(), nullptr);
             return modal_dialog(d, d->buttonOk);
         },
         "accepted", "rejected"},
        {"merge options",
         [](DialogKeys& t) {
             auto d = std::make_shared<MergeSettingsDlg>(1, t.host.get());
             return modal_dialog(d, d->buttonOk);
         },
         "accepted", "rejected"},
        {"batch output options",
         [](DialogKeys& t) {
             auto d = std::make_shared<batchProcessingOptions>(t.host.get());
             return modal_dialog(d, d->pushButtonOk);
         },
         "accepted", "rejected"},
        {"batch processing",
         [](DialogKeys& t) {
             auto d = std::make_shared<batchProcessingDlg>(t.host.get(), QStringList{"/r/warm.recipe"});
             // Images on the recipe, so Execute is enabled.
             batch_choosers answers;
             answers.image_files = [](const QString&, const QString&, const QString&, const QString&) {
                 return QStringList{"/in/a.jpg", "/in/b.jpg"};
             };
             scoped_batch_choosers seam(std::move(answers));
             QMetaObject::invokeMethod(d.get(), "on_pushButtonAddImages_clicked");
             EXPECT_TRUE(d->pushButtonExecute->isEnabled());
             return modal_dialog(d, d->pushButtonExecute);
         },
         "accepted", "rejected"},
        {"batch error list",
         [](DialogKeys& t) {
             auto d = std::make_shared<batchProcessingError>(
                 t.host.get(), QList<_batch_error>{{QStringLiteral("/in/a.jpg"), QStringLiteral("Broken")}});
             return modal_dialog(d, d->pushButtonOk);
         },
         "accepted", "rejected"},
        {"recipe creation",
         [](DialogKeys& t) {
             t.host->currentHistoryAnswer = QStringList{QStringLiteral("Brightness(0.500EV)")};
             auto menu = std::make_shared<_recent_recipe>(t.host.get(), 10, QStringLiteral("Recipes/Keys"));
             auto d = std::make_shared<recipeCreateDlg>(t.host.get(), menu.get());
             const QString path = t.scratch + "/keys.recipe";
             auto seam = std::make_shared<scoped_recipe_file_choosers>(recipe_file_choosers{
                 {}, [path](QWidget*, const QString&, const QString&, const QString&) { return path; }});
             opened_dialog opened = modal_dialog(d, d->pushButtonSaveAs);
             opened.keep = std::make_shared<std::tuple<std::shared_ptr<recipeCreateDlg>,
                                                       std::shared_ptr<_recent_recipe>,
                                                       std::shared_ptr<scoped_recipe_file_choosers>>>(d, menu, seam);
             return opened;
         },
         "accepted", "rejected"},
        {"presets manager",
         [](DialogKeys& t) {
             auto d = std::make_shared<QPresetDialog>(t.host.get());
             return modal_dialog(d, d->button("pushButtonOk"));
         },
         "accepted", "rejected"},
        {"add preset",
         [](DialogKeys& t) {
             auto d = std::make_shared<addPresetDlg>(t.host.get());
             d->lineEdit()->setText(QStringLiteral("Evening"));
             return modal_dialog(d, d->buttonBox()->button(QDialogButtonBox::Ok));
         },
         "accepted", "rejected"},
        {"add preset without a name",
         [](DialogKeys& t) {
             auto d = std::make_shared<addPresetDlg>(t.host.get());
             EXPECT_FALSE(d->buttonBox()->button(QDialogButtonBox::Ok)->isEnabled());
             return modal_dialog(d, d->buttonBox()->button(QDialogButtonBox::Ok));
         },
         "open", "rejected", default_disabled},
        {"About",
         [](DialogKeys& t) {
             auto d = std::make_shared<aboutDlg>(t.host.get());
             return modal_dialog(d, d->okButton());
         },
         // Its OK closes it rejected.
         "rejected", "rejected"},
        {"start-up",
         [](DialogKeys& t) {
             auto d = std::make_shared<StartUpDlg>(t.host.get());
             auto merges = std::make_shared<QSignalSpy>(d.get(), &StartUpDlg::mergeImage);
             opened_dialog opened = modal_dialog(d, d->mergeButton);
             const auto code = opened.outcome;
             opened.outcome = [merges, code] { return merges->count() == 1 ? QStringLiteral("merge") : code(); };
             opened.keep = std::make_shared<std::pair<std::shared_ptr<StartUpDlg>, std::shared_ptr<QSignalSpy>>>(
                 d, merges);
             return opened;
         },
         "merge", "rejected"},
        {"white-balance question",
         [](DialogKeys&) {
             auto d = std::make_shared<SelectWbType>(nullptr);
             return modal_dialog(d, d->buttonBox->button(QDialogButtonBox::Ok));
         },
         "accepted", "rejected"},
        {"Merge to HDR",
         [](DialogKeys& t) {
             auto d = std::make_shared<MergeHDRDlg>(t.host.get());
             d->addImages(t.files({"a.jpg", "b.jpg"}));
             EXPECT_TRUE(d->mergeButton->isEnabled());
             auto merges = std::make_shared<QSignalSpy>(d.get(), &MergeHDRDlg::mergeImage);
             opened_dialog opened = modal_dialog(d, d->mergeButton);
             const auto code = opened.outcome;
             opened.outcome = [merges, code] { return merges->count() == 1 ? QStringLiteral("merge") : code(); };
             opened.keep = std::make_shared<std::pair<std::shared_ptr<MergeHDRDlg>, std::shared_ptr<QSignalSpy>>>(
                 d, merges);
             return opened;
         },
         "merge", "rejected"},
        {"folder picker",
         [](DialogKeys& t) {
             auto d = std::make_shared<folderPickerDlg>(t.scratch, t.host.get());
             auto result = std::make_shared<int>(-1);
             opened_dialog opened;
             opened.keep = d;
             opened.dialog = d.get();
             opened.default_button = d->chooseButton();
             opened.run = [d, result](const std::function<void(QWidget*)>& drive) {
                 *result = run_modal([&] { return d->exec(); }, drive);
             };
             opened.outcome = [d, result, folder = t.scratch] {
                 if (*result != QDialog::Accepted) return QStringLiteral("rejected");
                 return d->selectedFiles() == QStringList{folder} ? QStringLiteral("accepted")
                                                                  : QStringLiteral("another folder");
             };
             return opened;
         },
         "accepted", "rejected", no_click},
        {"progress",
         [](DialogKeys&) {
             auto d = std::make_shared<progressDialog>(QStringLiteral("Saving image..."), QStringLiteral("Cancel"), 0,
                                                       99, nullptr);
             opened_dialog opened;
             opened.keep = d;
             opened.dialog = d.get();
             opened.default_button = d->findChild<QPushButton*>();
             // The runner ends the run when its job has stopped.
             opened.run = [d](const std::function<void(QWidget*)>& drive) {
                 bool reached = false;
                 when_modal([&](QWidget* modal) {
                     reached = true;
                     QWidget* top = modal->window();
                     EXPECT_TRUE(QTest::qWaitForWindowExposed(top));
                     EXPECT_TRUE(give_keys_to(top));
                     drive(top);
                     d->closeFromRunner();
                 });
                 d->exec();
                 EXPECT_TRUE(reached);
             };
             opened.outcome = [d] { return d->isCanceled() ? QStringLiteral("cancelled") : QStringLiteral("running"); };
             return opened;
         },
         "cancelled", "cancelled", runner_closes},
        {"information box",
         [](DialogKeys& t) {
             QWidget* parent = t.host.get();
             return message_box([parent] { return CustomMessageBox::information(parent, "Information", "Done"); },
                                QMessageBox::Ok);
         },
         "Ok", "Ok", escape_clicks},
        {"Yes/No question",
         [](DialogKeys& t) {
             QWidget* parent = t.host.get();
             return message_box(
                 [parent] {
                     return CustomMessageBox::question(parent, "Question", "Go on?", QMessageBox::Yes | QMessageBox::No);
                 },
                 QMessageBox::Yes);
         },
         "Yes", "No"},
        {"Yes/No/Cancel question",
         [](DialogKeys& t) {
             QWidget* parent = t.host.get();
             return message_box(
                 [parent] {
                     return CustomMessageBox::question(parent, "Glinmere", "Save changes?",
                                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                 },
                 QMessageBox::Yes);
         },
         "Yes", "Cancel"},
        {"box with buttons of its own",
         [](DialogKeys& t) {
             // As the update check offers a download.
             auto box = std::make_shared<CustomMessageBox>(QMessageBox::Question, QStringLiteral("Glinmere"),
                                                           QStringLiteral("An updated version is available."),
                                                           QMessageBox::NoButton, t.host.get());
             QPushButton* download = box->addButton(QStringLiteral("&Download"), QMessageBox::AcceptRole);
             box->addButton(QStringLiteral("&Cancel"), QMessageBox::RejectRole);
             opened_dialog opened;
             opened.keep = box;
             opened.dialog = box.get();
             opened.default_button = download;
             opened.run = [box](const std::function<void(QWidget*)>& drive) {
                 run_modal([&] { return box->exec(); }, drive);
             };
             opened.outcome = [box] {
                 return box->clickedButton() ? box->clickedButton()->text() : QStringLiteral("none");
             };
             return opened;
         },
         "&Download", "&Cancel"},
        {"automatic tone mapping",
         [](DialogKeys& t) { return adjustment_dialog(t.host.get(), new automaticToneMappingDlg(t.host.get())); },
         "applied", "cancelled"},
        // Opened with neutral values: OK is greyed out and Return presses
        // nothing.
        {"brightness/contrast",
         [](DialogKeys& t) { return adjustment_dialog(t.host.get(), new brightnessContrastDlg(t.host.get())); },
         "open", "cancelled", default_disabled},
    };

    const bool system = GetParam();
    for (const dialog_row& row : rows) {
        for (const key_press& press : system ? system_presses : custom_presses) {
            SCOPED_TRACE(std::string(keys_style_name(system)) + ", " + row.name + ", " + press.name);
            opened_dialog opened = row.open(*this);
            int clicks = -1;
            bool still_open = false;
            opened.run([&](QWidget* top) {
                // A message box exists only while it runs.
                QWidget* dialog = opened.dialog;
                if (!dialog) {
                    auto* frame = qobject_cast<DialogFrame*>(top);
                    dialog = frame ? frame->content() : top;
                }
                QAbstractButton* button = opened.default_button;
                if (auto* box = qobject_cast<QMessageBox*>(dialog); box && !button)
                    button = box->button(opened.box_default);
                ASSERT_NE(button, nullptr);
                QSignalSpy clicked(button, &QAbstractButton::clicked);
                place_focus(top, dialog, press.where);
                // Nothing focused: the default button, and only it, is
                // marked as such.
                if (press.where == focus_on::frame) {
                    QList<QPushButton*> marked;
                    for (QPushButton* b : top->findChildren<QPushButton*>())
                        if (b->isDefault()) marked << b;
                    EXPECT_EQ(marked, QList<QPushButton*>{qobject_cast<QPushButton*>(button)});
                }
                if (!system && row.name == std::string("TIFF options") && press.where == focus_on::frame &&
                    !press.escape)
                    save_screenshot(top, "dialog_keys_tiff_custom");
                stray_windows strays(top);
                // An adjustment dialog goes with its frame once closed.
                QPointer<QWidget> window = top;
                QTest::keyClick(top->windowHandle(), Qt::Key(press.key), press.modifiers);
                clicks = clicked.count();
                EXPECT_EQ(strays.titles, QStringList());
                still_open = window && window->isVisible();
            });
            const QString outcome =
                still_open && !(row.flags & runner_closes) ? QStringLiteral("open") : opened.outcome();
            if (press.escape) {
                if (!(row.flags & no_click)) {
                    EXPECT_EQ(clicks, row.flags & escape_clicks ? 1 : 0);
                }
                EXPECT_EQ(outcome.toStdString(), row.after_escape);
            } else {
                if (!(row.flags & no_click)) {
                    EXPECT_EQ(clicks, row.flags & default_disabled ? 0 : 1);
                }
                EXPECT_EQ(outcome.toStdString(), row.after_return);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, DialogKeys, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SystemFrame" : "Frameless");
                         });

// ---------------------------------------------------------------- Space

namespace {

// Runs `answer` on the next modal window that holds a T (the window itself
// or its framed dialog), once it is shown and active.
template <class T>
void keys_when_modal_holds(std::function<void(T*)> answer) {
    when_modal_holds<T>([answer](T* target) {
        QWidget* top = target->window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(top));
        EXPECT_TRUE(give_keys_to(top));
        answer(target);
    });
}

// A key pressed and released in the window `top`, with the focus on
// `widget` first (nothing: the focus stays where it is). The window is made
// active again first (a preview's progress took the activation for a while).
void key_in(QWidget* top, QWidget* widget, int key) {
    if (!top->isActiveWindow()) {
        EXPECT_TRUE(give_keys_to(top));
    }
    if (widget) {
        widget->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), widget);
    }
    QTest::keyClick(top->windowHandle(), Qt::Key(key));
}

QString write_keys_jpeg(const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(40 + 180 * x / width, 60 + 150 * y / height, 90));
    const QString path = app_test_scratch(QStringLiteral("dialog_keys"), name);
    image.save(path, "JPG", 92);
    return path;
}

class SpaceKeys : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        QSettings().clear();
        dialogSystemView = true;
        window = std::make_unique<MainWindow>();
        frame = window->frame();
        ASSERT_NE(frame, nullptr);
        frame->resize(900, 640);
        frame->move(40, 40);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        window->loadImage(write_keys_jpeg(QStringLiteral("space.jpg"), 320, 240), 0);
        ASSERT_TRUE(window->imageLoaded());
        activate_main_window();
    }
    void TearDown() override {
        window->setModified(false, false);
        window.reset();
        QSettings().clear();
    }
    void activate_main_window() {
        ASSERT_TRUE(give_keys_to(frame));
    }

    std::unique_ptr<MainWindow> window;
    MainWindowFrame* frame = nullptr;
};

}  // namespace

// Save As, "x.tif" and Return, as the user does it: in "TIFF Options" Space
// checks the focused radio button and the check box, Return saves.
TEST_F(SpaceKeys, SpaceWorksTheFocusedControlsOfTheSaveOptions) {
    const QString target = app_test_scratch(QStringLiteral("dialog_keys"), QStringLiteral("x.tif"));
    QFile::remove(target);
    keys_when_modal_holds<QFileDialog>([&](QFileDialog* files) {
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // Set, not typed: the name completer's pop-up would take the Return.
        name->setText(target);
        key_in(files->window(), name, Qt::Key_Return);
    });
    bool answered = false;
    keys_when_modal_holds<tiffSettingDlg>([&](tiffSettingDlg* options) {
        answered = true;
        QWidget* top = options->window();
        EXPECT_TRUE(options->radio32bpp->isChecked());
        key_in(top, options->radio8bpp, Qt::Key_Space);
        EXPECT_TRUE(options->radio8bpp->isChecked());
        EXPECT_TRUE(options->checkBoxEnableICC->isEnabled());
        key_in(top, options->checkBoxEnableICC, Qt::Key_Space);
        EXPECT_TRUE(options->checkBoxEnableICC->isChecked());
        key_in(top, options->checkBoxEnableICC, Qt::Key_Space);
        EXPECT_FALSE(options->checkBoxEnableICC->isChecked());
        save_screenshot(top, "dialog_keys_tiff_space");
        // Return on the check box: OK.
        key_in(top, nullptr, Qt::Key_Return);
        if (options->isVisible()) options->reject();
    });
    EXPECT_TRUE(window->saveAs());
    EXPECT_TRUE(answered);
    ASSERT_TRUE(QFileInfo::exists(target));
    QByteArray info;
    ASSERT_TRUE(run_tool(QStringLiteral("tiffinfo"), {target}, &info));
    EXPECT_TRUE(info.contains("Bits/Sample: 8")) << info.toStdString();
}

// An adjustment dialog opened from the toolbar: Space toggles Preview and
// presses Cancel; a focused slider takes no Space, and the view does not
// scroll for a Space pressed in the dialog.
TEST_F(SpaceKeys, SpaceWorksTheFocusedControlsOfAnAdjustmentDialog) {
    QAction* brightness = nullptr;
    for (QAction* action : window->operationsToolBar()->actions())
        if (action->text() == QStringLiteral("Brightness/Contrast")) brightness = action;
    ASSERT_NE(brightness, nullptr);
    brightness->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->operationDialog() != nullptr; }, 5000));
    QPointer<operationBaseDlg> dialog = window->operationDialog();
    QWidget* top = dialog->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    ASSERT_TRUE(give_keys_to(top));
    const int mode = window->scene()->toolMode();

    auto* previewButton = dialog->findChild<QCheckBox*>(QStringLiteral("previewButton"));
    auto* cancelButton = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    ASSERT_TRUE(previewButton && cancelButton);
    const bool preview = previewButton->isChecked();
    key_in(top, previewButton, Qt::Key_Space);
    EXPECT_NE(previewButton->isChecked(), preview);
    if (auto* slider = dialog->findChild<QSlider*>()) {
        key_in(top, slider, Qt::Key_Space);
        EXPECT_EQ(window->scene()->toolMode(), mode);
    }
    QSignalSpy cancelled(cancelButton, &QAbstractButton::clicked);
    key_in(top, cancelButton, Qt::Key_Space);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 5000));
    EXPECT_EQ(window->scene()->toolMode(), mode);
}

// Space on a row of a recipe tree works as a click on its check box: the
// marks spread and the dialog's Execute rule follows.
TEST_F(SpaceKeys, SpaceTicksARecipeTreeAsAClickDoes) {
    batchProcessingDlg dialog(window.get(), {"/r/warm.recipe"});
    batch_choosers answers;
    answers.image_files = [](const QString&, const QString&, const QString&, const QString&) {
        return QStringList{"/in/a.jpg", "/in/b.jpg"};
    };
    scoped_batch_choosers seam(std::move(answers));
    QMetaObject::invokeMethod(&dialog, "on_pushButtonAddImages_clicked");
    QTreeWidget* tree = dialog.treeWidget;
    QTreeWidgetItem* warm = tree->topLevelItem(0);
    ASSERT_EQ(warm->childCount(), 2);
    bool answered = false;
    keys_when_modal_holds<batchProcessingDlg>([&](batchProcessingDlg*) {
        answered = true;
        QWidget* top = dialog.window();
        EXPECT_TRUE(dialog.pushButtonExecute->isEnabled());
        // Both images cleared: the recipe goes with them, and Execute.
        for (int i = 0; i < 2; ++i) {
            tree->setCurrentItem(warm->child(i));
            key_in(top, tree, Qt::Key_Space);
            EXPECT_EQ(warm->child(i)->checkState(0), Qt::Unchecked);
        }
        EXPECT_EQ(warm->checkState(0), Qt::Unchecked);
        EXPECT_FALSE(dialog.pushButtonExecute->isEnabled());
        // The recipe ticked: its images with it.
        tree->setCurrentItem(warm);
        key_in(top, tree, Qt::Key_Space);
        EXPECT_EQ(warm->checkState(0), Qt::Checked);
        EXPECT_EQ(warm->child(1)->checkState(0), Qt::Checked);
        EXPECT_TRUE(dialog.pushButtonExecute->isEnabled());
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(answered);
}

// Held Space scrolls the view when the focus is in the main window outside
// the controls that take Space (the view, a slider, nothing at all), and
// only while it is held; a text field gets a blank.
TEST_F(SpaceKeys, HeldSpaceScrollsTheViewAndTextFieldsGetABlank) {
    glScene* scene = window->scene();
    scene->setScale(4.0f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->horizontalScrollBar()->maximum() > 0; }, 3000));
    const int mode = scene->toolMode();
    QWindow* handle = frame->windowHandle();

    struct Place {
        const char* name;
        QWidget* focus;
    };
    const Place places[] = {
        {"the view", scene},
        {"the zoom slider", window->statusBarWidget()->zoomSlider()},
        {"nothing", nullptr},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        if (place.focus) {
            place.focus->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), place.focus);
        } else if (QWidget* focus = frame->focusWidget()) {
            focus->clearFocus();
        }
        const int before = scene->horizontalScrollBar()->value();
        QTest::keyPress(handle, Qt::Key_Space);
        EXPECT_EQ(scene->toolMode(), int(toolNone));
        // The key repeats while held.
        QTest::keyRelease(handle, Qt::Key_Space, Qt::NoModifier, -1);
        qt_handleKeyEvent(handle, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        qt_handleKeyEvent(handle, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        EXPECT_EQ(scene->toolMode(), int(toolNone));
        const QPoint centre = scene->rect().center();
        QTest::mousePress(scene, Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseMove(scene, centre - QPoint(60, 0));
        QTest::mouseRelease(scene, Qt::LeftButton, Qt::NoModifier, centre - QPoint(60, 0));
        EXPECT_NE(scene->horizontalScrollBar()->value(), before);
        QTest::keyRelease(handle, Qt::Key_Space);
        EXPECT_EQ(scene->toolMode(), mode);
    }

    addPresetDlg preset(window.get());
    preset.show();
    QWidget* top = preset.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    ASSERT_TRUE(give_keys_to(top));
    preset.lineEdit()->setFocus(Qt::TabFocusReason);
    for (const char c : {'a', ' ', 'b'}) QTest::keyEvent(QTest::Click, top->windowHandle(), c);
    EXPECT_EQ(preset.lineEdit()->text(), QStringLiteral("a b"));
    EXPECT_EQ(scene->toolMode(), mode);
    preset.close();
}
