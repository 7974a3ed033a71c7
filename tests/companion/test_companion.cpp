// The app beside its window: which tunnel changes get a notice, what the tray shows,
// closing while connected, the link check after a network change or a sleep, and the
// start with the system (the XDG entry, and the Run key through the registry stand-in).
#include "../../engine/module_interface.h"
#include "../home/home_fixture.h"
#include "await.h"
#include "base/error.h"
#include "base/tool.h"
#include "companion/autostart.h"
#include "companion/companion.h"
#include "companion/companion_rules.h"
#include "companion/companion_texts.h"
#include "companion/host_window.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(tamrik::TunnelMoment)

using namespace tamrik;
using namespace hometest;
namespace t = tamrik::companion_texts;

namespace {

using B = HomeState;

// The defaults describe a quiet signed-in state, so a table row names only what differs:
// at(B::Protected) is {Protected, false, 0, true}.
TunnelMoment at(HomeState::ButtonState button, bool busy = false, quint64 signOuts = 0,
                bool signedIn = true) {
    return TunnelMoment{button, busy, signOuts, signedIn};
}

// One desktop notice as the companion handed it to `notify`, kept in order of arrival.
struct Notice {
    QString title;
    QString body;
};

// An autostart that records, and fails when told to.
class ScriptedAutostart : public Autostart {
public:
    bool on = false;
    QString failure;
    QCoro::Task<bool> enabled() override { co_return on; }
    QCoro::Task<> setEnabled(bool wanted) override {
        // Throws before touching `on`, so a refused change leaves the old setting in force, as the
        // failure test relies on.
        if (!failure.isEmpty())
            throw AppError(failure);
        on = wanted;
        co_return;
    }
};

// A signed-in home controller on a scripted core and service, and its companion with a
// recording host window, notices and clock.
struct Rig {
    // The store and the scripted parts come before `home`, so they are built first and outlive the
    // controller that works on them.
    Store store;
    ScriptedCore core;
    ScriptedService service;
    // Milliseconds, moved only by the tests. HomeState and Companion read the same value, so a
    // jump is seen by both, as after a real sleep.
    qint64 clock = 1'000'000'000;
    std::unique_ptr<HomeState> home;
    std::unique_ptr<ToastLog> toasts;
    std::unique_ptr<Companion> companion;
    // Borrowed: the companion owns the object, so this pointer is good only as long as the
    // companion lives.
    ScriptedAutostart* autostart = nullptr;
    QList<Notice> notices;
    // Names of the methods asked of the host window, in order.
    QStringList windowCalls;
    // The host's answer to any window call, read at the time of the call, so a test can change it
    // after the rig is built.
    bool hostAnswers = true;

    // `start`: the companion has started (as it does a second after the window shows).
    explicit Rig(bool tray = true, bool start = true) {
        // The access has to be stored before init() runs, as the home controller is to start
        // signed in.
        QCoro::waitFor(store.prefs().setString("access", someAccess().url()));
        home = std::make_unique<HomeState>(core, service, service.device(),
                                           quickTiming([this] { return clock; }));
        toasts = std::make_unique<ToastLog>(*home);
        setHostWindow([this](const char* method) {
            windowCalls << QString::fromLatin1(method);
            return hostAnswers;
        });
        Companion::Parts parts;
        auto a = std::make_unique<ScriptedAutostart>();
        // The plain pointer is taken before the move, after which `a` is empty.
        autostart = a.get();
        parts.autostart = std::move(a);
        parts.notify = [this](const QString& title, const QString& body) {
            notices << Notice{title, body};
        };
        parts.engineVersion = []() -> QCoro::Task<QString> { co_return QStringLiteral("Xray 25.1.30"); };
        parts.nowMs = [this] { return clock; };
        // The check for a sleep runs every 20 ms, so tests notice a jump of the clock quickly.
        parts.wakeTickMs = 20;
        // The machine's real network must not interfere; tests call networkChanged themselves.
        parts.watchNetwork = false;
        companion = std::make_unique<Companion>(std::move(parts));
        companion->setHome(home.get());
        // Starting before home->init() lets the companion be in place for the first states of the
        // home screen. With `start` false it knows its home but has neither started nor heard
        // about the tray, whatever `tray` says.
        if (start) {
            companion->start();
            companion->trayShown(tray);
        }
        QCoro::waitFor(home->init());
    }
    // The companion goes first because it holds a plain pointer to the home controller. The host
    // callback captures this rig and is cleared before the rig is gone, and the short wait lets
    // work already queued run out.
    ~Rig() {
        companion.reset();
        home.reset();
        toasts.reset();
        setHostWindow({});
        QTest::qWait(100);
        endPauses();
    }

