// Which translation the program installs: the stored interface language
// ("Settings/Current language", a Windows language id, 1033 English by
// default) and the file of that language in the translations folder.
#pragma once

#include <QString>

// The Russian language id; every other id means the program's own English.
constexpr int k_language_russian = 1049;

// The resource folder the program's translations are compiled into.
QString translations_folder();

// The translation file for a language id: for 1049 the first file named
// "ru_RU.qm" in `folder`; empty for any other id or when there is none.
QString translation_file_path(int language, const QString& folder = translations_folder());

// The stored language's translation file (the settings of the application
// identity).
QString stored_translation_file_path();
