#include "engine_end.h"

namespace tamrik {

EngineEndedError::Kind engineEndKind(const QString& log) {
    using Kind = EngineEndedError::Kind;
    // The engine's own phrases: its configuration loader's, its runtime's, its start's.
    if (log.trimmed().isEmpty())
        return Kind::silent;
    if (log.contains(u"failed to load config", Qt::CaseInsensitive) ||
        log.contains(u"failed to read config", Qt::CaseInsensitive))
        return Kind::refusedConfig;
    if (log.contains(u"panic:") || log.contains(u"fatal error:"))
        return Kind::crashed;
    if (log.contains(u"Failed to start"))
        return Kind::failedToStart;
    return Kind::other;
}

} // namespace tamrik
