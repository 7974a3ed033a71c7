#pragma once

#include <QString>
#include <QStringView>

namespace tamrik {

// The engine's captured output: pieces are appended as they arrive; above 8000
// characters only the newest 4000 are kept.
class LogBuffer {
public:
    static constexpr qsizetype limit = 8000;
    static constexpr qsizetype kept = 4000;

    void append(QStringView piece);
    void clear() { captured.clear(); }
    const QString& text() const { return captured; }

private:
    QString captured;
};

// The last line holding an error marker ("[Error]", "Failed", "panic"), trimmed; else the
// last line of the trimmed log; empty for an empty log.
QString lastErrorOf(const QString& log);

// What the engine's last error line (lastErrorOf) means, in the user's words: the
// engine's own words are English and stay in the connection log, which the log screen
// shows; a screen shows this instead. Empty for an empty line.
QString engineReason(const QString& lastLine);

// The hint shown under the state line: a replaced certificate first, then proxy mode.
QString noteOf(const QString& log, bool proxyMode);

} // namespace tamrik
