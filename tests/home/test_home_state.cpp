// The home controller against a scripted tunnel core and a scripted service: start-up,
// the poll, connect and disconnect, ad blocking, the account record, sign-out, the free
// trial, the code login and the account actions.
#include "await.h"
#include "base/launcher.h"
#include "home_fixture.h"
#include "home/home_texts.h"

#include <QClipboard>
#include <QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QSignalSpy>

using namespace tamrik;
using namespace hometest;

namespace {

// A controller with its store, core and service, started like the screen starts it.
struct Rig {
    Store store;
    ScriptedCore core;
    ScriptedService service;
    qint64 clock = 1'000'000'000;
    std::unique_ptr<HomeState> home;
    std::unique_ptr<ToastLog> toasts;
    int startPollMs = 1; // state reads while the engine comes up

    // Values an earlier run left in the store.
    void signedIn() { tamrik::test::await(store.prefs().setString("access", someAccess().url())); }

    HomeState& startHome() {
        HomeTiming timing = quickTiming([this] { return clock; });
        timing.startPollMs = startPollMs;
        home = std::make_unique<HomeState>(core, service, service.device(), timing);
        toasts = std::make_unique<ToastLog>(*home);
        tamrik::test::await(home->init());
        return *home;
    }
    Preferences& prefs() { return store.prefs(); }

    // The screen goes first; what it left under way ends before the scripts go.
    ~Rig() {
        home.reset();
        toasts.reset();
        QTest::qWait(150);
        endPauses();
    }
};

bool settles(HomeState& home) {
    // Generous: only a hang fails.
    return QTest::qWaitFor([&] { return !home.busy(); }, 5000);
}

} // namespace

Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(std::deque<tamrik::CoreState>)

class TestHomeState : public QObject {
    Q_OBJECT

private slots:
    void startsWithoutAccessOnWelcomeAndStillPolls() {
        Rig rig;
        // An engine an earlier run left running is found by the poll.
        rig.core.current = CoreState::started;
        rig.core.freeToRun = false;
        HomeState& home = rig.startHome();
        QCOMPARE(home.screen(), HomeState::Welcome);
        QVERIFY(!home.account().access());
        const int reads = rig.core.stateReads;
        QTRY_VERIFY(rig.core.stateReads >= reads + 3);
        QVERIFY(tunnelRuns(home.tunnel().state()));
        QCOMPARE(rig.service.infoCalls, 0);
        QTRY_VERIFY(home.batteryBanner());
    }

    void startsSignedInAndLoadsTheRecord() {
        Rig rig;
        rig.signedIn();
        rig.service.infoData = {{"ok", true}, {"brand", "Тамрик Плюс"}, {"device", "Ноутбук"}};
        HomeState& home = rig.startHome();
        QCOMPARE(home.screen(), HomeState::Home);
        QCOMPARE(*home.account().access(), someAccess());
        QTRY_VERIFY(home.account().record().has_value());
        QCOMPARE(home.title(), QString("Тамрик Плюс"));
        QCOMPARE(home.deviceLine(), QString("Устройство: Ноутбук"));
        QCOMPARE(home.buttonState(), HomeState::Off);
        QVERIFY(!home.batteryBanner());
    }

    // The menu's list model changes only the rows that differ: the record's arrival puts
    // the devices row on top, and a record of a login that does not own the account takes
    // the deletion row out; the other rows stay, with their delegates.
    void menuRowsChangeOneByOne() {
        Rig rig;
        rig.signedIn();
        rig.service.infoData = {{"ok", true}, {"owner", true}};
        rig.home = std::make_unique<HomeState>(rig.core, rig.service, rig.service.device(),
                                               quickTiming([&rig] { return rig.clock; }));
        HomeState& home = *rig.home;
        MenuList& rows = *home.menuList();
        const auto shown = [&] {
            QStringList texts;
            for (int i = 0; i < rows.rowCount(); ++i)
                texts << rows.data(rows.index(i), MenuList::TextRole).toString();
            QStringList wanted;
            for (const QVariant& row : home.menu())
                wanted << row.toMap().value("text").toString();
            return texts == wanted ? QString() : texts.join('|') + " != " + wanted.join('|');
        };
        QCOMPARE(shown(), QString());
        const int before = rows.rowCount();
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
        tamrik::test::await(home.init());
        QTRY_VERIFY(home.account().record().has_value());
        QCOMPARE(shown(), QString());
        QCOMPARE(rows.rowCount(), before + 1);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted[0][1].toInt(), 0);
        QCOMPARE(inserted[0][2].toInt(), 0);
        QCOMPARE(rows.data(rows.index(0), MenuList::TextRole).toString(), homeText::rowDevices);

