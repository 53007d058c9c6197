// The update check against a small HTTP server of the test's own on
// 127.0.0.1 (no other traffic): the newer-version rule, the download offer
// and the boxes of an interactive check, failed and malformed answers,
// superseded requests, the refused base addresses and the weekly rule.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/ui/gui_test_support.h"
#include "core/app_identity.h"
#include "core/update_version.h"
#include "ui/chrome/custom_message_box.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/services/update_check.h"

namespace {

// Builds a complete HTTP/1.1 reply that closes the connection, with Content-Length taken from the
// body. The reason phrase is "OK" for 200, "Not Found" for 404 and "Error" for any other status.
// For example, http_answer(404, "gone") yields "HTTP/1.1 404 Not Found", the headers with
// Content-Length 4, a blank line, then "gone".
QByteArray http_answer(int status, const QByteArray& body) {
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Error";
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason +
           "\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Wraps the version in an XML declaration and the version attribute of an NVSStudio element, the
// element whose attribute read_update_version returns.
QByteArray version_file(const QByteArray& version) {
    return "<?xml version=\"1.0\"?>\n<NVSStudio version=\"" + version + "\"/>\n";
}

// An HTTP server on 127.0.0.1 that answers every GET with one prepared answer,
// or holds the requests until the test answers them.
class TinyHttpServer : public QObject {
public:
    // Port 0 lets the system pick a free loopback port, which port() reads back for the base
    // address. Each accepted socket is read through read() and deletes itself once the client
    // disconnects.
    TinyHttpServer() {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // drains them all.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    // Static so a test can answer a held socket itself. disconnectFromHost lets the written bytes
    // go out before the socket closes, and together with "Connection: close" this ends the reply
    // for the client.
    static void answer(QTcpSocket* socket, const QByteArray& response) {
        socket->write(response);
        socket->disconnectFromHost();
    }

    // Read only when a request's headers are complete, so a test may change it between checks.
    QByteArray response;  // answered at once unless `hold`
    bool hold = false;
    // Sockets of held requests, in arrival order. They stay open until answer() is called on them.
    std::vector<QTcpSocket*> held;
    // The request target of each complete request, whether answered or held.
    QStringList paths;

private:
    // Bytes gather per socket until the blank line that ends the headers. The path is the second
    // space-separated word of the request line, e.g. "/glinmere/version_info/nvss.xml" from "GET
    // /glinmere/version_info/nvss.xml HTTP/1.1". It is empty if the line has no space.
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        paths << QString::fromLatin1(buffer.split(' ').value(1));
        buffers.remove(socket);
        if (hold)
            held.push_back(socket);
        else
            answer(socket, response);
    }

    QTcpServer server;
    QHash<QTcpSocket*, QByteArray> buffers;
};

// Receives what the check hands the desktop's URL handler.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // A slot because QDesktopServices::setUrlHandler calls it by the name "open", through the moc
    // output included at the end of the file.
    void open(const QUrl& url) { urls << url; }
};

// A message box the check showed.
struct ShownBox {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QStringList buttons;
};

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3.4"));
        // Drops the stored base and last-check time, so no test sees another test's settings.
        QSettings().remove(QStringLiteral("Settings/CheckForUpdate"));
        set_base(QStringLiteral("http://127.0.0.1:%1/glinmere/").arg(server.port()));
        // Both schemes go to the catcher, so a chosen Download is only recorded and no browser
        // opens.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        // Every modal box is recorded and answered with the button named by
        // `answer` (else its first button).
        QObject::connect(&box_watch, &QTimer::timeout, &box_watch, [this] {
            // The modal box runs its own event loop, and this 10 ms timer keeps firing inside it.
            // `answered` keeps a box that is still closing from being recorded and clicked twice.
            // Being a QPointer, it turns null once that box is deleted.
            auto* frame = qobject_cast<DialogFrame*>(QApplication::activeModalWidget());
            auto* box = frame ? qobject_cast<CustomMessageBox*>(frame->content()) : nullptr;
            if (!box || box == answered) return;
            answered = box;
            ShownBox shown{box->icon(), box->windowTitle(), box->text(), {}};
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                shown.buttons << b->text();
                // The first button is the fallback. Any later button whose text equals `answer`
                // replaces it, so with two matches the last one wins.
                if (!chosen || b->text() == answer) chosen = b;
            }
            boxes.push_back(shown);
            if (!screenshot_name.isEmpty()) save_screenshot(frame, screenshot_name);
            QTest::mouseClick(chosen, Qt::LeftButton);
        });
        box_watch.start(10);
    }
    // Undoes the process-wide changes made by SetUp and by the tests: the URL handlers, the
    // settings group, the application identity and the dialog view flag.
    void TearDown() override {
        box_watch.stop();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QSettings().remove(QStringLiteral("Settings/CheckForUpdate"));
        set_application_identity();
        dialogSystemView = true;
    }

    static void set_base(const QString& base) {
        QSettings().setValue(QStringLiteral("Settings/CheckForUpdate/BaseUrl"), base);
    }

    // Runs one check and waits for its end; the signals must be false, true.
    void run_check(_update_check& check, bool interactive) {
        QSignalSpy spy(&check, &_update_check::isUpdateCheck);
        check.check(interactive);
        EXPECT_TRUE(QTest::qWaitFor([&] { return spy.size() >= 2; }, 5000));
        ASSERT_EQ(spy.size(), 2);
        EXPECT_FALSE(spy[0][0].toBool());
        EXPECT_TRUE(spy[1][0].toBool());
    }

    TinyHttpServer server;
    UrlCatcher catcher;
    QTimer box_watch;
    QPointer<CustomMessageBox> answered;
    // Cancel by default, so an offer never reaches the URL catcher unless a test asks for
    // Download.
    QString answer = QStringLiteral("&Cancel");
    QString screenshot_name;
    std::vector<ShownBox> boxes;
};

