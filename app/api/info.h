#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace tamrik {

using Json = nlohmann::ordered_json;

// The account record of the information reply: the decoded object, whole and unchanged
// ("ok" included), read anew by each getter. An absent key and null read alike, as the
// default. A value of another kind counts as absent too, so one odd field never hides the
// rest of the account; illTyped() names such fields. The truth getters accept anything
// (see each).
class Info {
public:
    // An empty record: every getter gives its default.
    Info();
    // Wraps an object; anything else throws TypeError.
    explicit Info(Json data);

    const Json& data() const { return json; }

    bool owner() const;       // "owner": false only when exactly false
    bool trial() const;       // "trial": true only when exactly true
    bool free() const;        // "free"
    bool blocked() const;     // "blocked"
    bool manualBlock() const; // "manual_block"
    bool paidReq() const;     // "paid_req"
    bool cisco() const;       // "cisco"

    std::optional<qint64> daysLeft() const; // "days_left": none when absent
    QString untilText() const;              // "until_text", ""
    qint64 chatUnread() const;              // "chat_unread", 0
    qint64 amount() const;                  // "amount", 0
    QString payText() const;                // "pay_text", ""
    QString id() const;                     // "id", ""
    QString device() const;                 // "device", ""
    QString brand() const;                  // "brand", "Тамрик"
    // "site", else the service base URL the caller's client uses.
    QString site(const QString& serviceUrl) const;
    qint64 appBuild() const;                // last "."-piece of "app_ver" as a number, else 0
    qint64 maxDevices() const;              // "max_devices", 5
    qint64 extraPrice() const;              // "extra_price", 0
    bool canAdd() const;         // "can_add" (true or false), else logins().size() < maxDevices()
    QStringList devices() const; // "name" of each element, as text
    std::vector<Json> logins() const;  // copies of the element objects
    std::vector<Json> notices() const; // copies of the element objects
    // A list whose element is not an object counts as absent as a whole.

    // The keys whose values are present, not null, and of another kind than their
    // getter reads, in the order of the getters above.
    QStringList illTyped() const;
    // Whether the key holds a value its getter cannot read (present, not null, of another
    // kind): the getter then gives its default, which the screen must not pass off as
    // the account's.
    bool unreadable(const char* key) const;

    // A JSON value as the screens show it: a string as it is, null as "", anything else
    // as its compact JSON text (5 -> "5", true -> "true").
    static QString text(const Json& value);

private:
    Json json;
};

} // namespace tamrik
