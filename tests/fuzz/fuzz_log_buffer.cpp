// The engine's output as it arrives, in pieces of any size and content: the buffer stays
// bounded and holds the newest output, and the last error and the note are read from it.
#include "fuzz_check.h"

#include "core/log_buffer.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

using tamrik::LogBuffer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte says how often the pieces repeat, so inputs reach past the limit.
    const int rounds = 1 + data[0] % 64;
    // Pieces are split at 0xff bytes, which UTF-8 never holds.
    QList<QString> pieces;
    size_t start = 1;
    for (size_t i = 1; i <= size; ++i)
        if (i == size || data[i] == 0xff) {
            pieces << QString::fromUtf8(reinterpret_cast<const char*>(data + start),
                                        qsizetype(i - start));
            start = i + 1;
        }

    LogBuffer buf;
    QString all;
    for (int r = 0; r < rounds; ++r)
        for (const QString& piece : pieces) {
            buf.append(piece);
            all += piece;
            FUZZ_CHECK(buf.text().size() <= LogBuffer::limit);
            FUZZ_CHECK(all.endsWith(buf.text()));
        }
    if (all.size() <= LogBuffer::limit)
        FUZZ_CHECK(buf.text() == all);
    else
        FUZZ_CHECK(buf.text().size() >= LogBuffer::kept);

    const QString log = buf.text();
    const QString last = tamrik::lastErrorOf(log);
    FUZZ_CHECK(log.contains(last));
    FUZZ_CHECK(!last.contains(u'\n'));
    if (log.trimmed().isEmpty())
        FUZZ_CHECK(last.isEmpty());
    const QString noteTun = tamrik::noteOf(log, false);
    const QString noteProxy = tamrik::noteOf(log, true);
    FUZZ_CHECK(!noteProxy.isEmpty());
    if (log.contains(u"received real certificate"))
        FUZZ_CHECK(noteTun == noteProxy);
    else
        FUZZ_CHECK(noteTun.isEmpty());
    buf.clear();
    FUZZ_CHECK(buf.text().isEmpty());
    return 0;
}
