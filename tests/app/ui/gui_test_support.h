// Helpers shared by the GUI tests.
#pragma once

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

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

// Runs `answer` on the first modal widget that is, or holds, a T (a framed
// dialog sits inside its frame); other modal widgets are left alone, so
// answers for dialogs that follow each other can wait side by side.
template <class T>
void when_modal_holds(std::function<void(T*)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, answer]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        T* target = qobject_cast<T*>(modal);
        if (!target) target = modal->findChild<T*>();
        if (!target) return;
        timer->stop();
        timer->deleteLater();
        answer(target);
    });
    timer->start();
}

// The child of `parent` of type T named `name`; a test failure when none.
template <class T>
T* named_child(QObject* parent, const char* name) {
    T* widget = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}
