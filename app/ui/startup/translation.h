// The interface language of the program: the translator of the stored
// language, or of the desktop's when none is stored, installed in the
// application before the first window.
#pragma once

#include <memory>

class QCoreApplication;
class QTranslator;

// Loads the translation of the interface language ("Settings/Current
// language", else the desktop's; nothing for English or when the file is
// missing) and installs the translator either way. The caller keeps it for as
// long as the application runs.
std::unique_ptr<QTranslator> install_translation(QCoreApplication& application);
