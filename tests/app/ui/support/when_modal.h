// Answers for modal dialogs that a test's click or key is about to open.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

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
