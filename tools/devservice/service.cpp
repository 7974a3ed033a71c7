/*
 * Answers the service's requests from one JSON document, kept in memory as state and written to
 * state.json after changes. Service::handle drops expired codes, splits the path and passes the
 * request to registration, code login, an account operation, the development control or a plain
 * page. Account operations work on a reference into state, so they change the account in place and
 * then call save. Time drives the rest: trial and payment ends are compared with the clock when
 * asked, a payment is confirmed inside info, and support answers come from a timer.
 */
#include "service.h"

#include "base/error.h"
#include "base/files.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <optional>

namespace devservice {

namespace {

// Seconds in a day; the times kept in state are whole seconds since the epoch.
constexpr qint64 day = 86400;
// Together with extraDevices this caps an account at 5 + 2 = 7 logins. info announces the cap and
// addDevice enforces it, so both must use the same constants.
constexpr int includedDevices = 5;
constexpr int extraDevices = 2;
constexpr int extraPrice = 150;
constexpr int monthlyPrice = 299;
constexpr qint64 codeLifeSecs = day;

std::string s(const QString& text) {
    return text.toStdString();
}
// A missing, null or non-string value becomes an empty string, so callers need one check, for
// empty, instead of a type check as well.
QString q(const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Gives two hex digits per byte: 16 bytes make a 32-character token. The bytes come from the
// system generator because the results serve as account tokens and link ids, which must not be
// guessable.
QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

Response jsonReply(int status, const Json& body) {
    Response r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

// Merges the body's keys beside "ok" instead of nesting them: a body with "url" gives one object
// holding both "ok" and "url". Failures go through refuse, which sets "ok" to false.
Response ok(Json body = Json::object()) {
    Json out = Json::object();
    out["ok"] = true;
    for (auto& [k, v] : body.items())
        out[k] = v;
    return jsonReply(200, out);
}

// The title is escaped here, but the body goes in as markup. A caller that puts stored text into
// the body must escape it first, as page does with the device name.
Response html(int status, const QString& title, const QString& body) {
    Response r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body =
        (QStringLiteral("<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>") +
         title.toHtmlEscaped() + QStringLiteral("</title></head><body><h1>") +
         title.toHtmlEscaped() + QStringLiteral("</h1>") + body + QStringLiteral("</body></html>"))
            .toUtf8();
    return r;
}

// The CRC-32 that the zip format asks for, computed bit by bit without a table. The bracketed term
// is all ones when the lowest bit is set and zero otherwise, so the polynomial is applied without
// a branch. Empty data gives 0.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        // Without the cast a byte above 0x7F would be sign-extended where char is signed, and
        // would flip the upper 24 bits too.
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Zip fields are little-endian whatever the machine: 0x0800 is written as the bytes 00 08.
void le16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}
void le32(QByteArray& out, quint32 v) {
    le16(out, quint16(v & 0xFFFF));
    le16(out, quint16(v >> 16));
}

// The tunnel server the configurations send traffic to, as tunnel.json of the state folder
// names it (tests/support/tunnel_server.py writes it): VLESS over REALITY with the Vision
// flow. Without the file the configurations go straight out. A file that is not such a
// description is an error of the service, named, never a configuration that half works.
struct Tunnel {
    Json outbound;
};
// Has three outcomes. No file gives nullopt and leaves why alone; a good file gives the outbound;
// a bad one sets why and returns a Tunnel with nothing in it. The caller must therefore look at
// why before using the result.
std::optional<Tunnel> tunnelIn(const QString& stateDir, QString& why) {
    QFile f(tamrik::joinPath(stateDir, QStringLiteral("tunnel.json")));
    if (!f.exists())
        return std::nullopt;
    // A file that cannot be opened gives a null value and bad JSON gives a discarded one. Neither
    // is an object, so both end in the error below.
    const Json t = f.open(QIODevice::ReadOnly)
                       ? Json::parse(f.readAll().toStdString(), nullptr, false)
                       : Json();
    const auto text = [&t](const char* key) {
        return t.is_object() && t.contains(key) && t[key].is_string() && !t[key].get<std::string>().empty();
    };
    // The order of the tests matters: t is const, and indexing a const object by a missing key is
    // undefined, so contains comes before each lookup. The port must be a whole number from 1 to
    // 65535; "443" in quotes, -1 and 443.5 are refused. shortId must be present but may be empty,
    // unlike the other texts.
    if (!t.is_object() || !text("address") || !t.contains("port") ||
        !t["port"].is_number_unsigned() || t["port"].get<unsigned>() == 0 ||
        t["port"].get<unsigned>() > 65535 || !text("id") || !text("serverName") ||
        !text("publicKey") || !t.contains("shortId") || !t["shortId"].is_string()) {
        why = QStringLiteral("tunnel.json of %1 is no tunnel server (address, port, id, "
                             "serverName, publicKey, shortId)")
                  .arg(stateDir);
        return Tunnel{};
    }
    Json user = {{"id", t["id"]}, {"encryption", "none"}};
    // The flow is optional. When it is missing or empty the key is left out of the user entry.
    if (text("flow"))
        user["flow"] = t["flow"];
    Tunnel tunnel;
    tunnel.outbound = {
        {"protocol", "vless"},
        {"tag", "proxy"},
        {"settings",
         {{"vnext", Json::array({{{"address", t["address"]},
                                  {"port", t["port"]},
                                  {"users", Json::array({user})}}})}}},
        {"streamSettings",
         {{"network", "tcp"},
          {"security", "reality"},
          {"realitySettings",
           {{"serverName", t["serverName"]},
            {"fingerprint", text("fingerprint") ? t["fingerprint"] : Json("chrome")},
            {"publicKey", t["publicKey"]},
            {"shortId", t["shortId"]}}}}}};
    return tunnel;
}

// The engine configuration of an account: through the tunnel server when there is one,
// else straight out; with ads=1 a few ad and tracker domains into a black hole. The app
// adds its own inbound.
Json engineConfigFor(bool ads, const std::optional<Tunnel>& tunnel) {
    Json config = Json::object();
    config["log"] = {{"loglevel", "warning"}};
    Json outbounds = Json::array();
    // The engine sends traffic that no rule matches to the first outbound in the list. The tunnel
    // must therefore come before "direct"; without a tunnel, "direct" is first and takes that
    // place.
    if (tunnel)
        outbounds.push_back(tunnel->outbound);
    outbounds.push_back({{"protocol", "freedom"}, {"tag", "direct"}, {"settings", Json::object()}});
    outbounds.push_back(
        {{"protocol", "blackhole"}, {"tag", "block"}, {"settings", Json::object()}});
    config["outbounds"] = outbounds;
    Json rules = Json::array();
    // The "domain:" prefix also covers subdomains, so domain:adfox.ru catches ads.adfox.ru.
    // Without ads the rule list stays an empty array and nothing goes to "block".
    if (ads)
        rules.push_back({{"type", "field"},
                         {"domain",
                          {"domain:doubleclick.net", "domain:googlesyndication.com",
                           "domain:googleadservices.com", "domain:adfox.ru", "domain:an.yandex.ru",
                           "domain:mc.yandex.ru", "domain:top-fwz1.mail.ru", "domain:ads.vk.com"}},
                         {"outboundTag", "block"}});
    config["routing"] = {{"domainStrategy", "AsIs"}, {"rules", rules}};
    return config;
}

} // namespace

// The common shape of a failure: "ok" false and a message in "msg", with the HTTP status beside
// it. It is declared outside the unnamed namespace because main.cpp uses it too, for its 500
// reply.
Response refuse(int status, const QString& msg) {
    Json body = Json::object();
    body["ok"] = false;
    body["msg"] = s(msg);
    return jsonReply(status, body);
}

// Builds a zip archive in memory from three parts in a row: a local header with the data, the
// central directory, and the end record. The name must fit a 16-bit length and the content a
// 32-bit one, since the sizes are cast without a check.
QByteArray zipWithOneFile(const QByteArray& name, const QByteArray& content) {
    const quint32 crc = crc32(content);
    QByteArray out;
    // Local file header, stored (no compression).
    le32(out, 0x04034b50);
    le16(out, 10);
    le16(out, 0x0800); // names in UTF-8
    // Method 0 means stored, so the compressed and the plain size further down are the same
    // number.
    le16(out, 0);
    le16(out, 0);
    le16(out, 0x21); // 1980-01-01
    le32(out, crc);
    le32(out, quint32(content.size()));
    le32(out, quint32(content.size()));
    le16(out, quint16(name.size()));
    le16(out, 0);
    out += name + content;
    // Readers find the directory through this offset, so it is taken right after the data. For
    // README.txt with the 52 bytes that page passes, it is 30 + 10 + 52 = 92.
    const quint32 centralAt = quint32(out.size());
    // The directory entry repeats the flags, date, checksum and sizes of the local header; a
    // change to one must be made in the other, or unpackers may report a damaged archive.
    le32(out, 0x02014b50);
    le16(out, 20);
    le16(out, 10);
    le16(out, 0x0800);
    le16(out, 0);
    le16(out, 0);
    le16(out, 0x21);
    le32(out, crc);
    le32(out, quint32(content.size()));
    le32(out, quint32(content.size()));
    le16(out, quint16(name.size()));
    le16(out, 0);
    le16(out, 0);
    le16(out, 0);
    le16(out, 0);
    le32(out, 0);
    // Offset of the local header this entry describes: 0, as the file is the first thing in the
    // archive.
    le32(out, 0);
    out += name;
    // Covers the directory entry alone: 46 fixed bytes and the name, 56 for README.txt. It must be
    // measured before the end record is appended.
    const quint32 centralSize = quint32(out.size()) - centralAt;
    le32(out, 0x06054b50);
    le16(out, 0);
    le16(out, 0);
    // The entry count for this disk, then the count for the whole archive.
    le16(out, 1);
    le16(out, 1);
    le32(out, centralSize);
    le32(out, centralAt);
    le16(out, 0);
    return out;
}

// load reads settings.stateDir, so it runs in the body, after settings has been set.
Service::Service(Settings s, QObject* parent) : QObject(parent), settings(std::move(s)) {
    load();
}

qint64 Service::nowSecs() const {
    return now().toSecsSinceEpoch();
}

// A missing, unreadable or broken state.json gives an empty state instead of an error. The four
// tables are then forced to be objects, which lets the handlers search and index them without
// checking first.
void Service::load() {
    state = Json::object();
    QFile f(tamrik::joinPath(settings.stateDir, QStringLiteral("state.json")));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray data = f.readAll();
        Json loaded = Json::parse(data.begin(), data.end(), nullptr, false);
        if (loaded.is_object())
            state = std::move(loaded);
    }
    for (const char* key : {"accounts", "codes", "devices", "cisco"})
        if (!state.contains(key) || !state[key].is_object())
            state[key] = Json::object();
}

// Writes the whole state, not a difference. Helpers such as newCode and newLogin do not call it,
// so a handler must do so after its last change or the change is lost at a restart.
void Service::save() {
    tamrik::writeFileAtomic(tamrik::joinPath(settings.stateDir, QStringLiteral("state.json")),
                            QByteArray::fromStdString(state.dump(2)));
}

// The link carries both identities: the token names the account, and d names the login, that is,
// the device within it.
QString Service::link(const QString& token, const QString& login) const {
    return settings.origin + QStringLiteral("/sub/") + token + QStringLiteral("?d=") + login;
}

// Draws an eight-digit code, padded with zeros (4217 becomes 00004217), until one is free, so a
// code still waiting for its use is not overwritten. The caller saves.
QString Service::newCode(const QString& token, const QString& login) {
    QString code;
    do {
        code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(100000000), 8, 10,
                                        QLatin1Char('0'));
    } while (state["codes"].contains(s(code)));
    state["codes"][s(code)] = {
        {"token", s(token)}, {"login", s(login)}, {"expires", nowSecs() + codeLifeSecs}};
    return code;
}

