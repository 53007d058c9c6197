// The editor's QApplication: besides Qt's own work it collects the files the
// desktop hands to the running program and passes each burst of them on in
// one signal.
#pragma once

#include <QApplication>
#include <QStringList>

#include "ui/startup/file_open_burst.h"

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool event(QEvent* event) override;

signals:
    // A burst of files handed over by the desktop, in arrival order.
    void exportFinished(QStringList files);

private:
    fileOpenBurst m_burst;
};
