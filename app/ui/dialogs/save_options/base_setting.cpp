#include "ui/dialogs/save_options/base_setting.h"

#include <QSizeGrip>
#include <QSizePolicy>

baseSetting::baseSetting(const QString& settingsGroup, QWidget* parent)
    : CustomDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      m_group(settingsGroup) {}

void baseSetting::hideSizeGrip() {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setSizeGripEnabled(true);
    if (auto* grip = findChild<QSizeGrip*>()) grip->setFixedSize(0, 0);
}
