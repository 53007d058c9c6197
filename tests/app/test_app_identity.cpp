// The application's identity as every entry point sets it.
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "core/app_identity.h"

// set_application_identity runs first because every check below reads the QCoreApplication globals
// it sets.
TEST(AppIdentity, NameVersionAndSettingsLocation) {
    set_application_identity();
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("NVS"));
    EXPECT_TRUE(QCoreApplication::organizationDomain().endsWith(QLatin1Char('/')));
    const QString version = QCoreApplication::applicationVersion();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch())
        << version.toStdString();
    EXPECT_EQ(QCoreApplication::applicationName(),
              QStringLiteral("Glinmere ") + version.section(QLatin1Char('.'), 0, 0));

    // Settings and data live under the private folders of this test run.
    const QString root = QString::fromStdString(app_test_root());
    // A default QSettings derives its file from the organization and application names set above.
    // It must therefore resolve inside this run's config folder.
    EXPECT_TRUE(QSettings().fileName().startsWith(root + QStringLiteral("/config/NVS/")))
        << QSettings().fileName().toStdString();
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).startsWith(root));
}
