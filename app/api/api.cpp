#include "api/api.h"

#include "api/reply.h"
#include "base/load_ahead.h"
#include "base/log.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace tamrik {

namespace {

constexpr int callLimitMs = 10000;
constexpr int probeLimitMs = 6000;

// Remembers nothing and offers nothing: requests never carry cookies.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Every exchange has a manager of its own, and with it connections of its own. Qt pairs a
// queued request with a connection only once that connection is ready, and counts one
// still in its TLS handshake as on its way: a request sent after a handshake the network
// dropped would wait behind it, and an aborted request would leave its socket
// handshaking until some later request ends. The manager goes as soon as its exchange
// ends (deadline included), and with it its network thread and every socket it opened.
// It is a child of the application object, so an exchange never outlives the application.
QNetworkAccessManager* newManager() {
    auto* nam = new QNetworkAccessManager(QCoreApplication::instance());
    nam->setCookieJar(new NoCookies(nam));
    nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    nam->setAutoDeleteReplies(false);
    return nam;
}

// Before Qt's TLS backend first loads OpenSSL (whatever uses TLS first: a certificate, the
// system's settings), OpenSSL is loaded bound to itself, which takes some 2 to 3 ms off that
// first use on the UI thread (about 12 ms in all).
void tlsLibraryAhead() {
    static const bool loaded = (loadAhead({"libcrypto.so.3", "libssl.so.3"}), true);
    Q_UNUSED(loaded);
}

// The CAs a development build trusts beside the system's: the local development
// service's, named at build time.
QList<QSslCertificate> buildCas() {
    QList<QSslCertificate> list;
#if !defined(TAMRIK_RELEASE_BUILD)
    const QString devCa = QStringLiteral(TAMRIK_DEV_CA);
    if (!devCa.isEmpty()) {
        tlsLibraryAhead();
        list = QSslCertificate::fromPath(devCa, QSsl::Pem);
    }
#endif
    return list;
}

// A request body that can be read once and never rewound. Qt's HTTP layer sends a
// request again on a new connection when the server closes before any reply byte (up to
// three times, whatever the method), and rewinds the body to do so; a body that refuses
// the rewind makes it fail the request instead (ContentReSendError). Every request
// carries one, an empty GET's too, so that each leaves exactly once.
class OnceBody : public QIODevice {
public:
    OnceBody(QByteArray data, QObject* parent) : QIODevice(parent), bytes(std::move(data)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return bytes.size(); }
    bool atEnd() const override { return offset >= bytes.size(); }
    qint64 bytesAvailable() const override { return bytes.size() - offset; }
    bool seek(qint64 pos) override { return pos == offset && QIODevice::seek(pos); }
    bool reset() override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min(maxSize, qint64(bytes.size()) - offset);
        std::memcpy(data, bytes.constData() + offset, size_t(n));
        offset += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes;
    qint64 offset = 0;
};

struct Received {
    int status = 0;
    QByteArray body;
    bool tooLarge = false; // cut off at the bound: the body is not there
};

// The system's TLS settings with the peer verified, made once: the first use loads the TLS
// library and its configuration, which costs the UI thread some 10 to 40 ms.
const QSslConfiguration& systemTls() {
    static const QSslConfiguration tls = [] {
        tlsLibraryAhead();
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setPeerVerifyMode(QSslSocket::VerifyPeer);
        return c;
    }();
    return tls;
}

// The system's TLS settings, trusting `cas` beside the system's CAs.
QSslConfiguration tlsTrusting(const QList<QSslCertificate>& cas) {
    QSslConfiguration tls = systemTls();
    if (!cas.isEmpty())
        tls.addCaCertificates(cas);
    return tls;
}

QNetworkRequest makeRequest(const QUrl& url, const QList<QSslCertificate>& cas) {
    QNetworkRequest req(url);
    // HTTP/1.1 only, so that "Connection: close" ends the connection with the request.
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setRawHeader("Connection", "close");
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setSslConfiguration(tlsTrusting(cas));
    return req;
}

// Transport failures in words of our own: Qt's texts name the address, and with it the
// account token.
NetworkError transportError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return NetworkError(u"Не удалось проверить подлинность сервера"_s, false);
    case QNetworkReply::HostNotFoundError:
        return NetworkError(u"Сервер не найден: проверьте подключение к интернету"_s, false);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError: // closed before a reply; sent once, not again
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return NetworkError(u"Нет связи с сервером"_s, false);
    default:
        if (error >= QNetworkReply::ProxyConnectionRefusedError &&
            error <= QNetworkReply::UnknownProxyError)
            return NetworkError(u"Нет связи с прокси-сервером"_s, false);
        return NetworkError(u"Ошибка связи с сервером"_s, false);
    }
}

