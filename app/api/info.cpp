#include "api/info.h"

#include "api/api.h"
#include "base/error.h"

#include <limits>

namespace tamrik {

namespace {

// The value under a key, or nullptr when it is absent or null.
const Json* find(const Json& data, const char* key) {
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return nullptr;
    return &*it;
}

[[noreturn]] void wrongKind(const char* key, const char* kind) {
    throw TypeError(QStringLiteral("Сервер прислал поле «%1» не того вида (ожидалось: %2)")
                        .arg(QString::fromLatin1(key), QString::fromUtf8(kind)));
}

bool exactlyTrue(const Json& data, const char* key) {
    const Json* v = find(data, key);
    return v && v->is_boolean() && v->get<bool>();
}

std::optional<qint64> integer(const Json& data, const char* key) {
    const Json* v = find(data, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto n = v->get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<qint64>::max()))
            wrongKind(key, "целое число");
        return qint64(n);
    }
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    wrongKind(key, "целое число");
}

QString text(const Json& data, const char* key, const QString& fallback) {
    const Json* v = find(data, key);
    if (!v)
        return fallback;
    if (!v->is_string())
        wrongKind(key, "текст");
    return QString::fromStdString(v->get<std::string>());
}

std::vector<Json> objects(const Json& data, const char* key) {
    const Json* v = find(data, key);
    if (!v)
        return {};
    if (!v->is_array())
        wrongKind(key, "список");
    std::vector<Json> out;
    out.reserve(v->size());
    for (const Json& e : *v) {
        if (!e.is_object())
            wrongKind(key, "список объектов");
        out.push_back(e);
    }
    return out;
}

} // namespace

QString Info::serviceUrl() {
    return Api::serviceUrl();
}

Info::Info() : json(Json::object()) {}

Info::Info(Json data) : json(std::move(data)) {
    if (!json.is_object())
        throw TypeError(QStringLiteral("Сервер прислал не объект"));
}

QString Info::text(const Json& value) {
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool Info::owner() const {
    const Json* v = find(json, "owner");
    return !(v && v->is_boolean() && !v->get<bool>());
}
bool Info::trial() const {
    return exactlyTrue(json, "trial");
}
bool Info::free() const {
    return exactlyTrue(json, "free");
}
bool Info::blocked() const {
    return exactlyTrue(json, "blocked");
}
bool Info::manualBlock() const {
    return exactlyTrue(json, "manual_block");
}
bool Info::paidReq() const {
    return exactlyTrue(json, "paid_req");
}
bool Info::cisco() const {
    return exactlyTrue(json, "cisco");
}

std::optional<qint64> Info::daysLeft() const {
    return integer(json, "days_left");
}
QString Info::untilText() const {
    return tamrik::text(json, "until_text", {});
}
qint64 Info::chatUnread() const {
    return integer(json, "chat_unread").value_or(0);
}
qint64 Info::amount() const {
    return integer(json, "amount").value_or(0);
}
QString Info::payText() const {
    return tamrik::text(json, "pay_text", {});
}
QString Info::id() const {
    return tamrik::text(json, "id", {});
}
QString Info::device() const {
    return tamrik::text(json, "device", {});
}
QString Info::brand() const {
    return tamrik::text(json, "brand", QStringLiteral("Тамрик"));
}
QString Info::site() const {
    return tamrik::text(json, "site", serviceUrl());
}

qint64 Info::appBuild() const {
    const QString version = tamrik::text(json, "app_ver", {});
    const QString last = version.section(u'.', -1);
    bool ok = false;
    const qint64 n = last.toLongLong(&ok);
    return ok ? n : 0;
}

qint64 Info::maxDevices() const {
    return integer(json, "max_devices").value_or(5);
}
qint64 Info::extraPrice() const {
    return integer(json, "extra_price").value_or(0);
}

bool Info::canAdd() const {
    if (const Json* v = find(json, "can_add")) {
        if (!v->is_boolean())
            wrongKind("can_add", "да или нет");
        return v->get<bool>();
    }
    return qint64(logins().size()) < maxDevices();
}

QStringList Info::devices() const {
    QStringList names;
    for (const Json& e : objects(json, "devices"))
        names << text(e.contains("name") ? e["name"] : Json());
    return names;
}

std::vector<Json> Info::logins() const {
    return objects(json, "logins");
}
std::vector<Json> Info::notices() const {
    return objects(json, "notices");
}

} // namespace tamrik
