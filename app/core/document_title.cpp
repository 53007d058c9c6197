#include "core/document_title.h"

QString document_title(const QString& pattern, const QString& path, bool modified,
                       const QString& application_name) {
    if (path.isEmpty()) return application_name;
    // One pass over the pattern, so a path holding "%2" stays as it is.
    return pattern.arg(path, application_name, modified ? QStringLiteral(" *") : QString());
}