// Appends to the account it is given, which may be a local copy or the one in state, and leaves
// saving to the caller. The name can repeat; the login is what tells devices apart.
QString Service::newLogin(Json& account, const QString& name, const QString& device) {
    const QString login = QStringLiteral("l") + randomHex(5);
    account["logins"].push_back({{"login", s(login)}, {"name", s(name)}, {"device", s(device)}});
    return login;
}

// Access ends at the later of trial and payment, and the end second itself already counts as
// blocked. A missing time reads as 0, long past. manual_block is not considered here: engineConfig
// tests it separately, so a free account can still be suspended.
bool Service::blocked(const Json& account) const {
    if (account.value("free", false))
        return false;
    return std::max(account.value("trial_until", qint64(0)),
                    account.value("paid_until", qint64(0))) <= nowSecs();
}

Response Service::handle(const Request& r) {
    // Drop codes past their day.
    for (auto it = state["codes"].begin(); it != state["codes"].end();) {
        // erase returns the next entry, hence no increment in that branch. The removal is not
        // saved at once; codes that come back from the file after a restart are dropped again by
        // the next request.
        if (it->value("expires", qint64(0)) <= nowSecs())
            it = state["codes"].erase(it);
        else
            ++it;
    }
    // Empty parts are skipped, so /app/info/TOKEN and /app/info/TOKEN/ both give three parts.
    const QStringList parts = r.path.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() >= 2 && parts[0] == u"app") {
        Json body;
        // An empty POST body counts as an empty object, and the handlers then refuse or fill in
        // missing fields themselves. Bad JSON, or JSON that is not an object, stops here with 400.
        if (r.method == "POST" && !r.body.isEmpty()) {
            body = Json::parse(r.body.begin(), r.body.end(), nullptr, false);
            if (!body.is_object())
                return refuse(400, QStringLiteral("Непонятный запрос"));
        } else {
            body = Json::object();
        }
        // Registering and logging in by code have no token yet, so their paths have two parts. The
        // operations on an existing account have three.
        if (parts.size() == 2 && parts[1] == u"register" && r.method == "POST")
            return registerDevice(body);
        if (parts.size() == 2 && parts[1] == u"code" && r.method == "POST")
            return loginByCode(body);
        if (parts.size() == 3)
            return api(r, parts[1], parts[2]);
        return refuse(404, QStringLiteral("Нет такого адреса"));
    }
    if (parts.size() == 2 && parts[0] == u"dev" && r.method == "POST")
        return control(parts[1], r.body);
    return page(r.path);
}

