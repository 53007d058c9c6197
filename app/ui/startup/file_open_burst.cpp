/*
 * Gathers file-open events into m_pending and posts one marker event per burst, with the burst's
 * first file. release() then takes and clears the list, so the next file starts a new burst.
 */
#include "ui/startup/file_open_burst.h"

#include <QCoreApplication>
#include <QFileOpenEvent>

bool fileOpenBurst::collect(QEvent* event, QObject* receiver) {
    if (event->type() != QEvent::FileOpen) return false;
    if (m_pending.isEmpty())
        QCoreApplication::postEvent(receiver, new QEvent(static_cast<QEvent::Type>(kHandOverEvent)));
    m_pending << static_cast<QFileOpenEvent*>(event)->file();
    return true;
}

bool fileOpenBurst::release(QEvent* event, QStringList& files) {
    if (int(event->type()) != kHandOverEvent) return false;
    files = m_pending;
    m_pending.clear();
    return true;
}
