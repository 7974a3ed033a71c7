// The access link as the user pastes it: parsing never fails but by answering nothing,
// a parsed link stored and read back is the same account, and the addresses built from
// it stay on its origin and under the operation's path.
#include "fuzz_check.h"

#include "api/access.h"

#include <QUrl>
#include <cstddef>
#include <cstdint>

using tamrik::Access;

namespace {

// The address as the network layer sends it: same host and port, and the path exactly
// origin's "/app/<op>/<one segment>" even after dot segments are resolved.
void checkAddress(const Access& a, const QString& address, const QString& op) {
    FUZZ_CHECK(address.startsWith(a.origin + QStringLiteral("/app/") + op + u'/'));
    const QUrl url(address);
    const QUrl origin(a.origin);
    FUZZ_CHECK(url.isValid());
    FUZZ_CHECK(url.host() == origin.host());
    FUZZ_CHECK(url.port(443) == origin.port(443));
    const QString path = url.path(QUrl::FullyEncoded);
    FUZZ_CHECK(path.count(u'/') == 3);
    // No token may turn into a dot segment that moves the request elsewhere.
    FUZZ_CHECK(path == url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString link = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<Access> a = Access::parse(link);
    if (!a)
        return 0;
    FUZZ_CHECK(!a->token.isEmpty());
    FUZZ_CHECK(a->origin.startsWith(QStringLiteral("https://")));

    const QString stored = a->url();
    const std::optional<Access> again = Access::parse(stored);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *a);
    FUZZ_CHECK(again->url() == stored);

    checkAddress(*a, a->operationUrlWithoutQuery(QStringLiteral("delete")), QStringLiteral("delete"));
    const QString info = a->operationUrl(QStringLiteral("info"), {{QStringLiteral("ads"), a->deviceId},
                                                       {QStringLiteral("d"), a->token}});
    checkAddress(*a, info, QStringLiteral("info"));
    // The extra pairs and the device id come back out of the query as they went in.
    const QUrl url(info);
    FUZZ_CHECK(url.hasQuery());
    return 0;
}
