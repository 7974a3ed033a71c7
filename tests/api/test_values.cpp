// The access link, the account record, the device identity and the update hand-over.
#include "api/access.h"
#include "api/api.h"
#include "api/info.h"
#include "await.h"
#include "base/launcher.h"
#include "device/device.h"
#include "machine_guid.h"
#include "update/update.h"

#include <QCoroTask>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace tamrik;

// Lets the accessParse table hold an optional Access in a column. The macro specialises a Qt
// template, so it stands outside every namespace, names the type in full and comes before the
// first use of it.
Q_DECLARE_METATYPE(std::optional<tamrik::Access>)

namespace {

// Gives the table cell exactly the column's type: QTest checks the type of each value streamed
// into a row, so a bare Access would not fit a column of std::optional<Access>. The refusing rows
// write std::optional<Access>() for the same reason.
std::optional<Access> some(QString origin, QString token, QString device) {
    return Access{std::move(origin), std::move(token), std::move(device)};
}

Json parsed(const char* text) {
    return Json::parse(text);
}

// A getter's value as text, or "TypeError".
QString read(const std::function<QString()>& getter) {
    // Only TypeError becomes text. Anything else passes through to the caller, such as the
    // std::out_of_range that getter() causes with a name its map does not have.
    try {
        return getter();
    } catch (const TypeError&) {
        return QStringLiteral("TypeError");
    }
}

// The words are the ones the expected column of infoGetters_data uses, so truth values compare as
// plain text.
QString b(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
// Takes qint64, so the narrower integers convert to it without loss and one helper serves every
// numeric getter below.
QString n(qint64 v) {
    return QString::number(v);
}

// Each getter by name, its value written as text.
QString getter(const Info& i, const QString& name) {
    // Built once, on the first call, and shared by all later ones. The functions capture nothing
    // and take the record as an argument, so the map holds on to no Info. A missing daysLeft is
    // written "none" to keep it apart from a real 0, and site gets the address of a default Api as
    // its fallback.
    static const std::map<QString, std::function<QString(const Info&)>> all = {
        {"owner", [](const Info& i) { return b(i.owner()); }},
        {"trial", [](const Info& i) { return b(i.trial()); }},
        {"free", [](const Info& i) { return b(i.free()); }},
        {"blocked", [](const Info& i) { return b(i.blocked()); }},
        {"manualBlock", [](const Info& i) { return b(i.manualBlock()); }},
        {"paidReq", [](const Info& i) { return b(i.paidReq()); }},
        {"cisco", [](const Info& i) { return b(i.cisco()); }},
        {"daysLeft",
         [](const Info& i) { return i.daysLeft() ? n(*i.daysLeft()) : QStringLiteral("none"); }},
        {"untilText", [](const Info& i) { return i.untilText(); }},
        {"chatUnread", [](const Info& i) { return n(i.chatUnread()); }},
        {"amount", [](const Info& i) { return n(i.amount()); }},
        {"payText", [](const Info& i) { return i.payText(); }},
        {"id", [](const Info& i) { return i.id(); }},
        {"device", [](const Info& i) { return i.device(); }},
        {"brand", [](const Info& i) { return i.brand(); }},
        {"site", [](const Info& i) { return i.site(Api().serviceUrl()); }},
        {"appBuild", [](const Info& i) { return n(i.appBuild()); }},
        {"maxDevices", [](const Info& i) { return n(i.maxDevices()); }},
        {"extraPrice", [](const Info& i) { return n(i.extraPrice()); }},
        {"canAdd", [](const Info& i) { return b(i.canAdd()); }},
        {"devices", [](const Info& i) { return i.devices().join('|'); }},
        {"logins", [](const Info& i) { return QString::fromStdString(Json(i.logins()).dump()); }},
        {"notices", [](const Info& i) { return QString::fromStdString(Json(i.notices()).dump()); }},
    };
    // Both the lookup and the getter run inside read()'s try. at() throws on an unknown name,
    // where operator[] would not even compile on a const map, so a misspelt name in a table shows
    // up as an exception and not as an empty value.
    return read([&] { return all.at(name)(i); });
}

} // namespace

// QTest runs the slots in the order they are declared and feeds each one the rows of its _data
// twin. The device tests share the process environment that initTestCase sets and the fakeWin
// directory it points to, so a test that changes either has to put it back for those after it.
class TestValues : public QObject {
    Q_OBJECT

    QTemporaryDir fakeWin;

    // Stores the GUID through the reg program of the test's own bin directory, given by its full
    // path, so it does not depend on PATH. A QVERIFY that fails in here marks the test as failed
    // but returns only from this helper.
    void setGuid(const QString& guid) {
        QVERIFY(tamrik::test::setMachineGuid(guid, TAMRIK_FAKE_BIN "/reg"));
    }