Response Service::api(const Request& r, const QString& op, const QString& token) {
    // Checked before the lookup below, because indexing with an unknown token would create an
    // empty account under it.
    if (!state["accounts"].contains(s(token)))
        return refuse(404, QStringLiteral("Ссылка больше не действует: войдите заново"));
    // A reference into state, so handlers change the stored account directly. It is dead once the
    // account is erased.
    Json& account = state["accounts"][s(token)];
    Json body = Json::object();
    // handle has already refused a POST body that is no object, so value() works on the result.
    // For other methods the body stays an empty object.
    if (r.method == "POST" && !r.body.isEmpty())
        body = Json::parse(r.body.begin(), r.body.end(), nullptr, false);
    const bool get = r.method == "GET";
    if (op == u"info" && get)
        return info(account, r.query.queryItemValue(QStringLiteral("d"), QUrl::FullyDecoded));
    if (op == u"xray" && get)
        return engineConfig(account, r.query.queryItemValue(QStringLiteral("ads")) == u"1");
    if (op == u"paid" && !get)
        return paid(account, token);
    if (op == u"delete" && !get) {
        if (body.value("confirm", false) != true)
            return refuse(400, QStringLiteral("Удаление не подтверждено"));
        // Devices and codes that point at the account go first, while its logins can still be
        // read. With the device entries gone, the same computer registers as a new one.
        for (const Json& l : account["logins"])
            state["devices"].erase(l.value("device", std::string()));
        for (auto it = state["codes"].begin(); it != state["codes"].end();)
            it = it->value("token", std::string()) == s(token) ? state["codes"].erase(it)
                                                               : std::next(it);
        state["accounts"].erase(s(token));
        save();
        return ok();
    }
    // The one operation that serves both methods: GET reads the conversation, anything else sends
    // a message.
    if (op == u"chat")
        return get ? chat(account) : chatSend(account, token, body);
    if (op == u"device" && !get)
        return addDevice(account, token, body);
    if (op == u"devcode" && !get)
        return deviceCode(account, token, body);
    if (op == u"cisco" && !get)
        return cisco(account, body);
    return refuse(404, QStringLiteral("Нет такого адреса"));
}