    // False means that the controller was still busy after five seconds; events are handled during
    // the wait.
    bool settled() {
        return QTest::qWaitFor([&] { return !home->busy(); }, 5000);
    }
    // Presses the button, so it must be called while disconnected, or it would disconnect. The end
    // of the busy time and the protected state are awaited one after the other, since the button
    // may follow a little later.
    bool connected() {
        home->toggle();
        return settled() && QTest::qWaitFor([&] { return home->buttonState() == B::Protected; }, 5000);
    }
    QStringList titles() const {
        QStringList out;
        for (const Notice& n : notices)
            out << n.title;
        return out;
    }
};

} // namespace

// Tests that need a running app build their own Rig, so no notice, toast or clock setting carries
// over from one to the next. What happens later through timers or coroutines is awaited with QTRY
// checks; where nothing may happen, a short wait comes before the comparison.
class TestCompanion : public QObject {
    Q_OBJECT

private slots:
    // Each row is a pair of moments. What separates a drop from the user's own act is not the
    // button alone but `busy`, the number of sign-outs and whether someone is signed in.
    void unaskedChanges_data() {
        QTest::addColumn<TunnelMoment>("before");
        QTest::addColumn<TunnelMoment>("after");
        QTest::addColumn<int>("expected");
        const int none = int(Unasked::None);
        QTest::newRow("engine ended while protected")
            << at(B::Protected) << at(B::Off) << int(Unasked::EngineEnded);
        QTest::newRow("engine ended without a link")
            << at(B::NoLink) << at(B::Off) << int(Unasked::EngineEnded);
        // Working without `busy` is an engine starting by itself, so its end is news. The row with
        // Working and `busy` has the same buttons but is the user's own disconnect, and expects
        // nothing.
        QTest::newRow("engine ended while still starting")
            << at(B::Working) << at(B::Off) << int(Unasked::EngineEnded);
        QTest::newRow("link lost") << at(B::Protected) << at(B::NoLink) << int(Unasked::LinkLost);
        QTest::newRow("link back") << at(B::NoLink) << at(B::Protected) << int(Unasked::LinkBack);
        QTest::newRow("the user's disconnect ends busy")
            << at(B::Working, true) << at(B::Off) << none;
        QTest::newRow("the user's disconnect under way")
            << at(B::Protected) << at(B::Working, true) << none;
        QTest::newRow("a connect that found no link")
            << at(B::Working, true) << at(B::NoLink) << none;
        // The sign-out count went from 0 to 1 between the moments, which explains the stop even
        // though the second one still says signed in.
        QTest::newRow("stopped around a sign-out")
            << at(B::Protected, false, 0) << at(B::Off, false, 1) << none;
        QTest::newRow("signed out") << at(B::Protected) << at(B::Off, false, 0, false) << none;
        // Before start-up finished nobody was signed in, so finding a running engine is not a link
        // that came back.
        QTest::newRow("an engine adopted at start-up")
            << at(B::Off, false, 0, false) << at(B::Protected) << none;
        QTest::newRow("no change") << at(B::Protected) << at(B::Protected) << none;
    }
    void unaskedChanges() {
        QFETCH(TunnelMoment, before);
        QFETCH(TunnelMoment, after);
        QFETCH(int, expected);
        // Compared as int because the table carries the expected value as an int.
        QCOMPARE(int(unaskedChange(before, after)), expected);
    }

