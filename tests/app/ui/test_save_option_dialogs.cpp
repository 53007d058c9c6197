// test-display: xvfb
// The save-option dialogs (Qor, TIFF, JPEG, OpenEXR) driven with clicks and
// keys: the options each hands to its writer, the settings read from and
// stored under its group, and what the screen shows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSizeGrip>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <string>

#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "helpers/image/display_profile.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/dialogs/save_options/exr_setting_dlg.h"
#include "ui/dialogs/save_options/jpeg_setting_dlg.h"
#include "ui/dialogs/save_options/qor_setting.h"
#include "ui/dialogs/save_options/tiff_setting_dlg.h"

using namespace chrome_test;

namespace {

using option_table = std::map<std::string, std::wstring>;

// Copies the parameter pairs into an ordered std::map, so whole option sets compare with ==
// regardless of the order getOptions filled them in, and a failing comparison prints every key and
// value.
option_table table_of(const zel::_config_params& params) {
    return option_table(params.begin(), params.end());
}

// Profile paths in a system colour folder; display_icc is stored as the display profile in SetUp
// and stored_icc stands for a profile picked or saved later, so the two must differ for the tests
// to tell them apart.
const QString options_icc_dir = QStringLiteral("/usr/share/color/icc/");
const QString display_icc = options_icc_dir + "sRGB.icc";
const QString stored_icc = options_icc_dir + "compatibleWithAdobeRGB1998.icc";

// Each test runs on emptied settings holding only the display profile, and compares against the
// snapshot taken then to prove that a dialog without a group, or one cancelled, wrote nothing.
class SaveOptionDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests start in the system style; the screenshot test switches it to false, and TearDown
        // sets it back so no later test sees the custom style.
        dialogSystemView = true;
        // Clearing first keeps values stored by an earlier test (qor quality, tiff bits, exr
        // format) from changing a dialog's defaults here.
        QSettings().clear();
        // A display profile file, so its path is the default profile.
        store_icc_settings(display_icc, QStringList{display_icc});
        // Taken after the profile is stored, so tests that expect no writes compare against a map
        // that already holds the display profile keys.
        settings_before = all_settings();
    }
    void TearDown() override {
        dialogSystemView = true;
        QSettings().clear();
    }
    // Every key in the application's settings with its value, keys in full "group/key" form.
    static QVariantMap all_settings() {
        QSettings settings;
        QVariantMap map;
        for (const QString& key : settings.allKeys()) map[key] = settings.value(key);
        return map;
    }
    // Keys under the group, without the group.
    static QVariantMap group_settings(const QString& group) {
        QSettings settings;
        settings.beginGroup(group);
        QVariantMap map;
        for (const QString& key : settings.allKeys()) map[key] = settings.value(key);
        return map;
    }
    // Writes each value under "group/key"; keys not in values stay as they were, which the TIFF
    // odd-bits loop relies on.
    static void store(const QString& group, const QVariantMap& values) {
        QSettings settings;
        for (auto it = values.begin(); it != values.end(); ++it) settings.setValue(group + "/" + it.key(), it.value());
    }
    QVariantMap settings_before;
};

// Check boxes and radio buttons take clicks on their indicator and text
// only, not on the rest of a row the layout widened: they are clicked on
// their indicator.
void options_click_button(QAbstractButton* button) {
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(button->isEnabled());
    // Only check boxes and radio buttons take the indicator point; push buttons are clicked in
    // their middle.
    const bool indicator = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    // x = 8 lands inside the indicator at the left edge, and half the height centres it vertically
    // whatever the row height is.
    click(button, indicator ? QPoint(8, button->height() / 2) : button->rect().center());
}