const QString kFailed = QStringLiteral("Check for updates has failed. Try again later.");
const QString kNoUpdate = QStringLiteral("There are no updates at this time, you have the latest version.");

}  // namespace

// The table fixes the rule. Parts compare as numbers ("1.10" beats "1.2"). An empty answer is not
// newer. A longer version equal over the shared parts, such as "1.2.3.4.5", is not newer. "x.9" is
// not newer, while "2.x" is.
TEST(UpdateVersion, NewerVersionRule) {
    struct Case {
        const char* current;
        const char* latest;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.3.4", "1.3", true},      {"1.2.3.4", "1.2.4.1", true},   {"1.2.3.4", "1.2.3", false},
        {"1.2.3.4", "1.2.3.4", false}, {"1.2.3.4", "1.2.3.4.5", false}, {"1.2.3.4", "", false},
        {"1.2.3.4", "0.9.9.9", false}, {"1.2.3.4", "1.10", true},       {"1.2.3.4", "x.9", false},
        {"1.2.3.4", "2.x", true},      {"1.2.3.4", "1.2.3.10", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_newer_version(QString::fromLatin1(c.current), QString::fromLatin1(c.latest)), c.newer)
            << c.current << " vs " << c.latest;
}

// The first NVSStudio element decides, and reading stops there. A well-formed body without that
// element or attribute is readable, with an empty version.
TEST(UpdateVersion, VersionFileReading) {
    struct Case {
        const char* body;
        bool readable;
        const char* version;
    };
    const Case cases[] = {
        {"<NVSStudio version=\"1.3\"/>", true, "1.3"},
        {"<root><NVSStudio version=\"2.0\"/><NVSStudio version=\"3.0\"/></root>", true, "2.0"},
        // Reading stops at the element: what follows is not looked at.
        {"<NVSStudio version=\"2.0\"><<<", true, "2.0"},
        {"<Other version=\"9.9\"/>", true, ""},
        {"<NVSStudio/>", true, ""},
        {"<a><b></a>", false, ""},
        {"", false, ""},
        {"<a>", false, ""},
    };
    for (const Case& c : cases) {
        const update_version_answer answer = read_update_version(QByteArray(c.body));
        EXPECT_EQ(answer.readable, c.readable) << c.body;
        EXPECT_EQ(answer.version, QString::fromLatin1(c.version)) << c.body;
        // The error text is empty exactly when the body was readable.
        EXPECT_EQ(answer.error.isEmpty(), c.readable) << c.body;
    }
}

TEST_F(UpdateCheckTest, AnswersGiveTheirBoxesInteractiveOnlyWhereTheyShould) {
    enum Outcome { Offer, NoUpdate, Failure };
    // The comment padding pushes the body past max_answer_bytes while the XML stays well-formed
    // and names a newer version, so only the size limit can fail this case.
    QByteArray over_cap = "<?xml version=\"1.0\"?>\n<!-- ";
    over_cap += QByteArray(_update_check::max_answer_bytes, ' ');
    over_cap += " -->\n<NVSStudio version=\"9.0\"/>\n";
    struct Case {
        const char* name;
        QByteArray response;  // empty: the port is closed
        Outcome outcome;
    };
    const Case cases[] = {
        {"1.3", http_answer(200, version_file("1.3")), Offer},
        {"1.2.4.1", http_answer(200, version_file("1.2.4.1")), Offer},
        {"1.2.3", http_answer(200, version_file("1.2.3")), NoUpdate},
        {"1.2.3.4", http_answer(200, version_file("1.2.3.4")), NoUpdate},
        {"another root", http_answer(200, "<Glinmere version=\"9.0\"/>"), NoUpdate},
        {"404", http_answer(404, version_file("9.0")), Failure},
        {"malformed XML", http_answer(200, "<NVSStudio version=9.0/>"), Failure},
        {"over the cap", http_answer(200, over_cap), Failure},
        {"closed port", QByteArray(), Failure},
    };
    // Listening on port 0 and closing at once gives a port where nothing listens, so the
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closed_port = closed.serverPort();
    closed.close();

    QWidget owner;
    // One check object serves all eighteen runs, so each run must start cleanly after the one
    // before.
    _update_check check(&owner);
    for (const Case& c : cases) {
        for (const bool interactive : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (interactive ? ", interactive" : ", weekly"));
            boxes.clear();
            server.paths.clear();
            server.response = c.response;
            set_base(QStringLiteral("http://127.0.0.1:%1/glinmere/")
                         .arg(c.response.isEmpty() ? closed_port : server.port()));
            run_check(check, interactive);
            // Skipped for the closed port, where the server is never asked.
            if (!c.response.isEmpty()) EXPECT_EQ(server.paths, QStringList("/glinmere/version_info/nvss.xml"));
            // An offer is always shown; "no update" and failures only in an interactive check. For
            // example, the "404" case gives one box when interactive and none when weekly.
            const bool shown = c.outcome == Offer || interactive;
            ASSERT_EQ(boxes.size(), shown ? 1u : 0u);
            if (!shown) continue;
            const ShownBox& box = boxes.front();
            EXPECT_EQ(box.title, QCoreApplication::applicationName());
            switch (c.outcome) {
            case Offer:
                EXPECT_EQ(box.icon, QMessageBox::Question);
                EXPECT_EQ(box.text, QStringLiteral("An updated version of %1 is available for download.")
                                        .arg(QCoreApplication::applicationName()));
                EXPECT_EQ(box.buttons, QStringList({"&Download", "&Cancel"}));
                break;
            case NoUpdate:
                EXPECT_EQ(box.text, kNoUpdate);
                break;
            case Failure:
                EXPECT_EQ(box.icon, QMessageBox::Critical);
                EXPECT_EQ(box.text, kFailed);
                EXPECT_EQ(box.buttons.size(), 1);
                break;
            }
        }
    }
    // The default answer is Cancel, so no offer opened a URL.
    EXPECT_TRUE(catcher.urls.isEmpty());  // every offer was cancelled
}

