#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace tamrik {

// The parsed access link: where the account lives, its token and the device id.
struct Access {
    QString origin;
    QString token;
    QString deviceId;

    // Nothing for anything that is not an access link.
    static std::optional<Access> parse(const QString& link);
    // The link again, for storing.
    QString url() const;
    // The address of an account operation: origin + "/app/" + path + "/" + token,
    // with "d" (when the device id is not empty) and then the extra pairs as the query.
    QString operationUrl(const QString& path, const QList<QPair<QString, QString>>& extra = {}) const;
    // origin + "/app/" + path + "/" + token, without a query (the other account operations).
    QString operationUrlWithoutQuery(const QString& path) const;

    bool operator==(const Access&) const = default;
};

} // namespace tamrik
