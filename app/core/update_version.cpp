/*
 * Reads the version answer from an XML body and compares dotted version strings.
 * read_update_version stops at the first "NVSStudio" start element. is_newer_version compares
 * components as numbers, so "1.10" is newer than "1.9".
 */
#include "core/update_version.h"

#include <QStringList>
#include <QXmlStreamReader>

update_version_answer read_update_version(const QByteArray& body) {
    update_version_answer answer;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("NVSStudio")) {
            answer.version = xml.attributes().value(QLatin1String("version")).toString();
            answer.readable = true;
            return answer;
        }
    }
    // This is reached only when no such element was found. Malformed or truncated text before it,
    // including an empty body, leaves readable false and records the line number and the parser's
    // message.
    if (xml.hasError()) {
        answer.error = QStringLiteral("%1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        return answer;
    }
    answer.readable = true;
    return answer;
}

bool is_newer_version(const QString& current, const QString& latest) {
    if (latest.isEmpty()) return false;
    const QStringList mine = current.split(QLatin1Char('.'));
    const QStringList theirs = latest.split(QLatin1Char('.'));
    const qsizetype n = qMin(mine.size(), theirs.size());
    for (qsizetype i = 0; i < n; ++i) {
        // toLongLong gives 0 for a component that is not a number.
        const qlonglong a = mine[i].toLongLong();
        const qlonglong b = theirs[i].toLongLong();
        // With "1.9" current and "2.0" latest, the check stops at 1 against 2 and reports newer.
        // "1.2" against "1.2.5" compares two components only, so it is not newer.
        if (a != b) return b > a;
    }
    return false;
}
