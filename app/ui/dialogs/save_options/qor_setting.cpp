/*
 * Builds the Qor save-options form, whose six-step slider picks a precision from a fixed table of
 * visual errors: 5 at the small-file end down to 0.1 at the high-quality end. Unlike the JPEG and
 * TIFF dialogs, it fills its options only when getOptions is called, reading the slider and the
 * original-quality box at that moment. The slider handler only updates the readout. OK stores the
 * slider position under the settings group, and the original-quality box disables the slider while
 * checked.
 */
#include "ui/dialogs/save_options/qor_setting.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>

#include <array>

namespace {
// Indexed by slider position; buildForm's range 0..5 matches its six entries.
constexpr std::array<float, 6> visual_errors = {5.0f, 2.0f, 1.0f, 0.5f, 0.2f, 0.1f};
// Position 2 has a visual error of 1, the threshold of visible difference named in the form's
// legend.
constexpr int default_position = 2;
}  // namespace

float qorSetting::visualError(int position) {
    // Any position outside the table falls back to the default, so -1 or 6 gives 1.0.
    if (position < 0 || position >= int(visual_errors.size())) position = default_position;
    return visual_errors[std::size_t(position)];
}

qorSetting::qorSetting(bool originalAvailable, const QString& settingsGroup, QWidget* parent)
    : baseSetting(settingsGroup, parent) {
    buildForm();
    connect(sliderQuality, &QSlider::valueChanged, this, &qorSetting::sliderQualityChanged);
    connect(checkBoxOriginalQualitySettings, &QCheckBox::stateChanged, this,
            &qorSetting::checkBoxOriginalQualityChanged);
    connect(pushButtonOK, &QPushButton::clicked, this, &qorSetting::clickedOk);
    connect(pushButtonCancel, &QPushButton::clicked, this, &qorSetting::reject);

    checkBoxOriginalQualitySettings->setEnabled(originalAvailable);
    // The range is already 0..5, so moving from 0 to 2 emits valueChanged. The direct call sets
    // the readout to "1 VE" either way.
    sliderQuality->setValue(default_position);
    sliderQualityChanged(default_position);
    if (hasSettingsGroup()) {
        QSettings settings;
        // A stored position outside 0..5 is clamped by the slider, so 9 selects 5 (0.1 VE).
        sliderQuality->setValue(settings.value(settingsKey("/quality"), default_position).toInt());
    }
    hideSizeGrip();
}

void qorSetting::buildForm() {
    setObjectName(QStringLiteral("qorSettingClass"));
    setWindowTitle(tr("QOR quality setting"));

    auto* group = new QGroupBox(tr("Options"), this);
    sliderQuality = new QSlider(Qt::Horizontal, group);
    sliderQuality->setObjectName(QStringLiteral("sliderQuality"));
    sliderQuality->setRange(0, 5);
    sliderQuality->setPageStep(1);
    sliderQuality->setTickPosition(QSlider::TicksBelow);
    labelQuality = new QLabel(group);
    labelQuality->setObjectName(QStringLiteral("labelQuality"));
    labelQuality->setMinimumSize(60, 15);
    labelQuality->setAlignment(Qt::AlignCenter);
    labelVisualError = new QLabel(group);
    labelVisualError->setObjectName(QStringLiteral("labelVisualError"));
    labelVisualError->setTextFormat(Qt::RichText);
    labelVisualError->setMinimumSize(220, 66);
    labelVisualError->setMargin(5);
    // The label uses rich text, so <br> breaks lines and &lt; and &gt; show as < and >.
    labelVisualError->setText(tr("VE - Visual Error") + "<br>" +
                              tr("VE = 1 is the threshold of visual distinction") + "<br>" +
                              tr("VE &lt; 1 is visually indistinguishable") + "<br>" +
                              tr("VE &gt; 1 is the factor of visual distinction"));
    checkBoxOriginalQualitySettings = new QCheckBox(tr("Original Quality Settings"), group);
    checkBoxOriginalQualitySettings->setObjectName(QStringLiteral("checkBoxOriginalQualitySettings"));

    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(new QLabel(tr("Smaller File"), group));
    sliderRow->addWidget(sliderQuality, 1);
    sliderRow->addWidget(new QLabel(tr("Higher Quality"), group));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(sliderRow);
    groupLayout->addWidget(labelQuality, 0, Qt::AlignHCenter);
    groupLayout->addWidget(labelVisualError);
    groupLayout->addWidget(checkBoxOriginalQualitySettings);

    pushButtonOK = new QPushButton(tr("OK"), this);
    pushButtonOK->setObjectName(QStringLiteral("pushButtonOK"));
    pushButtonOK->setDefault(true);
    pushButtonCancel = new QPushButton(tr("Cancel"), this);
    pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(pushButtonOK);
    buttons->addWidget(pushButtonCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

void qorSetting::sliderQualityChanged(int position) {
    // 'g' with its default precision prints without trailing zeros. Position 3 gives "0.5 VE", and
    // 0.1f widened to double still prints "0.1".
    labelQuality->setText(tr("%1 VE").arg(double(visualError(position)), 0, 'g'));
}

void qorSetting::checkBoxOriginalQualityChanged(int state) {
    // Only the slider is disabled; its value is kept and is still what OK stores.
    sliderQuality->setEnabled(state != Qt::Checked);
}

void qorSetting::clickedOk() {
    if (hasSettingsGroup()) {
        QSettings settings;
        settings.setValue(settingsKey("/quality"), sliderQuality->value());
    }
    accept();
}

zel::_config_params qorSetting::getOptions() {
    m_options.set("format", L"qor");
    // A disabled box is ignored even when checked, as when no original settings exist. In that
    // case the slider's visual error goes into "qor.precision".
    if (checkBoxOriginalQualitySettings->isEnabled() && checkBoxOriginalQualitySettings->isChecked())
        m_options.set_bool("original", true);
    else
        m_options.set_float("qor.precision", visualError(sliderQuality->value()));
    return m_options;
}