// Runs the dialog modally; `drive` answers it from the modal loop. Returns
// the exec() result, -1 when the dialog never came up.
int run(baseSetting* dialog, const std::function<void()>& drive) {
    // Set from inside the modal callback and read after exec() returns, so it shows whether the
    // dialog ever became the modal widget.
    bool reached = false;
    when_modal([&](QWidget* modal) {
        reached = true;
        // A window that is never exposed cannot take real clicks; closing the modal widget ends
        // exec() so the test fails on its checks instead of hanging.
        if (!QTest::qWaitForWindowExposed(dialog->window())) {
            modal->close();
            return;
        }
        // Runs inside the dialog's own event loop, so clicks and key presses reach a visible,
        // modal dialog.
        drive();
        // A drive that did not end the dialog leaves it to Cancel.
        if (dialog->isVisible()) dialog->reject();
    });
    // Blocks until drive() or the Cancel fallback ends the dialog; the callback registered above
    // is what gets control back to the test.
    const int result = dialog->exec();
    return reached ? result : -1;
}

// Answers the next file dialog: types `path` into it, or cancels it when
// `path` is empty.
void answer_options_file_dialog(const QString& path) {
    // Polling is needed because the click that opens the file dialog does not return until that
    // dialog closes, so the answer must come from timer events inside its modal loop; the timer
    // must be started before that click.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    // Parented to qApp, the timer outlives the calling scope; it keeps ticking every 10 ms until a
    // visible file dialog shows up.
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, path]() {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Ticks that come before the file dialog is shown, or while another modal widget is
        // active, just wait for the next one.
        if (!files || !files->isVisible()) return;
        // Stopped and scheduled for deletion on the first visible file dialog, so each call
        // answers exactly one dialog.
        timer->stop();
        timer->deleteLater();
        // The file name field is looked up by its object name; when it cannot be found, the dialog
        // is rejected rather than left open.
        auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (path.isEmpty() || !edit) {
            files->reject();
            return;
        }
        // The name typed in the profile's folder.
        files->setDirectory(QFileInfo(path).absolutePath());
        edit->setFocus();
        QTest::keyClicks(edit, QFileInfo(path).fileName());
        QTest::keyClick(edit, Qt::Key_Return);
    });
    timer->start();
}

// Home moves to the minimum and each Right adds one step; with minimum 0 and a step of 1,
// key_to(slider, 4) leaves the value at 4, which the Qor test confirms by reading the value back.
void key_to(QSlider* slider, int position) {
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    for (int i = 0; i < position; ++i) QTest::keyClick(slider, Qt::Key_Right);
}

}  // namespace

// ---------------------------------------------------------------- Qor

