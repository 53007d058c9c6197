/*
 * Sets the application-wide identity through QCoreApplication's static setters. The version and
 * web address come from build macros when they are defined, and from the fallbacks below
 * otherwise. Both macros are undefined at the end of the file.
 */
#include "core/app_identity.h"

#include <QCoreApplication>
#include <QStringList>

#ifndef GLINMERE_VERSION
#define GLINMERE_VERSION "2.15.0.0"
#endif
#ifndef GLINMERE_WEB_ADDRESS
#define GLINMERE_WEB_ADDRESS "https://www.glinmere.org/"
#endif

QString application_version_text() { return QStringLiteral(GLINMERE_VERSION); }

void set_application_identity() {
    QCoreApplication::setOrganizationName(QStringLiteral("NVS"));
    QCoreApplication::setOrganizationDomain(QStringLiteral(GLINMERE_WEB_ADDRESS));
    QCoreApplication::setApplicationVersion(application_version_text());
    // The name carries the major number, read back from the version as set.
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationName(QStringLiteral("Glinmere ") +
                                         version.split(QLatin1Char('.')).first());
}

#undef GLINMERE_VERSION
#undef GLINMERE_WEB_ADDRESS