    // Turns the outcome of Device::id() into text: the message if it fails with an AppError, an
    // empty string if it succeeds. The id itself is dropped, and other exceptions go on to the
    // test.
    QString deviceFailure() {
        try {
            test::await(Device::id());
        } catch (const AppError& e) {
            return e.message();
        }
        // No failure gives an empty string, which cannot equal the message a caller expects, so an
        // unexpected success fails the comparison too.
        return {};
    }

private slots:
    // QTest calls this once, before every other test. Programs started later inherit the
    // environment set here.
    void initTestCase() {
        // Creating a temporary directory can fail, and its path is used in the next step.
        QVERIFY(fakeWin.isValid());
        qputenv("TAMRIK_FAKE_WIN", fakeWin.path().toUtf8());
        // Put in front of the old PATH, so that a program looked up by its bare name is found in
        // the test's directory first, while all others are still found where they were.
        qputenv("PATH", QByteArray(TAMRIK_FAKE_BIN ":") + qgetenv("PATH"));
    }

    // The first rows give the access a link must yield, and the rows from "http" on give an empty
    // optional, meaning that the link is refused as a whole.
    void accessParse_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<std::optional<Access>>("expected");
        QTest::newRow("plain") << "https://h.example/sub/tok"
                               << some("https://h.example", "tok", "");
        // White space is cut from both ends, line breaks included, as a pasted link may bring them
        // along.
        QTest::newRow("white space around") << " \n\thttps://h.example/sub/tok?d=ab \r\n"
                                            << some("https://h.example", "tok", "ab");
        // In the query "+" stands for a space, %2F for a slash, and %C3%BC for the two UTF-8 bytes
        // of "ü", so the device id reads "a b/cü".
        QTest::newRow("device decoded") << "https://h.example/sub/tok?d=a+b%2Fc%C3%BC"
                                        << some("https://h.example", "tok", "a b/cü");
        // Only "d" is kept, wherever it stands among the parameters. The user name and password go
        // as well, so the origin is just scheme, host and port.
        QTest::newRow("others and fragment dropped")
            << "https://u:p@h.example/sub/tok?x=1&d=ab&y=2#frag"
            << some("https://h.example", "tok", "ab");
        QTest::newRow("explicit port kept")
            << "https://h.example:8443/sub/tok" << some("https://h.example:8443", "tok", "");
        // 443 is the port https uses anyway. Dropping it gives one server one origin, equal to
        // that of the "plain" row, while 8443 above has to stay.
        QTest::newRow("default port dropped")
            << "https://h.example:443/sub/tok" << some("https://h.example", "tok", "");
        // Scheme and host do not depend on letter case, so both come out in lower case.
        QTest::newRow("host in lower case")
            << "HTTPS://H.Example/sub/tok" << some("https://h.example", "tok", "");
        // The path is split before it is decoded: %2F becomes a slash inside the token, while a
        // slash written as such begins another segment and is refused below.
        QTest::newRow("token decoded")
            << "https://h.example/sub/a%2Fb%20c" << some("https://h.example", "a/b c", "");
        // An empty "d" means the same as none at all: an empty device id, not a refusal.
        QTest::newRow("empty d") << "https://h.example/sub/tok?d="
                                 << some("https://h.example", "tok", "");
        QTest::newRow("http") << "http://h.example/sub/tok" << std::optional<Access>();
        QTest::newRow("no host") << "https:///sub/tok" << std::optional<Access>();
        // The path must have exactly two segments, "sub" and the token. The slash at the end in
        // the next row counts as opening a third, empty one.
        QTest::newRow("three segments") << "https://h.example/sub/tok/x" << std::optional<Access>();
        QTest::newRow("trailing slash") << "https://h.example/sub/tok/" << std::optional<Access>();
        QTest::newRow("one segment") << "https://h.example/sub" << std::optional<Access>();
        QTest::newRow("first not sub") << "https://h.example/app/tok" << std::optional<Access>();
        QTest::newRow("no token") << "https://h.example/sub/" << std::optional<Access>();
        // "." and ".." have a meaning of their own in a path: resolving them would remove segments
        // from any address built with such a token.
        QTest::newRow("dot token") << "https://h.example/sub/." << std::optional<Access>();
        QTest::newRow("dot-dot token") << "https://h.example/sub/.." << std::optional<Access>();
        // %2E%2E is ".." once decoded, so the refusal has to look at the decoded token and not at
        // the text of the link.
        QTest::newRow("encoded dot-dot token")
            << "https://h.example/sub/%2E%2E" << std::optional<Access>();
        QTest::newRow("not a link") << "Привет" << std::optional<Access>();
        QTest::newRow("empty") << "" << std::optional<Access>();
        // The highest port is 65535, so 99999 makes the whole address invalid.
        QTest::newRow("broken") << "https://h.example:99999/sub/tok" << std::optional<Access>();
    }
    void accessParse() {
        QFETCH(QString, link);
        QFETCH(std::optional<Access>, expected);
        const std::optional<Access> got = Access::parse(link);
        // Checked before the fields: QCOMPARE leaves the test on a mismatch, so past this line a
        // value in got means that expected holds one too and may be dereferenced.
        QCOMPARE(got.has_value(), expected.has_value());
        if (got) {
            // Compared field by field, so that a failure shows which part of the access differs.
            QCOMPARE(got->origin, expected->origin);
            QCOMPARE(got->token, expected->token);
            QCOMPARE(got->deviceId, expected->deviceId);
        }
    }

