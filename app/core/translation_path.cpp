/*
 * Picks the translation file to install. A stored language id wins, otherwise the desktop's first
 * interface language decides; only the Russian id maps to a file, which is looked up in the
 * compiled-in resource folder.
 */
#include "core/translation_path.h"

#include <QDir>
#include <QLocale>
#include <QSettings>

namespace {
const char kLanguageKey[] = "Settings/Current language";
}

QString translations_folder() { return QStringLiteral(":/translations/translations"); }

QString translation_file_path(int language, const QString& folder) {
    if (language != k_language_russian) return QString();
    const QDir dir(folder);
    // The filter has no wildcard, so the list holds that one file or nothing.
    const QStringList matches = dir.entryList(QStringList{QStringLiteral("ru_RU.qm")}, QDir::Files);
    return matches.isEmpty() ? QString() : dir.filePath(matches.first());
}

int language_of_locale(const QLocale& locale) {
    return locale.language() == QLocale::Russian ? k_language_russian : k_language_english;
}

int desktop_language() {
    const QLocale system = QLocale::system();
    const QStringList languages = system.uiLanguages();
    // Without interface languages the system locale itself is used; for example "ru-RU" gives
    // 1049.
    return language_of_locale(languages.isEmpty() ? system : QLocale(languages.first()));
}

int interface_language() {
    const QSettings settings;
    if (settings.contains(QLatin1String(kLanguageKey)))
        return settings.value(QLatin1String(kLanguageKey), k_language_english).toInt();
    return desktop_language();
}

QString interface_translation_file_path() { return translation_file_path(interface_language()); }
