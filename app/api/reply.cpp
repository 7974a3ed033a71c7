/*
 * Turns the raw bytes of a reply into a JSON object or into configuration text. Both decoders have
 * replyShapeOk scan the bytes before the JSON library sees them, so depth and member count are
 * bounded by then. decodeReply builds the object and fails with the status; decodeConfig only
 * checks the JSON and hands the text on.
 */
#include "api/reply.h"

#include "api/api_error.h"

#include <QStringDecoder>
#include <vector>

using namespace Qt::StringLiterals;

namespace tamrik {

bool replyShapeOk(const QByteArray& body) {
    // Per open level: -1 for an array, else the separators seen so far in the object.
    std::vector<int> levels;
    levels.reserve(16);
    bool inString = false;
    bool escaped = false;
    for (const char c : body) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (int(levels.size()) >= ReplyBounds::depth)
                return false;
            levels.push_back(c == '[' ? -1 : 0);
            break;
        case ']':
        case '}':
            // A closer with nothing open is passed over and its kind is not matched: true speaks
            // of the bounds alone, and the parser judges the syntax.
            if (!levels.empty())
                levels.pop_back();
            break;
        // Commas inside an array (-1) are not counted. With a bound of 1000 the 999th comma of an
        // object passes; the 1000th, which announces member 1001, fails.
        case ',':
            // n separators part n + 1 members.
            if (!levels.empty() && levels.back() >= 0 && ++levels.back() >= ReplyBounds::members)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

namespace {
// Checked without building it: only an object can ever run.
bool isJsonObject(const QByteArray& body) {
    const QByteArray lead = body.trimmed();
    const bool bom = lead.startsWith("\xEF\xBB\xBF");
    const QByteArray text = bom ? lead.mid(3).trimmed() : lead;
    return text.startsWith('{') && Json::accept(text.begin(), text.end());
}
} // namespace

Json decodeReply(const QByteArray& body, int status, bool cut) {
    // The parser checks UTF-8 strictly; the reply's content type is not looked at.
    Json value = !cut && replyShapeOk(body) ? Json::parse(body.begin(), body.end(), nullptr, false)
                                            : Json(Json::value_t::discarded);
    // With exceptions off, bad JSON comes back discarded, like a cut or oversized body.
    if (value.is_discarded() || !value.is_object())
        throw ApiError(u"Сервер ответил непонятно (код %1)"_s.arg(status), status);
    return value;
}

QString decodeConfig(const QByteArray& body, bool cut) {
    // Stateless makes a sequence broken off at the end an error instead of a remainder kept for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = cut ? QString() : utf8(body);
    if (cut || utf8.hasError() || !replyShapeOk(body) || !isJsonObject(body))
        throw NetworkError(u"Сервер ответил непонятно"_s, false);
    return text;
}

} // namespace tamrik