TEST_F(SaveOptionDialogs, QorPositionsGiveTheirVisualErrors) {
    // No group, so nothing is read or stored; false leaves the original-quality box disabled.
    qorSetting dialog(false, QString());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("QOR quality setting"));
    EXPECT_EQ(dialog.sliderQuality->value(), 2);
    EXPECT_EQ(dialog.labelQuality->text(), QStringLiteral("1 VE"));
    EXPECT_FALSE(dialog.checkBoxOriginalQualitySettings->isEnabled());
    // Each slider position paired with the label it must show and the precision it must hand on;
    // position 2 is the default, shown as "1 VE".
    const struct {
        int position;
        const char* label;
        const wchar_t* precision;
    } cases[] = {{0, "5 VE", L"5"},     {1, "2 VE", L"2"},     {2, "1 VE", L"1"},
                 {3, "0.5 VE", L"0.5"}, {4, "0.2 VE", L"0.2"}, {5, "0.1 VE", L"0.1"}};
    std::map<int, std::wstring> seen;
    const int result = run(&dialog, [&] {
        for (const auto& c : cases) {
            // Moving by keys goes through the slider's own handling, so the label updates the same
            // way it does for a user.
            key_to(dialog.sliderQuality, c.position);
            EXPECT_EQ(dialog.sliderQuality->value(), c.position);
            EXPECT_EQ(dialog.labelQuality->text(), QString::fromLatin1(c.label));
            const zel::_config_params options = dialog.getOptions();
            EXPECT_EQ(options.get("format"), L"qor");
            EXPECT_FALSE(options.has("original"));
            // std::stof turns the wide string into a float, for example L"0.5" into 0.5f, compared
            // within 1e-6 because the option is read back as a float.
            EXPECT_NEAR(options.get_float("qor.precision"), std::stof(std::wstring(c.precision)), 1e-6);
        }
        // Back to the default position before OK; the dialog has no group, so accepting still
        // stores nothing.
        key_to(dialog.sliderQuality, 2);
        options_click_button(dialog.pushButtonOK);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // No group: nothing read or written.
    EXPECT_EQ(all_settings(), settings_before);
}

TEST_F(SaveOptionDialogs, QorOriginalOnlyWhenItsBoxIsEnabledAndChecked) {
    {
        // The dialog is built but never shown; getOptions alone shows that a checked box gives no
        // "original" key while the box is disabled.
        SCOPED_TRACE("checked but disabled: the precision still goes");
        qorSetting dialog(false, QString());
        dialog.checkBoxOriginalQualitySettings->setChecked(true);
        const option_table options = table_of(dialog.getOptions());
        // With the slider at its default position 2, the precision is "1".
        EXPECT_EQ(options, (option_table{{"format", L"qor"}, {"qor.precision", L"1"}}));
    }
    {
        SCOPED_TRACE("enabled and checked by a click");
        // true enables the original-quality box, so a click can check it.
        qorSetting dialog(true, QString());
        run(&dialog, [&] {
            options_click_button(dialog.checkBoxOriginalQualitySettings);
            EXPECT_FALSE(dialog.sliderQuality->isEnabled());
            // While the box is checked the options hold "original" in place of the precision, and
            // the slider is disabled.
            EXPECT_EQ(table_of(dialog.getOptions()), (option_table{{"format", L"qor"}, {"original", L"true"}}));
            options_click_button(dialog.checkBoxOriginalQualitySettings);
            EXPECT_TRUE(dialog.sliderQuality->isEnabled());
            options_click_button(dialog.pushButtonOK);
        });
        // After the second click unchecked the box, the options handed on after OK carry the
        // precision again.
        EXPECT_TRUE(dialog.getOptions().has_float("qor.precision"));
    }
}

TEST_F(SaveOptionDialogs, QorStoresItsPositionOnOkOnly) {
    const QString group = QStringLiteral("Settings/Batch Output/qor");
    {
        qorSetting dialog(false, group);
        // An empty group gives the default position 2.
        EXPECT_EQ(dialog.sliderQuality->value(), 2);  // nothing stored yet
        run(&dialog, [&] {
            key_to(dialog.sliderQuality, 4);
            options_click_button(dialog.pushButtonCancel);
        });
        // Cancel leaves the group without keys even though the slider was moved.
        EXPECT_TRUE(group_settings(group).isEmpty());
    }
    {
        qorSetting dialog(false, group);
        run(&dialog, [&] {
            key_to(dialog.sliderQuality, 4);
            options_click_button(dialog.pushButtonOK);
        });
        // OK stores the slider position, 4, not the precision 0.2.
        EXPECT_EQ(group_settings(group), (QVariantMap{{"quality", 4}}));
    }
    qorSetting reopened(false, group);
    EXPECT_EQ(reopened.sliderQuality->value(), 4);
    EXPECT_EQ(reopened.labelQuality->text(), QStringLiteral("0.2 VE"));
    // The reopened dialog turns stored position 4 into the label "0.2 VE" and precision 0.2, the
    // same as moving the slider there.
    EXPECT_NEAR(reopened.getOptions().get_float("qor.precision"), 0.2f, 1e-6);
}

// ---------------------------------------------------------------- TIFF

TEST_F(SaveOptionDialogs, TiffDefaultsToFloatWithoutAProfile) {
    tiffSettingDlg dialog(false, QString());
    EXPECT_EQ(dialog.objectName(), QStringLiteral("TIFFDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("TIFF Options"));
    EXPECT_TRUE(dialog.radio32bpp->isChecked());
    EXPECT_FALSE(dialog.checkBoxEnableICC->isEnabled());
    EXPECT_EQ(dialog.checkBoxEnableICC->text(), QStringLiteral("Embbed ICC profile"));
    EXPECT_TRUE(dialog.editIccFile->isReadOnly());
    // The field shows the profile's base name, "sRGB" for display_icc, while iccProfilePath keeps
    // the full path.
    EXPECT_EQ(dialog.editIccFile->text(), QStringLiteral("sRGB"));
    EXPECT_EQ(dialog.iccProfilePath(), display_icc);
    EXPECT_FALSE(dialog.checkBoxOriginalQuality->isEnabled());
    EXPECT_TRUE(dialog.buttonOk->isDefault());
    // 32 bpp gives "float" with an empty profile, and "original" is absent while its box is
    // disabled.
    EXPECT_EQ(table_of(dialog.getOptions()),
              (option_table{{"format", L"tiff"}, {"tiff.type", L"float"}, {"tiff.profile", L""}}));
}

TEST_F(SaveOptionDialogs, TiffClicksWriteTypeAndProfile) {
    // true enables the original-quality box, which the later clicks toggle.
    tiffSettingDlg dialog(true, QString());
    const std::wstring display = display_icc.toStdWString();
    const int result = run(&dialog, [&] {
        // 8 bpp enables the ICC box, but the profile stays empty until the box is checked.
        options_click_button(dialog.radio8bpp);
        EXPECT_TRUE(dialog.checkBoxEnableICC->isEnabled());
        EXPECT_EQ(table_of(dialog.getOptions()),
                  (option_table{{"format", L"tiff"}, {"tiff.type", L"8bit"}, {"tiff.profile", L""}}));
        options_click_button(dialog.checkBoxEnableICC);
        EXPECT_TRUE(dialog.buttonBrowseIcc->isEnabled());
        // Checking the box hands on the display profile stored in SetUp, because nothing else was
        // chosen.
        EXPECT_EQ(dialog.getOptions().get("tiff.profile"), display);
        // 32 bpp: no profile, the box disabled but still checked.
        options_click_button(dialog.radio32bpp);
        EXPECT_FALSE(dialog.checkBoxEnableICC->isEnabled());
        EXPECT_TRUE(dialog.checkBoxEnableICC->isChecked());
        EXPECT_FALSE(dialog.buttonBrowseIcc->isEnabled());
        EXPECT_EQ(table_of(dialog.getOptions()),
                  (option_table{{"format", L"tiff"}, {"tiff.type", L"float"}, {"tiff.profile", L""}}));
        // Back to 8 bpp with the box still checked: the path returns.
        options_click_button(dialog.radio8bpp);
        EXPECT_EQ(dialog.getOptions().get("tiff.profile"), display);
        options_click_button(dialog.radio16bpp);
        EXPECT_EQ(dialog.getOptions().get("tiff.type"), L"16bit");
        EXPECT_EQ(dialog.getOptions().get("tiff.profile"), display);
        // With the box enabled, "original" is always present, as "true" or "false", following its
        // check state.
        options_click_button(dialog.checkBoxOriginalQuality);
        EXPECT_EQ(dialog.getOptions().get("original"), L"true");
        options_click_button(dialog.checkBoxOriginalQuality);
        EXPECT_EQ(dialog.getOptions().get("original"), L"false");
        // Unchecking the box empties the profile while 16 bpp stays chosen.
        options_click_button(dialog.checkBoxEnableICC);
        EXPECT_EQ(dialog.getOptions().get("tiff.profile"), L"");
        // Return on the focused default button accepts the dialog, showing that the keyboard path
        // works as well as the click path.
        dialog.buttonOk->setFocus();
        QTest::keyClick(dialog.buttonOk, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // No group: accepting stores nothing.
    EXPECT_EQ(all_settings(), settings_before);
    // The merge results: float and no profile whatever was chosen.
    EXPECT_EQ(table_of(dialog.getFloatOptions()),
              (option_table{{"format", L"tiff"}, {"tiff.type", L"float"}, {"tiff.profile", L""}, {"original", L"false"}}));
}

TEST_F(SaveOptionDialogs, TiffBrowseTakesTheChosenProfile) {
    tiffSettingDlg dialog(false, QString());
    // Built with false, so "original" stays out of the options.
    run(&dialog, [&] {
        options_click_button(dialog.radio16bpp);
        options_click_button(dialog.checkBoxEnableICC);
        // Answer the file dialog with a full path, then cancel a second one.
        answer_options_file_dialog(stored_icc);
        options_click_button(dialog.buttonBrowseIcc);
        EXPECT_EQ(dialog.iccProfilePath(), stored_icc);
        // The field shows the chosen file's base name without its ".icc" suffix.
        EXPECT_EQ(dialog.editIccFile->text(), QStringLiteral("compatibleWithAdobeRGB1998"));
        EXPECT_EQ(dialog.getOptions().get("tiff.profile"), stored_icc.toStdWString());
        // An empty path makes the helper reject the second file dialog.
        answer_options_file_dialog(QString());
        options_click_button(dialog.buttonBrowseIcc);
        // Cancelling the file dialog keeps the earlier choice.
        EXPECT_EQ(dialog.iccProfilePath(), stored_icc);
        options_click_button(dialog.buttonOk);
    });
}

TEST_F(SaveOptionDialogs, TiffStoresOnOkReopensAndReadsOddBitsAs32) {
    // A group only these tests write; SetUp cleared it.
    const QString group = QStringLiteral("Settings/MergeOutput/tiff");
    {
        tiffSettingDlg dialog(false, group);
        run(&dialog, [&] {
            options_click_button(dialog.radio16bpp);
            options_click_button(dialog.checkBoxEnableICC);
            options_click_button(dialog.buttonCancel);
        });
        // 16 bpp and the checked box were picked, but Cancel stored nothing.
        EXPECT_TRUE(group_settings(group).isEmpty());
    }
    {
        tiffSettingDlg dialog(false, group);
        run(&dialog, [&] {
            options_click_button(dialog.radio16bpp);
            options_click_button(dialog.checkBoxEnableICC);
            options_click_button(dialog.buttonOk);
        });
        // The number of bits, the box state and the full profile path are stored; 2 equals
        // Qt::Checked.
        EXPECT_EQ(group_settings(group),
                  (QVariantMap{{"bits", 16}, {"embbed_icc", 2}, {"profile", display_icc}}));
    }
    {
        tiffSettingDlg reopened(false, group);
        EXPECT_TRUE(reopened.radio16bpp->isChecked());
        EXPECT_TRUE(reopened.checkBoxEnableICC->isChecked());
        // Reopening restores 16 bpp and the stored profile with no clicks.
        EXPECT_EQ(table_of(reopened.getOptions()),
                  (option_table{{"format", L"tiff"}, {"tiff.type", L"16bit"}, {"tiff.profile", display_icc.toStdWString()}}));
    }
    // Only bits is overwritten, so embbed_icc = 2 and the profile stay stored; 24, 0 and a stored
    // 32 all open at 32 bpp, with the box disabled and the profile empty despite that state.
    for (const int bits : {24, 0, 32}) {
        SCOPED_TRACE(bits);
        store(group, {{"bits", bits}});
        tiffSettingDlg dialog(false, group);
        EXPECT_TRUE(dialog.radio32bpp->isChecked());
        EXPECT_FALSE(dialog.checkBoxEnableICC->isEnabled());
        EXPECT_EQ(dialog.getOptions().get("tiff.type"), L"float");
        EXPECT_EQ(dialog.getOptions().get("tiff.profile"), L"");
    }
}

// A stored profile with the box checked: the options carry the stored path,
// whether the dialog is shown or only asked (merge and batch outputs).
TEST_F(SaveOptionDialogs, TiffAndJpegCarryTheStoredProfile) {
    const std::wstring stored = stored_icc.toStdWString();
    {
        const QString group = QStringLiteral("Settings/Batch Output/tif");
        // Stored by hand in a group no dialog has written, as a batch output would find it.
        store(group, {{"bits", 8}, {"embbed_icc", 2}, {"profile", stored_icc}});
        // Never shown: getOptions alone must already give the stored path, not the display
        // profile.
        tiffSettingDlg unshown(false, group);
        EXPECT_EQ(unshown.getOptions().get("tiff.profile"), stored);
        tiffSettingDlg shown(false, group);
        run(&shown, [&] {
            // The shown dialog displays the stored profile's base name.
            EXPECT_EQ(shown.editIccFile->text(), QStringLiteral("compatibleWithAdobeRGB1998"));
            options_click_button(shown.buttonOk);
        });
        EXPECT_EQ(shown.getOptions().get("tiff.profile"), stored);
    }
    {
        const QString group = QStringLiteral("Settings/Batch Output/jpg");
        // JPEG keeps no bit depth; the box state and the profile path alone decide the profile.
        store(group, {{"embbed_icc", 2}, {"profile", stored_icc}});
        jpegSettingDlg unshown(false, group);
        EXPECT_EQ(unshown.getOptions().get("jpeg.profile"), stored);
        jpegSettingDlg shown(false, group);
        run(&shown, [&] {
            EXPECT_EQ(shown.editIccFile->text(), QStringLiteral("compatibleWithAdobeRGB1998"));
            options_click_button(shown.buttonOk);
        });
        EXPECT_EQ(shown.getOptions().get("jpeg.profile"), stored);
    }
}

// ---------------------------------------------------------------- JPEG

TEST_F(SaveOptionDialogs, JpegPresetsOptimizeAndProgressive) {
    jpegSettingDlg dialog(false, QString());
    EXPECT_EQ(dialog.objectName(), QStringLiteral("JpegDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("JPEG Options"));
    // The slider starts at position 2, whose label is "Good quality" and whose quality is 98.
    EXPECT_EQ(dialog.labelQuality->text(), QStringLiteral("Good quality"));
    EXPECT_TRUE(dialog.checkBoxOptimize->isChecked());
    // Progressive absent until its box changes.
    EXPECT_EQ(table_of(dialog.getOptions()), (option_table{{"format", L"jpeg"},
                                                           {"jpeg.quality", L"98"},
                                                           {"jpeg.optimize", L"true"},
                                                           {"jpeg.profile", L""}}));
    const struct {
        int position;
        const char* label;
        const wchar_t* quality;
    } presets[] = {{0, "Small size", L"75"}, {1, "Normal", L"90"}, {2, "Good quality", L"98"}};
    const int result = run(&dialog, [&] {
        for (const auto& p : presets) {
            key_to(dialog.sliderQuality, p.position);
            EXPECT_EQ(dialog.labelQuality->text(), QString::fromLatin1(p.label));
            EXPECT_EQ(dialog.getOptions().get("jpeg.quality"), p.quality);
        }
        // Position 1 gives quality "90" in the final check after OK.
        key_to(dialog.sliderQuality, 1);
        options_click_button(dialog.checkBoxProgressive);
        // Optimize starts checked, so this click turns it off and gives "false".
        options_click_button(dialog.checkBoxOptimize);
        // Checking the ICC box with nothing browsed uses the display profile from SetUp.
        options_click_button(dialog.checkBoxEnableICC);
        options_click_button(dialog.buttonOk);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(table_of(dialog.getOptions()), (option_table{{"format", L"jpeg"},
                                                           {"jpeg.quality", L"90"},
                                                           {"jpeg.optimize", L"false"},
                                                           {"jpeg.progressive", L"true"},
                                                           {"jpeg.profile", display_icc.toStdWString()}}));
    // No group: accepting stores nothing.
    EXPECT_EQ(all_settings(), settings_before);
}

TEST_F(SaveOptionDialogs, JpegStoresOnOkAndReopens) {
    const QString group = QStringLiteral("Settings/Batch Output/jpg");
    {
        jpegSettingDlg dialog(false, group);
        run(&dialog, [&] {
            // Cancel after moving to position 0 must leave the group empty.
            key_to(dialog.sliderQuality, 0);
            options_click_button(dialog.buttonCancel);
        });
        EXPECT_TRUE(group_settings(group).isEmpty());
    }
    {
        jpegSettingDlg dialog(false, group);
        run(&dialog, [&] {
            key_to(dialog.sliderQuality, 0);
            // Progressive and the ICC box are checked by clicks, while optimize keeps its checked
            // default, which is why all three store 2.
            options_click_button(dialog.checkBoxProgressive);
            options_click_button(dialog.checkBoxEnableICC);
            options_click_button(dialog.buttonOk);
        });
        // The position, 0, is stored instead of the quality; the reopened dialog turns it back
        // into "75".
        EXPECT_EQ(group_settings(group), (QVariantMap{{"quality", 0},
                                                      {"optimize", 2},
                                                      {"progressive", 2},
                                                      {"embbed_icc", 2},
                                                      {"profile", display_icc}}));
    }
    jpegSettingDlg reopened(false, group);
    // The stored position and the progressive state come back with no clicks.
    EXPECT_EQ(reopened.sliderQuality->value(), 0);
    EXPECT_TRUE(reopened.checkBoxProgressive->isChecked());
    EXPECT_EQ(table_of(reopened.getOptions()), (option_table{{"format", L"jpeg"},
                                                             {"jpeg.quality", L"75"},
                                                             {"jpeg.optimize", L"true"},
                                                             {"jpeg.progressive", L"true"},
                                                             {"jpeg.profile", display_icc.toStdWString()}}));
}

// ---------------------------------------------------------------- OpenEXR

// Picks the combo's row by keys.
void key_to(QComboBox* combo, int index) {
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
}

TEST_F(SaveOptionDialogs, ExrEachCompressionByClicksAndKeys) {
    exrSettingDlg dialog(false, QString());
    EXPECT_EQ(dialog.objectName(), QStringLiteral("ExrDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("OpenEXR Options"));
    // With no compression chosen, both combo boxes stay disabled.
    EXPECT_TRUE(dialog.radioButtonNoCompression->isChecked());
    EXPECT_FALSE(dialog.comboBoxLosslessCompression->isEnabled());
    EXPECT_FALSE(dialog.comboBoxLossyCompression->isEnabled());
    // "original" is present as "false" even though the box was built disabled.
    EXPECT_EQ(table_of(dialog.getOptions()),
              (option_table{{"format", L"exr"}, {"exr.compression", L"no"}, {"original", L"false"}}));
    // Pointers to members let each row name the radio button and combo box to use on this dialog;
    // the "no" row has no combo box, so only its radio button is clicked.
    const struct {
        QRadioButton* exrSettingDlg::*radio;
        QComboBox* exrSettingDlg::*combo;
        int index;
        const wchar_t* compression;
    } cases[] = {
        {&exrSettingDlg::radioButtonLosslessCompression, &exrSettingDlg::comboBoxLosslessCompression, 0, L"rle"},
        {&exrSettingDlg::radioButtonLosslessCompression, &exrSettingDlg::comboBoxLosslessCompression, 1, L"zip"},
        {&exrSettingDlg::radioButtonLosslessCompression, &exrSettingDlg::comboBoxLosslessCompression, 2, L"zips"},
        {&exrSettingDlg::radioButtonLossyCompression, &exrSettingDlg::comboBoxLossyCompression, 0, L"b44"},
        {&exrSettingDlg::radioButtonLossyCompression, &exrSettingDlg::comboBoxLossyCompression, 1, L"b44a"},
        {&exrSettingDlg::radioButtonLossyCompression, &exrSettingDlg::comboBoxLossyCompression, 2, L"piz"},
        {&exrSettingDlg::radioButtonLossyCompression, &exrSettingDlg::comboBoxLossyCompression, 3, L"pxr24"},
        {&exrSettingDlg::radioButtonNoCompression, nullptr, 0, L"no"},
    };
    const int result = run(&dialog, [&] {
        for (const auto& c : cases) {
            // Widened by copying each wchar_t into a char, which gives readable trace text for
            // these ASCII names.
            SCOPED_TRACE(std::string(c.compression, c.compression + wcslen(c.compression)));
            options_click_button(dialog.*c.radio);
            if (c.combo) {
                // Choosing a radio button enables its combo box before keys can change its row.
                EXPECT_TRUE((dialog.*c.combo)->isEnabled());
                key_to(dialog.*c.combo, c.index);
            }
            EXPECT_EQ(dialog.getOptions().get("exr.compression"), c.compression);
        }
        // Left at lossy row 2, "piz", before OK, so the options kept after the dialog closes are
        // checked too.
        options_click_button(dialog.radioButtonLossyCompression);
        key_to(dialog.comboBoxLossyCompression, 2);
        options_click_button(dialog.buttonOk);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.getOptions().get("exr.compression"), L"piz");
    // No group: nothing is stored.
    EXPECT_EQ(all_settings(), settings_before);
}

TEST_F(SaveOptionDialogs, ExrStoresOnOkAndReopens) {
    const QString group = QStringLiteral("Settings/MergeOutput/exr");
    {
        // true enables the original-quality box for the final run.
        exrSettingDlg dialog(true, group);
        run(&dialog, [&] {
            options_click_button(dialog.radioButtonLosslessCompression);
            options_click_button(dialog.buttonCancel);
        });
        EXPECT_TRUE(group_settings(group).isEmpty());
    }
    const struct {
        int format, compression;
        const wchar_t* expect;
    } stored[] = {{1, 2, L"zips"}, {2, 3, L"pxr24"}, {2, 2, L"piz"}, {0, 1, L"no"}, {7, 1, L"no"}};
    for (const auto& s : stored) {
        // Both numbers in one trace value, for example 12 for format 1 with compression 2.
        SCOPED_TRACE(s.format * 10 + s.compression);
        // Both keys are overwritten on every pass, so no row depends on the one before it.
        store(group, {{"format", s.format}, {"compression", s.compression}});
        exrSettingDlg dialog(true, group);
        EXPECT_EQ(dialog.getOptions().get("exr.compression"), s.expect);
    }
    exrSettingDlg dialog(true, group);
    run(&dialog, [&] {
        options_click_button(dialog.radioButtonLosslessCompression);
        key_to(dialog.comboBoxLosslessCompression, 1);
        // One click checks the original-quality box, so "original" is "true" after OK.
        options_click_button(dialog.checkBoxOriginalQuality);
        options_click_button(dialog.buttonOk);
    });
    // Lossless row 1, "zip", is stored as format 1, compression 1; "original" is not stored.
    EXPECT_EQ(group_settings(group), (QVariantMap{{"format", 1}, {"compression", 1}}));
    EXPECT_EQ(table_of(dialog.getOptions()),
              (option_table{{"format", L"exr"}, {"exr.compression", L"zip"}, {"original", L"true"}}));
}

// ---------------------------------------------------------------- screens

TEST_F(SaveOptionDialogs, ScreenshotsInBothStyles) {
    // Each dialog is shot in both styles; dialogSystemView must be set before the dialogs are
    // built, and TearDown sets it back.
    for (const bool system : {true, false}) {
        dialogSystemView = system;
        const QString style = system ? QStringLiteral("_system") : QStringLiteral("_custom");
        // true enables each original-quality box, so the screenshots show it usable.
        qorSetting qor(true, QString());
        tiffSettingDlg tiff(true, QString());
        jpegSettingDlg jpeg(true, QString());
        exrSettingDlg exr(true, QString());
        const std::pair<baseSetting*, QString> dialogs[] = {
            {&qor, "save_options_qor"}, {&tiff, "save_options_tiff"}, {&jpeg, "save_options_jpeg"}, {&exr, "save_options_exr"}};
        for (const auto& [dialog, name] : dialogs) {
            SCOPED_TRACE((name + style).toStdString());
            // Structured bindings cannot be captured directly before C++20, so dialog and name are
            // copied into the lambda by name.
            run(dialog, [&, dialog = dialog, name = name] {
                // No close button in the title.
                EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
                auto* grip = dialog->findChild<QSizeGrip*>();
                ASSERT_NE(grip, nullptr);
                // A size grip exists but has no size, so nothing can be seen or dragged.
                EXPECT_EQ(grip->size(), QSize(0, 0));
                EXPECT_FALSE(save_screenshot(dialog->window(), name + style).isEmpty());
                // Rejecting ends exec() here, so run's Cancel fallback is not needed.
                dialog->reject();
            });
        }
    }
}
