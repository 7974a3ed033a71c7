#pragma once

#include "base/error.h"

#include <QString>

namespace tamrik {

// The engine ended by itself while it was starting: it refused its configuration (an
// unknown protocol, a bad key), could not begin its work (a port or device it could not
// open), crashed, or went silently. message() is the user's text, in Russian; the engine's
// own words (a Go panic among them) stay in engineWords() and in the log, never in the
// user's text. A caller tells "this configuration was refused" by kind().
class EngineEndedError : public AppError {
public:
    enum class Kind { refusedConfig, failedToStart, crashed, silent, other };

    EngineEndedError(QString message, Kind kind, QString engineWords)
        : AppError(std::move(message)), why(kind), words(std::move(engineWords)) {}
    Kind kind() const noexcept { return why; }
    // The engine's last error line (or last line), as lastErrorOf() reads it.
    const QString& engineWords() const noexcept { return words; }

private:
    Kind why;
    QString words;
};

// How an engine that ended while starting ended, read from its captured output.
EngineEndedError::Kind engineEndKind(const QString& log);

} // namespace tamrik
