// The options file of the editor's command line: a text file another
// program leaves for the editor, read line by line and deleted.
// fuzz-link: glinmere_core
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

#include <unistd.h>

#include "core/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = QDir::tempPath() + QStringLiteral("/options-fuzz-%1.txt").arg(::getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QStringList lines = read_options_file(path);
    // The file is gone afterwards, and a file above the limit gives nothing.
    if (QFile::exists(path)) __builtin_trap();
    if (qint64(size) > k_max_options_file_size && !lines.isEmpty()) __builtin_trap();
    const command_line_request request =
        sort_command_line(lines, [](const QString& entry) { return entry.endsWith(QLatin1String(".jpg")); });
    if (request.images.size() + request.options.size() > lines.size()) __builtin_trap();
    return 0;
}
