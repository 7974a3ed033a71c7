#pragma once

#include "api/info.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tamrik {

// What the client reads of a reply, at most: the service sends small JSON objects and an
// engine configuration of some kilobytes. Past these bounds a reply is unreadable.
struct ReplyBounds {
    static constexpr qint64 jsonBytes = 1 << 20;   // an account record, a chat history
    static constexpr qint64 configBytes = 4 << 20; // the engine configuration
    static constexpr int depth = 256;              // nesting of arrays and objects
    // Members of one object: the ordered object looks keys up one by one, so an object
    // with a hundred thousand keys would take minutes to build.
    static constexpr int members = 1000;
};

// Whether a body keeps within the nesting and member bounds. One pass over the bytes,
// with no recursion, before any JSON is built from them (building, copying and writing
// JSON recurse once per level).
bool replyShapeOk(const QByteArray& body);

// A reply body as a JSON object: strict UTF-8, within the bounds, an object. Otherwise
// (or when the body was cut off at its bound) ApiError "Сервер ответил непонятно (код N)"
// with the status.
Json decodeReply(const QByteArray& body, int status, bool cut = false);

// The engine configuration of a successful reply as text: strict UTF-8, within the
// bounds, not cut off, a JSON object. Otherwise NetworkError "Сервер ответил непонятно": not a refusal of
// the service, so the caller falls back to the configuration it keeps, as for a reply that
// never came.
QString decodeConfig(const QByteArray& body, bool cut = false);

} // namespace tamrik
