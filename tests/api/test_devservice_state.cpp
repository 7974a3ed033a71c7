// The development service's own rules over time, with its clock moved by hand: the trial,
// one-time codes, payment marks, the device limit, the hand-set states, and state kept
// across a restart.
#include "service.h"

#include <QTemporaryDir>
#include <QTest>

using namespace devservice;

namespace {

// Drives a Service in-process: call() hands a built Request straight to handle(), with no socket
// between. The member order matters. The folder and clock exist before the constructor runs
// restart(), and the service is destroyed before the folder it was given is removed.
struct Fixture {
    QTemporaryDir dir;
    // A fixed start in UTC, so addDays(1) is exactly 24 hours, with no daylight-saving shift to
    // upset the day counts.
    QDateTime clock = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
    std::unique_ptr<Service> service;

    Fixture() { restart(); }
    void restart() {
        Settings s;
        s.stateDir = dir.path();
        s.origin = "https://127.0.0.1:9";
        s.supportReplyMs = 10;
        s.paymentConfirmMs = 60000;
        // The new Service is constructed before the assignment destroys the old one, so on a
        // restart only what is already in the state folder can carry over; anything written by the
        // old destructor would come too late.
        service = std::make_unique<Service>(s);
        // Reads the member on each call, so a test moves time just by assigning f.clock. The
        // capture ties the service to this Fixture's address.
        service->now = [this] { return clock; };
    }
    Json call(const char* method, const QString& target, const Json& body = Json(),
              int* status = nullptr) {
        Request r;
        r.method = method;
        // The host is filler that lets QUrl split the target: "/app/xray/T?ads=1" gives the path
        // "/app/xray/T" and the query "ads=1".
        const QUrl url("https://h" + target);
        r.path = url.path();
        r.query = QUrlQuery(url);
        if (!body.is_null())
            r.body = QByteArray::fromStdString(body.dump());
        const Response resp = service->handle(r);
        if (status)
            *status = resp.status;
        // With exceptions off, an empty or non-JSON body gives a discarded value instead of
        // throwing, so status() can be used whatever the body holds.
        return Json::parse(resp.body.begin(), resp.body.end(), nullptr, false);
    }
    int status(const char* method, const QString& target, const Json& body = Json()) {
        int st = 0;
        call(method, target, body, &st);
        return st;
    }
    // Registers a computer; gives token and login.
    std::pair<QString, QString> registerOne(char digit = 'a') {
        // The device id is 64 copies of one digit, so calling again with the same digit stands for
        // the same computer, and another digit for a different one.
        const Json r = call("POST", "/app/register",
                            {{"device", std::string(64, digit)},
                             {"platform", "windows"},
                             {"name", "Windows"},
                             {"consent", true}});
        const QUrl link(QString::fromStdString(r["url"].get<std::string>()));
        // The path starts with a slash, so field 0 is empty and field 1 is the first segment; the
        // token is everything from field 2 on. The login is the link's "d" parameter.
        return {link.path().section('/', 2), QUrlQuery(link).queryItemValue("d")};
    }
};

} // namespace

class TestDevServiceState : public QObject {
    Q_OBJECT

private slots:
    void trialRunsOutAfterSevenDays() {
        Fixture f;
        const auto [token, login] = f.registerOne();
        const QString info = "/app/info/" + token + "?d=" + login;
        QVERIFY(f.call("GET", info)["trial"] == true);
        QVERIFY(f.call("GET", info)["days_left"] == 7);
        // Six days and an hour in, 23 hours of the trial are left and still count as one day: part
        // days round up. The next step of a day lands an hour past the end.
        f.clock = f.clock.addDays(6).addSecs(3600);
        QVERIFY(f.call("GET", info)["days_left"] == 1);
        QCOMPARE(f.status("GET", "/app/xray/" + token), 200);
        f.clock = f.clock.addDays(1);
        const Json late = f.call("GET", info);
        QVERIFY(late["blocked"] == true && late["days_left"] == 0 && late["trial"] == false);
        int st = 0;
        const Json refused = f.call("GET", "/app/xray/" + token + "?ads=1", Json(), &st);
        QCOMPARE(st, 403);
        QVERIFY(refused["ok"] == false && refused["msg"].is_string());
    }

    void codesAreSingleUseForADay() {
        Fixture f;
        const auto [token, login] = f.registerOne();
        const std::string first =
            f.call("POST", "/app/device/" + token, {{"name", "Ноутбук"}})["code"];
        // Issued at the same moment as the first code but never redeemed, so its refusal below can
        // only come from age, not from use.
        const std::string second =
            f.call("POST", "/app/devcode/" + token, {{"login", login.toStdString()}})["code"];
        QCOMPARE(f.status("POST", "/app/code", {{"code", first}}), 200);
        QCOMPARE(f.status("POST", "/app/code", {{"code", first}}), 400); // used
        f.clock = f.clock.addSecs(24 * 3600 + 1);
        QCOMPARE(f.status("POST", "/app/code", {{"code", second}}), 400); // past its day
        QCOMPARE(f.status("POST", "/app/devcode/" + token, {{"login", "nobody"}}), 404);
    }

