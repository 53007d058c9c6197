/*
 * Holds the image-operation commands as one table, plus helpers that turn a row into shortcuts, a
 * tooltip and a toolbar icon. Each row gives the command name and shortcut as source strings.
 * These are marked for translation under the MainWindow context but stored untranslated, so the
 * helpers take translated text from the caller. A row also says whether its shortcut is
 * translated, an optional extra Ctrl key, the slot signature string and the icon's resource base.
 */
#include "ui/main_window/command_table.h"

#include <QCoreApplication>
#include <QPixmap>

// clang-format off
const std::array<operation_command, operation_command_count> operation_commands = {{
    {QT_TRANSLATE_NOOP("MainWindow", "Rotate CCW"), QT_TRANSLATE_NOOP("MainWindow", "Ctrl+["), true, cyrillic_kha, "_rotate_ccw_slot()", ":/toolbar/res/rotate_ccw", false},
    {QT_TRANSLATE_NOOP("MainWindow", "Rotate CW"), QT_TRANSLATE_NOOP("MainWindow", "Ctrl+]"), true, cyrillic_hard_sign, "_rotate_cw_slot()", ":/toolbar/res/rotate_cw", false},
    {QT_TRANSLATE_NOOP("MainWindow", "Free Rotate"), QT_TRANSLATE_NOOP("MainWindow", "Ctrl+F"), true, 0, "_free_rotate_slot()", ":/toolbar/res/free_rotate", false},
    {QT_TRANSLATE_NOOP("MainWindow", "Crop"), "C", false, 0, "_crop_slot()", ":/toolbar/res/crop", false},
    {QT_TRANSLATE_NOOP("MainWindow", "Resize"), QT_TRANSLATE_NOOP("MainWindow", "R"), true, 0, "_resize_slot()", ":/toolbar/res/resize", true},
    {QT_TRANSLATE_NOOP("MainWindow", "Veiling Glare"), QT_TRANSLATE_NOOP("MainWindow", "W"), true, 0, "_veiling_glare_slot()", ":/toolbar/res/veiling_glare", false},
    {QT_TRANSLATE_NOOP("MainWindow", "Brightness/Contrast"), QT_TRANSLATE_NOOP("MainWindow", "B"), true, 0, "_brightness_contrast_slot()", ":/toolbar/res/brightness_contrast", false},
    {QT_TRANSLATE_NOOP("MainWindow", "Shadow/Highlight"), QT_TRANSLATE_NOOP("MainWindow", "S"), true, 0, "_shadow_highlight_slot()", ":/toolbar/res/shadow_highlight", false},
    {QT_TRANSLATE_NOOP("MainWindow", "Sharpness"), QT_TRANSLATE_NOOP("MainWindow", "E"), true, 0, "_sharpness_slot()", ":/toolbar/res/sharpness", true},
    {QT_TRANSLATE_NOOP("MainWindow", "White Balance"), QT_TRANSLATE_NOOP("MainWindow", "Alt+W"), true, 0, "_white_balance_slot()", ":/toolbar/res/white_balance", false},
    {QT_TRANSLATE_NOOP("MainWindow", "Color Tuning"), QT_TRANSLATE_NOOP("MainWindow", "Alt+C"), true, 0, "_color_tuning_slot()", ":/toolbar/res/color_tuning", false},
    {QT_TRANSLATE_NOOP("MainWindow", "Saturation"), QT_TRANSLATE_NOOP("MainWindow", "U"), true, 0, "_saturation_slot()", ":/toolbar/res/saturation", false},
    {QT_TRANSLATE_NOOP("MainWindow", "Tint"), QT_TRANSLATE_NOOP("MainWindow", "T"), true, 0, "_tint_slot()", ":/toolbar/res/tint", true},
    {QT_TRANSLATE_NOOP("MainWindow", "Noise Elimination"), QT_TRANSLATE_NOOP("MainWindow", "N"), true, 0, "_noise_elimination_slot()", ":/toolbar/res/noise_elimination", true},
    {QT_TRANSLATE_NOOP("MainWindow", "Recipe"), QT_TRANSLATE_NOOP("MainWindow", "M"), true, 0, "_recipe_slot()", ":/toolbar/res/recipe", true},
}};
// clang-format on

QList<QKeySequence> operation_shortcuts(const operation_command& command, const QString& translatedShortcut) {
    QList<QKeySequence> shortcuts;
    // Translated rows use the caller's text and the others use the Latin-1 source; Crop's "C" is
    // the only row taken as written.
    shortcuts << QKeySequence(command.translated ? translatedShortcut : QString::fromLatin1(command.shortcut));
    // Rows with a ctrl_key of 0 get the primary shortcut only.
    if (command.ctrl_key != 0) shortcuts << QKeySequence(Qt::CTRL | Qt::Key(command.ctrl_key));
    return shortcuts;
}

QString command_tooltip(const QString& name, const QList<QKeySequence>& shortcuts) {
    // With no shortcut, or an empty first one, the tooltip is the bare name.
    if (shortcuts.isEmpty() || shortcuts.first().isEmpty()) return name;
    // PortableText keeps the key names untranslated: Rotate CCW with Ctrl+[ gives "Rotate CCW
    // (Ctrl+[)".
    return name + QStringLiteral(" (") + shortcuts.first().toString(QKeySequence::PortableText) + QStringLiteral(")");
}

QIcon toolbar_icon(const QString& base, int size) {
    // For base ":/toolbar/res/crop" and size 24, this loads ":/toolbar/res/crop24.png" for the
    // normal look.
    QIcon icon(QStringLiteral("%1%2.png").arg(base).arg(size));
    // The greyed image, ":/toolbar/res/crop24_disabled.png" in that case, is shown while the
    // action is disabled.
    icon.addPixmap(QPixmap(QStringLiteral("%1%2_disabled.png").arg(base).arg(size)), QIcon::Disabled, QIcon::Off);
    return icon;
}