// Development only: puts an account into the states the app must show.
Response Service::control(const QString& token, const QByteArray& raw) {
    auto it = state["accounts"].find(s(token));
    if (it == state["accounts"].end())
        return refuse(404, QStringLiteral("Нет такого счёта"));
    const Json body = Json::parse(raw.begin(), raw.end(), nullptr, false);
    if (!body.is_object())
        return refuse(400, QStringLiteral("Непонятный запрос"));
    Json& account = *it;
    const qint64 t = nowSecs();
    // Values that are not booleans are ignored, and flags absent from the request keep their
    // state.
    for (const char* flag : {"manual_block", "free", "refused_config"})
        if (body.contains(flag) && body[flag].is_boolean())
            account[flag] = body[flag];
    if (body.contains("days") && body["days"].is_number_integer()) {
        // The paid time is cleared as well, since blocked takes the later of the two and would
        // otherwise ignore a shorter trial. With days 3 the trial ends 259200 seconds from now; 0
        // or less blocks the account at once.
        account["trial_until"] = t + body["days"].get<qint64>() * day;
        account["paid_until"] = 0;
    }
    // Comes after "days", so it wins when a request holds both.
    if (body.value("expire", false) == true) {
        account["trial_until"] = t - 1;
        account["paid_until"] = 0;
    }
    if (body.contains("notice") && body["notice"].is_string())
        account["notices"].push_back({{"ts", t}, {"text", body["notice"]}});
    if (body.contains("support") && body["support"].is_string()) {
        account["chat"].push_back({{"from", "support"}, {"text", body["support"]}, {"ts", t}});
        // Counts up until the app reads the chat, which sets it back to 0.
        account["chat_unread"] = account.value("chat_unread", 0) + 1;
    }
    save();
    return ok();
}

