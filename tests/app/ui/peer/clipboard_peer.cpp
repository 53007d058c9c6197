// Another program on the same display, for the clipboard tests: puts a text
// ("text <words>") or a 7 x 5 red image ("image") on the clipboard, writes
// "ready" once it owns it, and serves it until its standard input closes or
// reads "quit".
#include <unistd.h>

#include <QClipboard>
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) return 2;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (args[1] == QLatin1String("text")) {
        clipboard->setText(args.mid(2).join(' '));
    } else if (args[1] == QLatin1String("image")) {
        QImage image(7, 5, QImage::Format_RGB32);
        image.fill(QColor(255, 0, 0));
        clipboard->setImage(image);
    } else {
        return 2;
    }

    // Report once the clipboard is ours.
    QTimer ready;
    ready.setInterval(10);
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (!clipboard->ownsClipboard()) return;
        ready.stop();
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
    });
    ready.start();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0 || QByteArray(buffer, int(n)).contains("quit")) app.quit();
    });
    return app.exec();
}
