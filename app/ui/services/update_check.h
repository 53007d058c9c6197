// The update check: asks the maker's web server whether a newer version of
// the application exists, once a week and whenever the user asks, and tells
// the user the result. An invisible widget owned by the main window; the
// request runs asynchronously on the GUI thread's event loop.
//
// The server's base address is the organisation domain (a build option),
// overridden by the setting "Settings/CheckForUpdate/BaseUrl". Only https is
// spoken, except to a loopback host. The version file is
// base + "version_info/nvss.xml", the download page base + "update01.html".
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QNetworkReply;

class _update_check : public QWidget {
    Q_OBJECT
public:
    // The largest answer read; a longer one is a failed check.
    static constexpr qint64 max_answer_bytes = 64 * 1024;

    explicit _update_check(QWidget* parent = nullptr);
    // Aborts a pending request.
    ~_update_check() override;

    // The weekly rule: with "Settings/CheckForUpdate/LastCheck" more than six
    // days before now, a silent check runs and now is stored; without the
    // key (or with one that is not a past date and time) now is only stored.
    void check_if_due();

    // The clock check_if_due reads; the current local time by default.
    void setClock(std::function<QDateTime()> clock);

    // The server's base address, ending in "/", or an empty URL when the
    // configured one is refused (not https, and not http to a loopback host).
    static QUrl baseUrl();

    // The version read by the last check (empty when none was).
    QString latestVersion() const { return m_latest_version; }

signals:
    // False when a check starts, true when it has ended.
    void isUpdateCheck(bool done);

public slots:
    // Starts a check; `interactive` shows results other than a newer version
    // (the failure and the "no updates" boxes). A check while another runs
    // supersedes it: the earlier answer is then ignored.
    void check(bool interactive);
    void check();

private slots:
    void readData();
    void finished();

private:
    void end_check(bool failed);
    void offer_download();

    QNetworkAccessManager m_http{this};
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    bool m_body_failed = false;
    QString m_latest_version;
    bool m_interactive = true;
    std::function<QDateTime()> m_clock;
};
