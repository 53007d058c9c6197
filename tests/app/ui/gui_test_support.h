// Helpers shared by the GUI tests.
#pragma once

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "app/app_test_support.h"

// Saves what `widget` shows (its own pixels, children included) as
// "<name>.png" in the build's test output folder and returns the path.
inline QString save_screenshot(QWidget* widget, const QString& name) {
    const QString dir = QStringLiteral(GLINMERE_TEST_OUTPUT_DIR);
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    widget->grab().save(path);
    return path;
}

// Runs `answer` on the modal widget as soon as one is active, from the event
// loop that the modal run spins; used to answer message boxes and dialogs.
inline void when_modal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, answer]() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}