    // The connect line has two parts that vary separately: its text follows the button, while it
    // is enabled only if the app is signed in and not busy.
    void trayFollowsTheTunnel_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("picture");
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("off") << int(B::Off) << false << true << int(TrayPicture::Off) << t::connect << true;
        QTest::newRow("protected") << int(B::Protected) << false << true
                                   << int(TrayPicture::Protected) << t::disconnect << true;
        QTest::newRow("no link") << int(B::NoLink) << false << true << int(TrayPicture::NoLink)
                                 << t::disconnect << true;
        // The text already says disconnect while the connection is being made, but the line cannot
        // be used until that ends.
        QTest::newRow("connecting") << int(B::Working) << true << true
                                    << int(TrayPicture::Working) << t::disconnect << false;
        QTest::newRow("signed out") << int(B::Off) << false << false << int(TrayPicture::Off)
                                    << t::connect << false;
    }
    void trayFollowsTheTunnel() {
        QFETCH(int, button);
        QFETCH(bool, busy);
        QFETCH(bool, signedIn);
        QFETCH(int, picture);
        QFETCH(QString, toggle);
        QFETCH(bool, enabled);
        // The screen's word is an invented one, which proves that the tooltip repeats what it is
        // given after "Тамрик: " and does not make its own from the button.
        const TrayLook look =
            trayLook(HomeState::ButtonState(button), QStringLiteral("Слово экрана"), busy, signedIn);
        QCOMPARE(int(look.picture), picture);
        QCOMPARE(look.tooltip, QStringLiteral("Тамрик: Слово экрана"));
        QCOMPARE(look.toggleText, toggle);
        QCOMPARE(look.toggleEnabled, enabled);
    }

    // The result is the engine's name and number from the first line: "V2Ray v4.34.0 (V2Fly)"
    // gives "V2Ray 4.34.0", without the v. Complaints on later lines are ignored, and a number
    // inside a complaint, as in "panic: 1.2.3 is missing", is not taken for a version.
    void engineVersionFromItsOutput_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("version");
        QTest::newRow("xray") << "Xray 25.1.30 (Xray, Penetrates Everything.) 2f8b (go1.26 linux/amd64)\nA unified platform\n"
                              << "Xray 25.1.30";
        QTest::newRow("with a v") << "V2Ray v4.34.0 (V2Fly)\n" << "V2Ray 4.34.0";
        QTest::newRow("a complaint after it") << "V2Ray 4.34.0 (user)\npanic: failed to read config file\n" << "V2Ray 4.34.0";
        QTest::newRow("nothing") << "" << "";
        QTest::newRow("an error") << "flag provided but not defined: -x\n" << "";
        QTest::newRow("only a complaint") << "panic: 1.2.3 is missing\n" << "";
    }
    void engineVersionFromItsOutput() {
        QFETCH(QString, output);
        QFETCH(QString, version);
        QCOMPARE(engineVersionFrom(output), version);
    }

    // The tray shows the home screen's words and the version line; its connect line is the
    // button's own action, ignored while busy.
    void trayMenuActsThroughTheButton() {
        Rig rig;
        // The engine's version comes from a coroutine, so the line is awaited rather than compared
        // at once.
        QTRY_COMPARE(rig.companion->versionLine(),
                     t::versionLine.arg(QString::number(TAMRIK_BUILD_NUMBER), "Xray 25.1.30"));
        QCOMPARE(rig.companion->tooltip(), "Тамрик: " + rig.home->stateText());
        // The slow service keeps the first press busy long enough for the checks and the second
        // press that follow.
        rig.service.delayMs = 200;
        rig.companion->toggle();
        QVERIFY(rig.home->busy());
        QVERIFY(!rig.companion->toggleEnabled());
        rig.companion->toggle(); // ignored while busy
        QVERIFY(rig.settled());
        // Two presses, one request: the second neither started another connect nor was kept for
        // later.
        QCOMPARE(rig.service.xrayCalls.size(), 1);
        QTRY_COMPARE(rig.companion->picture(), TrayPicture::Protected);
        QCOMPARE(rig.companion->toggleText(), t::disconnect);
        QCOMPARE(rig.companion->tooltip(), QStringLiteral("Тамрик: Интернет защищён"));
        // The user's own taps get no notice.
        rig.companion->toggle();
        QVERIFY(rig.settled());
        QTRY_COMPARE(rig.companion->picture(), TrayPicture::Off);
        QCOMPARE(rig.titles(), QStringList());
    }

    // `connect` and `started` set the scene, `tray` says whether a tray host exists, and the other
    // columns tell whether the app stays, what the window is asked to do, and what the user is
    // told. An empty `call` or `notice` means none is expected.
    void closeKeepsTheAppOnlyWhileConnected_data() {
        QTest::addColumn<bool>("connect");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("connected: hidden to the tray")
            << true << true << true << true << TAMRIK_WINDOW_HIDE << t::hiddenToTray
            << QStringList();
        QTest::newRow("connected, no tray host: minimised")
            << true << false << true << true << TAMRIK_WINDOW_MINIMIZE << t::minimizedNoTray
            << QStringList{t::noTray};
        // An adopted engine, closed before the companion's own start: the app still stays,
        // minimised until its tray is up, without saying there is no tray.
        QTest::newRow("connected, companion not started yet: minimised")
            << true << true << false << true << TAMRIK_WINDOW_MINIMIZE << t::minimizedNoTray
            << QStringList();
        QTest::newRow("disconnected: closes as before")
            << false << true << true << false << "" << "" << QStringList();
    }
    void closeKeepsTheAppOnlyWhileConnected() {
        QFETCH(bool, connect);
        QFETCH(bool, tray);
        QFETCH(bool, started);
        QFETCH(bool, kept);
        QFETCH(QString, call);
        QFETCH(QString, notice);
        QFETCH(QStringList, toasts);
        Rig rig(tray, started);
        if (connect)
            QVERIFY(rig.connected());
        // Only what closing itself causes is compared, so anything left from connecting is dropped
        // first.
        rig.windowCalls.clear();
        rig.toasts->seen.clear();
        // What the host's close request asks.
        QCOMPARE(Companion::current(), rig.companion.get());
        QCOMPARE(rig.companion->closeRequested(), kept);
        // Checked between the two closes, because the second may ask the window again; only the
        // notice and the toasts must not be repeated.
        QCOMPARE(rig.windowCalls, call.isEmpty() ? QStringList() : QStringList{call});
        // Only the first close says where the app went.
        QCOMPARE(rig.companion->closeRequested(), kept);
        QCOMPARE(rig.notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QCOMPARE(rig.notices.first().body, notice);
        QCOMPARE(rig.toasts->seen, toasts);
    }

    // A host that cannot hide or minimise: the window closes as before rather than
    // staying open with the close button dead.
    void closeGoesAheadWhenTheHostCannotHide() {
        Rig rig;
        QVERIFY(rig.connected());
        // Changed only after connecting, so the refusal concerns the close request alone.
        rig.hostAnswers = false;
        QVERIFY(!rig.companion->closeRequested());
        QCOMPARE(rig.notices.size(), 0);
    }

    // The engine ends by itself while the window is hidden: one notice with the reason;
    // a sign-out's stop gets none.
    void engineEndingByItselfIsNoticed() {
        // The window is hidden by closeRequested() first. That gives a notice of its own, which is
        // cleared so that the title list holds only the drop.
        Rig rig;
        QVERIFY(rig.connected());
        QVERIFY(rig.companion->closeRequested());
        rig.notices.clear();
        // The core stops without any press of the button, and the controller finds out by itself,
        // so both the state and the notice are awaited.
        rig.core.current = CoreState::stopped;
        QTRY_COMPARE(rig.home->buttonState(), B::Off);
        QTRY_COMPARE(rig.titles(), QStringList{t::droppedTitle});
        QCOMPARE(rig.notices.first().body, t::engineEnded);
        QCOMPARE(rig.companion->picture(), TrayPicture::Off);

        // Connects once more, as a sign-out has to stop a running tunnel for the second half to
        // mean anything.
        QVERIFY(rig.connected());
        rig.notices.clear();
        rig.home->choose(HomeState::Logout);
        QTRY_COMPARE(rig.home->screen(), HomeState::Welcome);
        QTest::qWait(100); // a few polls
        QCOMPARE(rig.titles(), QStringList());
    }

    // After a network change or a sleep the link is checked at once, the screen says so,
    // and a lost or returned link gets its notice.
    void networkChangeAndSleepCheckTheLink() {
        Rig rig;
        QVERIFY(rig.connected());
        // The count so far is the baseline; after the change of network exactly one more check is
        // expected, not a series of them.
        const int checks = rig.service.onlineCalls;
        rig.service.up = false;
        rig.companion->networkChanged(true);
        QTRY_COMPARE(rig.home->buttonState(), B::NoLink);
        QCOMPARE(rig.service.onlineCalls, checks + 1);
        QVERIFY(rig.toasts->seen.contains(t::networkChanged));
        // The notice tells of the lost link, while the change of network itself appears only as a
        // toast.
        QTRY_COMPARE(rig.titles(), QStringList{t::droppedTitle});
        QCOMPARE(rig.notices.last().body, t::linkLost);

        // Timers stand still while the computer sleeps; the wall clock jumps.
        rig.service.up = true;
        // Ten minutes pass between two ticks of 20 ms, which is how a sleep is recognised. Nothing
        // else is called here, so the new check of the link can come only from the jump.
        rig.clock += 600'000;
        QTRY_COMPARE(rig.home->buttonState(), B::Protected);
        QVERIFY(rig.toasts->seen.contains(t::woke));
        // The whole list is compared, in order: one notice for the loss, one for the return, and
        // none for waking.
        QCOMPARE(rig.titles(), (QStringList{t::droppedTitle, t::backTitle}));

        // Disconnected, nothing is checked.
        rig.home->toggle();
        QVERIFY(rig.settled());
        const int after = rig.service.onlineCalls;
        rig.companion->networkChanged(true);
        rig.companion->woke();
        // Gives a wrongly started check time to show up before the count is compared.
        QTest::qWait(50);
        QCOMPARE(rig.service.onlineCalls, after);
    }

    // The failure reaches the user twice with the same text, as a toast and as one notice, and the
    // system's own words are kept after the prefix. The switch still shows off, since the setting
    // did not change.
    void autostartFailureIsToldAndKeepsTheSwitch() {
        Rig rig;
        rig.autostart->failure = QStringLiteral("ERROR: Access is denied.");
        QVERIFY(!rig.companion->autostart());
        test::await(rig.companion->changeAutostart(true));
        QVERIFY(!rig.companion->autostart());
        const QString text = t::autostartFailed + "ERROR: Access is denied.";
        QVERIFY(rig.toasts->seen.contains(text));
        QCOMPARE(rig.notices.size(), 1);
        QCOMPARE(rig.notices.first().body, text);
        // Shows that an earlier failure does not block the next attempt: the same call now turns
        // the switch on.
        rig.autostart->failure.clear();
        test::await(rig.companion->changeAutostart(true));
        QVERIFY(rig.companion->autostart());
    }

    // The XDG entry: written whole with its Exec line quoted, read back, removed.
    void xdgEntryWrittenAndRemoved() {
        QTemporaryDir dir;
        // Neither folder of this path exists yet, so a missing entry must read as off, and writing
        // has to create the folders.
        const QString folder = dir.filePath("config/autostart");
        XdgAutostart a(folder, QStringLiteral("/opt/Tam rik/$x\"q/tamrik"));
        QVERIFY(!test::await(a.enabled()));
        test::await(a.setEnabled(true));
        QVERIFY(test::await(a.enabled()));
        QFile f(folder + "/tamrik.desktop");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.startsWith("[Desktop Entry]\n"), qPrintable(text));
        // The path is put in double quotes, with a backslash before $ and ": /opt/Tam
        // rik/$x"q/tamrik becomes "/opt/Tam rik/\$x\"q/tamrik". The option --tray stays outside
        // the quotes as an argument of its own.
        QVERIFY2(text.contains("\nExec=\"/opt/Tam rik/\\$x\\\"q/tamrik\" --tray\n"), qPrintable(text));
        QVERIFY(text.contains("\nType=Application\n"));
        QVERIFY(text.contains("\nName=Тамрик\n"));
        f.close();
        test::await(a.setEnabled(false));
        QVERIFY(!QFile::exists(folder + "/tamrik.desktop"));
        test::await(a.setEnabled(false)); // nothing to remove: fine
    }

    // A plain file named config stands where a folder is needed. Unlike missing rights, this stops
    // root as well, so no skip is needed. The message must name the place so that the user can
    // find it.
    void xdgEntryInAnUnwritablePlaceFailsClearly() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("config"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        XdgAutostart a(dir.filePath("config/autostart"), QStringLiteral("/opt/tamrik/tamrik"));
        try {
            test::await(a.setEnabled(true));
            QFAIL("no error");
        } catch (const AppError& e) {
            QVERIFY2(e.message().contains("config/autostart"), qPrintable(e.message()));
        }
    }

    // The Run key through reg (the stand-in prints what Windows' reg prints).
    void runKeyWrittenAndRemoved() {
        QTemporaryDir state;
        qputenv("TAMRIK_FAKE_WIN", state.path().toUtf8());
        RunKeyAutostart a(QStringLiteral("C:\\Program Files\\Tamrik\\tamrik.exe"));
        QVERIFY(!test::await(a.enabled()));
        test::await(a.setEnabled(true));
        QVERIFY(test::await(a.enabled()));
        // Asks reg directly instead of trusting enabled(), so an entry that is written and read
        // back wrongly in the same way would still be found.
        const ToolResult shown = test::await(runTool(
            "reg", {"query", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                    "/v", "Tamrik"}));
        // The quotes around the path belong to the stored value: without them the space in
        // "Program Files" would leave the end of the program's name unclear at start-up.
        QVERIFY2(toolText(shown.output).contains(
                     "    Tamrik    REG_SZ    \"C:\\Program Files\\Tamrik\\tamrik.exe\" --tray"),
                 shown.output.constData());
        test::await(a.setEnabled(false));
        QVERIFY(!test::await(a.enabled()));
        test::await(a.setEnabled(false)); // already off: no reg delete that would fail

        QFile faults(state.filePath("faults"));
        QVERIFY(faults.open(QIODevice::WriteOnly));
        faults.write("reg add Tamrik\n");
        faults.close();
        try {
            test::await(a.setEnabled(true));
            QFAIL("no error");
        } catch (const AppError& e) {
            // The tool's own reason has to reach the message, not merely the fact that it failed.
            QVERIFY2(e.message().contains("Access is denied"), qPrintable(e.message()));
        }
        // A refused write must leave the entry off.
        QVERIFY(!test::await(a.enabled()));
        qunsetenv("TAMRIK_FAKE_WIN");
    }
};


QTEST_MAIN(TestCompanion)
#include "test_companion.moc"
