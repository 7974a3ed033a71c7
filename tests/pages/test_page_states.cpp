// The secondary screens' controllers against the in-process HTTPS service (and, for the
// failure texts, the scripted one the home controller may hand in): which request
// each tap sends, what the screen shows and says afterwards, one server action at a time
// on the devices screen, the chat's poll and send, the log's copy and send, and that
// nothing shows once the user has left a screen.
#include "await.h"
#include "model_signals.h"
#include "pages/chat_state.h"
#include "pages/devices_state.h"
#include "pages/log_state.h"
#include "pages_fixture.h"
#include "scripted_service.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>

using namespace pagestest;
using tamrik::test::await;

namespace {

// Position in this list is the index the devices screen's actions take: 0 is login L1, 1 is login
// L2. Only the first carries "current", and its heading then gets the suffix "· это устройство",
// while "Телефон" is shown bare.
const char* twoLogins = R"({"ok":true,"cisco":true,"logins":[
    {"name":"Ноутбук","login":"L1","current":true},{"name":"Телефон","login":"L2"}]})";

Info record(const char* json) {
    return Info(Json::parse(json));
}

// Returns a copy of the headings, so a test can take one before an action and compare it with the
// list afterwards.
QStringList headings(DevicesState& page) {
    QStringList out;
    for (const DeviceRow& row : page.devices()->rows())
        out << row.heading;
    return out;
}

// The arguments of each showCode request.
QList<QStringList> codes(const QSignalSpy& spy) {
    // Each entry holds the title, the code as the service sent it, and the code as displayed.
    // Eight digits are displayed in two groups, "12345678" as "1234 5678", while the six-digit and
    // four-digit codes used here stay in one piece.
    QList<QStringList> out;
    for (const auto& args : spy)
        out << QStringList{args[0].toString(), args[1].toString(), args[2].toString()};
    return out;
}

// The text goes into the JSON unescaped, so a quote, a backslash or a line break in it would make
// the whole reply unreadable. Keep the texts passed here plain.
QString chatLine(const char* from, const char* text) {
    return QString(R"({"from":"%1","text":"%2"})").arg(from, text);
}
// An empty list joins to nothing and gives "messages":[], which is still a valid reply: a
// conversation without messages, not a failure.
QByteArray chatReply(const QStringList& messages) {
    return (R"({"ok":true,"messages":[)" + messages.join(',') + "]}").toUtf8();
}

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for its
// namesake. Tests that talk to a service build their own, so request counts start from zero in
// each. The clipboard is shared by the whole process, so a test must not rely on what it held
// before.
class TestPageStates : public QObject {
    Q_OBJECT

private slots:
    // ---- Devices ----

    void loginCodeRunsOneActionAtATime() {
        HttpsService svc;
        Reply slow = Reply::json(200, R"({"ok":true,"code":"12345678"})");
        // The reply is held back for 150 ms, so the first action is still under way when the next
        // three taps arrive.
        slow.delayMs = 150;
        svc.server.on("POST", "/app/devcode/tok", slow);
        DevicesState page(svc.client(), svc.access(), record(twoLogins), quick());
        QSignalSpy changed(&page, &DevicesState::busyChanged);
        QSignalSpy shown(&page, &DevicesState::showCode);
        ToastLog toasts(page);

        // askCode only starts the action and returns, as a tap does, which is why the test then
        // waits on busy. loginCode, used further down, gives back something to await.
        page.askCode(1);
        QVERIFY(page.busy());
        QCOMPARE(changed.count(), 1); // the buttons turn disabled at once
        page.askCode(0);              // dropped: one action runs
        page.openCisco(0);            // dropped too
        page.addNamed("Планшет");     // and this
        QTRY_VERIFY(!page.busy());
        // Counts requests to every path, not just the code's. Had the Cisco or the add tap got
        // through, it would have gone to a path of its own and shown up here.
        QCOMPARE(svc.server.requests().size(), 1);
        QCOMPARE(svc.texts("/app/devcode/tok", "login"), QStringList{"L2"});
        QCOMPARE(codes(shown), (QList<QStringList>{{"Телефон", "12345678", "1234 5678"}}));
        QCOMPARE(toasts.seen, QStringList{});

        // Free again: the next tap goes out.
        svc.server.on("POST", "/app/devcode/tok",
                      Reply::json(200, R"({"ok":true,"code":"987654"})"));
        // Index 0 this time, so the request names L1. The second code has six digits and is
        // displayed as it came, without the gap an eight-digit one gets.
        await(page.loginCode(0));
        QCOMPARE(svc.texts("/app/devcode/tok", "login"), (QStringList{"L2", "L1"}));
        QCOMPARE(codes(shown).last(), (QStringList{"Ноутбук", "987654", "987654"}));
    }

