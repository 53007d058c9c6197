/*
 * Builds an operation dialog's preset menu from a fresh load of the presets file and routes its
 * actions. Each action's data is either a fixed code or kFirstPreset plus an index into m_presets,
 * so menuClicked can map a click back to a stored preset. A new preset is filled by the dialog
 * through presetCreate, and the file is reloaded before adding and saving so that changes made
 * elsewhere survive. reloadStore decides when an unreadable file blocks writing and when a warning
 * is shown.
 */
#include "ui/presets/preset_menu.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>

#include "ui/chrome/custom_message_box.h"
#include "ui/operations/operation_base_dlg.h"
#include "ui/presets/add_preset_dlg.h"

QPresetMenu::QPresetMenu(QWidget* dialog) : QMenu(dialog) {
    // Registers the type by name so the string-based SIGNAL/SLOT connections below can carry it.
    qRegisterMetaType<_preset_item>("_preset_item");
    if (dialog) {
        connect(this, SIGNAL(presetApply(_preset_item)), dialog, SLOT(presetApply(_preset_item)));
        // The dialog fills the preset in place: it must run before the
        // signal returns, whatever thread emits it.
        connect(this, SIGNAL(presetCreate(_preset_item&)), dialog, SLOT(presetCreate(_preset_item&)),
                Qt::DirectConnection);
        connect(this, SIGNAL(presetDefault()), dialog, SLOT(presetDefault()));
    }
    connect(this, &QMenu::triggered, this, &QPresetMenu::menuClicked);
}

QPresetMenu::QPresetMenu(operationBaseDlg* dialog) : QPresetMenu(static_cast<QWidget*>(dialog)) {}

QPresetMenu::~QPresetMenu() = default;

void QPresetMenu::buildMenu(const int& operation_id) {
    // Everything from an earlier build is dropped, so the indices of m_presets line up with the
    // data numbers assigned below.
    clear();
    m_store.clear();
    m_presets.clear();
    m_recent = _preset_item();
    m_operation = operation_id;

    m_addAction = addAction(tr("Add preset"));
    m_addAction->setData(int(kAddPreset));
    addSeparator();
    addAction(tr("Default"))->setData(int(kDefault));

    // The result is not checked; the menu lists whatever the store holds after the attempt.
    m_store.load();

    const QList<_preset_item> recent = m_store.presetsOf(operation_id, _preset_item::KIND_RECENT);
    if (!recent.isEmpty()) {
        addAction(tr("Recent"))->setData(int(kRecent));
        // Only the first recent preset of the operation is offered.
        m_recent = recent.first();
    }

    // Fixed presets are numbered first, then user ones. With two fixed presets and one user preset
    // the data runs 4, 5, 6, and m_presets holds the three in that order.
    int data = kFirstPreset;
    for (int kind : {int(_preset_item::KIND_CONST), int(_preset_item::KIND_USER)}) {
        for (const _preset_item& preset : m_store.presetsOf(operation_id, kind)) {
            // A name that begins with '&' must not become a shortcut.
            QString text = preset.description();
            text.replace(QLatin1Char('&'), QLatin1String("&&"));
            addAction(text)->setData(data++);
            m_presets.append(preset);
        }
    }
}

void QPresetMenu::menuClicked(QAction* action) {
    if (!action) return;
    bool ok = false;
    const int data = action->data().toInt(&ok);
    // An action whose data is not an integer is ignored.
    if (!ok) return;
    switch (data) {
    case kAddPreset: addPreset(); break;
    case kDefault: emit presetDefault(); break;
    case kRecent: emit presetApply(m_recent); break;
    default:
        // Bounds check against m_presets. With three presets, data 6 gives index 2, while a stale
        // number such as 7 does nothing.
        if (data >= kFirstPreset && data - kFirstPreset < m_presets.size())
            emit presetApply(m_presets.at(data - kFirstPreset));
        break;
    }
}

void QPresetMenu::addPreset() {
    // Asked for, a preset that cannot be stored says so every time.
    if (!reloadStore(true)) return;
    addPresetDlg dialog(parentWidget());
    if (dialog.exec() != QDialog::Accepted) return;
    const QString name = dialog.text();

    _preset_item preset(m_operation);
    preset.set_kind(_preset_item::KIND_USER);
    preset.set_description(name);
    emit presetCreate(preset);

    // Reloaded again after the modal dialog, since the file may have changed while it was open.
    if (!reloadStore(true)) return;
    // A false result is reported as a preset with the same name already existing.
    if (m_store.addPreset(preset)) {
        m_store.save(false);
        // Rebuilt so the new preset shows in the menu at once.
        buildMenu(m_operation);
    } else {
        CustomMessageBox::warning(parentWidget(), tr("Warning"), tr("Preset named %1 already exists").arg(name),
                                  QMessageBox::Ok);
    }
}

void QPresetMenu::storeRecentPreset() {
    _preset_item preset(m_operation);
    emit presetCreate(preset);
    // The kind is set after the dialog has filled the preset, so the dialog's filling cannot
    // change it.
    preset.set_kind(_preset_item::KIND_RECENT);
    // Stored by the way, at every OK: the same unreadable file is reported
    // once, not at each confirmation.
    if (!reloadStore(false)) return;
    // Replaces the stored recent preset, and adds it only when nothing was replaced.
    if (!m_store.replacePreset(preset)) m_store.addPreset(preset);
    m_store.save(false);
}

void QPresetMenu::setAddPresetEnabled(bool enabled) {
    if (m_addAction) m_addAction->setEnabled(enabled);
}

void QPresetMenu::removeAddPresetAction() {
    if (m_addAction) removeAction(m_addAction);
}

bool QPresetMenu::reloadStore(bool always) {
    QPresetManager current;
    if (current.load()) {
        m_store = current;
        return true;
    }
    // A file that has gone leaves the snapshot as the store to save.
    const QString path = QPresetManager::presetsPath();
    const QFileInfo file(path);
    if (!file.exists()) return true;
    // One that exists but cannot be read is never written over: the save
    // would lose what it holds.
    static QString reported;
    // The key is shared by every menu for the whole run. It combines the path, the error text, the
    // size and the modification time, so an unchanged broken file is reported once, while a new
    // error or an edit to the file is reported again.
    const QString state = QStringLiteral("%1|%2|%3|%4")
                              .arg(path, current.errorString())
                              .arg(file.size())
                              .arg(file.lastModified().toMSecsSinceEpoch());
    if (always || state != reported) {
        reported = state;
        CustomMessageBox::warning(parentWidget(), tr("Warning"),
                                  current.errorString() + QStringLiteral("\n\n") +
                                      tr("The preset is not stored; the presets file is left as it is."),
                                  QMessageBox::Ok);
    }
    return false;
}
