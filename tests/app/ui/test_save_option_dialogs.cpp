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

option_table table_of(const zel::_config_params& params) {
    return option_table(params.begin(), params.end());
}

const QString icc_dir = QStringLiteral("/usr/share/color/icc/");
const QString display_icc = icc_dir + "sRGB.icc";
const QString stored_icc = icc_dir + "compatibleWithAdobeRGB1998.icc";

class SaveOptionDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        dialogSystemView = true;
        QSettings().clear();
        // A display profile file, so its path is the default profile.
        store_icc_settings(display_icc, QStringList{display_icc});
        settings_before = all_settings();
    }
    void TearDown() override {
        dialogSystemView = true;
        QSettings().clear();
    }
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
    static void store(const QString& group, const QVariantMap& values) {
        QSettings settings;
        for (auto it = values.begin(); it != values.end(); ++it) settings.setValue(group + "/" + it.key(), it.value());
    }
    QVariantMap settings_before;
};

void click_button(QAbstractButton* button) {
    ASSERT_TRUE(button->isVisible());
    click(button, button->rect().center());
}

// Runs the dialog modally; `drive` answers it from the modal loop. Returns
// the exec() result, -1 when the dialog never came up.
int run(baseSetting* dialog, const std::function<void()>& drive) {
    bool reached = false;
    when_modal([&](QWidget* modal) {
        reached = true;
        if (!QTest::qWaitForWindowExposed(dialog->window())) {
            modal->close();
            return;
        }
        drive();
        // A drive that did not end the dialog leaves it to Cancel.
        if (dialog->isVisible()) dialog->reject();
    });
    const int result = dialog->exec();
    return reached ? result : -1;
}

void key_to(QSlider* slider, int position) {
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    for (int i = 0; i < position; ++i) QTest::keyClick(slider, Qt::Key_Right);
}

}  // namespace

// ---------------------------------------------------------------- Qor

TEST_F(SaveOptionDialogs, QorPositionsGiveTheirVisualErrors) {
    qorSetting dialog(false, QString());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("QOR quality setting"));
    EXPECT_EQ(dialog.sliderQuality->value(), 2);
    EXPECT_EQ(dialog.labelQuality->text(), QStringLiteral("1 VE"));
    EXPECT_FALSE(dialog.checkBoxOriginalQualitySettings->isEnabled());
    const struct {
        int position;
        const char* label;
        const wchar_t* precision;
    } cases[] = {{0, "5 VE", L"5"},     {1, "2 VE", L"2"},     {2, "1 VE", L"1"},
                 {3, "0.5 VE", L"0.5"}, {4, "0.2 VE", L"0.2"}, {5, "0.1 VE", L"0.1"}};
    std::map<int, std::wstring> seen;
    const int result = run(&dialog, [&] {
        for (const auto& c : cases) {
            key_to(dialog.sliderQuality, c.position);
            EXPECT_EQ(dialog.sliderQuality->value(), c.position);
            EXPECT_EQ(dialog.labelQuality->text(), QString::fromLatin1(c.label));
            const zel::_config_params options = dialog.getOptions();
            EXPECT_EQ(options.get("format"), L"qor");
            EXPECT_FALSE(options.has("original"));
            EXPECT_NEAR(options.get_float("qor.precision"), std::stof(std::wstring(c.precision)), 1e-6);
        }
        key_to(dialog.sliderQuality, 2);
        click_button(dialog.pushButtonOK);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // No group: nothing read or written.
    EXPECT_EQ(all_settings(), settings_before);
}

TEST_F(SaveOptionDialogs, QorOriginalOnlyWhenItsBoxIsEnabledAndChecked) {
    {
        SCOPED_TRACE("checked but disabled: the precision still goes");
        qorSetting dialog(false, QString());
        dialog.checkBoxOriginalQualitySettings->setChecked(true);
        const option_table options = table_of(dialog.getOptions());
        EXPECT_EQ(options, (option_table{{"format", L"qor"}, {"qor.precision", L"1"}}));
    }
    {
        SCOPED_TRACE("enabled and checked by a click");
        qorSetting dialog(true, QString());
        run(&dialog, [&] {
            click_button(dialog.checkBoxOriginalQualitySettings);
            EXPECT_FALSE(dialog.sliderQuality->isEnabled());
            EXPECT_EQ(table_of(dialog.getOptions()), (option_table{{"format", L"qor"}, {"original", L"true"}}));
            click_button(dialog.checkBoxOriginalQualitySettings);
            EXPECT_TRUE(dialog.sliderQuality->isEnabled());
            click_button(dialog.pushButtonOK);
        });
        EXPECT_TRUE(dialog.getOptions().has_float("qor.precision"));
    }
}

TEST_F(SaveOptionDialogs, QorStoresItsPositionOnOkOnly) {
    const QString group = QStringLiteral("Settings/Batch Output/qor");
    {
        qorSetting dialog(false, group);
        EXPECT_EQ(dialog.sliderQuality->value(), 2);  // nothing stored yet
        run(&dialog, [&] {
            key_to(dialog.sliderQuality, 4);
            click_button(dialog.pushButtonCancel);
        });
        EXPECT_TRUE(group_settings(group).isEmpty());
    }
    {
        qorSetting dialog(false, group);
        run(&dialog, [&] {
            key_to(dialog.sliderQuality, 4);
            click_button(dialog.pushButtonOK);
        });
        EXPECT_EQ(group_settings(group), (QVariantMap{{"quality", 4}}));
    }
    qorSetting reopened(false, group);
    EXPECT_EQ(reopened.sliderQuality->value(), 4);
    EXPECT_EQ(reopened.labelQuality->text(), QStringLiteral("0.2 VE"));
    EXPECT_NEAR(reopened.getOptions().get_float("qor.precision"), 0.2f, 1e-6);
}