// Creates an account with a trial for a new device id, or returns the existing link for a known
// one. The id must be exactly 64 lowercase hex digits. Both cases answer with the same kind of
// link, so the app need not tell them apart.
Response Service::registerDevice(const Json& body) {
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    const QString device = q(body.value("device", Json()));
    if (!hex64.match(device).hasMatch())
        return refuse(400, QStringLiteral("Не удалось определить устройство"));
    // The default is an empty Json value, so any type can be compared here without an exception.
    // Just the JSON value true passes; 1 or "true" is refused.
    if (body.value("consent", Json()) != true)
        return refuse(400, QStringLiteral("Нужно согласие с политикой конфиденциальности"));
    // Goes from device id to token to the login with that id. If the account has no such login,
    // the code goes on and makes a new account.
    if (const auto known = state["devices"].find(s(device)); known != state["devices"].end()) {
        // The same computer again: its account, no second trial.
        const QString token = q(*known);
        for (const Json& l : state["accounts"][s(token)]["logins"])
            if (l.value("device", std::string()) == s(device))
                return ok({{"url", s(link(token, q(l["login"])))}});
    }
    const QString token = randomHex(16);
    QString name = q(body.value("name", Json())).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Windows");
    Json account = Json::object();
    account["id"] = s(QString::number(100000 + state["accounts"].size() +
                                      QRandomGenerator::system()->bounded(900000)));
    account["created"] = nowSecs();
    // With the default of 7 days this adds 604800 seconds. day is 64-bit, so the product is too.
    account["trial_until"] = nowSecs() + settings.trialDays * day;
    account["paid_until"] = 0;
    account["free"] = false;
    account["manual_block"] = false;
    account["paid_req"] = false;
    account["logins"] = Json::array();
    account["chat"] = Json::array();
    account["chat_unread"] = 0;
    account["notices"] = Json::array(
        {{{"ts", nowSecs()},
          {"text",
           "Добро пожаловать! Семь дней доступа — бесплатно. Вопросы пишите в «Поддержку»."}}});
    // account is still a local object here. The login and the owner must be set before it is
    // copied into state below, or they would not reach the stored account.
    const QString login = newLogin(account, name, device);
    account["owner"] = s(login);
    state["accounts"][s(token)] = account;
    state["devices"][s(device)] = s(token);
    save();
    return ok({{"url", s(link(token, login))}});
}

// Trades a code for the link of the login it was made for. An unknown code and one whose account
// is gone get the same answer.
Response Service::loginByCode(const Json& body) {
    const QString code = q(body.value("code", Json()));
    const auto it = state["codes"].find(s(code));
    if (code.isEmpty() || it == state["codes"].end())
        return refuse(400, QStringLiteral("Код не подошёл или устарел"));
    // Token and login are copied out first, because erasing the entry invalidates the iterator.
    const QString token = q((*it)["token"]);
    const QString login = q((*it)["login"]);
    state["codes"].erase(it); // one time only
    save();
    if (!state["accounts"].contains(s(token)))
        return refuse(400, QStringLiteral("Код не подошёл или устарел"));
    return ok({{"url", s(link(token, login))}});
}

