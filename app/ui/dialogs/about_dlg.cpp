/*
 * Lays out a fixed 508×403, application-modal dialog by absolute positions: the logo centred
 * across the top, a version line, the library's version, a license link and an OK button that
 * closes it through reject. versionText turns a dotted version into the shown line. licensePath
 * looks in three places for the license PDF, and showLicense hands the chosen path to the desktop.
 */
#include "ui/dialogs/about_dlg.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include <zel/library.h>

namespace {
const char kLicenseFile[] = "license_en.pdf";

// The build's word size, from the pointer size.
QString word_size() { return QStringLiteral("%1-bit").arg(int(sizeof(void*) * 8)); }
}  // namespace

aboutDlg::aboutDlg(QWidget* parent) : CustomDialog(parent, Qt::WindowFlags()) {
    setWindowTitle(tr("About %1").arg(QCoreApplication::applicationName()));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(QSize(508, 403));

    m_logo = new QLabel(this);
    const QPixmap logo(QStringLiteral(":/images/res/logo.png"));
    m_logo->setPixmap(logo);
    m_logo->adjustSize();
    // Centred horizontally: a 300-pixel-wide logo is placed at x 104.
    m_logo->move((508 - logo.width()) / 2, 0);

    m_version = new QLabel(versionText(QCoreApplication::applicationVersion()), this);
    m_version->setGeometry(120, 140, 350, 16);

    m_library = new QLabel(tr("ZELlib version %1").arg(QString::fromStdString(zel::get_version())), this);
    m_library->adjustSize();
    m_library->move(120, 160);

    m_link = new QLabel(QStringLiteral("<a href=\"license\">%1</a>").arg(tr("View License Agreement")), this);
    m_link->setTextFormat(Qt::RichText);
    m_link->adjustSize();
    m_link->move(120, 370);
    connect(m_link, &QLabel::linkActivated, this, &aboutDlg::showLicense);

    m_ok = new QPushButton(tr("OK"), this);
    m_ok->move(420, 365);
    m_ok->setDefault(true);
    m_ok->setFixedSize(75, 25);
    // OK ends the dialog through reject, so it never returns an accepted result.
    connect(m_ok, &QPushButton::clicked, this, &aboutDlg::reject);
}

aboutDlg::~aboutDlg() {
    // Deleting a child also removes it from the dialog's children, so the dialog's own teardown
    // does not delete these again.
    delete m_logo;
    delete m_version;
    delete m_library;
    delete m_link;
    delete m_ok;
}

QString aboutDlg::versionText(const QString& version) {
    const QString name = QCoreApplication::applicationName();
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() == 4)
        return tr("%1 %2 version %3.%4.%5, build %6")
            .arg(name, word_size(), parts[0], parts[1], parts[2], parts[3]);
    return tr("%1 %2 version %3").arg(name, word_size(), version);
}

QString aboutDlg::licensePath() {
    // Searched beside the executable, then in the application data folders, then under the
    // organisation's folder in the generic data folders; when none exists the path beside the
    // executable is returned anyway.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kLicenseFile));
    if (QFileInfo::exists(beside)) return beside;
    const QString data = QStandardPaths::locate(QStandardPaths::AppDataLocation, QLatin1String(kLicenseFile));
    if (!data.isEmpty()) return data;
    const QString generic = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                   QCoreApplication::organizationName() + QLatin1Char('/') +
                                                       QLatin1String(kLicenseFile));
    return generic.isEmpty() ? beside : generic;
}

void aboutDlg::showLicense() {
    // A document that does not open is left to the desktop's handler.
    QDesktopServices::openUrl(QUrl::fromLocalFile(licensePath()));
}
