#include "core/command_line.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include "core/bounded_read.h"

QString options_file_marker() {
    return QStringLiteral("/Library/Application Support/AbCd1234TempInfoFile1234AbCd.qor");
}

QStringList read_options_file(const QString& path) {
    QStringList lines;
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly) && read_bounded(file, k_max_options_file_size, bytes)) {
        for (QByteArray line : bytes.split('\n')) {
            if (line.endsWith('\r')) line.chop(1);
            lines << QString::fromUtf8(line);
        }
        // A final line end closes the last line; it opens no empty one.
        if (bytes.endsWith('\n')) lines.removeLast();
    }
    file.close();
    // Only the file the caller left for us goes: never a folder, a device or
    // what a link points at.
    const QFileInfo info(path);
    if (info.exists() && info.isFile() && !info.isSymLink()) QFile::remove(path);
    return lines;
}

command_line_request sort_command_line(const QStringList& entries,
                                       const std::function<bool(const QString&)>& is_image) {
    command_line_request request;
    for (const QString& entry : entries) {
        if (entry.contains(options_file_marker(), Qt::CaseSensitive))
            request.options << read_options_file(entry);
        else if (is_image && is_image(entry))
            request.images << entry;
        else if (entry.startsWith(QLatin1Char('/')))
            request.options << entry;
    }
    return request;
}

handover_kind handover_of(const QStringList& entries, int first) {
    const int n = int(entries.size());
    if (n == first + 1) return handover_kind::open_one;
    if (n > first + 1) return handover_kind::merge;
    return handover_kind::none;
}