    void paymentMarkIsConfirmedLater() {
        Fixture f;
        const auto [token, login] = f.registerOne();
        const QString info = "/app/info/" + token + "?d=" + login;
        QVERIFY(f.call("POST", "/app/paid/" + token)["ok"] == true);
        QVERIFY(f.call("GET", info)["paid_req"] == true);
        // One second past the fixture's 60000 ms confirmation delay.
        f.clock = f.clock.addSecs(61);
        const Json after = f.call("GET", info);
        QVERIFY(after["paid_req"] == false && after["trial"] == false);
        // 61 seconds have gone from the 37 days, and the part day left rounds up to a whole one.
        QVERIFY(after["days_left"] == 37); // the trial's seven, then thirty paid
        QCOMPARE(after["notices"].size(), size_t(2));
    }

    void deviceLimitAndExtraPrice() {
        Fixture f;
        const auto [token, login] = f.registerOne();
        const QString info = "/app/info/" + token + "?d=" + login;
        // Registration already made device 1, so i is the number of the device about to be added:
        // 2 to 5 cost nothing extra, 6 and 7 show 150, and after 7 the account is full.
        for (int i = 2; i <= 7; ++i) {
            const Json before = f.call("GET", info);
            QVERIFY(before["can_add"] == true);
            QVERIFY(before["extra_price"] == (i > 5 ? 150 : 0));
            QCOMPARE(f.status("POST", "/app/device/" + token, {{"name", ""}}), 200);
        }
        const Json full = f.call("GET", info);
        QVERIFY(full["can_add"] == false);
        QCOMPARE(full["logins"].size(), size_t(7));
        // The loop sent empty names; they are accepted and replaced by this default.
        QVERIFY(full["logins"][6]["name"] == "Устройство");
        QCOMPARE(f.status("POST", "/app/device/" + token, {{"name", "Ещё"}}), 403);
    }

    void handSetStatesAndRestart() {
        Fixture f;
        const auto [token, login] = f.registerOne();
        const QString info = "/app/info/" + token + "?d=" + login;
        QCOMPARE(f.status("POST", "/dev/" + token,
                          {{"manual_block", true}, {"notice", "Плановые работы"}}),
                 200);
        // Refused although the trial is still running: the manual block alone is enough.
        QCOMPARE(f.status("GET", "/app/xray/" + token), 403);
        QVERIFY(f.call("GET", info)["manual_block"] == true);
        // Sets free and expire together to show that free wins: the account is not blocked, and
        // days_left is left out rather than zero.
        QCOMPARE(f.status("POST", "/dev/" + token,
                          {{"manual_block", false}, {"free", true}, {"expire", true}}),
                 200);
        const Json free = f.call("GET", info);
        QVERIFY(free["free"] == true && free["blocked"] == false && !free.contains("days_left"));
        QCOMPARE(f.status("GET", "/app/xray/" + token), 200);

        f.restart(); // the same state folder
        QVERIFY(f.call("GET", info)["free"] == true);
        QCOMPARE(f.registerOne(),
                 std::make_pair(token, login)); // the same computer, the same account
        // Without confirmation nothing is deleted, which the 200 on the next line depends on.
        QCOMPARE(f.status("POST", "/app/delete/" + token, {{"confirm", false}}), 400);
        QCOMPARE(f.status("POST", "/app/delete/" + token, {{"confirm", true}}), 200);
        QCOMPARE(f.status("GET", info), 404);
        QVERIFY(f.registerOne() != std::make_pair(token, login)); // a new account after deletion
    }

    // The first three rows each break one rule and keep the rest valid; the upper-case id, for
    // instance, has the full 64 characters.
    void refusesBadRegistrations_data() {
        QTest::addColumn<QString>("body");
        QTest::newRow("no consent")
            << R"({"device":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","consent":false})";
        QTest::newRow("short device") << R"({"device":"abc","consent":true})";
        QTest::newRow("upper-case device")
            << R"({"device":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","consent":true})";
        QTest::newRow("not json") << "device=a";
    }
    void refusesBadRegistrations() {
        QFETCH(QString, body);
        Fixture f;
        // Built by hand because call() takes Json and would serialise "device=a" into a valid JSON
        // string.
        Request r;
        r.method = "POST";
        r.path = "/app/register";
        r.body = body.toUtf8();
        const Response resp = f.service->handle(r);
        QCOMPARE(resp.status, 400);
        const Json j = Json::parse(resp.body.toStdString());
        QVERIFY(j["ok"] == false && j["msg"].is_string());
    }

    void pagesAndCheck() {
        Fixture f;
        Request r;
        r.method = "GET";
        for (const auto& [path, status, type] : std::vector<std::tuple<QString, int, QByteArray>>{
                 {"/generate_204", 204, ""},
                 {"/privacy", 200, "text/html; charset=utf-8"},
                 {"/download/tamrik-windows.zip", 200, "application/zip"},
                 {"/nothing", 404, "application/json; charset=utf-8"}}) {
            r.path = path;
            const Response resp = f.service->handle(r);
            QCOMPARE(resp.status, status);
            QCOMPARE(resp.contentType, type);
        }
        r.path = "/download/tamrik-windows.zip";
        // The signature that opens a ZIP file's first entry, so the body is an archive in fact and
        // not just by its content type.
        QVERIFY(f.service->handle(r).body.startsWith("PK\x03\x04"));
    }
};

QTEST_GUILESS_MAIN(TestDevServiceState)
#include "test_devservice_state.moc"
