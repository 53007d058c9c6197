// The main window's operation commands as data: their names (translated in
// the context "MainWindow"), shortcuts, the window slot each runs and the
// base of its toolbar icon, in the order of the toolbar and the "Operations"
// menu; and the toolbar icon set-up shared by every toolbar command.
#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <array>

struct operation_command {
    const char* name;      // also the status tip; QT_TRANSLATE_NOOP("MainWindow", ...)
    const char* shortcut;  // portable text
    bool translated;       // the shortcut goes through tr (every one but Crop's)
    int ctrl_key;          // 0, or a second shortcut: Ctrl with this key code
    const char* slot;      // the window's slot, a normalized signature
    const char* icon;      // toolbar icon base, "%1%2.png" with the size
    bool separator_after;
};

inline constexpr int operation_command_count = 15;
extern const std::array<operation_command, operation_command_count> operation_commands;

// Ctrl with the Cyrillic capital letters Kha and Hard Sign: on a Russian
// keyboard layout they lie on the bracket keys of the two rotations.
inline constexpr int cyrillic_kha = 0x0425;
inline constexpr int cyrillic_hard_sign = 0x042A;

// The shortcuts of a command: its own (`translatedShortcut`, the table's
// text through tr, used when the table says so) and the Ctrl + letter one.
QList<QKeySequence> operation_shortcuts(const operation_command& command, const QString& translatedShortcut);

// "<name> (<first shortcut in portable text>)", or the name alone without
// shortcuts.
QString command_tooltip(const QString& name, const QList<QKeySequence>& shortcuts);

// The toolbar icon of base B at S pixels: "B S.png" for every mode, with
// "B S_disabled.png" for the disabled mode (state off).
QIcon toolbar_icon(const QString& base, int size);

// 32 with large icons, else 24.
inline int toolbar_icon_size(bool large) { return large ? 32 : 24; }
