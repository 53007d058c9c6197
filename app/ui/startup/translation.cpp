#include "ui/startup/translation.h"

#include <QCoreApplication>
#include <QTranslator>

#include "core/translation_path.h"

std::unique_ptr<QTranslator> install_translation(QCoreApplication& application) {
    auto translator = std::make_unique<QTranslator>();
    const QString path = interface_translation_file_path();
    // An empty path loads nothing: the program's own English texts stay.
    if (!path.isEmpty()) (void)translator->load(path, QString(), QString(), QString());
    application.installTranslator(translator.get());
    return translator;
}