// A reply carrying an HTTP status is a reply, whatever the status; a missing or broken
// connection is not.
bool isHttpOutcome(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied;
}

// The operation a request names, for the trace: the address's path without the account's
// token ("/app/info", "/app/register", the check's own path). Never the origin or a query.
QString operationOf(const QUrl& url) {
    const QStringList parts = url.path().split(u'/');
    if (parts.size() > 3 && parts[1] == u"app")
        return u"/app/"_s + parts[2];
    return url.path();
}

// One whole exchange: connect, send, read the last byte, within limitMs. At the limit the
// request is aborted, so a hanging server never holds a connection slot. A body longer
// than maxBytes is not read on: the request is aborted as soon as it announces or
// delivers more, and the result says so.
QCoro::Task<Received> exchange(QList<QSslCertificate> cas, QByteArray method, QUrl url,
                               std::optional<QByteArray> json, int limitMs,
                               qint64 maxBytes = ReplyBounds::jsonBytes,
                               QPointer<QNetworkAccessManager> opened = {}) {
    // Nothing goes out unencrypted, whatever address a build or a reply names.
    if (url.scheme() != u"https" || url.host().isEmpty())
        throw NetworkError(u"Адрес сервера не защищён: нужен https"_s, false);
    QNetworkRequest req = makeRequest(url, cas);
    if (json)
        req.setRawHeader("Content-Type", "application/json; charset=utf-8");
    // A manager whose connection to this origin was opened ahead (see Api::connectEarly),
    // else a new one.
    const QPointer<QNetworkAccessManager> nam(opened ? opened.data() : newManager());
    const auto dropManager = qScopeGuard([nam] {
        if (nam)
            nam->deleteLater();
    });
    auto* body = new OnceBody(json.value_or(QByteArray()), nullptr);
    QNetworkReply* reply = nam->sendCustomRequest(req, method, body);
    body->setParent(reply);
    auto timedOut = std::make_shared<bool>(false);
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer); // a coarse timer may end the exchange early
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    timer->start(limitMs);
    // Qt holds no more than this unread, so a long body waits in the socket until the cut.
    reply->setReadBufferSize(maxBytes + 1);
    auto cutAt = std::make_shared<std::optional<int>>(); // the status, once cut off
    const auto cutIfLong = [reply, maxBytes, cutAt] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (*cutAt || (reply->bytesAvailable() <= maxBytes &&
                       !(announced.isValid() && announced.toLongLong() > maxBytes)))
            return;
        *cutAt = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, cutIfLong);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, cutIfLong);
    const QPointer<QNetworkReply> alive(reply);
    // Qt queues the start of the exchange (finding the proxy, handing the request to the
    // network thread) behind whatever the UI thread has queued already, such as building
    // a screen; started now, the request travels while that work runs.
    QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    co_await reply;
    if (!alive) // the manager went with the application
        throw NetworkError(u"Нет связи с сервером"_s, false);
    timer->stop();
    reply->deleteLater();

    const QString operation = operationOf(url);
    if (*cutAt) {
        qCDebug(logApi).noquote() << method << operation << **cutAt << "cut off at its bound";
        co_return Received{**cutAt, {}, true};
    }
    if (*timedOut) {
        qCDebug(logApi).noquote() << method << operation << "no answer in time";
        throw NetworkError(u"Сервер не ответил вовремя"_s, true);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !isHttpOutcome(reply->error())) {
        qCDebug(logApi).noquote() << method << operation << "transport failure" << int(reply->error());
        throw transportError(reply->error());
    }
    qCDebug(logApi).noquote() << method << operation << status.toInt();
    co_return Received{status.toInt(), reply->readAll()};
}

