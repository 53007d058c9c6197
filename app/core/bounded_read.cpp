#include "core/bounded_read.h"

#include <algorithm>

bool read_bounded(QIODevice& device, qint64 limit, QByteArray& out) {
    constexpr qint64 k_block = 64 * 1024;
    out.clear();
    for (;;) {
        // One byte beyond the limit tells a file that is too large.
        const qint64 room = limit + 1 - out.size();
        if (room <= 0) return false;
        const qint64 want = std::min(k_block, room);
        const qsizetype at = out.size();
        out.resize(at + want);
        const qint64 got = device.read(out.data() + at, want);
        if (got < 0) return false;
        out.resize(at + got);
        if (got == 0) break;
    }
    return out.size() <= limit;
}
