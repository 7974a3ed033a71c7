/*
 * Keeps a bounded tail of the engine's output and turns that log into short Russian texts for the
 * user. The buffer only stores characters; the free functions hold no state and work on whatever
 * text they are given. The line picked by lastErrorOf is the input engineReason expects, while
 * noteOf scans a whole log.
 */
#include "log_buffer.h"

#include <QStringList>

namespace tamrik {

void LogBuffer::append(QStringView piece) {
    // Room for a full buffer plus a 4096-character piece; clearing empties the text, so the next
    // append reserves again.
    if (captured.isEmpty())
        captured.reserve(limit + 4096);
    captured.append(piece);
    // At 8100 characters the oldest 4100 go, which can cut the first remaining line in half.
    if (captured.size() > limit)
        captured.remove(0, captured.size() - kept); // in place, so a long run does not reallocate
}

QString lastErrorOf(const QString& log) {
    const QStringList lines = log.split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->contains(u"[Error]") || it->contains(u"Failed") || it->contains(u"panic"))
            return it->trimmed();
    // split keeps empty parts, so even an empty log yields one element and constLast is valid.
    return log.trimmed().split(QLatin1Char('\n')).constLast();
}

QString engineReason(const QString& lastLine) {
    if (lastLine.trimmed().isEmpty())
        return {};
    const auto has = [&lastLine](const char* word) {
        return lastLine.contains(QLatin1String(word), Qt::CaseInsensitive);
    };
    const QString details = QStringLiteral("подробности — в журнале подключения");
    // The first match wins, so order matters: "open config.json: permission denied" is reported as
    // missing rights, not as rejected settings.
    QString reason;
    if (has("panic"))
        reason = QStringLiteral("ядро аварийно завершилось");
    else if (has("address already in use") || has("bind:"))
        reason = QStringLiteral("порт занят другой программой");
    else if (has("permission denied") || has("operation not permitted") || has("access is denied"))
        reason = QStringLiteral("ядру не хватает прав");
    else if (has("config") || has("json"))
        reason = QStringLiteral("ядро не приняло настройки подключения");
    else
        return details;
    return reason + QStringLiteral(" (") + details + u')';
}

QString noteOf(const QString& log, bool proxyMode) {
    if (log.contains(u"received real certificate"))
        return QStringLiteral(
            "Не получается связаться с сервером: на этом компьютере соединения проверяет "
            "антивирус или корпоративная защита и подменяет их. Нужно исключение для папки "
            "Тамрика в антивирусе — на рабочем компьютере его добавляет администратор сети.");
    if (proxyMode)
        return QStringLiteral(
            "Режим без прав администратора: защищены браузеры и программы, которые берут "
            "системный прокси. Для защиты всего компьютера запустите Тамрик от имени "
            "администратора.");
    return {};
}

} // namespace tamrik