// The Download address is the base plus "update01.html". Both dialog views are run and saved as
// screenshots. The final interactive 404 only serves the screenshot of the failure box.
TEST_F(UpdateCheckTest, DownloadOpensTheDownloadPageOfTheBase) {
    server.response = http_answer(200, version_file("1.3"));
    QWidget owner;
    _update_check check(&owner);
    answer = QStringLiteral("&Download");
    for (const bool system : {true, false}) {
        // A global flag, set back to true in TearDown.
        dialogSystemView = system;
        screenshot_name = system ? "update_check_offer_system" : "update_check_offer_custom";
        catcher.urls.clear();
        run_check(check, false);
        ASSERT_EQ(catcher.urls.size(), 1);
        EXPECT_EQ(catcher.urls.front(),
                  QUrl(QStringLiteral("http://127.0.0.1:%1/glinmere/update01.html").arg(server.port())));
    }
    screenshot_name = "update_check_failed";
    set_base(QStringLiteral("http://127.0.0.1:%1/glinmere/").arg(server.port()));
    server.response = http_answer(404, "");
    run_check(check, true);
}

TEST_F(UpdateCheckTest, ASupersededRequestsAnswerShowsNothing) {
    // Holding makes both requests stay open at once, so the first one is superseded while it is
    // still in flight.
    server.hold = true;
    QWidget owner;
    _update_check check(&owner);
    // The reply spy counts finished network replies whatever the check does with them. It shows
    // the superseded reply has arrived before the test checks that nothing was shown.
    auto* http = check.findChild<QNetworkAccessManager*>();
    ASSERT_TRUE(http);
    QSignalSpy replies(http, &QNetworkAccessManager::finished);
    QSignalSpy spy(&check, &_update_check::isUpdateCheck);
    check.check(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.held.size() == 1; }, 5000));
    check.check(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.held.size() == 2; }, 5000));
    // The first (superseded) request fails, the second finds no update.
    TinyHttpServer::answer(server.held[0], http_answer(404, "gone"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return replies.size() == 1; }, 5000));
    EXPECT_TRUE(boxes.empty());
    // Two start signals (false, false) and no end signal: the superseded answer closed neither the
    // check nor a box.
    EXPECT_EQ(spy.size(), 2);  // false, false: the superseded request ended silently
    TinyHttpServer::answer(server.held[1], http_answer(200, version_file("1.2.3")));
    // The third emission, true, is the end of the second request, which found 1.2.3 not newer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.size() == 3; }, 5000));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().text, kNoUpdate);
    ASSERT_EQ(spy.size(), 3);
    EXPECT_FALSE(spy[0][0].toBool());
    EXPECT_FALSE(spy[1][0].toBool());
    EXPECT_TRUE(spy[2][0].toBool());
}