        rig.service.infoData = {{"ok", true}, {"owner", false}};
        tamrik::test::await(home.flow().loadInfo());
        QCOMPARE(shown(), QString());
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0][1].toInt(), removed[0][2].toInt()); // one row
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(reset.size(), 0);
    }

    void connectWhenTheFetchFails_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("cached");  // "config_xray" from an earlier run
        QTest::addColumn<QString>("started"); // the configuration the engine got, "" for none
        QTest::addColumn<QString>("error");   // the failure line's text
        const QString offline = "Нет соединения с сервером";
        QTest::newRow("offline, cached")
            << fail(AppError(offline)) << "{\"cached\":1}" << "{\"cached\":1}" << "";
        QTest::newRow("offline, nothing cached") << fail(AppError(offline)) << "" << "" << offline;
        QTest::newRow("service error ignores the cache")
            << fail(ApiError("Ошибка сервера", 500)) << "{\"cached\":1}" << "" << "Ошибка сервера";
    }
    void connectWhenTheFetchFails() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, cached);
        QFETCH(QString, started);
        QFETCH(QString, error);
        Rig rig;
        rig.signedIn();
        if (!cached.isEmpty())
            tamrik::test::await(rig.prefs().setString("config_xray", cached));
        rig.service.xrayFailure = failure;
        HomeState& home = rig.startHome();
        tamrik::test::await(home.flow().toggle());
        QVERIFY(!home.busy());
        if (started.isEmpty()) {
            QVERIFY(rig.core.configs.isEmpty());
            QCOMPARE(home.tunnel().error(), error);
            QCOMPARE(home.failureLine(), "Не подключилось: " + error);
            QCOMPARE(rig.toasts->seen, QStringList{"Не удалось подключиться: " + error});
            QCOMPARE(home.buttonState(), HomeState::Off);
        } else {
            QCOMPARE(rig.core.configs, QStringList{started});
            QVERIFY(tunnelRuns(home.tunnel().state()));
            QVERIFY(rig.toasts->seen.isEmpty());
            QCOMPARE(home.buttonState(), HomeState::Protected);
        }
    }

    // A fetched configuration replaces the kept one only once the engine runs on it; one
    // the engine never came up on leaves the kept one for the next connect.
    void freshConfigurationIsKeptOnceTheEngineRuns_data() {
        QTest::addColumn<QString>("startFailure");
        QTest::addColumn<CoreState>("startsAs");
        QTest::addColumn<std::deque<CoreState>>("whileStarting");
        QTest::addColumn<QString>("kept");
        using D = std::deque<CoreState>;
        QTest::newRow("engine up") << "" << CoreState::started << D{} << "{\"fresh\":true}";
        QTest::newRow("start refused")
            << "Ядро не запустилось: ядро не приняло настройки подключения" << CoreState::started
            << D{} << "{\"cached\":1}";
        QTest::newRow("stops while starting")
            << "" << CoreState::starting << D{CoreState::starting, CoreState::stopped}
            << "{\"cached\":1}";
        QTest::newRow("still starting after the polls")
            << "" << CoreState::starting << D{} << "{\"cached\":1}";
    }
    void freshConfigurationIsKeptOnceTheEngineRuns() {
        QFETCH(QString, startFailure);
        QFETCH(CoreState, startsAs);
        QFETCH(std::deque<CoreState>, whileStarting);
        QFETCH(QString, kept);
        Rig rig;
        rig.signedIn();
        tamrik::test::await(rig.prefs().setString("config_xray", "{\"cached\":1}"));
        rig.core.startFailure = startFailure;
        rig.core.startsAs = startsAs;
        rig.core.whileStarting = whileStarting;
        HomeState& home = rig.startHome();
        tamrik::test::await(home.flow().toggle());
        QCOMPARE(rig.core.configs, QStringList{"{\"fresh\":true}"});
        QCOMPARE(rig.prefs().getString("config_xray"), std::optional<QString>(kept));
    }

    void engineThatStopsWhileStartingFails_data() {
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<QString>("shown");
        QTest::newRow("silent") << "" << "ядро остановилось без объяснения";
        // The engine's words stay in its log: the user reads what they mean.
        QTest::newRow("configuration refused")
            << "main: failed to read config files"
            << "ядро не приняло настройки подключения (подробности — в журнале подключения)";
        QTest::newRow("Go panic")
            << "panic: runtime error: invalid memory address"
            << "ядро аварийно завершилось (подробности — в журнале подключения)";
    }
    void engineThatStopsWhileStartingFails() {
        QFETCH(QString, lastLine);
        QFETCH(QString, shown);
        Rig rig;
        rig.signedIn();
        rig.core.startsAs = CoreState::starting;
        rig.core.whileStarting = {CoreState::starting, CoreState::starting, CoreState::stopped};
        rig.core.lastLine = lastLine;
        HomeState& home = rig.startHome();
        tamrik::test::await(home.flow().toggle());
        QCOMPARE(home.tunnel().error(), shown);
        QCOMPARE(home.failureLine(), "Не подключилось: " + shown);
        QCOMPARE(rig.toasts->seen, QStringList{"Не удалось подключиться: " + shown});
        // A poll that ran while the engine came up may have shown it starting; the
        // next one shows it stopped.
        QTRY_COMPARE(home.tunnel().state(), TunnelState::Off);
        QTRY_COMPARE(home.buttonState(), HomeState::Off);
    }

    void coreFailuresShowAsConnectFailures() {
        Rig rig;
        rig.signedIn();
        rig.core.startFailure = "Exception: Не найден xray.exe — переустановите приложение";
        HomeState& home = rig.startHome();
        tamrik::test::await(home.flow().toggle());
        QCOMPARE(home.tunnel().error(), QString("Не найден xray.exe — переустановите приложение"));
        QCOMPARE(
            rig.toasts->seen,
            QStringList{"Не удалось подключиться: Не найден xray.exe — переустановите приложение"});

        // A stop that fails sets the line, which shows only once the tunnel is down; a
        // disconnect leaves the line as it was.
        rig.core.startFailure.clear();
        tamrik::test::await(home.flow().toggle());
        QCOMPARE(home.tunnel().error(), QString());
        rig.core.stopFailure = "taskkill не ответил";
        rig.toasts->seen.clear();
        tamrik::test::await(home.flow().toggle());
        QCOMPARE(rig.toasts->seen, QStringList{"Не удалось подключиться: taskkill не ответил"});
        QVERIFY(tunnelRuns(home.tunnel().state()));
        QCOMPARE(home.failureLine(), QString());
        QCOMPARE(home.buttonState(), HomeState::Protected);
        rig.core.current = CoreState::stopped;
        QTRY_COMPARE(home.failureLine(), QString("Не подключилось: taskkill не ответил"));
    }

    void aStartThatHasReportedIsReadAtOnce() {
        // A minute between state reads: the press must not wait for the first one.
        Rig rig;
        rig.signedIn();
        rig.startPollMs = 60000;
        HomeState& home = rig.startHome();
        home.toggle();
        QVERIFY(settles(home));
        QVERIFY(tunnelRuns(home.tunnel().state()));
        QCOMPARE(home.buttonState(), HomeState::Protected);
    }

    void engineStillStartingAfterFortyPollsStaysStarting() {
        Rig rig;
        rig.signedIn();
        rig.core.startsAs = CoreState::starting;
        HomeState& home = rig.startHome();
        const int reads = rig.core.stateReads;
        tamrik::test::await(home.flow().toggle());
        QVERIFY(!home.busy());
        QVERIFY(rig.core.stateReads - reads >= 40);
        QCOMPARE(home.tunnel().state(), TunnelState::Starting);
        QCOMPARE(home.stateText(), QString("Подключаемся…"));
        QCOMPARE(home.stateColor(), QColor::fromRgba(0xFFD08A1E));
        QVERIFY(rig.toasts->seen.isEmpty());
        // A later poll sees it come up, and the link is checked at once.
        const int checks = rig.service.onlineCalls;
        rig.core.current = CoreState::started;
        QTRY_COMPARE(home.buttonState(), HomeState::Protected);
        QTRY_VERIFY(rig.service.onlineCalls > checks);
    }

    void tapsWhileBusyDoNothing() {
        Rig rig;
        rig.signedIn();
        rig.core.startDelayMs = 100;
        rig.core.stopDelayMs = 100;
        HomeState& home = rig.startHome();

        home.toggle();
        QVERIFY(home.busy());
        QCOMPARE(home.stateText(), QString("Подключаемся…"));
        QVERIFY(!home.adsEnabled());
        home.toggle();
        home.setAds(true);
        QVERIFY(settles(home));
        QCOMPARE(rig.service.xrayCalls.size(), 1);
        QCOMPARE(rig.core.configs.size(), 1);
        QCOMPARE(rig.prefs().getBool("adblock"), std::nullopt);

        // The same during a disconnect, which reads as working too.
        home.toggle();
        QCOMPARE(home.stateText(), QString("Подключаемся…"));
        home.toggle();
        QVERIFY(settles(home));
        QCOMPARE(rig.core.stops, 1);
        QCOMPARE(rig.core.configs.size(), 1);
        QCOMPARE(home.tunnel().state(), TunnelState::Off);
    }

    void adSwitchWhileStoppedOnlyStores() {
        Rig rig;
        rig.signedIn();
        HomeState& home = rig.startHome();
        QSignalSpy redraws(&home, &HomeState::adsChanged);
        tamrik::test::await(home.flow().setAds(true));
        QCOMPARE(rig.prefs().getBool("adblock"), true);
        QVERIFY(home.ads());
        QVERIFY(!redraws.isEmpty());
        QVERIFY(rig.service.xrayCalls.isEmpty());
        QVERIFY(rig.core.configs.isEmpty());
    }

    void adSwitchWhileStartedRestartsWithAFreshConfiguration() {
        for (const bool engineLingers : {false, true}) {
            Rig rig;
            rig.signedIn();
            HomeState& home = rig.startHome();
            tamrik::test::await(home.flow().toggle());
            QVERIFY(tunnelRuns(home.tunnel().state()));
            rig.service.config = "{\"ads\":1}";
            // An engine that never reports stopped holds the restart up for a while only.
            rig.core.stopLeavesRunning = engineLingers;
            tamrik::test::await(home.flow().setAds(true));
            QCOMPARE(rig.core.stops, 1);
            QCOMPARE(rig.service.xrayCalls, (QList<bool>{false, true}));
            QCOMPARE(rig.core.configs, (QStringList{"{\"fresh\":true}", "{\"ads\":1}"}));
            QVERIFY(tunnelRuns(home.tunnel().state()));
            QVERIFY(!home.busy());
        }
    }

    void otherLoadFailuresKeepTheOldRecord_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refusal") << fail(ApiError("Сервис на обслуживании", 503))
                                 << "Сервис на обслуживании";
        QTest::newRow("refusal's text as it is")
            << fail(ApiError("Exception: лимит запросов", 429)) << "Exception: лимит запросов";
        QTest::newRow("no answer") << fail(AppError("Время ожидания истекло"))
                                   << "Нет связи с сервером";
    }
    void otherLoadFailuresKeepTheOldRecord() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, shown);
        Rig rig;
        rig.signedIn();
        rig.service.infoData = {
            {"ok", true}, {"brand", "Тамрик"}, {"days_left", 10}, {"until_text", "1 марта"}};
        HomeState& home = rig.startHome();
        QTRY_VERIFY(home.account().record().has_value());
        const QString status = home.cardStatus();
        QCOMPARE(status, QString("Доступ до 1 марта (10 дн.)"));

        rig.service.infoFailure = failure;
        rig.service.infoData = {};
        tamrik::test::await(home.flow().loadInfo());
        QVERIFY2(home.account().recordError().startsWith(shown), qPrintable(home.account().recordError()));
        QCOMPARE(home.cardStatus(), status);
        QCOMPARE(home.screen(), HomeState::Home);
        QVERIFY(rig.toasts->seen.isEmpty());
    }

    // Fields of another kind hide nothing: the record loads, each such field reads as
    // absent, and the card with its payment button, the devices row and the menu show.
    void illTypedFieldsHideNothing() {
        Rig rig;
        rig.signedIn();
        rig.service.infoData = {{"ok", true},
                                {"owner", true},
                                {"days_left", 10},
                                {"until_text", 5},
                                {"amount", 199},
                                {"id", "A-17"},
                                {"can_add", 1},
                                {"app_ver", 48},
                                {"chat_unread", 2.5},
                                {"devices", {{{"name", "A"}}, {{"name", "B"}}}},
                                {"notices", {{{"ts", "вчера"}, {"text", "Новость"}}}}};
        HomeState& home = rig.startHome();
        QTRY_VERIFY(home.account().record().has_value());
        QCOMPARE(home.account().recordError(), QString());
        QVERIFY(!home.cardLoading());
        QCOMPARE(home.cardPayment(), HomeState::PayButton);
        QCOMPARE(home.title(), QString("Тамрик"));
        QCOMPARE(home.menu().size(), 7); // the owner's menu, deletion included
        QVERIFY(home.account().record()->canAdd());  // no logins, below the limit of five
        QCOMPARE(home.account().record()->chatUnread(), 0);
        QCOMPARE(home.account().record()->devices().size(), 2);
    }

    void lateAnswerForAnEarlierLoginChangesNothing() {
        Rig rig;
        rig.signedIn();
        HomeState& home = rig.startHome();
        QTRY_VERIFY(home.account().record().has_value());
        // The old login expires while the user signs out and in with another account.
        Access other = someAccess();
        other.token = "other";
        rig.service.byCode = other;
        rig.service.expiredToken = someAccess().token;
        rig.service.delayMs = 50;
        home.refresh();
        tamrik::test::await(home.flow().logout());
        tamrik::test::await(home.flow().login("12345678"));
        QTest::qWait(100);
        QCOMPARE(*home.account().access(), other);
        QCOMPARE(home.screen(), HomeState::Home);
        QVERIFY(home.account().record().has_value());
        QCOMPARE(rig.prefs().getString("access"), other.url());
        QVERIFY(rig.toasts->seen.isEmpty());
    }

    void rechecksWhileTheLinkIsDownInTheForegroundOnly() {
        Rig rig;
        rig.signedIn();
        rig.core.current = CoreState::started; // adopted from an earlier run
        rig.service.up = false;
        rig.service.onlineDelayMs = 10;
        HomeState& home = rig.startHome();
        QTRY_COMPARE(home.tunnel().state(), TunnelState::NoLink);
        QTest::qWait(100); // several polls
        QCOMPARE(rig.service.onlineCalls, 1);

        rig.clock += 10'000;
        QTest::qWait(100);
        QCOMPARE(rig.service.onlineCalls, 1);
        rig.clock += 5'000;
        QTRY_COMPARE(rig.service.onlineCalls, 2);
        QTest::qWait(100);
        QCOMPARE(rig.service.onlineCalls, 2);

        // In the background the poll goes on but checks nothing.
        home.tunnel().lifecycleChanged(Qt::ApplicationInactive);
        const int reads = rig.core.stateReads;
        rig.clock += 60'000;
        QTest::qWait(100);
        QVERIFY(rig.core.stateReads > reads);
        QCOMPARE(rig.service.onlineCalls, 2);

        // Back in front: one check at once, the record and the background permission asked
        // anew; once the link answers, no further checks.
        rig.service.up = true;
        rig.core.freeToRun = false;
        const int loads = rig.service.infoCalls;
        home.tunnel().lifecycleChanged(Qt::ApplicationActive);
        QTRY_COMPARE(rig.service.onlineCalls, 3);
        QTRY_COMPARE(home.tunnel().state(), TunnelState::On);
        QVERIFY(rig.service.infoCalls > loads);
        QVERIFY(home.batteryBanner());
        rig.clock += 60'000;
        QTest::qWait(100);
        QCOMPARE(rig.service.onlineCalls, 3);
    }

    // The same poll whether the core's reading is awaited or told at once, and for a core
    // that never counts, whose counters are never asked for.
    void pollFollowsTheCoreAndDropsTheCheckWhenItStops_data() {
        QTest::addColumn<bool>("atOnce");
        QTest::addColumn<bool>("counts");
        QTest::addColumn<QString>("line");
        const QString counted = "↓ 3 КБ   ↑ 1.0 МБ";
        QTest::newRow("awaited") << false << true << counted;
        QTest::newRow("told at once") << true << true << counted;
        QTest::newRow("told at once, never counts") << true << false << QString();
    }
    void pollFollowsTheCoreAndDropsTheCheckWhenItStops() {
        QFETCH(bool, atOnce);
        QFETCH(bool, counts);
        QFETCH(QString, line);
        Rig rig;
        rig.signedIn();
        rig.core.counters = std::array<qint64, 2>{2560, 1048576};
        rig.core.noteText = "Режим прокси";
        rig.core.toldAtOnce = atOnce;
        rig.core.counts = counts;
        HomeState& home = rig.startHome();
        tamrik::test::await(home.flow().toggle());
        QCOMPARE(home.tunnel().state(), TunnelState::On);
        QCOMPARE(home.trafficLine(), line);
        QTest::qWait(100); // a few polls
        QCOMPARE(home.trafficLine(), line);
        if (!counts)
            QCOMPARE(rig.core.trafficReads, 0);
        QCOMPARE(home.coreNote(), QString("Режим прокси"));
        // The engine goes away behind the app's back.
        rig.core.current = CoreState::stopped;
        QTRY_COMPARE(home.tunnel().state(), TunnelState::Off);
        QCOMPARE(home.trafficLine(), QString());
        QCOMPARE(home.coreNote(), QString());
        QCOMPARE(home.buttonState(), HomeState::Off);
        // Back again, it is a tunnel whose link nobody has checked yet.
        rig.service.onlineDelayMs = 300;
        rig.core.current = CoreState::started;
        QTRY_COMPARE(home.tunnel().state(), TunnelState::Up);
        QCOMPARE(home.buttonState(), HomeState::Protected);
        QTRY_COMPARE(home.tunnel().state(), TunnelState::On);
    }

    void failuresOfTrialAndLoginShowTheirText() {
        // The trial drops the first "Exception: ", the code login shows the text as it is.
        Rig rig;
        rig.service.registerFailure = fail(AppError("Exception: Регистрация закрыта"));
        rig.service.codeFailure = fail(AppError("Exception: Код устарел"));
        HomeState& home = rig.startHome();
        tamrik::test::await(home.flow().startTrial());
        tamrik::test::await(home.flow().login("12345678"));
        QCOMPARE(rig.toasts->seen, (QStringList{"Регистрация закрыта", "Exception: Код устарел"}));
        QCOMPARE(home.screen(), HomeState::Welcome);
        QVERIFY(!home.flow().registering());
        QCOMPARE(rig.prefs().getString("access"), std::nullopt);
    }

    void codeFieldKeepsDigitsOnly_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("letters") << "abc"
                                 << "";
        QTest::newRow("dashed paste") << "1234-5678"
                                      << "12345678";
        QTest::newRow("too long") << "1234567890"
                                  << "12345678";
        QTest::newRow("other digits") << "١٢٣"
                                      << "";
    }
    void codeFieldKeepsDigitsOnly() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(HomeState::codeInput(typed), kept);
    }

    void dismissingNoticesStoresTheLargestMark() {
        Rig rig;
        rig.signedIn();
        tamrik::test::await(rig.prefs().setInt("notice_seen", 6));
        rig.service.infoData = {{"ok", true},
                                {"notices",
                                 {{{"ts", 5}, {"text", "старое"}},
                                  {{"ts", 9}, {"text", "девять"}},
                                  {{"ts", 7}, {"text", "семь"}}}}};
        HomeState& home = rig.startHome();
        QTRY_VERIFY(home.account().record().has_value());
        QCOMPARE(home.notices(), (QStringList{"семь", "девять"}));
        QVERIFY(home.noticesDismissable());
        tamrik::test::await(home.account().closeNotices());
        QCOMPARE(rig.prefs().getInt("notice_seen"), 9);
        QVERIFY(home.notices().isEmpty());
        QVERIFY(!home.noticesDismissable());
    }

    void userSignOutShowsNothingAndStopsTheTunnel() {
        Rig rig;
        rig.signedIn();
        HomeState& home = rig.startHome();
        tamrik::test::await(home.flow().toggle());
        rig.core.stopFailure = "taskkill не ответил"; // ignored by sign-out
        home.choose(HomeState::Logout);
        QTRY_COMPARE(home.screen(), HomeState::Welcome);
        QVERIFY(!home.account().record());
        QCOMPARE(rig.prefs().getString("access"), std::nullopt);
        QVERIFY(rig.toasts->seen.isEmpty());
    }

    // "Выйти" tapped while a connect is under way: the connect stops at its next step,
    // writes nothing back, says nothing, and leaves no tunnel running for the account.
    void signOutWhileConnectingLeavesNothingRunning_data() {
        QTest::addColumn<QString>("during");
        QTest::addColumn<int>("starts");
        QTest::addRow("the configuration fetch") << "fetch" << 0;
        QTest::addRow("the core's start") << "start" << 1;
        QTest::addRow("the engine coming up") << "coming up" << 1;
    }
    void signOutWhileConnectingLeavesNothingRunning() {
        QFETCH(QString, during);
        QFETCH(int, starts);
        Rig rig;
        rig.signedIn();
        tamrik::test::await(rig.prefs().setString("config_xray", "{\"earlier\":true}"));
        rig.startPollMs = 40;
        HomeState& home = rig.startHome();
        std::function<bool()> underWay;
        if (during == "fetch") {
            rig.service.delayMs = 300;
            underWay = [&] { return rig.service.xrayCalls.size() == 1; };
        } else if (during == "start") {
            rig.core.startDelayMs = 300;
            underWay = [&] { return rig.core.configs.size() == 1; };
        } else {
            rig.core.startsAs = CoreState::starting;
            rig.core.whileStarting = {CoreState::starting, CoreState::starting,
                                      CoreState::starting, CoreState::started};
            underWay = [&] { return rig.core.stateReads > 0 && rig.core.configs.size() == 1; };
        }
        rig.core.stateReads = 0;
        home.toggle();
        QTRY_VERIFY(underWay());
        home.choose(HomeState::Logout);
        QTRY_COMPARE(home.screen(), HomeState::Welcome);
        QVERIFY(settles(home));
        QTest::qWait(100); // a poll or two more
        QCOMPARE(rig.core.configs.size(), starts);
        QCOMPARE(rig.core.current, CoreState::stopped);
        QCOMPARE(home.tunnel().state(), TunnelState::Off);
        QCOMPARE(rig.prefs().getString("config_xray"), std::nullopt);
        QCOMPARE(rig.prefs().getString("access"), std::nullopt);
        QCOMPARE(home.tunnel().error(), QString());
        QVERIFY2(rig.toasts->seen.isEmpty(), qPrintable(rig.toasts->seen.join(" | ")));
    }

    // Preferences that cannot be opened at all: start-up ends on a screen that says why,
    // the poll still runs (a leftover engine is found), and a retry opens them once the
    // obstacle is gone.
    void unopenableStoreSaysWhyAndStillPolls_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addRow("a folder in its place") << "folder";
        QTest::addRow("a file that cannot be opened") << "socket";
    }
    void unopenableStoreSaysWhyAndStillPolls() {
        QFETCH(QString, obstacle);
        Rig rig;
        const QString path = rig.store.dir.filePath("preferences.json");
        QLocalServer holder; // a socket opens for no one, as a locked file does not
        if (obstacle == "folder")
            QVERIFY(QDir().mkpath(path + "/inside"));
        else
            QVERIFY2(holder.listen(path), qPrintable(holder.errorString()));
        Preferences::reset();
        rig.core.current = CoreState::started; // an engine an earlier run left
        HomeState& home = rig.startHome();
        QCOMPARE(home.screen(), HomeState::Unopened);
        QVERIFY2(home.storeError().startsWith("Не получилось прочитать настройки "),
                 qPrintable(home.storeError()));
        QVERIFY2(home.storeError().contains(QDir::toNativeSeparators(path)),
                 qPrintable(home.storeError()));
        QVERIFY(tunnelRuns(home.tunnel().state()));
        const int reads = rig.core.stateReads;
        QTRY_VERIFY(rig.core.stateReads >= reads + 3);
        QVERIFY(rig.toasts->seen.isEmpty());
        home.toggle(); // nothing to connect with
        QVERIFY(!home.busy());

        // Still in the way: the same screen.
        tamrik::test::await(home.flow().reopen());
        QCOMPARE(home.screen(), HomeState::Unopened);

        holder.close();
        QFile::remove(path);
        QDir(path).removeRecursively();
        tamrik::test::await(home.flow().reopen());
        QCOMPARE(home.screen(), HomeState::Welcome);
        QCOMPARE(home.storeError(), QString());
    }

    void signOutThatCannotForgetTheLinkSaysSo() {
        Rig rig;
        rig.signedIn();
        HomeState& home = rig.startHome();
        // The folder of the store is gone: the link cannot be removed.
        setSupportDirOverride("/dev/null/tamrik");
        home.choose(HomeState::Logout);
        QTRY_COMPARE(rig.toasts->seen.size(), 1);
        setSupportDirOverride(rig.store.dir.path());
        QVERIFY2(rig.toasts->seen[0].startsWith("Не получилось: "),
                 qPrintable(rig.toasts->seen[0]));
        QCOMPARE(home.screen(), HomeState::Home);
        QVERIFY(home.account().access().has_value());
    }

    void inviteCopiesTheSiteAndLinksGoToTheBrowser() {
        QStringList opened;
        setUrlOpener([&](const QUrl& u) {
            opened << u.toString();
            return true;
        });
        Rig rig;
        rig.signedIn();
        rig.service.infoData = {{"ok", true}, {"site", "https://tamrik.example"}};
        rig.service.delayMs = 30;
        HomeState& home = rig.startHome();
        home.choose(HomeState::Invite); // before the record: the service's own address
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 "Тамрик — защищённый интернет одной кнопкой, 7 дней бесплатно: " +
                     rig.service.serviceUrl());
        QTRY_VERIFY(home.account().record().has_value());
        home.choose(HomeState::Invite);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString("Тамрик — защищённый интернет одной кнопкой, 7 дней бесплатно: "
                         "https://tamrik.example"));
        QCOMPARE(rig.toasts->seen, QStringList(2, "Ссылка скопирована — отправьте её другу"));
        home.choose(HomeState::Simplex);
        home.privacy();
        QCOMPARE(opened, (QStringList{QStringLiteral(TAMRIK_SIMPLEX_URL),
                                      rig.service.serviceUrl() + "/privacy"}));
        setUrlOpener({});
    }

    void secondaryScreensRefreshTheRecordOnReturn() {
        Rig rig;
        rig.signedIn();
        HomeState& home = rig.startHome();
        QTRY_COMPARE(rig.service.infoCalls, 1);
        // The rows of the secondary screens are the view's: the controller only reloads
        // the record once the user is back.
        for (const QVariant& row : home.menu()) {
            const auto action = HomeState::MenuAction(row.toMap().value("action").toInt());
            if (action == HomeState::Devices || action == HomeState::Support ||
                action == HomeState::Log)
                home.choose(action);
        }
        QTest::qWait(50);
        QCOMPARE(rig.service.infoCalls, 1);
        home.pageClosed();
        QTRY_COMPARE(rig.service.infoCalls, 2);
    }

    void updateRunsOnceAtATime() {
        Rig rig;
        rig.signedIn();
        rig.service.updateDelayMs = 50;
        rig.service.updateShows = "Откройте скачанный архив";
        HomeState& home = rig.startHome();
        home.update();
        QVERIFY(!home.updateEnabled());
        QCOMPARE(home.updateLabel(), QString("Скачиваем…"));
        home.update();
        QTRY_VERIFY(home.updateEnabled());
        QCOMPARE(rig.service.updateSites, QStringList{someAccess().origin});
        QCOMPARE(home.updateLabel(), QString("Обновить"));
        QCOMPARE(rig.toasts->seen, QStringList{"Откройте скачанный архив"});

        rig.service.updateFailure = fail(AppError("Exception: Браузер не открылся"));
        tamrik::test::await(home.account().update());
        QCOMPARE(rig.toasts->seen.last(), QString("Не получилось обновить: Браузер не открылся"));
        QVERIFY(home.updateEnabled());
    }

    void teardownLeavesTheTunnelAndDropsLateResults() {
        Rig rig;
        rig.signedIn();
        HomeState& home = rig.startHome();
        tamrik::test::await(home.flow().toggle());
        rig.service.delayMs = 50;
        rig.service.updateDelayMs = 50;
        home.markPaid();
        home.refresh();
        home.update();
        home.setAds(true); // stops, then fetches anew
        rig.home.reset();      // the screen goes while all of them are under way
        rig.toasts.reset();
        QTest::qWait(200);
        QCOMPARE(rig.service.paidCalls, 1);
        QCOMPARE(rig.core.stops, 1);
        QCOMPARE(rig.core.configs.size(), 1);
    }

    // Held by the module entry while the root view loads, the start-up waits for the first
    // frame even with a store that answers at once: that frame shows the spinner, not a
    // home screen built into it. (Last: the hold is the run's, and once the frame is up
    // every later start-up runs at once.)
    void startUpHeldUntilTheFirstFrame() {
        Rig rig;
        rig.signedIn();
        rig.home = std::make_unique<HomeState>(rig.core, rig.service, rig.service.device(),
                                               quickTiming([&rig] { return rig.clock; }));
        holdStartUp();
        rig.home->startUp();
        QTest::qWait(50);
        QCOMPARE(rig.home->screen(), HomeState::Loading);
        QCOMPARE(rig.core.stateReads, 0);
        firstFrameUp();
        QTRY_COMPARE(rig.home->screen(), HomeState::Home);
        QTRY_COMPARE(rig.service.infoCalls, 1);
    }
};

QTEST_MAIN(TestHomeState)
#include "test_home_state.moc"