// Builds the app's whole picture of an account for one login. It also changes state: a payment
// mark that has waited long enough is confirmed here, before the times below are read, so the
// reply already shows the new end date.
Response Service::info(Json& account, const QString& login) {
    const qint64 t = nowSecs();
    // No timer confirms a payment; the first info request after the wait does. The setting is in
    // milliseconds and the division drops the rest: 60000 gives 60 seconds, and anything under
    // 1000 confirms at the next request.
    if (account.value("paid_req", false) &&
        t - account.value("paid_req_at", qint64(0)) >= settings.paymentConfirmMs / 1000) {
        // The 30 days are added to whichever end is latest, so time left is not lost: with 3 trial
        // days remaining the payment lasts 33 days from now. An expired account counts from now.
        const qint64 until = std::max(
            {t, account.value("trial_until", qint64(0)), account.value("paid_until", qint64(0))});
        account["paid_until"] = until + 30 * day;
        account["paid_req"] = false;
        account["notices"].push_back(
            {{"ts", t}, {"text", "Оплата получена, доступ продлён на 30 дней. Спасибо!"}});
        save();
    }
    const bool free = account.value("free", false);
    const qint64 paidUntil = account.value("paid_until", qint64(0));
    const qint64 until = std::max(account.value("trial_until", qint64(0)), paidUntil);
    const bool isBlocked = blocked(account);
    const Json& logins = account["logins"];
    Json out = Json::object();
    out["ok"] = true;
    out["owner"] = s(login) == account.value("owner", std::string());
    // True while the trial alone gives access. A payment made during the trial ends it here,
    // though trial_until stays in the account.
    out["trial"] = !free && paidUntil <= t && until > t;
    out["free"] = free;
    out["blocked"] = isBlocked;
    out["manual_block"] = account.value("manual_block", false);
    out["paid_req"] = account.value("paid_req", false);
    // Rounds up, so one second left shows as 1 day and 86401 seconds as 2. Free accounts get no
    // such field, as no end date applies to them.
    if (!free)
        out["days_left"] = isBlocked ? 0 : qint64(std::ceil(double(until - t) / day));
    out["until_text"] =
        free ? "" : s(QDateTime::fromSecsSinceEpoch(until, Qt::UTC).toString("dd.MM.yyyy"));
    out["chat_unread"] = account.value("chat_unread", 0);
    out["amount"] = monthlyPrice;
    out["pay_text"] =
        s(QStringLiteral("Переведите %1 ₽ по номеру 0000 0000 0000 0000 (тестовый "
                         "счёт) "
                         "и укажите в комментарии номер %2, затем нажмите «Я оплатил».")
              .arg(monthlyPrice)
              .arg(q(account["id"])));
    out["id"] = account["id"];
    QString device;
    Json devices = Json::array();
    Json loginList = Json::array();
    for (const Json& l : logins) {
        // Marks the device that asked, by the login in its link. A login the account does not have
        // leaves "device" empty and no entry current.
        const bool current = l.value("login", std::string()) == s(login);
        if (current)
            device = q(l["name"]);
        devices.push_back({{"name", l["name"]}});
        loginList.push_back({{"name", l["name"]}, {"current", current}, {"login", l["login"]}});
    }
    out["device"] = s(device);
    out["brand"] = "Тамрик";
    out["site"] = s(settings.origin);
    out["app_ver"] = "1.0.47";
    out["max_devices"] = includedDevices;
    // The price applies to the next device: with 4 logins it is 0, with 5 or 6 it is 150. At 7 the
    // price is still sent, but can_add turns false.
    out["extra_price"] = int(logins.size()) >= includedDevices ? extraPrice : 0;
    out["can_add"] = int(logins.size()) < includedDevices + extraDevices;
    out["devices"] = devices;
    out["logins"] = loginList;
    out["notices"] = account["notices"];
    out["cisco"] = true;
    return jsonReply(200, out);
}

