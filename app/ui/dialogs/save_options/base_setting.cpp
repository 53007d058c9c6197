/*
 * Shared building blocks of the save-option dialogs. The constructor sets a title bar without a
 * close button and keeps the settings group, and the builders create the OK/Cancel row and the ICC
 * group, handing the new widgets back through reference parameters. The object names they set are
 * what QMetaObject::connectSlotsByName matches when a subclass binds its on_<name>_<signal> slots.
 */
#include "ui/dialogs/save_options/base_setting.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QSizePolicy>
#include <QVBoxLayout>

baseSetting::baseSetting(const QString& settingsGroup, QWidget* parent)
    : CustomDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      m_group(settingsGroup) {}

void baseSetting::hideSizeGrip() {
    // findChild can only find the grip once setSizeGripEnabled(true) has created it, which is why
    // that call comes first.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setSizeGripEnabled(true);
    if (auto* grip = findChild<QSizeGrip*>()) grip->setFixedSize(0, 0);
}

QHBoxLayout* baseSetting::buildButtonRow(QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("buttonOk"));
    cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("buttonCancel"));
    // Returned without a parent widget; the caller adds it to its own layout, which then takes
    // ownership.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

QGroupBox* baseSetting::buildIccGroup(QCheckBox*& enable, QLineEdit*& file, QPushButton*& browse) {
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("groupBoxEmbbedICC"));
    enable = new QCheckBox(tr("Embbed ICC profile"), group);
    enable->setObjectName(QStringLiteral("checkBoxEnableICC"));
    file = new QLineEdit(group);
    file->setObjectName(QStringLiteral("editIccFile"));
    browse = new QPushButton(tr("Browse"), group);
    browse->setObjectName(QStringLiteral("buttonBrowseIcc"));
    auto* row = new QHBoxLayout;
    row->addWidget(file, 1);
    row->addWidget(browse);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(enable);
    layout->addLayout(row);
    return group;
}
