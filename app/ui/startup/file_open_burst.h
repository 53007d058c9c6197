// The files the desktop hands to the running program, one file-open event
// each: a burst of them is collected and handed on as one list, once the
// event loop reaches the marker event posted with the burst's first file.
#pragma once

#include <QEvent>
#include <QStringList>

class QObject;

class fileOpenBurst {
public:
    // The type of the marker event.
    static constexpr int kHandOverEvent = 6666;

    // A file-open event: its file joins the pending list, and with the first
    // file of a burst a marker event is posted to `receiver`. True when the
    // event was a file-open event (it is then consumed).
    bool collect(QEvent* event, QObject* receiver);
    // The marker event: `files` receives the pending list, which empties.
    // False for any other event.
    bool release(QEvent* event, QStringList& files);

    const QStringList& pending() const { return m_pending; }

private:
    QStringList m_pending;
};