// The manual block is tested before the expiry, so a suspended account is told to write to support
// rather than to pay, even when its time has run out too.
Response Service::engineConfig(const Json& account, bool ads) {
    if (account.value("manual_block", false))
        return refuse(403, QStringLiteral("Доступ приостановлен поддержкой: напишите нам"));
    if (blocked(account))
        return refuse(403, QStringLiteral("Доступ закончился: оплатите, чтобы подключиться"));
    QString why;
    // tunnel.json is read again for each configuration, so a changed file takes effect without a
    // restart.
    const std::optional<Tunnel> tunnel = tunnelIn(settings.stateDir, why);
    if (!why.isEmpty()) {
        std::fprintf(stderr, "tamrik-devservice: %s\n", qPrintable(why));
        return refuse(500, QStringLiteral("Сервер туннеля описан неверно: обратитесь в поддержку"));
    }
    Json config = engineConfigFor(ads, tunnel);
    // A configuration the engine refuses: an outbound of a protocol it does not know.
    if (account.value("refused_config", false))
        config["outbounds"].insert(config["outbounds"].begin(),
                                   Json::object({{"protocol", "tamrik-unknown"}, {"tag", "refused"}}));
    Response r;
    r.body = QByteArray::fromStdString(config.dump(2));
    return r;
}

// Records the claim and its time; the days are added later by info. Calling it again sets the time
// anew, so the wait starts over.
Response Service::paid(Json& account, const QString& token) {
    Q_UNUSED(token);
    if (account.value("free", false))
        return ok({{"msg", "У вас бесплатный доступ, платить не нужно"}});
    account["paid_req"] = true;
    account["paid_req_at"] = nowSecs();
    save();
    return ok({{"msg", "Спасибо! Проверим перевод и продлим доступ"}});
}

// Reading the conversation counts as having seen it, so the unread counter drops to 0 and the next
// info shows none. State is saved just when the counter changes, which keeps repeated polling from
// writing the file.
Response Service::chat(Json& account) {
    if (account.value("chat_unread", 0) != 0) {
        account["chat_unread"] = 0;
        save();
    }
    Json messages = Json::array();
    for (const Json& m : account["chat"])
        messages.push_back({{"from", m["from"]}, {"text", m["text"]}, {"ts", m["ts"]}});
    return ok({{"messages", messages}});
}

Response Service::chatSend(Json& account, const QString& token, const Json& body) {
    const QString text = q(body.value("text", Json())).trimmed();
    if (text.isEmpty())
        return refuse(400, QStringLiteral("Пустое сообщение"));
    // The size is in UTF-16 units after trimming: 8000 still passes, 8001 does not.
    if (text.size() > 8000)
        return refuse(400, QStringLiteral("Слишком длинное сообщение"));
    account["chat"].push_back({{"from", "me"}, {"text", s(text)}, {"ts", nowSecs()}});
    save();
    // A message that mentions an error is answered as a sent log. The Russian word is cut to its
    // stem so that its case endings match too, and letter case is ignored.
    const bool log = text.contains(QStringLiteral("error"), Qt::CaseInsensitive) ||
                     text.contains(QStringLiteral("ошибк"), Qt::CaseInsensitive);
    const QString answer =
        log ? QStringLiteral("Спасибо, журнал получили. Посмотрим и ответим здесь же.")
            : QStringLiteral("Здравствуйте! Это поддержка Тамрик. Вопрос получили, скоро ответим.");
    // The account is looked up again by token because it may be deleted before the timer fires,
    // which would leave a captured reference dangling. Passing this as the context cancels the
    // answer if the Service is destroyed first.
    QTimer::singleShot(settings.supportReplyMs, this, [this, token, answer] {
        auto it = state["accounts"].find(s(token));
        if (it == state["accounts"].end())
            return; // deleted meanwhile
        (*it)["chat"].push_back({{"from", "support"}, {"text", s(answer)}, {"ts", nowSecs()}});
        (*it)["chat_unread"] = it->value("chat_unread", 0) + 1;
        save();
    });
    return ok();
}

// Adds a login for another device and returns a code, which that device trades for its link
// through loginByCode. The login takes up a place from this moment, whether or not the code is
// used.
Response Service::addDevice(Json& account, const QString& token, const Json& body) {
    QString name = q(body.value("name", Json())).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Устройство");
    // Checked before anything is changed, so a refusal leaves the account as it was. With 6 logins
    // one more fits; with 7 it is refused.
    if (int(account["logins"].size()) >= includedDevices + extraDevices)
        return refuse(403, QStringLiteral("Больше устройств добавить нельзя"));
    const QString login = newLogin(account, name, QString());
    const QString code = newCode(token, login);
    save();
    return ok({{"code", s(code)}});
}

