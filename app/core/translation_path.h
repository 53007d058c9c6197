// Which translation the program installs: the interface language (a Windows
// language id: the stored "Settings/Current language", else the desktop's
// language) and the file of that language in the translations folder.
#pragma once

#include <QString>

class QLocale;

// The English language id, the program's own texts.
constexpr int k_language_english = 1033;
// The Russian language id; every other id means the program's own English.
constexpr int k_language_russian = 1049;

// The resource folder the program's translations are compiled into.
QString translations_folder();

// The translation file for a language id: for 1049 the first file named
// "ru_RU.qm" in `folder`; empty for any other id or when there is none.
QString translation_file_path(int language, const QString& folder = translations_folder());

// The language id a desktop locale stands for: Russian for a Russian locale,
// English for any other.
int language_of_locale(const QLocale& locale);

// The desktop's interface language: the first interface language of the
// system locale (LANGUAGE, else LC_ALL, LC_MESSAGES or LANG).
int desktop_language();

// The language the program shows: "Settings/Current language" when it is
// stored (the user's choice wins), else the desktop's.
int interface_language();

// The translation file of the interface language (the settings of the
// application identity).
QString interface_translation_file_path();
