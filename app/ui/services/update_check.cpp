/*
 * Runs the update check as an asynchronous GET of the version file, then tells the user the
 * outcome. check() resets the state, validates the base address and starts the request. readData()
 * gathers the body under the size cap; finished() adds the rest, reads the version and hands over
 * to end_check(), which shows the result and emits isUpdateCheck(true). m_reply marks the one
 * request whose answer counts. check_if_due() uses the stored last-check time to decide whether a
 * silent check runs.
 */
#include "ui/services/update_check.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSettings>
#include <QtDebug>

#include "core/update_version.h"
#include "ui/chrome/custom_message_box.h"

namespace {

const char* const kLastCheckKey = "Settings/CheckForUpdate/LastCheck";
const char* const kBaseUrlKey = "Settings/CheckForUpdate/BaseUrl";

// A server that does not answer within this time fails the check, so the
// check command does not stay disabled for good.
constexpr int kTransferTimeoutMs = 30000;

// True for the name localhost in any letter case, or for an address literal that QHostAddress sees
// as loopback. Any other host name parses to a null address and is refused.
bool is_loopback_host(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

_update_check::_update_check(QWidget* parent)
    : QWidget(parent), m_clock([] { return QDateTime::currentDateTime(); }) {
    hide();
}

_update_check::~_update_check() {
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        // The reply is disconnected before the abort, so the finished signal the abort raises
        // reaches no slot of this object while it is being destroyed.
        reply->disconnect(this);
        reply->abort();
    }
}

void _update_check::setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

QUrl _update_check::baseUrl() {
    const QString text =
        QSettings().value(QLatin1String(kBaseUrlKey), QCoreApplication::organizationDomain()).toString();
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return QUrl();
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && is_loopback_host(url.host())))
        return QUrl();
    // The base is a folder: page names are appended to it.
    if (!url.path().endsWith(QLatin1Char('/'))) url.setPath(url.path() + QLatin1Char('/'));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

void _update_check::check() { check(true); }

void _update_check::check(bool interactive) {
    m_interactive = interactive;
    // Every start emits false, and every path through end_check emits true, including the one for
    // a refused address.
    emit isUpdateCheck(false);
    m_body.clear();
    m_body_failed = false;
    m_latest_version.clear();

    // A request still running is superseded: its answer is matched against
    // the pending one in finished() and ignored.
    m_reply = nullptr;

    const QUrl base = baseUrl();
    if (base.isEmpty()) {
        qWarning() << "Update check: the server address is refused (https only, or http to a loopback host)";
        end_check(true);
        return;
    }
    QNetworkRequest request(base.resolved(QUrl(QStringLiteral("version_info/nvss.xml"))));
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = m_http.get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &_update_check::readData);
    connect(reply, &QNetworkReply::finished, this, &_update_check::finished);
}

void _update_check::readData() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != m_reply) return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Before the headers arrive the status is invalid and reading goes on. A known status other
    // than 200 aborts, and the abort's finished signal then reports the failure.
    if (status.isValid() && status.toInt() != 200) {
        m_body_failed = true;
        reply->abort();
        return;
    }
    // Tested before reading, so m_body never grows past the cap: 60 KiB held plus 8 KiB available
    // makes 68 KiB, which is over the 64 KiB cap and fails.
    if (m_body.size() + reply->bytesAvailable() > max_answer_bytes) {
        qWarning() << "Update check: the answer is larger than" << max_answer_bytes << "bytes";
        m_body_failed = true;
        reply->abort();
        return;
    }
    m_body += reply->readAll();
}

void _update_check::finished() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    // Every reply that arrives here is scheduled for deletion, superseded ones included.
    reply->deleteLater();
    // The answer is matched first: a superseded request ends without a word.
    if (reply != m_reply) return;
    m_reply = nullptr;

    bool failed = m_body_failed || reply->error() != QNetworkReply::NoError ||
                  reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200;
    if (!failed) {
        // What readyRead left behind (a short answer may come all at once).
        if (m_body.size() + reply->bytesAvailable() > max_answer_bytes) {
            qWarning() << "Update check: the answer is larger than" << max_answer_bytes << "bytes";
            failed = true;
        } else {
            m_body += reply->readAll();
        }
    }
    if (!failed) {
        const update_version_answer answer = read_update_version(m_body);
        if (!answer.readable) {
            qWarning().noquote() << "XML ERROR:" << answer.error;
            failed = true;
        } else {
            m_latest_version = answer.version;
        }
    }
    // The body is dropped once it has been read; only m_latest_version stays.
    m_body.clear();
    end_check(failed);
}

void _update_check::end_check(bool failed) {
    const QString title = QCoreApplication::applicationName();
    // A newer version is offered even in a silent check. The failure box and the no-update box
    // appear only when m_interactive is set.
    if (failed) {
        if (m_interactive)
            CustomMessageBox::critical(parentWidget(), title, tr("Check for updates has failed. Try again later."),
                                       QMessageBox::Ok);
    } else if (is_newer_version(QCoreApplication::applicationVersion(), m_latest_version)) {
        offer_download();
    } else if (m_interactive) {
        CustomMessageBox::information(parentWidget(), title,
                                      tr("There are no updates at this time, you have the latest version."),
                                      QMessageBox::Ok);
    }
    emit isUpdateCheck(true);
}

void _update_check::offer_download() {
    const QString name = QCoreApplication::applicationName();
    CustomMessageBox box(QMessageBox::Question, name,
                         tr("An updated version of %1 is available for download.").arg(name), QMessageBox::NoButton,
                         parentWidget());
    QPushButton* download = box.addButton(tr("&Download"), QMessageBox::AcceptRole);
    box.addButton(tr("&Cancel"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() != download) return;
    // The address is read again on click, so a setting that has been refused by then opens
    // nothing.
    const QUrl base = baseUrl();
    if (!base.isEmpty()) QDesktopServices::openUrl(base.resolved(QUrl(QStringLiteral("update01.html"))));
}

void _update_check::check_if_due() {
    const QDateTime now = m_clock();
    QSettings settings;
    const QVariant stored = settings.value(QLatin1String(kLastCheckKey));
    const QDateTime last = stored.toDateTime();
    if (stored.isValid() && last.isValid() && last <= now) {
        // daysTo counts midnights passed: with a check stored on a Monday at 10:00 and now the
        // next Monday at 09:00 it gives 7 and checks; on the Sunday it gives 6 and waits. The time
        // is stored when the request starts, not when it succeeds, so a failed silent check also
        // waits a week.
        if (last.daysTo(now) > 6) {
            check(false);
            settings.setValue(QLatin1String(kLastCheckKey), now);
        }
        return;
    }
    // The first start only notes the time; so does a stored time that cannot
    // be read or lies in the future (a clock set wrong once would otherwise
    // stop the weekly check until that day).
    settings.setValue(QLatin1String(kLastCheckKey), now);
}