// Makes a fresh code for a login that exists already, for instance when the first one ran out. The
// search stays within this account's logins, so a token gives no codes for devices of another
// account. Earlier codes for the login keep working until used or expired.
Response Service::deviceCode(Json& account, const QString& token, const Json& body) {
    const std::string login = q(body.value("login", Json())).toStdString();
    for (const Json& l : account["logins"])
        if (l.value("login", std::string()) == login) {
            const QString code = newCode(token, QString::fromStdString(login));
            save();
            return ok({{"code", s(code)}});
        }
    return refuse(404, QStringLiteral("Нет такого устройства"));
}

// Creates a page link for one of the account's logins, valid for a day. The device name is copied
// into the entry, so the page can be shown from the id alone, without the account token.
Response Service::cisco(Json& account, const Json& body) {
    const std::string login = q(body.value("login", Json())).toStdString();
    for (const Json& l : account["logins"])
        if (l.value("login", std::string()) == login) {
            const QString id = randomHex(12);
            state["cisco"][s(id)] = {
                {"name", l["name"]}, {"user", "u" + login}, {"expires", nowSecs() + day}};
            save();
            return ok({{"url", s(settings.origin + QStringLiteral("/cisco/") + id)}});
        }
    return refuse(404, QStringLiteral("Нет такого устройства"));
}

// Serves the addresses that need no account token, chosen by the exact path or its prefix. Pages
// are HTML, but an unknown address gets the JSON refusal.
Response Service::page(const QString& path) {
    if (path == u"/generate_204") {
        Response r;
        r.status = 204;
        // A 204 reply has no body; with the type empty, Http leaves the Content-Type header out.
        r.contentType.clear();
        return r;
    }
    if (path == u"/privacy")
        return html(
            200, QStringLiteral("Политика конфиденциальности"),
            QStringLiteral("<p>Тамрик хранит только то, что нужно для работы доступа: номер счёта, "
                           "обезличенный идентификатор устройства и переписку с поддержкой.</p>"
                           "<p>Это страница локального сервиса разработки.</p>"));
    if (path == u"/download/tamrik-windows.zip") {
        Response r;
        r.contentType = "application/zip";
        r.headers.append(std::pair<QByteArray, QByteArray>(
            "Content-Disposition", "attachment; filename=\"tamrik-windows.zip\""));
        r.body =
            zipWithOneFile("README.txt", "Tamrik development build: nothing to install here.\r\n");
        return r;
    }
    if (path.startsWith(u"/cisco/")) {
        // Skips the 7 characters of "/cisco/"; the rest is the id that Service::cisco made.
        const std::string id = s(path.mid(7));
        const auto it = state["cisco"].find(id);
        // Expired entries stay in state, so the time must be tested here as well. Unknown and
        // expired ids get the same page.
        if (it == state["cisco"].end() || it->value("expires", qint64(0)) <= nowSecs())
            return html(404, QStringLiteral("Ссылка устарела"),
                        QStringLiteral("<p>Запросите новую в приложении.</p>"));
        // Both values are passed to one arg call, which fills them in a single pass: a device
        // named "%2" is shown as it is. They are escaped because html inserts the body unchanged.
        return html(
            200, QStringLiteral("Cisco Secure Client"),
            QStringLiteral("<p>Устройство: %1</p><ol><li>Установите Cisco Secure Client.</li>"
                           "<li>Нажмите «Подключить»: сервер 127.0.0.1, пользователь %2.</li></ol>")
                .arg(q((*it)["name"]).toHtmlEscaped(), q((*it)["user"]).toHtmlEscaped()));
    }
    // The token is not looked at, so the page is the same for any link and does not tell whether
    // an account exists.
    if (path.startsWith(u"/sub/"))
        return html(200, QStringLiteral("Тамрик"),
                    QStringLiteral("<p>Эта ссылка открывается в приложении Тамрик.</p>"));
    if (path == u"/")
        return html(
            200, QStringLiteral("Тамрик — сервис разработки"),
            QStringLiteral("<p><a href=\"/privacy\">Политика конфиденциальности</a> · "
                           "<a href=\"/download/tamrik-windows.zip\">Скачать для Windows</a></p>"));
    return refuse(404, QStringLiteral("Нет такого адреса"));
}

} // namespace devservice
