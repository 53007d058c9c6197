// Real input and window look-ups through the X server, with xdotool (its
// XTEST events) and xwininfo: for tests in which the window manager or another program
// must see what the user does. Qt's own test events never leave the test
// program.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <functional>
#include <optional>

namespace xdo {

// Runs xdotool with `args`: its standard output, or nothing when it could
// not run, failed or found nothing (a search without a match ends with 1).
inline std::optional<QByteArray> run(const QStringList& args, int timeout_ms = 10000) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

inline bool available() { return run({QStringLiteral("version")}).has_value(); }

// Puts the pointer at a point of the screen and waits until it is there.
inline bool move_pointer(const QPoint& global) {
    return run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                QString::number(global.y())})
        .has_value();
}

inline bool button_down(int button) {
    return run({QStringLiteral("mousedown"), QString::number(button)}).has_value();
}
inline bool button_up(int button) {
    return run({QStringLiteral("mouseup"), QString::number(button)}).has_value();
}
inline bool click(int button) {
    return run({QStringLiteral("click"), QString::number(button)}).has_value();
}

// A window's title (empty when it cannot be read).
inline QString window_name(qulonglong window) {
    const std::optional<QByteArray> name =
        run({QStringLiteral("getwindowname"), QString::number(window)});
    return name ? QString::fromUtf8(name->trimmed()) : QString();
}

// The visible windows that have a title, with their titles.
inline QList<QPair<qulonglong, QString>> visible_windows() {
    QList<QPair<qulonglong, QString>> out;
    const std::optional<QByteArray> found =
        run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
             QStringLiteral(".")});
    if (!found) return out;
    for (const QByteArray& line : found->split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        const qulonglong window = line.trimmed().toULongLong();
        out.append({window, window_name(window)});
    }
    return out;
}

// Waits (polling every 50 ms) until the whole title of a visible window
// matches `title`; its id, or 0 after `timeout_ms`.
inline qulonglong wait_for_window(const QRegularExpression& title, int timeout_ms) {
    const QRegularExpression whole(QRegularExpression::anchoredPattern(title.pattern()),
                                   title.patternOptions());
    QElapsedTimer clock;
    clock.start();
    do {
        for (const auto& [window, name] : visible_windows())
            if (whole.match(name).hasMatch()) return window;
        QTest::qWait(50);
    } while (clock.elapsed() < timeout_ms);
    return 0;
}

// The titles of the visible windows, for failure messages.
inline QString visible_window_names() {
    QStringList names;
    for (const auto& [window, name] : visible_windows())
        names << QStringLiteral("\"%1\"").arg(name);
    return names.join(QStringLiteral(", "));
}

// A window's place on the screen and size (null when it cannot be read),
// as xwininfo finds them. (xdotool's own answer counts the offset of a
// window manager's frame twice.)
inline QRect window_geometry(qulonglong window) {
    QProcess process;
    process.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QRect();
    int x = 0, y = 0, w = 0, h = 0;
    for (const QByteArray& raw : process.readAllStandardOutput().split('\n')) {
        const QByteArray line = raw.trimmed();
        const int colon = int(line.lastIndexOf(':'));
        if (colon < 0) continue;
        const QByteArray key = line.left(colon);
        const int value = line.mid(colon + 1).trimmed().toInt();
        if (key == "Absolute upper-left X")
            x = value;
        else if (key == "Absolute upper-left Y")
            y = value;
        else if (key == "Width")
            w = value;
        else if (key == "Height")
            h = value;
    }
    return QRect(x, y, w, h);
}

// Makes the window the active one (through the window manager) and types
// `keys` (xdotool's names, e.g. "alt+f") into it.
inline bool activate(qulonglong window) {
    return run({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                QString::number(window)})
        .has_value();
}
inline bool key(const QString& keys) {
    return run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}).has_value();
}

// Moves the pointer to `to` and on until `done` holds. A window manager
// acts only on the moves it sees after it has taken the pointer, so the
// pointer goes back and forth by a pixel, ending at `to`, until it has acted
// on one (or 10 s have passed).
inline bool drive_pointer_until(const QPoint& to, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        if (!move_pointer(to + QPoint(1, 0)) || !move_pointer(to)) return false;
        if (QTest::qWaitFor(done, 200)) return true;
    }
    return false;
}

}  // namespace xdo