    // Each row names the action, the reply it meets and the one toast expected. Status 0 is no
    // HTTP status but this table's mark for "the service can't be reached".
    void failedActionsSayWhyAndOpenNothing_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        QTest::newRow("code refused")
            << "code" << 403 << QByteArray(R"({"ok":false,"msg":"Нет доступа"})") << "Нет доступа";
        // The service's message may begin with "Exception: ". The toast shows only what follows,
        // so "Exception: Вход не найден" is read by the user as "Вход не найден".
        QTest::newRow("code: the marker goes")
            << "code" << 400 << QByteArray(R"({"ok":false,"msg":"Exception: Вход не найден"})")
            << "Вход не найден";
        QTest::newRow("cisco refused")
            << "cisco" << 403 << QByteArray(R"({"ok":false,"msg":"Cisco недоступен"})")
            << "Cisco недоступен";
        // Here the service reports success and the refusal is the app's own: an address that isn't
        // a web one is not opened, and the toast says so.
        QTest::newRow("cisco page that is no web address")
            << "cisco" << 200 << QByteArray("{\"ok\":true,\"url\":\"file:/etc/passwd\"}")
            << "Не получилось открыть адрес: это не веб-адрес";
        QTest::newRow("add refused")
            << "add" << 402 << QByteArray(R"({"ok":false,"msg":"Лимит устройств"})")
            << "Лимит устройств";
        // The body isn't JSON, so there is no message to quote. The toast falls back on a general
        // text that includes the HTTP status, here 502.
        QTest::newRow("unreadable reply")
            << "add" << 502 << QByteArray("<html>") << "Сервер ответил непонятно (код 502)";
        QTest::newRow("no service") << "code" << 0 << QByteArray() << "Нет связи с сервером";
    }
    void failedActionsSayWhyAndOpenNothing() {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HttpsService svc;
        svc.server.setReply(Reply::json(status, body));
        // With status 0 the page is given an address where nothing answers, and the reply set on
        // the server above is never asked for.
        DevicesState page(svc.client(), status ? svc.access() : nowhere(), record(twoLogins), quick());
        QSignalSpy shown(&page, &DevicesState::showCode);
        ToastLog toasts(page);
        // Taken before the action, because the add action is the one that could change the list.
        const QStringList before = headings(page);
        if (action == "code")
            await(page.loginCode(0));
        else if (action == "cisco")
            await(page.ciscoPage(0));
        else
            await(page.addDevice("Планшет"));
        // QTEST compares with the "toast" column of the current row. Joining with '|' makes a
        // second toast, or none at all, fail the comparison as well.
        QTEST(toasts.seen.join('|'), "toast");
        QCOMPARE(shown.count(), 0);
        // The fixture records each address the app asks to open. This must stay empty in the file:
        // row too, where the service itself answered with success.
        QCOMPARE(svc.opened, QStringList{});
        QCOMPARE(headings(page), before);
        QVERIFY(!page.busy());
        QCOMPARE(svc.to("/app/info/tok").size(), 0); // a failed add reloads nothing
    }

    void ciscoOpensTheSetupPageEvenAfterLeaving() {
        HttpsService svc;
        // The slashes arrive escaped as \/, which JSON allows. The address compared below has
        // plain slashes, so the test also proves it is taken from the parsed value and not from
        // the raw body.
        Reply slow =
            Reply::json(200, "{\"ok\":true,\"url\":\"https:\\/\\/vpn.example/setup?k=1\"}");
        slow.delayMs = 100;
        svc.server.on("POST", "/app/cisco/tok", slow);
        // Held by pointer so that the controller can be destroyed in the middle of an action.
        auto page = std::make_unique<DevicesState>(svc.client(), svc.access(), record(twoLogins), quick());
        await(page->ciscoPage(1));
        QCOMPARE(svc.texts("/app/cisco/tok", "login"), QStringList{"L2"});
        QCOMPARE(svc.opened, QStringList{"https://vpn.example/setup?k=1"});

        // The user leaves, the controller goes; the late page is still opened.
        page->openCisco(0);
        // The order matters: the request starts while the screen is open, then the screen closes,
        // then the controller is freed, all before the 100 ms reply. The second opened address
        // must therefore come from an action that outlives its controller. This differs from codes
        // and toasts, which are dropped after a close.
        page->close();
        page.reset();
        QTRY_COMPARE(svc.opened.size(), 2);
    }

    // Only the ends of the typed name are trimmed, the space inside "Ноутбук мамы" stays. A name
    // with nothing left after trimming is sent as "Устройство", so the service does not get an
    // empty one.
    void addingNamesTheDeviceReloadsAndShowsItsCode_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("trimmed") << " \tНоутбук мамы \n"
                                 << "Ноутбук мамы";
        QTest::newRow("empty") << ""
                               << "Устройство";
        QTest::newRow("blank") << "  \n "
                               << "Устройство";
    }
    void addingNamesTheDeviceReloadsAndShowsItsCode() {
        QFETCH(QString, typed);
        HttpsService svc;
        svc.server.on("POST", "/app/device/tok",
                      Reply::json(200, R"({"ok":true,"code":"55556666"})"));
        // The reloaded record differs from the starting one in three ways that the checks rely on:
        // a third login, no "current" mark, and can_add set to false. The headings can match only
        // if the whole list was replaced.
        svc.server.on("GET", "/app/info/tok",
                      Reply::json(200, R"({"ok":true,"can_add":false,"logins":[{"name":"Ноутбук"},
                                          {"name":"Телефон"},{"name":"Новый","login":"L3"}]})"));
        DevicesState page(svc.client(), svc.access(), record(twoLogins), quick());
        QSignalSpy shown(&page, &DevicesState::showCode);
        await(page.addDevice(typed));
        QTEST(svc.texts("/app/device/tok", "name").join('|'), "sent");
        QCOMPARE(svc.to("/app/info/tok").size(), 1);
        // The reload identifies the device by the d parameter, 64 letters b in these tests.
        QCOMPARE(svc.to("/app/info/tok")[0].query, QByteArray("d=" + QByteArray(64, 'b')));
        QCOMPARE(headings(page), (QStringList{"Ноутбук", "Телефон", "Новый"}));
        QVERIFY(!page.canAdd());
        // The title says that a device was added, unlike loginCode, which puts the login's name
        // there.
        QCOMPARE(codes(shown),
                 (QList<QStringList>{{"Устройство добавлено", "55556666", "5555 6666"}}));
        QVERIFY(!page.busy());
    }

    // Two ways for the reload to fail: an error status, and a 200 whose body isn't JSON. The
    // second contains a device name, which must not be mistaken for a list.
    void aFailedOrUnreadableReloadKeepsTheListAndStillShowsTheCode_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"ok":false,"msg":"упал"})");
        QTest::newRow("unreadable") << 200 << QByteArray("<html>Ноутбук</html>");
    }
    void aFailedOrUnreadableReloadKeepsTheListAndStillShowsTheCode() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HttpsService svc;
        svc.server.on("POST", "/app/device/tok", Reply::json(200, R"({"ok":true,"code":"1234"})"));
        svc.server.on("GET", "/app/info/tok", Reply::json(status, body));
        DevicesState page(svc.client(), svc.access(), record(twoLogins), quick());
        QSignalSpy shown(&page, &DevicesState::showCode);
        ToastLog toasts(page);
        await(page.addDevice("Планшет"));
        // The suffix "· это устройство" shows this is still the list from twoLogins, neither
        // emptied nor partly replaced.
        QCOMPARE(headings(page), (QStringList{"Ноутбук · это устройство", "Телефон"}));
        QCOMPARE(codes(shown), (QList<QStringList>{{"Устройство добавлено", "1234", "1234"}}));
        // A failed reload is not reported because the add itself succeeded: the device exists and
        // its code is on the screen. An error text here would suggest the opposite.
        QCOMPARE(toasts.seen, QStringList{}); // silent
    }

    void leavingDuringAnActionShowsNothing() {
        HttpsService svc;
        Reply slow = Reply::json(200, R"({"ok":true,"code":"12345678"})");
        slow.delayMs = 100;
        svc.server.on("POST", "/app/devcode/tok", slow);
        // A refusal is prepared for the add so that, if the closed screen did send it, the mistake
        // would show twice: as a request and as a toast.
        Reply refused = Reply::json(403, R"({"ok":false,"msg":"Нет доступа"})");
        refused.delayMs = 100;
        svc.server.on("POST", "/app/device/tok", refused);
        DevicesState page(svc.client(), svc.access(), record(twoLogins), quick());
        QSignalSpy shown(&page, &DevicesState::showCode);
        QSignalSpy asked(&page, &DevicesState::askName);
        ToastLog toasts(page);
        // The action is started and kept, the screen is closed, and only then is the action
        // awaited. By the time of the checks the reply has been handled, so the silence isn't just
        // a reply that had not come yet.
        auto code = page.loginCode(0);
        page.close();
        await(std::move(code));
        await(page.addDevice("x")); // not even started once the screen is gone
        page.add();
        QCOMPARE(shown.count(), 0);
        QCOMPARE(asked.count(), 0);
        QCOMPARE(toasts.seen, QStringList{});
        QCOMPARE(svc.to("/app/device/tok").size(), 0);
    }

    void theAddButtonAsksForANameUnlessBusy() {
        HttpsService svc;
        Reply slow = Reply::json(200, R"({"ok":true,"code":"1"})");
        slow.delayMs = 100;
        svc.server.on("POST", "/app/devcode/tok", slow);
        // This record has a price and no logins. An extra_price of 150 becomes "+150 ₽ в месяц,
        // срок общий."
        DevicesState page(svc.client(), svc.access(), record(R"({"extra_price":150})"), quick());
        QSignalSpy asked(&page, &DevicesState::askName);
        QCOMPARE(page.priceLine(), QString("+150 ₽ в месяц, срок общий."));
        // add sends nothing by itself, it only emits askName.
        page.add();
        QCOMPARE(asked.count(), 1);
        DevicesState busy(svc.client(), svc.access(), record(twoLogins), quick());
        QSignalSpy busyAsked(&busy, &DevicesState::askName);
        busy.askCode(0);
        busy.add();
        QCOMPARE(busyAsked.count(), 0);
        // Lets the delayed action finish before the page and the service go out of scope.
        QTRY_VERIFY(!busy.busy());
    }

    void copyPutsTheCodeItselfOnTheClipboard() {
        HttpsService svc;
        DevicesState page(svc.client(), svc.access(), record(twoLogins), quick());
        // The clipboard gets the digits without the gap that the displayed form "1234 5678" has,
        // so they can be pasted into a field as they are.
        page.copyCode("12345678");
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("12345678"));
    }

    // A list of another kind is said to be unreadable, room for more is not guessed from
    // it; the rest of the screen works.
    void aFieldOfTheWrongKindReadsAsAbsent() {
        HttpsService svc;
        DevicesState page(svc.client(), svc.access(), record(R"({"logins":"x","cisco":true})"), quick());
        QCOMPARE(page.devices()->rowCount(), 0);
        QCOMPARE(page.listNote(),
                 QString("Список устройств не удалось прочитать — откройте экран позже"));
        QVERIFY(!page.canAdd());
        QVERIFY(page.cisco());
    }

    // ---- Support chat ----

    void chatLoadsAtOnceThenPollsUntilClosed() {
        HttpsService svc;
        svc.server.on("GET", "/app/chat/tok",
                      Reply::json(200, chatReply({chatLine("me", "Не работает"),
                                                  chatLine("support", "Перезапустите"),
                                                  chatLine("me", "Помогло")})));
        // The constructor starts both the polling and the first load. The reply can only be
        // handled once the event loop runs, so the conversation is still empty on the next lines.
        ChatState chat(svc.client(), svc.access(), quick());
        QVERIFY(chat.polling());
        QVERIFY(chat.empty());
        QTRY_VERIFY(!chat.empty());
        // Newest first, for a list laid out from the bottom.
        const MessageList& list = *chat.messages();
        // Reads through the model's data call and roles, the way a view does. The reply lists
        // messages oldest first, so its third message is row 0 and its first is row 2.
        auto shown = [&](int row, int role) { return list.data(list.index(row), role); };
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(shown(0, MessageList::TextRole).toString(), QString("Помогло"));
        QCOMPARE(shown(2, MessageList::TextRole).toString(), QString("Не работает"));
        QCOMPARE(shown(1, MessageList::FromUserRole).toBool(), false);
        QCOMPARE(shown(2, MessageList::FromUserRole).toBool(), true);
        // One request is the opening load, so three prove that at least two polls followed it.
        QVERIFY(svc.server.waitForRequests(3));

        chat.close();
        QVERIFY(!chat.polling());
        // No poll starts after the close. An exchange already under way may still reach the
        // service, however late; then the requests stop: the count holds still for several
        // poll periods, where a poll left running would add one every period.
        const int period = quick().chatPollMs;
        auto seen = svc.server.requests().size();
        QElapsedTimer still;
        still.start();
        // Each new request restarts the clock, so the wait ends only after five poll periods in a
        // row without one. If requests keep coming, it gives up after 10 seconds and the test
        // fails.
        const bool stopped = QTest::qWaitFor(
            [&] {
                if (svc.server.requests().size() != seen) {
                    seen = svc.server.requests().size();
                    still.restart();
                }
                return still.elapsed() >= 5 * period;
            },
            10000);
        QVERIFY2(stopped, "the chat kept asking the service after it was closed");
    }

    // Every poll brings the whole conversation; the list takes only what changed: polls
    // that bring nothing new announce nothing, a new message adds one row (the newest is
    // row 0), and "empty" changes with the first message.
    void aPollAddsOnlyTheNewMessages() {
        HttpsService svc;
        QStringList lines;
        // The reply is built from the list at the moment of each request, so changing the list
        // between polls changes what the next poll brings.
        svc.server.setHandler(
            [&](const tamrik::test::Request&) { return Reply::json(200, chatReply(lines)); });
        ChatState chat(svc.client(), svc.access(), quick());
        QSignalSpy emptyChanged(&chat, &ChatState::emptyChanged);
        ModelSignals told(*chat.messages());
        // Waits for that many requests beyond those already received, so each use covers fresh
        // polls.
        auto polls = [&](int more) {
            return svc.server.waitForRequests(int(svc.server.requests().size()) + more);
        };
        QVERIFY(polls(3));
        QCOMPARE(told.seen, QStringList{});

        lines << chatLine("support", "Здравствуйте");
        QTRY_COMPARE(chat.messages()->rowCount(), 1);
        QVERIFY(!chat.empty());
        QVERIFY(polls(3));
        lines << chatLine("me", "Спасибо");
        QTRY_COMPARE(chat.messages()->rowCount(), 2);
        QVERIFY(polls(3));
        // Both messages went in at row 0, the second pushing the first down. The polls in between
        // brought the same conversation and left no trace: no reset, no removal, no data change.
        QCOMPARE(told.seen, (QStringList{"inserted 0..0", "inserted 0..0"}));
        QCOMPARE(emptyChanged.count(), 1);
        // conversation() gives the messages oldest first, the reverse of the model's rows.
        QCOMPARE(chat.messages()->conversation(),
                 (std::vector<Bubble>{{"Здравствуйте", false}, {"Спасибо", true}}));

        lines.clear(); // the service forgot the conversation
        QTRY_VERIFY(chat.empty());
        // Both rows leave in one removal, 0..1. The "empty" flag has now changed twice: with the
        // first message and with this clearing.
        QCOMPARE(told.seen.last(), QString("removed 0..1"));
        QCOMPARE(emptyChanged.count(), 2);
        chat.close();
    }

    void aFailingChatKeepsTheLastMessagesSilently_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"ok":false,"msg":"упал"})");
        QTest::newRow("unreadable") << 200 << QByteArray("not json");
        // The JSON is valid and says ok, but the message is a number. Such a reply must count as a
        // failure and not as an empty conversation, which would wipe the list.
        QTest::newRow("messages of the wrong kind")
            << 200 << QByteArray(R"({"ok":true,"messages":[1]})");
    }
    void aFailingChatKeepsTheLastMessagesSilently() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Before the service, so a request answered while it shuts down finds them.
        const QByteArray good = chatReply({chatLine("support", "Здравствуйте")});
        bool down = false;
        HttpsService svc;
        svc.server.setHandler([&](const tamrik::test::Request&) {
            return down ? Reply::json(status, body) : Reply::json(200, good);
        });
        ChatState chat(svc.client(), svc.access(), quick());
        ToastLog toasts(chat);
        QTRY_VERIFY(!chat.empty());
        // Attached after the first load, so the insertion of the good message isn't counted and
        // any entry comes from the failing polls.
        ModelSignals changed(*chat.messages());
        down = true;
        // Counted from the moment the service goes down. Three more requests make sure the checks
        // come after failing polls and not just after a good one.
        const auto seen = svc.server.requests().size();
        QVERIFY(svc.server.waitForRequests(seen + 3));
        QCOMPARE(chat.messages()->conversation(), (std::vector<Bubble>{{"Здравствуйте", false}}));
        QCOMPARE(changed.seen, QStringList{});
        QCOMPARE(toasts.seen, QStringList{});
    }

    void sendingTrimsPostsOnceClearsAndReloads() {
        HttpsService svc;
        QStringList said;
        // A tiny chat service: a POST is remembered, a GET returns everything remembered so far. A
        // sent message can therefore reach the list only through a reload that follows the POST.
        svc.server.setHandler([&](const tamrik::test::Request& r) {
            if (r.method == "POST") {
                said << QString::fromStdString(Json::parse(r.body.constData())["text"]);
                Reply ok = Reply::json(200, R"({"ok":true})");
                ok.delayMs = 80;
                return ok;
            }
            QStringList lines;
            for (const QString& s : said)
                lines << chatLine("me", s.toUtf8().constData());
            return Reply::json(200, chatReply(lines));
        });
        PageTiming slowPoll = quick();
        slowPoll.chatPollMs = 60000; // only the opening load and the reload after the send
        ChatState chat(svc.client(), svc.access(), slowPoll);
        // The opening load must have reached the service before anything is sent, otherwise it
        // could bring the new message itself and the reload would prove nothing.
        QTRY_COMPARE(svc.server.requests().size(), 1);
        QVERIFY(chat.empty());

        chat.setInput("  \n \t");
        chat.send(); // blank: nothing goes out
        QVERIFY(!chat.sending());

        chat.setInput("\n  Не грузит сайты  \n");
        chat.send();
        QVERIFY(chat.sending());
        // sending is still true because the reply takes 80 ms. The single entry in said, checked
        // below, shows that this press was dropped.
        chat.send(); // a second press while sending does nothing
        QTRY_VERIFY(!chat.sending());
        QCOMPARE(said, QStringList{"Не грузит сайты"});
        QCOMPARE(chat.input(), QString());
        // The reload after the send shows the message, and it came before sending cleared.
        QCOMPARE(chat.messages()->conversation(), (std::vector<Bubble>{{"Не грузит сайты", true}}));
        // The opening GET, one POST and the reload GET. The blank text and the second press added
        // nothing.
        QCOMPARE(svc.server.requests().size(), 3);
        QCOMPARE(svc.server.requests().last().method, QByteArray("GET"));
    }

    void aFailedSendSaysWhyAndKeepsTheText_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        QTest::newRow("refused") << 429 << QByteArray(R"({"ok":false,"msg":"Слишком часто"})")
                                 << "Не отправилось: Слишком часто";
        // With no message in the refusal the toast still gives a reason, the general "Ошибка
        // сервера".
        QTest::newRow("refused without a message")
            << 500 << QByteArray(R"({"ok":false})") << "Не отправилось: Ошибка сервера";
        QTest::newRow("no service") << 0 << QByteArray() << "Не отправилось: Нет связи с сервером";
    }
    void aFailedSendSaysWhyAndKeepsTheText() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HttpsService svc;
        // The chat's own load gets a good, empty reply, so the toast can only come from the send.
        svc.server.on("GET", "/app/chat/tok", Reply::json(200, R"({"ok":true,"messages":[]})"));
        svc.server.on("POST", "/app/chat/tok", Reply::json(status, body));
        ChatState chat(svc.client(), status ? svc.access() : nowhere(), quick());
        ToastLog toasts(chat);
        chat.setInput("Вопрос ");
        await(chat.sendNow());
        QTEST(toasts.seen.join('|'), "toast");
        // The trailing space is still there. Trimming applies to what is sent, while the input
        // keeps the user's text exactly, ready for another try.
        QCOMPARE(chat.input(), QString("Вопрос "));
        QVERIFY(!chat.sending());
    }

    // Whatever a screen's action met, a refusal of the service or a failure of the app's
    // own, it shows the error text (the first "Exception: " dropped) after its own words.
    void eachScreenShowsTheErrorText_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("refusal");
        QTest::addColumn<QString>("toast");
        // Five actions with two kinds of failure make ten rows. The devices screen shows the error
        // text alone; the chat puts "Не отправилось: " before it and the log "Не получилось: ".
        for (const bool refusal : {true, false}) {
            const char* kind = refusal ? "refusal" : "own failure";
            QTest::addRow("code, %s", kind) << "code" << refusal << "Вход не найден";
            QTest::addRow("cisco, %s", kind) << "cisco" << refusal << "Вход не найден";
            QTest::addRow("add, %s", kind) << "add" << refusal << "Вход не найден";
            QTest::addRow("chat, %s", kind) << "chat" << refusal << "Не отправилось: Вход не найден";
            QTest::addRow("log, %s", kind) << "log" << refusal << "Не получилось: Вход не найден";
        }
    }
    void eachScreenShowsTheErrorText() {
        QFETCH(QString, action);
        QFETCH(bool, refusal);
        tamrik::test::ScriptedService service;
        const std::exception_ptr failure =
            refusal ? tamrik::test::fail(ApiError("Exception: Вход не найден", 403))
                    : tamrik::test::fail(AppError("Exception: Вход не найден"));
        // The device failure serves the code, Cisco and add rows. The send failure serves both the
        // chat and the log, because the log is sent as a chat message.
        service.deviceFailure = failure;
        service.sendFailure = failure;
        const Access access{service.serviceUrl(), "tok", QString(64, u'b')};
        LogCore core;
        // The log needs something to send: a blank one would end in the toast about an empty log
        // without reaching the service's failure.
        core.text = "x ERROR";
        // The common base lets the toast recorder and the final close treat all three screens
        // alike. The casts further down are valid because the same action string chose the type
        // here.
        std::unique_ptr<PageState> page;
        if (action == "chat") {
            auto chat = std::make_unique<ChatState>(service, access, quick());
            chat->setInput("Вопрос");
            page = std::move(chat);
        } else if (action == "log") {
            page = std::make_unique<LogState>(service, access, core, quick());
            // Sending works on the log the screen has loaded, so the opening read has to happen
            // first.
            QTRY_COMPARE(core.reads, 1);
        } else {
            page = std::make_unique<DevicesState>(service, access, record(twoLogins), quick());
        }
        ToastLog toasts(*page);
        if (action == "code")
            await(static_cast<DevicesState&>(*page).loginCode(0));
        else if (action == "cisco")
            await(static_cast<DevicesState&>(*page).ciscoPage(0));
        else if (action == "add")
            await(static_cast<DevicesState&>(*page).addDevice("Планшет"));
        else if (action == "chat")
            await(static_cast<ChatState&>(*page).sendNow());
        else
            await(static_cast<LogState&>(*page).sendNow());
        QTEST(toasts.seen.join('|'), "toast");
        page->close();
    }

    void leavingTheChatDuringASendShowsNothing() {
        HttpsService svc;
        // A reply of 500 would raise a toast on an open screen, so an empty record below means the
        // close suppressed it.
        Reply slow = Reply::json(500, R"({"ok":false,"msg":"упал"})");
        slow.delayMs = 100;
        svc.server.on("POST", "/app/chat/tok", slow);
        auto chat = std::make_unique<ChatState>(svc.client(), svc.access(), quick());
        ToastLog toasts(*chat);
        chat->setInput("Вопрос");
        auto sending = chat->sendNow();
        chat->close();
        await(std::move(sending));
        QCOMPARE(toasts.seen, QStringList{});
        QCOMPARE(chat->toasts()->text(), QString());

        // The controller freed while the reply is still on its way.
        auto again = std::make_unique<ChatState>(svc.client(), svc.access(), quick());
        // The send has begun when the controller is destroyed, and the message must still reach
        // the service. The final wait of 150 ms is longer than the reply's 100 ms delay, so the
        // reply arrives while the test is still running and the controller is already gone.
        again->setInput("Ещё");
        again->send();
        again.reset();
        QTRY_COMPARE(svc.texts("/app/chat/tok"), (QStringList{"Вопрос", "Ещё"}));
        QTest::qWait(150);
    }

    // ---- Connection log ----

    void theLogLoadsOnOpeningAndOnRefresh() {
        HttpsService svc;
        LogCore core;
        core.text = "line 1\nline 2";
        LogState log(svc.client(), svc.access(), core, quick());
        QTRY_COMPARE(log.text(), QString("line 1\nline 2"));
        // shownText is the log itself while there is one. Only when the log is empty does it
        // become the hint checked below, and text stays empty then.
        QCOMPARE(log.shownText(), log.text());
        core.text = "";
        QCOMPARE(log.text(), QString("line 1\nline 2")); // the screen does not follow the log
        log.refresh();
        QTRY_VERIFY(log.empty());
        QCOMPARE(log.shownText(), QString("Журнал пуст. Включите подключение и откройте снова."));
        core.text = "again";
        // The core now has text but fails to read it. The screen must show neither the new text
        // nor an older one.
        core.broken = true;
        await(log.load());
        QVERIFY(log.empty()); // an unreadable log shows as an empty one
        // The opening load, the refresh and the direct load. The failed read counts too.
        QCOMPARE(core.reads, 3);
        QVERIFY(!LogState::monoFamily().isEmpty());
    }

    void copyTakesTheLogAsLoaded_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("lines") << "a ERROR\n\tb\n";
        QTest::newRow("empty") << "";
    }
    void copyTakesTheLogAsLoaded() {
        QFETCH(QString, text);
        HttpsService svc;
        LogCore core;
        core.text = text;
        LogState log(svc.client(), svc.access(), core, quick());
        QTRY_COMPARE(core.reads, 1);
        // A known value first, so the "empty" row proves that copying really replaced the
        // clipboard with an empty text. What is copied is the log, not the hint shown in its
        // place.
        QGuiApplication::clipboard()->setText("before");
        ToastLog toasts(log);
        log.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(toasts.seen, QStringList{"Скопировано"});
    }

    // The message holds only the warning and error lines, joined without a final line break. When
    // there are none, the log is sent as it stands, here with its final line break. A log of
    // nothing but white space posts nothing and gets its own toast.
    void sendingTheLogPostsItsTroubleLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("toast");
        QTest::newRow("trouble lines")
            << "ok\n2026/12/20 [Warning] WARN dns slow\nok\n[Error] failed to dial ERROR\n"
            << QStringList{"🛠 Журнал подключения:\n"
                           "2026/12/20 [Warning] WARN dns slow\n"
                           "[Error] failed to dial ERROR"}
            << "Отправлено в поддержку";
        QTest::newRow("no trouble: the tail")
            << "started\nlistening\n"
            << QStringList{"🛠 Журнал подключения:\nstarted\nlistening\n"}
            << "Отправлено в поддержку";
        QTest::newRow("empty") << "" << QStringList{}
                               << "Журнал пуст — включите подключение и повторите";
        QTest::newRow("blank only")
            << " \n\t\n  " << QStringList{} << "Журнал пуст — включите подключение и повторите";
    }
    void sendingTheLogPostsItsTroubleLines() {
        QFETCH(QString, text);
        HttpsService svc;
        svc.server.on("POST", "/app/chat/tok", Reply::json(200, R"({"ok":true})"));
        LogCore core;
        core.text = text;
        LogState log(svc.client(), svc.access(), core, quick());
        QTRY_COMPARE(core.reads, 1);
        ToastLog toasts(log);
        await(log.sendNow());
        QTEST(svc.texts("/app/chat/tok"), "sent");
        QTEST(toasts.seen.join('|'), "toast");
        // The prefix is the emoji alone, with no variation selector after it.
        if (!svc.to("/app/chat/tok").isEmpty())
            QVERIFY(svc.to("/app/chat/tok")[0].body.contains("\"\xF0\x9F\x9B\xA0 \xD0\x96"));
    }

    void eachPressSendsAgainAndFailuresSayWhy() {
        HttpsService svc;
        int posts = 0;
        // The first post is accepted and later ones are refused, so one run covers both toasts.
        svc.server.setHandler([&](const tamrik::test::Request&) {
            ++posts;
            return posts == 1 ? Reply::json(200, R"({"ok":true})")
                              : Reply::json(403, R"({"ok":false,"msg":"Чат закрыт"})");
        });
        LogCore core;
        core.text = "x ERROR";
        LogState log(svc.client(), svc.access(), core, quick());
        QTRY_COMPARE(core.reads, 1);
        ToastLog toasts(log);
        QSignalSpy asked(&log, &LogState::askSend);
        // send prepares the preview and emits askSend. The wait of 100 ms below gives a wrongly
        // started post time to show up in the count.
        log.send(); // shows what would go, sends nothing yet
        QCOMPARE(asked.size(), 1);
        QCOMPARE(log.preview(), QString("🛠 Журнал подключения:\nx ERROR"));
        QTest::qWait(100);
        QCOMPARE(posts, 0);
        // Unlike the devices screen and the chat, the log does not drop a second press while the
        // first is under way: both go out.
        log.confirmSend();
        log.confirmSend();
        QTRY_COMPARE(toasts.seen.size(), 2);
        QCOMPARE(posts, 2);
        QCOMPARE(svc.texts("/app/chat/tok"),
                 (QStringList{"🛠 Журнал подключения:\nx ERROR",
                              "🛠 Журнал подключения:\nx ERROR"}));
        // The two posts overlap and may finish in either order, so the toasts are sorted before
        // comparing.
        toasts.seen.sort();
        QCOMPARE(toasts.seen, (QStringList{"Не получилось: Чат закрыт", "Отправлено в поддержку"}));
        QCOMPARE(log.text(), QString("x ERROR"));

        // Leaving before the reply: no toast.
        log.confirmSend();
        log.close();
        // Waiting for the third post to arrive proves that it was sent. The service refuses it,
        // which would give a third toast if the screen were still open.
        QTRY_COMPARE(posts, 3);
        QTest::qWait(50);
        QCOMPARE(toasts.seen.size(), 2);
    }

    // The preview is what goes, even when the log was loaded again after it was shown;
    // a log with nothing to send shows no preview.
    void thePreviewIsWhatGoes() {
        HttpsService svc;
        svc.server.on("POST", "/app/chat/tok", Reply::json(200, R"({"ok":true})"));
        LogCore core;
        // Two reductions in one sample: the web address keeps its scheme and host but loses its
        // path, and the "ok" line is left out because it is no trouble line.
        core.text = "ERROR dial https://example.com/secret-path\nok";
        LogState log(svc.client(), svc.access(), core, quick());
        QTRY_COMPARE(core.reads, 1);
        QSignalSpy asked(&log, &LogState::askSend);
        log.send();
        QCOMPARE(log.preview(), QString("🛠 Журнал подключения:\nERROR dial https://example.com"));
        core.text = "ERROR something newer";
        await(log.load());
        // sendPreview sends the text held since send(), not one built anew. Otherwise the message
        // would contain "ERROR something newer", which the user has not seen.
        await(log.sendPreview());
        QCOMPARE(svc.texts("/app/chat/tok"),
                 QStringList{"🛠 Журнал подключения:\nERROR dial https://example.com"});

        core.text = "  \n";
        await(log.load());
        ToastLog toasts(log);
        log.send();
        // Still the one request from the first send: a blank log goes straight to the toast.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(toasts.seen, QStringList{"Журнал пуст — включите подключение и повторите"});
    }

    // ---- The toast bar ----

    void toastsFollowOneAnotherAndStopWithTheScreen() {
        tamrik::Toasts bar(40);
        QStringList shown; // what the bar showed, in order, "" when it hid
        // Connected before the first show, because show sets the text at once and that change has
        // to be recorded too.
        connect(&bar, &tamrik::Toasts::textChanged, this, [&] { shown << bar.text(); });
        bar.show("один");
        // A toast shown while another is visible waits its turn and does not replace it.
        bar.show("два");
        QCOMPARE(bar.text(), QString("один"));
        QCOMPARE(bar.waiting(), QStringList{"два"});
        QTRY_COMPARE(shown, (QStringList{"один", "два", ""}));
        // The serial went up once for each text shown; hiding the bar did not count.
        QCOMPARE(bar.serial(), 2);

        bar.show("три");
        bar.show("четыре");
        // Clearing drops both the visible toast and the waiting one. After the pause the record
        // ends with "три" and a single "": "четыре" never appeared, and no leftover timer hid the
        // bar a second time.
        bar.clear(); // the screen is gone
        QCOMPARE(bar.text(), QString());
        QTest::qWait(100);
        QCOMPARE(shown, (QStringList{"один", "два", "", "три", ""}));
    }
};

// The generated main creates the application object that the clipboard and the event loop need.
// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestPageStates)
#include "test_page_states.moc"
