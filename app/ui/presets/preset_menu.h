// The Presets menu of an operation dialog: "Add preset", "Default", the last
// confirmed settings ("Recent") and the stored presets of the dialog's
// operation. The dialog answers three signals: presetCreate fills a preset
// from its current settings (before the signal returns), presetApply puts a
// preset's parameters into its controls, presetDefault resets them. The
// menu owns the storage side through its own snapshot of the presets file.
#pragma once

#include <QList>
#include <QMenu>
#include <QMetaType>
#include <QPointer>

#include "core/preset_item.h"
#include "core/preset_manager.h"

Q_DECLARE_METATYPE(_preset_item)

class operationBaseDlg;

class QPresetMenu : public QMenu {
    Q_OBJECT
public:
    // The actions' data: fixed items, then the presets from kFirstPreset on.
    enum { kAddPreset = 1, kDefault = 2, kRecent = 3, kFirstPreset = 4 };

    // A child of `dialog`, whose slots presetApply(_preset_item),
    // presetCreate(_preset_item&) and presetDefault() it connects to.
    explicit QPresetMenu(QWidget* dialog);
    // The menu of an adjustment dialog.
    explicit QPresetMenu(operationBaseDlg* dialog);
    ~QPresetMenu() override;

    // Rebuilds the menu for the operation from the presets file.
    void buildMenu(const int& operation_id);
    // Stores the dialog's current settings as the operation's recent preset
    // (called when the dialog is confirmed).
    void storeRecentPreset();
    void setAddPresetEnabled(bool enabled);
    void removeAddPresetAction();

    int operationId() const { return m_operation; }
    QAction* addPresetAction() const { return m_addAction; }

signals:
    void presetApply(const _preset_item& preset);
    void presetCreate(_preset_item& preset);
    void presetDefault();

public slots:
    void menuClicked(QAction* action);

private:
    void addPreset();
    // The store as the file holds it now, so that a change made since the
    // menu was built (by another dialog or the Presets Manager) survives
    // this menu's save. False when the presets file exists but cannot be
    // read: then nothing may be stored, and the reader's error is shown,
    // every time with `always`, else once for the file as it is now.
    bool reloadStore(bool always);

    int m_operation = 0;
    QPresetManager m_store;
    QList<_preset_item> m_presets;
    _preset_item m_recent;
    QPointer<QAction> m_addAction;
};
