/*
 * Wraps one JSON object sent by the service and reads typed values out of it, with a fallback for
 * whatever is missing or of the wrong kind. The constructor rejects anything but an object, so the
 * getters can look keys up without checking that again. Each getter goes through the small readers
 * at the top, which answer "nothing" instead of throwing, and then applies its own default. A
 * table of keys and kind checks built on the same readers lets a caller tell a malformed field
 * from an absent one.
 */
#include "api/info.h"

#include "base/error.h"

#include <cstring>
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

// Strict on purpose: the number 1 or the string "true" counts as false, just like a missing key.
bool exactlyTrue(const Json& data, const char* key) {
    const Json* v = find(data, key);
    return v && v->is_boolean() && v->get<bool>();
}

// Each reader gives nothing for a value of another kind, as for an absent one.
std::optional<qint64> integer(const Json* v) {
    // The JSON library also reports unsigned numbers as integers, so they are tested first. A
    // value above the qint64 maximum, such as 9223372036854775808, then ends as nothing instead of
    // wrapping to a negative number. A float such as 5.0 gives nothing too.
    if (v && v->is_number_unsigned()) {
        const auto n = v->get<std::uint64_t>();
        if (n <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(n);
    } else if (v && v->is_number_integer()) {
        return v->get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<QString> text(const Json* v) {
    if (v && v->is_string())
        return QString::fromStdString(v->get<std::string>());
    return std::nullopt;
}

std::optional<std::vector<Json>> objects(const Json* v) {
    if (!v || !v->is_array())
        return std::nullopt;
    std::vector<Json> out;
    out.reserve(v->size());
    for (const Json& e : *v) {
        // One element of another kind discards the whole list, not just that element.
        if (!e.is_object())
            return std::nullopt;
        out.push_back(e);
    }
    return out;
}

std::optional<qint64> integer(const Json& data, const char* key) {
    return integer(find(data, key));
}

QString text(const Json& data, const char* key, const QString& fallback) {
    return text(find(data, key)).value_or(fallback);
}

std::vector<Json> objects(const Json& data, const char* key) {
    return objects(find(data, key)).value_or(std::vector<Json>());
}

// The keys of the typed getters, each with whether a present, non-null value is of its kind.
struct Typed {
    const char* key;
    // Called only with a non-null pointer; the "can_add" check dereferences it untested.
    bool (*fits)(const Json*);
};
// Keep this in step with the getters: a key not listed here is never reported as ill-typed. The
// plain yes/no flags, "owner" among them, are not listed.
constexpr Typed typedKeys[] = {
    {"days_left", [](const Json* v) { return integer(v).has_value(); }},
    {"until_text", [](const Json* v) { return text(v).has_value(); }},
    {"chat_unread", [](const Json* v) { return integer(v).has_value(); }},
    {"amount", [](const Json* v) { return integer(v).has_value(); }},
    {"pay_text", [](const Json* v) { return text(v).has_value(); }},
    {"id", [](const Json* v) { return text(v).has_value(); }},
    {"device", [](const Json* v) { return text(v).has_value(); }},
    {"brand", [](const Json* v) { return text(v).has_value(); }},
    {"site", [](const Json* v) { return text(v).has_value(); }},
    {"app_ver", [](const Json* v) { return text(v).has_value(); }},
    {"max_devices", [](const Json* v) { return integer(v).has_value(); }},
    {"extra_price", [](const Json* v) { return integer(v).has_value(); }},
    {"can_add", [](const Json* v) { return v->is_boolean(); }},
    {"devices", [](const Json* v) { return objects(v).has_value(); }},
    {"logins", [](const Json* v) { return objects(v).has_value(); }},
    {"notices", [](const Json* v) { return objects(v).has_value(); }},
};

} // namespace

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
    // Other kinds become compact JSON text, so 5 gives "5". Invalid UTF-8 is replaced, where the
    // default handler would throw.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool Info::owner() const {
    const Json* v = find(json, "owner");
    // The reverse default of the other flags: only an explicit false denies ownership.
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

// Stays optional so that a caller can tell an unknown count from 0 days.
std::optional<qint64> Info::daysLeft() const {
    return integer(json, "days_left");
}
QString Info::untilText() const {
    // The qualification is needed: inside the class, the static Info::text hides the namespace's
    // function.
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
QString Info::site(const QString& serviceUrl) const {
    return tamrik::text(json, "site", serviceUrl);
}

qint64 Info::appBuild() const {
    const QString version = tamrik::text(json, "app_ver", {});
    // The part after the last dot: "1.4.27" gives 27, "27" gives 27, and "1.4.beta" or an empty
    // text gives 0.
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
    const Json* v = find(json, "can_add");
    if (v && v->is_boolean())
        return v->get<bool>();
    // Without a usable "can_add" the limit decides: at the default of 5, four logins allow another
    // and five do not. A malformed login list counts as empty.
    return qint64(logins().size()) < maxDevices();
}

QStringList Info::illTyped() const {
    QStringList keys;
    for (const Typed& t : typedKeys)
        if (const Json* v = find(json, t.key); v && !t.fits(v))
            keys << QString::fromLatin1(t.key);
    return keys;
}

bool Info::unreadable(const char* key) const {
    for (const Typed& t : typedKeys)
        if (std::strcmp(t.key, key) == 0) {
            const Json* v = find(json, t.key);
            // False for an absent or null field as well, since neither is malformed.
            return v && !t.fits(v);
        }
    return false;
}

QStringList Info::devices() const {
    QStringList names;
    // An entry without a name still adds an empty string. The contains() test must stay, because
    // indexing a const object by a missing key is undefined.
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