    // url() is what is stored; parsing it gives the same access back.
    void accessUrl_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("url");
        // Without a device id the address has no "?" at all, rather than an empty "d".
        QTest::newRow("no device, no query") << "https://h.example"
                                             << "tok"
                                             << ""
                                             << "https://h.example/sub/tok";
        QTest::newRow("device") << "https://h.example:8443"
                                << "tok"
                                << "ab12"
                                << "https://h.example:8443/sub/tok?d=ab12";
        // The space becomes "+", "&" becomes %26 and "=" becomes %3D, since either of these two
        // would otherwise end or split the value. "~_.-" needs no encoding, and "ü" becomes its
        // two UTF-8 bytes.
        QTest::newRow("device encoded") << "https://h.example"
                                        << "tok"
                                        << "a b&c=d~_.-ü"
                                        << "https://h.example/sub/tok?d=a+b%26c%3Dd~_.-%C3%BC";
        // A token with "/" stays one segment rather than becoming a path of its own.
        QTest::newRow("token with a slash") << "https://h.example"
                                            << "a/b"
                                            << ""
                                            << "https://h.example/sub/a%2Fb";
    }
    void accessUrl() {
        QFETCH(QString, origin);
        QFETCH(QString, token);
        QFETCH(QString, device);
        QFETCH(QString, url);
        const Access a{origin, token, device};
        QCOMPARE(a.url(), url);
        // The exact text is checked first, then the way back. A change to the form of url() has to
        // keep parse() able to read it, or a stored access is lost.
        QCOMPARE(Access::parse(a.url()), std::optional<Access>(a));
    }

    // Any token and any device id survive being stored and read back, and an address
    // built from them keeps the token as one path segment and the query as given.
    void accessRoundTripsAnyText() {
        // A fixed seed gives the same texts on each run, so a failure can be repeated.
        QRandomGenerator rng(47);
        // Holds the characters that divide a URL, quotes, brackets, white space, letters of two
        // and more bytes in UTF-8, and an emoji that takes two UTF-16 units.
        const QString alphabet = QStringLiteral("abcXYZ09-._~ /?#&=+%:@!$'()*,;[]\\\"<>üжЖ😀\t");
        // Draws from 0 to maxLength characters, as bounded() leaves out its upper limit. An emoji
        // adds two units for one draw, so the result can be longer than maxLength in QString's
        // count.
        auto text = [&](int maxLength) {
            QString out;
            const int n = int(rng.bounded(maxLength + 1));
            for (int i = 0; i < n; ++i) {
                // The index counts UTF-16 units, so it can land on either half of the emoji.
                const int at = int(rng.bounded(alphabet.size()));
                out += alphabet[at];
                // Half an emoji has no UTF-8 form and could not survive encoding, so the other
                // half is added. After the first half the second follows. After the second, the
                // first is put in before it: with "a" already drawn, the second half makes the
                // size 2, and inserting at 1 gives "a" and the pair in order.
                if (alphabet[at].isHighSurrogate())
                    out += alphabet[at + 1];
                else if (alphabet[at].isLowSurrogate())
                    out.insert(out.size() - 1, alphabet[at - 1]);
            }
            return out;
        };
        // Cases not left to chance. "%2F" must come back as these three characters, so its "%" has
        // to be encoded itself. " t " must keep its spaces although parse() trims the link. "..."
        // and ".a" begin with dots but are ordinary segments.
        QStringList tokens{"%2F", "a/b", " t ", "?", "#", "...", ".a"};
        for (int i = 0; i < 400; ++i)
            tokens << text(12);
        for (const QString& token : tokens) {
            // A link without a token is refused, as the "no token" row above shows, so an empty
            // one has no way back.
            if (token.isEmpty())
                continue;
            // A port other than the default is part of the origin, so the round trip covers it
            // too. The device id may come out empty, which gives an address without "d".
            const Access a{QStringLiteral("https://h.example:8443"), token, text(10)};
            QCOMPARE(Access::parse(a.url()), std::optional<Access>(a));
            // StrictMode takes the address as it stands. The default mode would mend some wrongly
            // encoded characters and hide them from the checks.
            const QUrl address(a.operationUrl("xray", {{"ads", "1"}}), QUrl::StrictMode);
            QVERIFY2(address.isValid(), qPrintable(a.operationUrl("xray")));
            // The path is taken still encoded. "/app/xray/tok" splits into "", "app", "xray" and
            // "tok", four pieces, and a slash left bare in the token would make a fifth.
            const QStringList segments = address.path(QUrl::FullyEncoded).split('/');
            QCOMPARE(segments.size(), 4);
            QCOMPARE(QUrl::fromPercentEncoding(segments[3].toUtf8()), token);
            QCOMPARE(address.host(), QStringLiteral("h.example"));
            // A "#" left bare in the token or the device id would cut off the rest of the address
            // as a fragment.
            QVERIFY(!address.hasFragment());
            // Split while still encoded, so that an "&" inside the device id does not count as a
            // divider. The extra parameter comes after "d", hence last() here and first() below.
            const QStringList pairs = address.query(QUrl::FullyEncoded).split('&');
            QCOMPARE(pairs.last(), QStringLiteral("ads=1"));
            // mid(2) drops "d=". "+" is turned into a space before the percent decoding: a real
            // plus travels as %2B, and replacing after the decoding would turn that into a space
            // as well.
            if (!a.deviceId.isEmpty())
                QCOMPARE(QUrl::fromPercentEncoding(pairs.first().mid(2).replace('+', ' ').toUtf8()),
                         a.deviceId);
        }
    }

    // Whatever the service sends under any key, every getter answers.
    void infoGettersNeverFail() {
        // One or more values of each JSON kind. 18446744073709551615 is the highest unsigned
        // 64-bit number and does not fit a qint64. The lists hold elements of the wrong kind, or
        // objects with fields of the wrong kind.
        const std::vector<Json> kinds = {Json(),
                                         Json(true),
                                         Json(false),
                                         Json(0),
                                         Json(-7),
                                         Json(3.5),
                                         Json(18446744073709551615ull),
                                         Json(""),
                                         Json("1.2.48"),
                                         Json("текст"),
                                         Json::array(),
                                         parsed(R"([{"name":1,"login":null,"ts":"x"}])"),
                                         parsed(R"([1,"a"])"),
                                         parsed(R"({"a":{}})")};
        // The names the service uses, in the same order as the getters below. A new field belongs
        // in both lists and in the map of getter().
        const char* keys[] = {"owner",    "trial",    "free",        "blocked",     "manual_block",
                              "paid_req", "cisco",    "days_left",   "until_text",  "chat_unread",
                              "amount",   "pay_text", "id",          "device",      "brand",
                              "site",     "app_ver",  "max_devices", "extra_price", "can_add",
                              "devices",  "logins",   "notices"};
        const QStringList getters = {
            "owner",      "trial",    "free",      "blocked",    "manualBlock", "paidReq",
            "cisco",      "daysLeft", "untilText", "chatUnread", "amount",      "payText",
            "id",         "device",   "brand",     "site",       "appBuild",    "maxDevices",
            "extraPrice", "canAdd",   "devices",   "logins",     "notices"};
        // A fixed seed again, so the 300 records are the same on each run.
        QRandomGenerator rng(5);
        for (int round = 0; round < 300; ++round) {
            // Begins as an object, so that a round which draws no key still gives a valid record
            // and not a null. Each key is set in about two rounds of three, which mixes missing
            // fields with odd ones: canAdd, for one, depends on several keys at once.
            Json data = Json::object();
            for (const char* key : keys)
                if (rng.bounded(3) > 0)
                    data[key] = kinds[rng.bounded(quint32(kinds.size()))];
            const Info info(data);
            for (const QString& name : getters) {
                try {
                    getter(info, name);
                } catch (const std::exception& e) {
                    // Names the getter and prints the whole record, which is enough to turn a
                    // random failure into a row of infoGetters_data.
                    QFAIL(qPrintable(name + ": " + e.what() + " on " +
                                     QString::fromStdString(data.dump())));
                }
            }
        }
    }

    // The whole address is compared as text, so the order of the parameters counts: the device id
    // first, then the extras.
    void accessAddresses_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("ads");
        QTest::addColumn<QString>("address");
        QTest::newRow("nothing: no query at all")
            << "" << false << "https://h.example:8443/app/xray/tok";
        QTest::newRow("device") << "ab" << false << "https://h.example:8443/app/xray/tok?d=ab";
        QTest::newRow("device, ads")
            << "ab" << true << "https://h.example:8443/app/xray/tok?d=ab&ads=1";
        QTest::newRow("ads") << "" << true << "https://h.example:8443/app/xray/tok?ads=1";
        // The space becomes "+" and the plus becomes %2B, which keeps the two apart when the query
        // is read.
        QTest::newRow("device encoded")
            << "a b+" << false << "https://h.example:8443/app/xray/tok?d=a+b%2B";
    }
    void accessAddresses() {
        QFETCH(QString, device);
        QFETCH(bool, ads);
        QFETCH(QString, address);
        const Access a{"https://h.example:8443", "tok", device};
        // A list of pairs and not a map, since the order given is the order in the address.
        QList<QPair<QString, QString>> extra;
        if (ads)
            extra.append(QPair<QString, QString>("ads", "1"));
        QCOMPARE(a.operationUrl("xray", extra), address);
        // Leaves the query out even in the rows that have a device id.
        QCOMPARE(a.operationUrlWithoutQuery("chat"), QStringLiteral("https://h.example:8443/app/chat/tok"));
        // An extra "d" replaces the device id in its place.
        QCOMPARE(Access({"https://h", "t", "x"}).operationUrl("info", {{"d", "y"}, {"z", "1"}}),
                 QStringLiteral("https://h/app/info/t?d=y&z=1"));
    }

    // Every getter on a record, including the defaults of an empty one.
    void infoGetters_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        const char* empty = "{}";
        // Used twice below: once with no key present and once with every key null, as both have to
        // give the same defaults. owner and canAdd start as true, the other truth values as false.
        const QList<std::pair<const char*, const char*>> defaults = {
            {"owner", "true"},
            {"trial", "false"},
            {"free", "false"},
            {"blocked", "false"},
            {"manualBlock", "false"},
            {"paidReq", "false"},
            {"cisco", "false"},
            {"daysLeft", "none"},
            {"untilText", ""},
            {"chatUnread", "0"},
            {"amount", "0"},
            {"payText", ""},
            {"id", ""},
            {"device", ""},
            {"brand", "Тамрик"},
            {"site", TAMRIK_TEST_SERVICE_URL},
            {"appBuild", "0"},
            {"maxDevices", "5"},
            {"extraPrice", "0"},
            {"canAdd", "true"},
            {"devices", ""},
            {"logins", "[]"},
            {"notices", "[]"}};
        for (const auto& [name, value] : defaults)
            QTest::addRow("empty: %s", name) << empty << name << value;
        // canAdd is left out of the null rows. The row "can_add null counts" further down covers a
        // null can_add, with a login and a limit beside it.
        for (const auto& [name, value] : defaults)
            if (QByteArray(name) != "canAdd")
                QTest::addRow("all null: %s", name)
                    << R"({"owner":null,"trial":null,"free":null,"blocked":null,"manual_block":null,"paid_req":null,"cisco":null,
                          "days_left":null,"until_text":null,"chat_unread":null,"amount":null,"pay_text":null,"id":null,
                          "device":null,"brand":null,"site":null,"app_ver":null,"max_devices":null,"extra_price":null,
                          "can_add":null,"devices":null,"logins":null,"notices":null})"
                    << name << value;
        // Truth getters: only the exact JSON value counts.
        QTest::newRow("owner false") << R"({"owner":false})"
                                     << "owner"
                                     << "false";
        // owner turns false only on the JSON value false. 0 and the text "false" are other kinds
        // and leave it true.
        QTest::newRow("owner 0") << R"({"owner":0})"
                                 << "owner"
                                 << "true";
        QTest::newRow("owner string") << R"({"owner":"false"})"
                                      << "owner"
                                      << "true";
        // The opposite of owner: blocked needs the JSON value true, and neither the text "true"
        // nor 1 will do.
        QTest::newRow("blocked string") << R"({"blocked":"true"})"
                                        << "blocked"
                                        << "false";
        QTest::newRow("blocked 1") << R"({"blocked":1})"
                                   << "blocked"
                                   << "false";
        QTest::newRow("blocked true") << R"({"blocked":true})"
                                      << "blocked"
                                      << "true";
        QTest::newRow("manual_block") << R"({"manual_block":true})"
                                      << "manualBlock"
                                      << "true";
        QTest::newRow("paid_req") << R"({"paid_req":true})"
                                  << "paidReq"
                                  << "true";
        QTest::newRow("trial") << R"({"trial":true})"
                               << "trial"
                               << "true";
        QTest::newRow("free") << R"({"free":true})"
                              << "free"
                              << "true";
        QTest::newRow("cisco") << R"({"cisco":true})"
                               << "cisco"
                               << "true";
        // Typed values, and an ill-typed value never read as the default.
        QTest::newRow("days_left") << R"({"days_left":3})"
                                   << "daysLeft"
                                   << "3";
        // 0 is a value of its own and differs from "none", which stands for a missing field.
        QTest::newRow("days_left 0") << R"({"days_left":0})"
                                     << "daysLeft"
                                     << "0";
        // A negative count is handed on as it is, not raised to 0.
        QTest::newRow("days_left negative") << R"({"days_left":-2})"
                                            << "daysLeft"
                                            << "-2";
        // Text is not converted, even where it holds nothing but a number.
        QTest::newRow("days_left text") << R"({"days_left":"3"})"
                                        << "daysLeft"
                                        << "none";
        QTest::newRow("chat_unread 2.5") << R"({"chat_unread":2.5})"
                                         << "chatUnread"
                                         << "0";
        // 2.0 is a whole number by value, but JSON text with a point or an exponent is read as a
        // floating-point number, and that kind is refused. The 1e1 of the next row goes the same
        // way, giving 0 and not 10.
        QTest::newRow("chat_unread 2.0") << R"({"chat_unread":2.0})"
                                         << "chatUnread"
                                         << "0";
        QTest::newRow("chat_unread 1e1") << R"({"chat_unread":1e1})"
                                         << "chatUnread"
                                         << "0";
        QTest::newRow("chat_unread 2") << R"({"chat_unread":2})"
                                       << "chatUnread"
                                       << "2";
        QTest::newRow("amount") << R"({"amount":299})"
                                << "amount"
                                << "299";
        // Truth values are no numbers here: true gives 0, not 1.
        QTest::newRow("amount true") << R"({"amount":true})"
                                     << "amount"
                                     << "0";
        // 2^64 - 1 is above the highest qint64, 9223372036854775807. It has to give the default
        // and not wrap round to -1.
        QTest::newRow("amount too big") << R"({"amount":18446744073709551615})"
                                        << "amount"
                                        << "0";
        QTest::newRow("max_devices") << R"({"max_devices":2})"
                                     << "maxDevices"
                                     << "2";
        QTest::newRow("extra_price") << R"({"extra_price":150})"
                                     << "extraPrice"
                                     << "150";
        QTest::newRow("extra_price text") << R"({"extra_price":"150"})"
                                          << "extraPrice"
                                          << "0";
        QTest::newRow("until_text") << R"({"until_text":"до 1 мая"})"
                                    << "untilText"
                                    << "до 1 мая";
        QTest::newRow("until_text number") << R"({"until_text":5})"
                                           << "untilText"
                                           << "";
        QTest::newRow("pay_text") << R"({"pay_text":"Перевод"})"
                                  << "payText"
                                  << "Перевод";
        QTest::newRow("id") << R"({"id":"1042"})"
                            << "id"
                            << "1042";
        // A number is not turned into text, so an id sent as 1042 reads as empty and not as
        // "1042".
        QTest::newRow("id number") << R"({"id":1042})"
                                   << "id"
                                   << "";
        QTest::newRow("device") << R"({"device":"Ноутбук"})"
                                << "device"
                                << "Ноутбук";
        QTest::newRow("brand") << R"({"brand":"Другой"})"
                               << "brand"
                               << "Другой";
        // A value of the wrong kind falls back to the same name as a missing one, so the brand is
        // not left empty.
        QTest::newRow("brand list") << R"({"brand":[]})"
                                    << "brand"
                                    << "Тамрик";
        QTest::newRow("site") << R"({"site":"https://s.example"})"
                              << "site"
                              << "https://s.example";
        // appBuild: the last "." piece of the version as a number.
        QTest::newRow("app_ver 1.4.52") << R"({"app_ver":"1.4.52"})"
                                        << "appBuild"
                                        << "52";
        // Without a dot the whole text is the last piece.
        QTest::newRow("app_ver 52") << R"({"app_ver":"52"})"
                                    << "appBuild"
                                    << "52";
        QTest::newRow("app_ver empty") << R"({"app_ver":""})"
                                       << "appBuild"
                                       << "0";
        // The last piece is "x" and no number, so the build is 0. The 4 before it is not taken
        // instead.
        QTest::newRow("app_ver 1.4.x") << R"({"app_ver":"1.4.x"})"
                                       << "appBuild"
                                       << "0";
        // The pieces in front play no part: "2.0.47" gives 47, which is lower than the 52 of
        // "1.4.52".
        QTest::newRow("app_ver 2.0.47") << R"({"app_ver":"2.0.47"})"
                                        << "appBuild"
                                        << "47";
        QTest::newRow("app_ver 2.0.48") << R"({"app_ver":"2.0.48"})"
                                        << "appBuild"
                                        << "48";
        QTest::newRow("app_ver trailing dot") << R"({"app_ver":"2.0."})"
                                              << "appBuild"
                                              << "0";
        // The version has to be text. The number 48 gives 0, although the text "52" above gives
        // 52.
        QTest::newRow("app_ver number") << R"({"app_ver":48})"
                                        << "appBuild"
                                        << "0";
        // canAdd: the service's word, else logins below the limit.
        QTest::newRow("can_add false, no logins") << R"({"can_add":false})"
                                                  << "canAdd"
                                                  << "false";
        // Two logins against a limit of one would give false by counting, but a can_add of true
        // decides without counting.
        QTest::newRow("can_add true over the limit")
            << R"({"can_add":true,"max_devices":1,"logins":[{},{}]})"
            << "canAdd"
            << "true";
        // The limit itself is already full: 5 < 5 is false, while the four logins of the next row
        // leave room for one more.
        QTest::newRow("five of five") << R"({"max_devices":5,"logins":[{},{},{},{},{}]})"
                                      << "canAdd"
                                      << "false";
        QTest::newRow("four of five") << R"({"max_devices":5,"logins":[{},{},{},{}]})"
                                      << "canAdd"
                                      << "true";
        // Without max_devices the default limit of 5 applies, so five logins fill it.
        QTest::newRow("five of default") << R"({"logins":[{},{},{},{},{}]})"
                                         << "canAdd"
                                         << "false";
        // "yes" is not a JSON truth value, so the logins are counted: 0 < 5 gives true.
        QTest::newRow("can_add text") << R"({"can_add":"yes"})"
                                      << "canAdd"
                                      << "true";
        // 1 is not taken as true. If it were, this row would give true in spite of the five
        // logins.
        QTest::newRow("can_add 1 counts, five of five")
            << R"({"can_add":1,"max_devices":5,"logins":[{},{},{},{},{}]})"
            << "canAdd"
            << "false";
        QTest::newRow("can_add 1 counts, four of five")
            << R"({"can_add":1,"max_devices":5,"logins":[{},{},{},{}]})"
            << "canAdd"
            << "true";
        // Both fields are of the wrong kind. The limit falls back to 5, and 1 < 5 gives true. Had
        // the text "1" been read as a limit, 1 < 1 would have given false.
        QTest::newRow("can_add counts with a limit of another kind")
            << R"({"can_add":"no","max_devices":"1","logins":[{}]})"
            << "canAdd"
            << "true";
        // Null is no answer either, so counting decides: 1 < 1 is false.
        QTest::newRow("can_add null counts") << R"({"can_add":null,"max_devices":1,"logins":[{}]})"
                                             << "canAdd"
                                             << "false";
        // Lists of objects, copied in order.
        QTest::newRow("devices") << R"({"devices":[{"name":"A"},{"name":7},{}]})"
                                 << "devices"
                                 << "A|7|";
        // The list must hold objects: a bare text gives no device. In the row before, the 7 stood
        // inside an object as its name and was written out as text.
        QTest::newRow("devices of texts") << R"({"devices":["A"]})"
                                          << "devices"
                                          << "";
        // The objects come through whole and in order, with their keys in the order sent. The 2
        // under "login" stays as it is, since the fields inside are not checked here.
        QTest::newRow("logins")
            << R"({"logins":[{"name":"Ноут","current":true,"login":"l1"},{"login":2}]})"
            << "logins"
            << R"([{"name":"Ноут","current":true,"login":"l1"},{"login":2}])";
        // An object is not a list, so the result is empty, not a list with that object in it.
        QTest::newRow("logins object") << R"({"logins":{"a":1}})"
                                       << "logins"
                                       << "[]";
        QTest::newRow("notices") << R"({"notices":[{"ts":2,"text":"Б"},{"ts":1}]})"
                                 << "notices"
                                 << R"([{"ts":2,"text":"Б"},{"ts":1}])";
        QTest::newRow("notices with null") << R"({"notices":[null]})"
                                           << "notices"
                                           << "[]";
    }
    void infoGetters() {
        QFETCH(QString, json);
        QFETCH(QString, name);
        QFETCH(QString, value);
        // toStdString() gives UTF-8, the encoding JSON text is in, so the Cyrillic values arrive
        // unchanged.
        const Info info(Json::parse(json.toStdString()));
        QCOMPARE(getter(info, name), value);
        QCOMPARE(getter(info, name), value); // read anew, same answer
    }

    // The fields whose values are of another kind, each named once, in the getters' order;
    // the truth getters take anything, so none of theirs is ever named.
    void illTypedFieldsAreNamed_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("named");
        // owner holds a text but is a truth getter, null counts as missing, and an empty list is
        // still a list, so none of them is named.
        QTest::newRow("none") << R"({"ok":true,"owner":"да","days_left":null,"logins":[]})"
                              << QStringList{};
        // The record has can_add first and chat_unread third, but the names come in the getters'
        // order. brand is a text as it should be and is left out.
        QTest::newRow("three") << R"({"can_add":1,"app_ver":48,"chat_unread":2.5,"brand":"Щит"})"
                               << QStringList{"chat_unread", "app_ver", "can_add"};
        // One wrong element is enough to name the list, and it is named by its key alone: the {}
        // beside the 1 in logins does not save it. 1e3 is a floating-point number and so no
        // amount.
        QTest::newRow("lists")
            << R"({"devices":"два","logins":[{},1],"notices":{"ts":1},"amount":1e3})"
            << QStringList{"amount", "devices", "logins", "notices"};
    }
    void illTypedFieldsAreNamed() {
        QFETCH(QString, json);
        // QTEST compares with the "named" column of the current row, so that column needs no
        // QFETCH.
        QTEST(Info(Json::parse(json.toStdString())).illTyped(), "named");
    }

    void infoKeepsTheWholeReply() {
        // "zeta" stands before "alpha" on purpose: a record that sorted its keys would give
        // another text below. None of the getters reads these two, and they have to be kept all
        // the same.
        const Json reply = parsed(R"({"ok":true,"zeta":1,"alpha":{"x":[1,2]}})");
        const Info info(reply);
        QVERIFY(info.data() == reply);
        QCOMPARE(QString::fromStdString(info.data().dump()),
                 QStringLiteral(R"({"ok":true,"zeta":1,"alpha":{"x":[1,2]}})"));
        // A reply has to be an object. A list is refused when the record is made, before any
        // getter can be called.
        QVERIFY_THROWS_EXCEPTION(TypeError, Info(parsed("[]")));
        // The fallback site follows the service base URL of the client in use.
        const Api other("https://other.example", "https://other.example/generate_204");
        QCOMPARE(Info().site(other.serviceUrl()), QStringLiteral("https://other.example"));
    }

    // The id is the digest of "tamrik:windows:" + the GUID exactly as reg prints it.
    void deviceId() {
        setGuid("4c4c4544-0042-3510-8052-b4c04f4d3232");
        const QString lower = test::await(Device::id());
        QCOMPARE(lower, QStringLiteral(
                            "7e84c427334acb6587e740e1936b8c22e696b821cd9de31dd4ebb0787460191b"));
        // Asking again without a change has to give the same id.
        QCOMPARE(test::await(Device::id()), lower);
        // The same GUID in capitals gives another digest, so letter case goes in as it is. The
        // call after it must also see the new value, so an id kept from the first call would fail
        // here.
        setGuid("4C4C4544-0042-3510-8052-B4C04F4D3232");
        QCOMPARE(
            test::await(Device::id()),
            QStringLiteral("587a467e7143744e4703dea19e260e686463701d7d198d961f26ccf348c57195"));
        QCOMPARE(test::await(Device::name()), QStringLiteral("Windows"));
    }

    void deviceIdFailsPlainly() {
        // Still empty, so reg runs but has no GUID to print.
        QTemporaryDir fresh; // a registry without the value
        qputenv("TAMRIK_FAKE_WIN", fresh.path().toUtf8());
        QCOMPARE(deviceFailure(), QStringLiteral("Не удалось определить устройство"));
        // Kept to be put back below, as the environment belongs to the whole process and not to
        // this test.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent"); // no reg at all
        // A program that cannot be started gives the same message as a value that is missing.
        QCOMPARE(deviceFailure(), QStringLiteral("Не удалось определить устройство"));
        // The tests that follow need both the fake programs and the shared directory again.
        qputenv("PATH", path);
        qputenv("TAMRIK_FAKE_WIN", fakeWin.path().toUtf8());
    }

    void guidInOutput_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("guid");
        // The line with the key's name is passed over, the spaces round the value are cut, and the
        // letter case of "Ab-12" is kept, which matters because the digest depends on it.
        QTest::newRow("reg's form")
            << "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n    MachineGuid    "
               "REG_SZ    Ab-12\r\n\r\n"
            << "Ab-12";
        // Tabs divide the columns as well as spaces do. "x{1}" shows that the data is not checked
        // for the form of a GUID.
        QTest::newRow("tab separated") << "MachineGuid\tREG_SZ\tx{1}\r\n"
                                       << "x{1}";
        QTest::newRow("error text")
            << "ERROR: The system was unable to find the specified registry key or value.\r\n"
            << "";
        // Only a REG_SZ value counts, so the data of another type is not taken for the GUID.
        QTest::newRow("other type") << "    MachineGuid    REG_DWORD    0x1\r\n"
                                    << "";
        QTest::newRow("letter case of the name") << "    machineguid    REG_SZ    abc\r\n"
                                                 << "";
        // The spaces after the type are not data, so the result is empty and not a blank text.
        QTest::newRow("empty data") << "    MachineGuid    REG_SZ    "
                                    << "";
        // Single spaces and a bare "\n" are enough to read the columns and lines, and the second
        // value is ignored.
        QTest::newRow("first match") << "MachineGuid REG_SZ one\nMachineGuid REG_SZ two"
                                     << "one";
    }
    void guidInOutput() {
        QFETCH(QString, output);
        QFETCH(QString, guid);
        QCOMPARE(Device::guidIn(output), guid);
    }

    // The archive address goes to the browser, then the hint; a bad address shows nothing,
    // and neither does an address no browser took: the hint would promise a download that
    // never starts.
    void installUpdate_data() {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("taken");
        QTest::newRow("service base URL")
            << TAMRIK_TEST_SERVICE_URL << TAMRIK_TEST_SERVICE_URL "/download/tamrik-windows.zip"
            << true;
        QTest::newRow("another host")
            << "https://other.example:8443"
            << "https://other.example:8443/download/tamrik-windows.zip" << true;
        QTest::newRow("no browser takes it")
            << "https://other.example"
            << "https://other.example/download/tamrik-windows.zip" << false;
        // "taken" is true here and in the next row, so if the address did reach the opener, the
        // update would succeed and the test would notice.
        QTest::newRow("not a web address") << "file:///C:"
                                           << "" << true;
        // The path is added to the end of the site, and the "//" would make it a comment in the
        // script. Only the check of the scheme can refuse this address.
        QTest::newRow("script") << "javascript:alert(1)//"
                                << "" << true;
    }
    void installUpdate() {
        QFETCH(QString, site);
        QFETCH(QString, opened);
        QFETCH(bool, taken);
        QStringList seen, shown;
        // Stands in for the browser: it notes each address and answers as the row says. It refers
        // to the locals of this test, so it must not stay set after the test ends.
        setUrlOpener([&](const QUrl& u) {
            seen << u.toString();
            return taken;
        });
        bool failed = false;
        try {
            // The namespace is written out because this slot has the same name and would be found
            // first.
            test::await(tamrik::installUpdate(site, [&](const QString& t) { shown << t; }));
        } catch (const AppError&) {
            failed = true;
        }
        // The hint is due only if there was an address to open and the browser took it.
        const bool hinted = !opened.isEmpty() && taken;
        // Failure and hint exclude each other: each run must end in exactly one of them.
        QCOMPARE(failed, !hinted);
        // An address that was refused by the browser still counts as seen, once. A bad site must
        // not get this far.
        QCOMPARE(seen, opened.isEmpty() ? QStringList() : QStringList{opened});
        QCOMPARE(shown, !hinted ? QStringList()
                                : QStringList{"Скачивается новая версия: распакуйте архив "
                                              "поверх старого и запустите tamrik.exe"});
        setUrlOpener({});
    }
};

// Makes a QCoreApplication, so the tests run without a display while the awaited calls still have
// an event loop to use.
QTEST_GUILESS_MAIN(TestValues)
#include "test_values.moc"