// A reply near its bound takes the JSON parser longer than a frame or two (about 20 ms
// for a mebibyte of chat, several times that for objects of many members): a larger one
// is decoded beside the UI thread, which only waits for the result.
QCoro::Task<Json> decoded(Received r) {
    if (r.tooLarge || r.body.size() < 64 * 1024)
        co_return decodeReply(r.body, r.status, r.tooLarge);
    auto promise = std::make_shared<QPromise<Json>>();
    QFuture<Json> result = promise->future();
    promise->start();
    std::thread([promise, r = std::move(r)] {
        try {
            promise->addResult(decodeReply(r.body, r.status));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    }).detach();
    co_return co_await result;
}

QString replyText(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    return it == obj.end() ? QString() : Info::text(*it);
}

// The shared failure rule: the reply's "msg" when present, else "Ошибка сервера".
[[noreturn]] void refuse(const Json& obj, int status) {
    const auto it = obj.find("msg");
    if (it != obj.end() && !it->is_null())
        throw ApiError(Info::text(*it), status);
    throw ApiError(u"Ошибка сервера"_s, status);
}

bool isOk(const Json& obj) {
    const auto it = obj.find("ok");
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

QByteArray compact(const Json& body) {
    return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// Sends a JSON POST (at most 10 seconds); the decoded object when "ok" is true, else
// ApiError with the reply's "msg" (or "Ошибка сервера") and status.
QCoro::Task<Json> post(QList<QSslCertificate> cas, QString address, Json body) {
    const Received r = co_await exchange(std::move(cas), "POST", QUrl(address), compact(body),
                                         callLimitMs);
    Json obj = co_await decoded(r);
    if (!isOk(obj))
        refuse(obj, r.status);
    co_return obj;
}

QCoro::Task<Info> fetchInfo(QList<QSslCertificate> cas, Access access,
                            QPointer<QNetworkAccessManager> opened = {}) {
    const Received r = co_await exchange(std::move(cas), "GET", QUrl(access.operationUrl(u"info"_s)),
                                         std::nullopt, callLimitMs, ReplyBounds::jsonBytes,
                                         std::move(opened));
    Json obj = co_await decoded(r);
    if (!isOk(obj))
        refuse(obj, r.status);
    Info record(std::move(obj));
    // Named once as the record arrives; the getters read such a field as absent.
    for (const QString& key : record.illTyped())
        qDebug().noquote()
            << u"account record: the field \"%1\" is of another kind than expected; read as absent"_s
                   .arg(key);
    co_return record;
}

} // namespace

Api::Api()
    : baseUrl(QStringLiteral(TAMRIK_SERVICE_URL)), checkAddress(QStringLiteral(TAMRIK_CHECK_URL)) {}

Api::Api(QString serviceUrl, QString checkUrl, const QString& caFile)
    : baseUrl(std::move(serviceUrl)), checkAddress(std::move(checkUrl)) {
    if (caFile.isEmpty())
        return;
#if defined(TAMRIK_RELEASE_BUILD)
    throw AppError(u"Эта сборка доверяет только системным сертификатам"_s);
#else
    tlsLibraryAhead();
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (certs.isEmpty())
        throw AppError(u"Не получилось прочитать сертификат "_s + caFile);
    trusted += certs;
#endif
}

// The build's own CA is read at the first request rather than when the client is made
// (while the first screen is built): reading it loads the TLS library.
const QList<QSslCertificate>& Api::cas() {
    if (!buildCaRead) {
        buildCaRead = true;
        trusted = buildCas() + trusted;
    }
    return trusted;
}

void Api::prepareTls() {
    systemTls();
    qCDebug(logApi) << "TLS ready";
}

Api& Api::product() {
    static Api client;
    return client;
}

namespace {

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(443) == b.port(443);
}

// A connection opened ahead is taken only while it is fresh: a server may close one that
// stays idle, and the request that finds it closed is not sent again.
constexpr qint64 openedFreshMs = 3000;

} // namespace

void Api::connectEarly() {
    const QUrl origin(baseUrl);
    if (opened || origin.scheme() != u"https" || origin.host().isEmpty())
        return;
    opened = newManager();
    openedAt.start();
    opened->connectToHostEncrypted(origin.host(), quint16(origin.port(443)), tlsTrusting(cas()));
    qCDebug(logApi) << "TLS ready, the service's connection opening";
}

QPointer<QNetworkAccessManager> Api::takeOpened(const QString& origin) {
    QPointer<QNetworkAccessManager> taken = opened;
    opened.clear();
    if (taken && (!sameOrigin(QUrl(baseUrl), QUrl(origin)) || openedAt.elapsed() > openedFreshMs)) {
        taken->deleteLater();
        taken.clear();
    }
    return taken;
}

void Api::dropEarlyConnection() {
    takeOpened(QString());
}

void Api::askInfoEarly(Access access) {
    earlyInfo = fetchInfo(cas(), access, takeOpened(access.origin));
    earlyAccess = std::move(access);
}

QCoro::Task<Access> Api::registerDevice(QString deviceId, QString deviceName) {
    Json body = Json::object();
    body["device"] = utf8(deviceId);
    body["platform"] = "windows";
    body["name"] = utf8(deviceName);
    body["consent"] = true;
    const Received r = co_await exchange(cas(), "POST", QUrl(baseUrl + u"/app/register"_s),
                                         compact(body), callLimitMs);
    const Json obj = co_await decoded(r);
    if (isOk(obj))
        if (auto access = Access::parse(replyText(obj, "url")))
            co_return *access;
    refuse(obj, r.status);
}

QCoro::Task<Access> Api::code(QString loginCode) {
    Json body = Json::object();
    body["code"] = utf8(loginCode);
    const Json obj = co_await post(cas(), baseUrl + u"/app/code"_s, std::move(body));
    if (auto access = Access::parse(replyText(obj, "url")))
        co_return *access;
    throw ApiError(u"Ошибка сервера"_s, 0);
}

// The early request, once, when it is for this link; else a new one.
QCoro::Task<Info> Api::info(Access access) {
    std::optional<QCoro::Task<Info>> early = std::move(earlyInfo);
    const bool ours = early.has_value() && earlyAccess == access;
    earlyInfo.reset();
    earlyAccess.reset();
    if (ours)
        return std::move(*early);
    return fetchInfo(cas(), std::move(access));
}

QCoro::Task<QString> Api::xray(Access access, bool ads) {
    QList<QPair<QString, QString>> extra;
    if (ads)
        extra.append({u"ads"_s, u"1"_s});
    const Received r = co_await exchange(cas(), "GET", QUrl(access.operationUrl(u"xray"_s, extra)),
                                         std::nullopt, callLimitMs, ReplyBounds::configBytes);
    if (r.status == 200)
        co_return decodeConfig(r.body, r.tooLarge);
    refuse(co_await decoded(r), r.status);
}

QCoro::Task<QString> Api::paid(Access access) {
    const Received r = co_await exchange(cas(), "POST", QUrl(access.operationUrlWithoutQuery(u"paid"_s)),
                                         std::nullopt, callLimitMs);
    const Json obj = co_await decoded(r);
    if (!isOk(obj))
        refuse(obj, r.status);
    const auto msg = obj.find("msg");
    if (msg == obj.end() || msg->is_null())
        co_return u"Отмечено"_s;
    co_return Info::text(*msg);
}

QCoro::Task<Json> Api::deleteAccount(Access access) {
    Json body = Json::object();
    body["confirm"] = true;
    return post(cas(), access.operationUrlWithoutQuery(u"delete"_s), std::move(body));
}

QCoro::Task<std::vector<Json>> Api::chat(Access access) {
    const Received r = co_await exchange(cas(), "GET", QUrl(access.operationUrlWithoutQuery(u"chat"_s)),
                                         std::nullopt, callLimitMs);
    const Json obj = co_await decoded(r);
    if (!isOk(obj))
        refuse(obj, r.status);
    std::vector<Json> messages;
    const auto it = obj.find("messages");
    if (it == obj.end() || it->is_null())
        co_return messages;
    if (!it->is_array())
        throw TypeError(u"Сервер прислал поле «messages» не того вида (ожидалось: список)"_s);
    for (const Json& m : *it) {
        if (!m.is_object())
            throw TypeError(
                u"Сервер прислал поле «messages» не того вида (ожидалось: список объектов)"_s);
        messages.push_back(m);
    }
    co_return messages;
}

QCoro::Task<Json> Api::chatSend(Access access, QString text) {
    Json body = Json::object();
    body["text"] = utf8(text);
    return post(cas(), access.operationUrlWithoutQuery(u"chat"_s), std::move(body));
}

QCoro::Task<QString> Api::addDevice(Access access, QString name) {
    Json body = Json::object();
    body["name"] = utf8(name);
    const Json obj =
        co_await post(cas(), access.operationUrlWithoutQuery(u"device"_s), std::move(body));
    co_return replyText(obj, "code");
}

QCoro::Task<QString> Api::deviceCode(Access access, QString login) {
    Json body = Json::object();
    body["login"] = utf8(login);
    const Json obj =
        co_await post(cas(), access.operationUrlWithoutQuery(u"devcode"_s), std::move(body));
    co_return replyText(obj, "code");
}

QCoro::Task<QString> Api::cisco(Access access, QString login) {
    Json body = Json::object();
    body["login"] = utf8(login);
    const Json obj =
        co_await post(cas(), access.operationUrlWithoutQuery(u"cisco"_s), std::move(body));
    co_return replyText(obj, "url");
}

QCoro::Task<bool> Api::online() {
    // Read before the first wait: the probe runs on when the client is gone.
    const QUrl check(checkAddress);
    const QList<QSslCertificate> trustedNow = cas();
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            // Two whole seconds: a coarse timer may fire a twentieth early.
            QTimer pause;
            pause.setSingleShot(true);
            pause.setTimerType(Qt::PreciseTimer);
            pause.start(2000);
            co_await pause;
        }
        try {
            const Received r =
                co_await exchange(trustedNow, "GET", check, std::nullopt, probeLimitMs);
            if (r.status == 204)
                co_return true;
        } catch (...) {
            // A failed attempt, like any status but 204.
        }
    }
    co_return false;
}

} // namespace tamrik
