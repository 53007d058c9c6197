/*
 * A dynamic range mapping dialog driven by a grey-point pipette. The check button tells the view
 * whether the grey pipette tool is on. A point picked in the view is sampled over a window around
 * it, and the mean brightness of that window becomes Bavg. makeOperation() wraps Bavg into the
 * operation that the base dialog previews. releasePipettes() unchecks the button silently when the
 * tool is given up elsewhere.
 */
#include "ui/merge/automatic_tone_mapping_dlg.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/dynamic_range_mapping.h"
#include "core/historic_image.h"
#include "core/zelinstance.h"

// Bavg starts at the library default and keeps it until a point with a positive, finite mean is
// picked.
automaticToneMappingDlg::automaticToneMappingDlg(QWidget* parent)
    : operationBaseDlg(parent, kType), Bavg(automatic_tone_mapping_default_Bavg) {
    setObjectName(QStringLiteral("automaticToneMappingDlg"));
    setWindowTitle(m_operation.translated_type_name());

    grayPipetteButton = new QToolButton(this);
    grayPipetteButton->setObjectName(QStringLiteral("grayPipetteButton"));
    grayPipetteButton->setCheckable(true);
    grayPipetteButton->setIcon(QIcon(QStringLiteral(":/cursor/res/pipette_bright.png")));
    grayPipetteButton->setToolTip(tr("Set 18% gray point"));
    hintLabel = new QLabel(tr("Use the eye-dropper to select 18%") + QLatin1Char('\n') +
                               tr("level of brightness for the image"),
                           this);
    hintLabel->setObjectName(QStringLiteral("hintLabel"));
    hintLabel->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout;
    column->addWidget(grayPipetteButton, 0, Qt::AlignCenter);
    column->addWidget(hintLabel, 0, Qt::AlignCenter);
    gridLayout->addLayout(column, 0, 0, Qt::AlignCenter);

    // Hidden because this dialog has no presets.
    toolButtonPresets->hide();
    connect(grayPipetteButton, SIGNAL(clicked()), this, SLOT(clickGrayPipette()));
}

void automaticToneMappingDlg::clickGrayPipette() {
    const bool on = grayPipetteButton->isChecked();
    // The checkable button has already toggled itself by the time clicked() arrives, so this line
    // leaves it unchanged. The signal carries the new state to the view.
    grayPipetteButton->setChecked(on);
    emit setCurrentPipetteTool(toolGreyPipette, on);
}

void automaticToneMappingDlg::releasePipettes() {
    // blockSignals() returns the previous blocking state, and restoring it keeps any outer
    // blocking in place. No clicked() is emitted for this programmatic change in any case.
    const bool blocked = grayPipetteButton->blockSignals(true);
    grayPipetteButton->setChecked(false);
    grayPipetteButton->blockSignals(blocked);
}

void automaticToneMappingDlg::setPipettePoint(QPoint point) {
    const zel::image::_internal_image* image = _historic_image::get_image(currentImageState());
    if (!image) return;
    _pipette_statistics stats{};
    // pixelRadius() sets the size of the sampled window around the picked point.
    _zelinstance::sample_image_window(point.x(), point.y(), pixelRadius(), *image, stats);
    // A window without a finite mean (or without pixels) keeps the value.
    if (!std::isfinite(stats.mean_B) || !(stats.mean_B > 0.0f)) return;
    Bavg = stats.mean_B;
    // Only a usable sample reaches this point, and it immediately refreshes the preview.
    requestPreview();
}

_operation_ui automaticToneMappingDlg::makeOperation() {
    // m_operation is rebuilt from the current Bavg on every call.
    m_operation = automatic_tone_mapping_operation(Bavg);
    return m_operation;
}
