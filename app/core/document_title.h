// The main window's title: the application name alone without a document,
// else the document's path with the modified mark inside a pattern the
// window translates ("[%1%3] - %2": path, application name, mark).
#pragma once

#include <QString>

QString document_title(const QString& pattern, const QString& path, bool modified,
                       const QString& application_name);
