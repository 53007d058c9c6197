/*
 * Applies one of three looks to the whole application: the dark or light style sheet read from the
 * sheet folder, or an empty sheet for the system look. It stores the applied id under the settings
 * key. add_to_menu builds one checkable action per theme in an exclusive group and routes each
 * through a signal mapper to theme(). It then connects the same actions to a lambda that switches
 * the parent's frame and background. The applied id sits in a file-level variable read by the
 * static accessors, so currentTheme gives the last theme() result whatever instance ran it.
 */
#include "ui/chrome/theme_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMetaObject>
#include <QPalette>
#include <QSettings>
#include <QSignalMapper>

namespace {
const char kStyleKey[] = "Settings/Style";
int g_current_theme = themeMenu::System;
QString g_folder = QStringLiteral(":/themes");

// Runs a slot of the main window by name when it has one.
void invoke_if_present(QObject* target, const char* slot) {
    // The slot is looked up by its normalized signature but invoked by bare name, so
    // "setSystemView()" is cut at '(' to "setSystemView"; a null target or a missing slot does
    // nothing.
    if (target && target->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slot)) >= 0) {
        QByteArray name(slot);
        name.truncate(name.indexOf('('));
        QMetaObject::invokeMethod(target, name.constData(), Qt::DirectConnection);
    }
}
}  // namespace

themeMenu::themeMenu(QWidget* parent) : QWidget(parent), m_mapper(new QSignalMapper(this)) {
    m_names.insert(Dark, tr("Dark Color Theme"));
    m_names.insert(Light, tr("Light Gray Theme"));
    m_names.insert(System, tr("System Theme"));
}

int themeMenu::currentTheme() { return g_current_theme; }

void themeMenu::setStyleSheetFolder(const QString& folder) { g_folder = folder; }

QString themeMenu::styleSheetFolder() { return g_folder; }

QString themeMenu::styleSheetFile(int id) {
    switch (id) {
    case Dark:
        return g_folder + QStringLiteral("/DarkGrey.qss");
    case Light:
        return g_folder + QStringLiteral("/LightGrey.qss");
    default:
        return QString();
    }
}

int themeMenu::add_to_menu(QMenu* menu) {
    // Nothing stored gives System (2); a stored value other than 0 or 1 also ends as System
    // because theme() falls back.
    const int stored = QSettings().value(kStyleKey, int(System)).toInt();
    QWidget* owner = parentWidget();
    auto* submenu = new QMenu(tr("Display &Theme"), owner);
    auto* group = new QActionGroup(owner ? static_cast<QObject*>(owner) : this);
    group->setExclusive(true);
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it) {
        auto* action = new QAction(it.value(), owner ? static_cast<QObject*>(owner) : this);
        action->setCheckable(true);
        action->setStatusTip(it.value());
        // Only the stored id's action starts checked; for an unknown stored id none is, until
        // theme() below checks the System action.
        action->setChecked(it.key() == stored);
        submenu->addAction(action);
        group->addAction(action);
        connect(action, &QAction::triggered, m_mapper, qOverload<>(&QSignalMapper::map));
        m_mapper->setMapping(action, it.key());
        m_actions.insert(it.key(), action);
    }
    connect(m_mapper, &QSignalMapper::mappedInt, this, &themeMenu::theme);
    if (menu) menu->addMenu(submenu);
    // After the theme: the frame that goes with the theme actually applied
    // (a style sheet that cannot be read gives the system look and frame),
    // then the view's background.
    for (QAction* action : std::as_const(m_actions)) {
        // Connected after the mapper, so on a trigger the mapper's direct call to theme() runs
        // first and applyFrame reads the id actually applied, System when the sheet failed to
        // open.
        connect(action, &QAction::triggered, this, [this] {
            applyFrame();
            invoke_if_present(parentWidget(), "themeChangeBackground()");
        });
    }
    theme(stored);
    return g_current_theme;
}

void themeMenu::theme(int id) {
    QString sheet;
    bool applied = false;
    // For example id 1 with a readable LightGrey.qss gives its text as the sheet and a transparent
    // palette entry; id 1 with a missing file, or id 7, falls to the block below.
    if (id == Dark || id == Light) {
        QFile file(styleSheetFile(id));
        if (file.open(QIODevice::ReadOnly)) {
            sheet = QString::fromUtf8(file.readAll());
            applyPalette(true);
            applied = true;
        }
    }
    if (!applied) {
        // Any other id, and a style sheet that cannot be read: the system look.
        sheet.clear();
        id = System;
        if (QAction* system = m_actions.value(System)) system->setChecked(true);
        applyPalette(false);
    }
    // The fallback is stored too, so a stored Dark whose file cannot be read is rewritten as 2.
    g_current_theme = id;
    QSettings().setValue(kStyleKey, id);
    qApp->setStyleSheet(sheet);
}

void themeMenu::applyPalette(bool transparent) {
    QPalette palette;
    QColor light = palette.brush(QPalette::Disabled, QPalette::Light).color();
    // Alpha 0 makes the disabled Light brush invisible under a style sheet; the system look keeps
    // it opaque.
    light.setAlpha(transparent ? 0 : 255);
    palette.setBrush(QPalette::Disabled, QPalette::Light, QBrush(light));
    QApplication::setPalette(palette);
}

void themeMenu::applyFrame() {
    invoke_if_present(parentWidget(), g_current_theme == System ? "setSystemView()" : "unsetSystemView()");
}
