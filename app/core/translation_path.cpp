#include "core/translation_path.h"

#include <QDir>
#include <QSettings>

QString translations_folder() { return QStringLiteral(":/translations/translations"); }

QString translation_file_path(int language, const QString& folder) {
    if (language != k_language_russian) return QString();
    const QDir dir(folder);
    const QStringList matches = dir.entryList(QStringList{QStringLiteral("ru_RU.qm")}, QDir::Files);
    return matches.isEmpty() ? QString() : dir.filePath(matches.first());
}

QString stored_translation_file_path() {
    const int language = QSettings().value(QStringLiteral("Settings/Current language"), 1033).toInt();
    return translation_file_path(language);
}