// https is accepted for any host, and http only for loopback hosts such as localhost, [::1] and
// 127.0.0.2. An accepted base gains a trailing slash ("…/glinmere" becomes "…/glinmere/"). A
// refused one gives an empty QUrl.
TEST_F(UpdateCheckTest, BaseAddressesOtherThanHttpsOrLoopbackAreRefused) {
    struct Case {
        const char* base;
        const char* accepted;  // empty: refused
    };
    const Case cases[] = {
        {"https://www.glinmere.org/", "https://www.glinmere.org/"},
        {"https://updates.example.org:8443/glinmere", "https://updates.example.org:8443/glinmere/"},
        {"http://localhost:8080/", "http://localhost:8080/"},
        {"http://[::1]/x/", "http://[::1]/x/"},
        {"http://127.0.0.2/", "http://127.0.0.2/"},
        {"http://www.glinmere.org/", ""},
        {"http://10.0.0.1/", ""},
        {"ftp://127.0.0.1/", ""},
        {"file:///etc/", ""},
        {"not a url", ""},
    };
    for (const Case& c : cases) {
        set_base(QString::fromLatin1(c.base));
        EXPECT_EQ(_update_check::baseUrl(), QUrl(QString::fromLatin1(c.accepted))) << c.base;
    }
    // Without the setting the organisation domain is the base.
    QSettings().remove(QStringLiteral("Settings/CheckForUpdate/BaseUrl"));
    // With no stored base, baseUrl() is the organisation domain as a URL.
    EXPECT_EQ(_update_check::baseUrl(), QUrl(QCoreApplication::organizationDomain()));

    // A refused base sends nothing and fails the check.
    set_base(QStringLiteral("http://www.glinmere.org/"));
    QWidget owner;
    _update_check check(&owner);
    auto* http = check.findChild<QNetworkAccessManager*>();
    ASSERT_TRUE(http);
    QSignalSpy replies(http, &QNetworkAccessManager::finished);
    run_check(check, true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().text, kFailed);
    // No finished reply shows that a refused base sent no request at all. The failure is still
    // reported interactively, and it stays silent in the weekly run.
    EXPECT_EQ(replies.size(), 0);
    boxes.clear();
    run_check(check, false);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(UpdateCheckTest, WeeklyRule) {
    const QString key = QStringLiteral("Settings/CheckForUpdate/LastCheck");
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0, 0));
    server.response = http_answer(200, version_file("1.2.3"));
    QWidget owner;
    _update_check check(&owner);
    // A fixed clock makes each stored time an exact number of days old.
    check.setClock([now] { return now; });
    QSignalSpy spy(&check, &_update_check::isUpdateCheck);

    // First start: the time is noted, the server is not asked.
    check.check_if_due();
    // With no stored time, the first call only stores now.
    EXPECT_EQ(QSettings().value(key).toDateTime(), now);
    // Six days later: nothing.
    QSettings().setValue(key, now.addDays(-6));
    check.check_if_due();
    EXPECT_EQ(QSettings().value(key).toDateTime(), now.addDays(-6));
    // A stored time that is not a date, or lies ahead: noted anew, no check.
    for (const QVariant& odd : {QVariant(QStringLiteral("soon")), QVariant(now.addDays(30))}) {
        // A text that is no date, or a time thirty days ahead, is replaced by now without a check.
        QSettings().setValue(key, odd);
        check.check_if_due();
        EXPECT_EQ(QSettings().value(key).toDateTime(), now);
    }
    // No isUpdateCheck signal so far proves that none of the calls above started a check.
    EXPECT_EQ(spy.size(), 0);
    EXPECT_TRUE(server.paths.isEmpty());

    // Seven days later: a silent check, and now is stored.
    QSettings().setValue(key, now.addDays(-7));
    // Exactly seven days is due: the check runs silently and the time is renewed.
    check.check_if_due();
    EXPECT_EQ(QSettings().value(key).toDateTime(), now);
    // Start and end signals, and no box, since a weekly check that finds 1.2.3 shows nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.size() == 2; }, 5000));
    EXPECT_EQ(server.paths.size(), 1);
    EXPECT_TRUE(boxes.empty());
}

#include "test_update_check.moc"
