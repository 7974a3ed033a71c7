// The home controller's flows that talk to the service, each played twice: against the
// scripted backend and with the real service client against the in-process HTTPS server
// (the `service` column). Connect, a refused connect, an expired login, the free trial,
// the code login, the payment mark and deletion.
#include "await.h"
#include "machine_guid.h"
#include "service_rig.h"

#include <QClipboard>
#include <QCoroTask>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace tamrik;
using namespace hometest;

// Plays sign-in, connect, payment and deletion flows from the tap to what the user and the store
// end up with. The data functions name the service, and ScenarioRig puts the scripted backend or
// the HTTPS server behind one interface, rig.service; rig.scripted and rig.https guard the checks
// that only one of them can make. Stored values go in before startHome(), because start-up reads
// the login and begins loading the record. The tests then await home.flow() and compare request
// counts, the configurations handed to the core, the preferences, the toasts and the screen.
// Checks made with QTRY cover work that goes on after the awaited call.
class TestHomeScenarios : public QObject {
    Q_OBJECT

private slots:
    // Has its own table instead of bothServices(), because each service is played with the link
    // down and with it up.
    void connectFetchesStoresAndChecksTheLink_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("linkUp");
        QTest::addRow("scripted, link down") << "scripted" << false;
        QTest::addRow("scripted, link up") << "scripted" << true;
        QTest::addRow("https, link down") << "https" << false;
        QTest::addRow("https, link up") << "https" << true;
    }
    void connectFetchesStoresAndChecksTheLink() {
        QFETCH(QString, service);
        QFETCH(bool, linkUp);
        ScenarioRig rig(service);
        const QString config = R"({"outbounds":[]})";
        rig.signedIn();
        // The stored switch has to reach the configuration request: it is the `true` in xrayCalls
        // and the ads=1 in the query below.
        tamrik::test::await(rig.prefs().setBool("adblock", true));
        rig.service->answerInfo({{"ok", true}, {"brand", "Тамрик"}});
        rig.service->answerConfig(config);
        rig.service->linkUp(linkUp);
        HomeState& home = rig.startHome();
        // The start-up load must be over before its requests are counted, or it could pass for the
        // reload that connecting causes.
        QTRY_VERIFY(home.account().record().has_value());
        const int infoCalls = rig.service->requests(Op::info);
        tamrik::test::await(home.flow().toggle());
        QVERIFY(settles(home));
        QCOMPARE(rig.service->requests(Op::config), 1);
        // The two services show the ad switch differently: the scripted one records the flag it
        // was called with, the HTTPS one the query that was really sent.
        if (rig.scripted)
            QCOMPARE(rig.scripted->script.xrayCalls, QList<bool>{true});
        if (rig.https)
            QCOMPARE(rig.https->requestsTo(Op::config).at(0).query,
                     "d=" + QByteArray(64, 'b') + "&ads=1");
        QCOMPARE(rig.core.configs, QStringList{config});
        // The fetched text is kept unchanged, so a later connect can fall back to it when the
        // service cannot be reached.
        QCOMPARE(rig.prefs().getString("config_xray"), config);
        // Holds for both rows: a missing link does not stop the engine, it only turns the state
        // from On into NoLink.
        QVERIFY(tunnelRuns(home.tunnel().state()));
        if (linkUp) {
            QCOMPARE(home.tunnel().state(), TunnelState::On);
            QCOMPARE(home.buttonState(), HomeState::Protected);
        } else {
            QCOMPARE(home.tunnel().state(), TunnelState::NoLink);
            QCOMPARE(home.stateText(), QString("Нет связи с сервером"));
            QCOMPARE(home.stateColor(), QColor::fromRgba(0xFFC0392B));
        }
        QVERIFY(rig.toasts->seen.isEmpty());
        // toggle() does not wait for this reload, hence the retrying check and the comparison with
        // the earlier count.
        QTRY_VERIFY(rig.service->requests(Op::info) > infoCalls);
        // A second tap disconnects.
        tamrik::test::await(home.flow().toggle());
        QCOMPARE(rig.core.stops, 1);
        QCOMPARE(home.tunnel().state(), TunnelState::Off);
        QCOMPARE(home.buttonState(), HomeState::Off);
    }

    // A refused configuration shows the service's message as sent, starts nothing (not
    // even the kept configuration), reloads the record and leaves the failure line as it
    // was.
    void refusedConnectShowsTheServiceMessageAndRefreshes_data() { bothServices(); }
    void refusedConnectShowsTheServiceMessageAndRefreshes() {
        QFETCH(QString, service);
        ScenarioRig rig(service);
        const QString refusal = "Доступ закончился — продлите его";
        rig.signedIn();
        // A kept configuration is in place so that a wrong fallback would show up in core.configs;
        // with an empty store the check would pass for nothing.
        tamrik::test::await(rig.prefs().setString("config_xray", "{\"cached\":1}"));
        rig.service->answerInfo({{"ok", true}, {"blocked", true}});
        // "ok" does not matter for a refusal of the configuration.
        rig.service->refuse(Op::config, 403, refusal, true);
        HomeState& home = rig.startHome();
        // Lets the start-up load arrive first, so the 2 expected below is that load plus exactly
        // one reload after the refusal.
        QTRY_COMPARE(rig.service->requests(Op::info), 1);
        tamrik::test::await(home.flow().toggle());
        QVERIFY(settles(home));
        QVERIFY(rig.core.configs.isEmpty());
        QCOMPARE(rig.toasts->seen, QStringList{refusal});
        // A 403 on the configuration is told by the toast alone; the failure line is for attempts
        // that broke, like the 502 further down.
        QCOMPARE(home.tunnel().error(), QString());
        QCOMPARE(rig.service->requests(Op::info), 2);
        QCOMPARE(home.cardStatus(), refusal);

        // An attempt that failed leaves its failure line; a refusal after it keeps it.
        rig.service->refuse(Op::config, 502, "Ошибка сервера");
        tamrik::test::await(home.flow().toggle());
        QCOMPARE(home.tunnel().error(), QString("Ошибка сервера"));
        // The 502 has shown a toast of its own, and the comparison below expects only the
        // refusal's.
        rig.toasts->seen.clear();
        rig.service->refuse(Op::config, 403, refusal);
        // Counted after the 502, so whatever that attempt loaded does not matter: the refusal must
        // add exactly one.
        const int infoCalls = rig.service->requests(Op::info);
        tamrik::test::await(home.flow().toggle());
        QVERIFY(rig.core.configs.isEmpty());
        QCOMPARE(home.tunnel().error(), QString("Ошибка сервера"));
        QCOMPARE(rig.toasts->seen, QStringList{refusal});
        QCOMPARE(rig.service->requests(Op::info), infoCalls + 1);
        QVERIFY(!home.busy());

        // The service's message shows as sent, whatever it holds.
        rig.toasts->seen.clear();
        // The prefix matters here: other flows, such as the trial, drop a leading "Exception: ",
        // and a refused connect must not.
        rig.service->refuse(Op::config, 403, "Exception: доступ закрыт");
        tamrik::test::await(home.flow().toggle());
        QCOMPARE(rig.toasts->seen, QStringList{"Exception: доступ закрыт"});
        QVERIFY(rig.core.configs.isEmpty());
    }

    void expiredLoginSignsOutQuietlyAndKeepsTheSwitches_data() { bothServices(); }
    // The login is found expired by the record load at start-up, without a tap. Sign-out removes
    // what belongs to the account, the link and the kept configuration, and leaves the ad switch
    // and the notice mark, which the next login goes on using.
    void expiredLoginSignsOutQuietlyAndKeepsTheSwitches() {
        QFETCH(QString, service);
        ScenarioRig rig(service);
        rig.signedIn();
        tamrik::test::await(rig.prefs().setString("config_xray", "{}"));
        tamrik::test::await(rig.prefs().setBool("adblock", true));
        tamrik::test::await(rig.prefs().setInt("notice_seen", 77));
        // The 404 is what makes this an expired login; refusals such as 503 keep the user signed
        // in. The service's own words are not shown, the toast below has a fixed text.
        rig.service->refuse(Op::info, 404, "Нет такого входа");
        HomeState& home = rig.startHome();
        QTRY_COMPARE(home.screen(), HomeState::Welcome);
        // The core is told to stop even though this run started nothing, since an earlier run may
        // have left an engine. How many times does not matter.
        QVERIFY(rig.core.stops >= 1);
        QCOMPARE(rig.prefs().getString("access"), std::nullopt);
        QCOMPARE(rig.prefs().getString("config_xray"), std::nullopt);
        // The link also has an entry among the store's secrets, so an empty preference alone would
        // not prove that it is forgotten.
        QVERIFY(!rig.store.secrets->entries.contains("access"));
        QCOMPARE(rig.prefs().getBool("adblock"), true);
        QCOMPARE(rig.prefs().getInt("notice_seen"), 77);
        QCOMPARE(rig.toasts->seen, QStringList{"Вход устарел — войдите заново"});
        // The next start stays signed out.
        Preferences::reset();
        // Read after the reset, so the value comes from what was stored and not from what the
        // object still held in memory.
        QCOMPARE(rig.prefs().getString("access"), std::nullopt);
    }

    void freeTrialRegistersOnceAndConnects_data() { bothServices(); }
    void freeTrialRegistersOnceAndConnects() {
        QFETCH(QString, service);
        // The machine identity comes from the registry stand-in.
        QTemporaryDir win;
        // The variable holds for the whole process, so it is set before anything asks for the
        // machine identity and unset at the end, when the folder goes away.
        qputenv("TAMRIK_FAKE_WIN", win.path().toUtf8());
        QVERIFY(test::setMachineGuid("5b4c3d2e-1f00-4a6b-8c9d-0e1f2a3b4c5d"));
        ScenarioRig rig(service);
        // Keeps the registration open for 50 ms, so the label, the disabled button and the second
        // press below are all met while it is under way.
        if (rig.scripted)
            rig.scripted->script.registerDelayMs = 50;
        rig.service->answerInfo({{"ok", true}, {"trial", true}});
        rig.service->answerConfig("{}");
        HomeState& home = rig.startHome();
        home.startTrial();
        QVERIFY(home.flow().registering());
        QCOMPARE(home.startLabel(), QString("Подключаем…"));
        QVERIFY(!home.startEnabled());
        // A second press during the registration must do nothing; the single registration request
        // below proves it.
        home.startTrial();
        // The flag covers the connect that follows the registration too, which is why core.configs
        // and the tunnel are checked below without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(!home.flow().registering(), 15000);
        QCOMPARE(rig.toasts->seen, QStringList());
        QCOMPARE(rig.service->requests(Op::registration), 1);
        if (rig.https) {
            const auto body = Json::parse(rig.https->requestsTo(Op::registration).at(0).body.toStdString());
            // The device value is 64 characters long while the GUID set above has 36, so the GUID
            // is not sent as it stands.
            QCOMPARE(body["device"].get<std::string>().size(), size_t(64));
            QVERIFY(body["name"] == "Windows");
        }
        QCOMPARE(home.screen(), HomeState::Home);
        QCOMPARE(rig.prefs().getString("access"), rig.service->link());
        QCOMPARE(rig.core.configs, QStringList{"{}"});
        QVERIFY(tunnelRuns(home.tunnel().state()));
        QCOMPARE(home.startLabel(), QString("Начать — 7 дней бесплатно"));
        qunsetenv("TAMRIK_FAKE_WIN");
    }

    // Only eight digits go to the service; the sign-in it answers loads the record and
    // connects nothing; a refused code shows the service's message and stays signed out.
    void codeLoginNeedsEightDigitsAndDoesNotConnect_data() { bothServices(); }
    void codeLoginNeedsEightDigitsAndDoesNotConnect() {
        QFETCH(QString, service);
        ScenarioRig rig(service);
        HomeState& home = rig.startHome();
        // Too short, empty, and eight characters with a letter: the last shows that the length
        // alone is not enough.
        for (const char* code : {"1234567", "", "1234567a"})
            tamrik::test::await(home.flow().login(code));
        QCOMPARE(rig.service->requests(Op::code), 0);
        QVERIFY(rig.toasts->seen.isEmpty());
        QCOMPARE(home.screen(), HomeState::Welcome);

        tamrik::test::await(home.flow().login("12345678"));
        QCOMPARE(rig.service->requests(Op::code), 1);
        if (rig.scripted)
            QCOMPARE(rig.scripted->script.codes, QStringList{"12345678"});
        // The last request being the record's shows the order: the code is exchanged first, then
        // the record is loaded with the token that came back.
        if (rig.https)
            QCOMPARE(rig.https->server.requests().last().path, QByteArray("/app/info/tok"));
        QCOMPARE(home.screen(), HomeState::Home);
        QCOMPARE(rig.prefs().getString("access"), rig.service->link());
        QCOMPARE(rig.service->requests(Op::info), 1);
        QVERIFY(home.account().record().has_value());
        // A connect started by mistake would run in the background; the pause gives it time to
        // show before its absence is checked.
        QTest::qWait(50);
        QVERIFY(rig.core.configs.isEmpty());
        QCOMPARE(home.tunnel().state(), TunnelState::Off);

        // The refusal comes with status 200, so a good status alone must not count as a sign-in.
        rig.service->refuse(Op::code, 200, "Код устарел");
        // Signing out first makes the Welcome screen below mean that the refused code signed
        // nobody in. The one toast expected also shows that the sign-out was silent.
        tamrik::test::await(home.flow().logout());
        tamrik::test::await(home.flow().login("87654321"));
        QCOMPARE(rig.toasts->seen, QStringList{"Код устарел"});
        QCOMPARE(home.screen(), HomeState::Welcome);
    }

    // Marking the payment reloads the record, so the card shows the payment note, whatever
    // the mark's own answer was.
    void markingPaymentRefreshesTheCardWhateverTheAnswer_data() {
        // `answer` picks how the mark fails, if it does: "unreachable" is played by the scripted
        // service only and "unreadable" by the HTTPS one only, since it needs rig.https. `shown`
        // is the whole toast.
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addRow("scripted, marked") << "scripted" << "marked" << "Отмечено";
        QTest::addRow("scripted, unreachable")
            << "scripted" << "unreachable" << "Не получилось: Exception: Нет соединения";
        QTest::addRow("https, marked") << "https" << "marked" << "Отмечено";
        QTest::addRow("https, unreadable")
            << "https" << "unreadable" << "Не получилось: Сервер ответил непонятно (код 502)";
    }
    void markingPaymentRefreshesTheCardWhateverTheAnswer() {
        QFETCH(QString, service);
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        ScenarioRig rig(service);
        rig.signedIn();
        Json record = {{"ok", true}, {"owner", true}, {"days_left", 2}, {"amount", 199}, {"id", "A-17"}};
        rig.service->answerInfo(record);
        HomeState& home = rig.startHome();
        QTRY_VERIFY(home.account().record().has_value());
        QCOMPARE(home.cardPayment(), HomeState::PayButton);
        QVERIFY(home.cardPayPrimary());
        QCOMPARE(home.payAmount(), QString("Оплата: 199 ₽ в месяц"));
        QCOMPARE(home.payIdLine(), QString("В комментарии к переводу укажите номер: A-17"));
        // Only the number is copied, not the sentence around it, so that it can be pasted straight
        // into the transfer's comment.
        home.copyPayId();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("A-17"));

        if (answer == "unreachable")
            rig.service->unreachable(Op::paid);
        else if (answer == "unreadable")
            rig.https->server.on("POST", "/app/paid/tok", Reply::text(502, "<html>down</html>"));
        // Changed before markPaid(), so the reload finds paid_req set even when the mark itself
        // failed. The note therefore comes from the record and not from the mark's answer.
        record["paid_req"] = true;
        rig.service->answerInfo(record);
        tamrik::test::await(home.flow().markPaid());
        QCOMPARE(rig.service->requests(Op::paid), 1);
        QCOMPARE(rig.toasts->seen, QStringList{shown});
        // Checked without waiting: markPaid() ends only after the reload.
        QCOMPARE(home.cardPayment(), HomeState::PaymentNote);
    }

    void deletionSignsOutAndSaysSo_data() { bothServices(); }
    void deletionSignsOutAndSaysSo() {
        QFETCH(QString, service);
        ScenarioRig rig(service);
        rig.signedIn();
        tamrik::test::await(rig.prefs().setBool("adblock", true));
        HomeState& home = rig.startHome();
        // Connects first, so that the deletion has a running tunnel to bring down.
        tamrik::test::await(home.flow().toggle());
        QVERIFY(tunnelRuns(home.tunnel().state()));
        home.choose(HomeState::DeleteAccount); // the view asks first
        QCOMPARE(rig.service->requests(Op::remove), 0); // nothing is sent before the yes

        // A refused deletion must leave the user signed in, with the service's reason behind the
        // usual prefix.
        rig.service->refuse(Op::remove, 409, "Сначала отмените оплату");
        tamrik::test::await(home.flow().deleteAccount());
        QCOMPARE(home.screen(), HomeState::Home);
        QCOMPARE(rig.toasts->seen.last(), QString("Не получилось: Сначала отмените оплату"));

        rig.service->accept(Op::remove);
        rig.toasts->seen.clear();
        tamrik::test::await(home.flow().deleteAccount());
        // The refused attempt and the accepted one; over HTTPS both must carry the confirmation in
        // their body.
        QCOMPARE(rig.service->requests(Op::remove), 2);
        if (rig.https)
            for (const auto& r : rig.https->requestsTo(Op::remove))
                QCOMPARE(r.body, QByteArray(R"({"confirm":true})"));
        QCOMPARE(home.screen(), HomeState::Welcome);
        QCOMPARE(rig.core.current, CoreState::stopped);
        // The core has already stopped, but the tunnel's state may follow only at the next poll,
        // hence the retry.
        QTRY_COMPARE(home.tunnel().state(), TunnelState::Off);
        QCOMPARE(rig.toasts->seen, QStringList{"Аккаунт удалён"});
        QCOMPARE(rig.prefs().getString("access"), std::nullopt);
        // The ad switch outlives even a deleted account, as it does an expired login.
        QCOMPARE(rig.prefs().getBool("adblock"), true);
    }
};

// Qt Test's main with a QGuiApplication, which the clipboard check needs. The .moc include has to
// follow because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestHomeScenarios)
#include "test_home_scenarios.moc"
