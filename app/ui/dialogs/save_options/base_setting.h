// Base of the save-option dialogs (Qor, TIFF, JPEG, OpenEXR): a framed modal
// dialog whose controls fill the option set read by one output driver.
// With a settings group the dialog starts from the values stored under it
// and stores the user's choice there on OK; an empty group reads and writes
// no settings.
#pragma once

#include <zel/config_params.h>

#include <QString>

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

#include "ui/chrome/custom_dialog.h"

class baseSetting : public CustomDialog {
    Q_OBJECT
public:
    // A title without a close button.
    baseSetting(const QString& settingsGroup, QWidget* parent);

    const QString& settingsGroup() const { return m_group; }
    bool hasSettingsGroup() const { return !m_group.isEmpty(); }

public slots:
    // A copy of the options the controls wrote, with "format" set.
    virtual zel::_config_params getOptions() = 0;

protected:
    // The settings key of `key` ("/quality") under the group.
    QString settingsKey(const char* key) const { return m_group + QLatin1String(key); }
    // Expanding in both directions, the size grip on but shrunk to nothing;
    // every constructor ends with it.
    void hideSizeGrip();
    // The OK and Cancel buttons, right-aligned in a row of their own.
    QHBoxLayout* buildButtonRow(QPushButton*& ok, QPushButton*& cancel);
    // The "Embbed ICC profile" group of the dialogs that embed a profile: the
    // check box, the profile's name and the Browse button.
    QGroupBox* buildIccGroup(QCheckBox*& enable, QLineEdit*& file, QPushButton*& browse);

    QString m_group;
    zel::_config_params m_options;
};
