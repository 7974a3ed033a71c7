// connect and disconnect: the press of the connect button to "Интернет защищён" in proxy
// mode, and the next press to "Выключено" with the proxy restored, through the home
// controller with the real tunnel core, the real engine and the development service. Each
// is set against its floor, the least the work needs, each term measured alone in the
// same run:
//   connect:    the engine's spawn, and the part of its way to an open port that the
//               prescribed 2-second settle does not already cover (the settle is taken out
//               of the press); the two service exchanges (the configuration and the
//               connectivity check, each on a connection of its own as the client makes
//               them); the four files written whole and flushed (the kept configuration,
//               config.json, core.pid, proxy-prev.json); one in-process read and write of
//               the desktop's proxy values with one wait for the store to keep them;
//   disconnect: the engine's termination to its exit, once it has run as long as the
//               engine a press ends (its settle and the pause before the second press: a
//               younger engine has fewer threads and ends in about half the time), plus
//               one in-process restore of the proxy values with one wait for the store and
//               their read-back.
//
//   bench_connect connect|disconnect|both
//
// Each cycle is a fresh core and controller, as the first press after a start. A first
// cycle warms the caches and learns which outside tools a press calls (a recording
// stand-in ahead of each on the search path); the measured cycles run without it.
// The desktop's proxy setting here is GNOME's (the benchmark runs on a session bus of its
// own, bench/run makes it).
// GIO's headers name a structure member "signals", which Qt keeps as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "await.h"
#include "api/access.h"
#include "api/api.h"
#include "base/files.h"
#include "base/support_dir.h"
#include "core/desktop_core.h"
#include "devservice.h"
#include "home/home_state.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace tamrik;

namespace {

// The client of the development service this run starts.
std::optional<Api>& serviceClient() {
    static std::optional<Api> client;
    return client;
}

constexpr int cycles = 7;
constexpr double settleMs = 2000;
// How long the first press's follow-ups are left to settle before the second press.
constexpr int pauseMs = 300;

// Tools a press may call, by name, whichever backend the build has.
const QStringList tools = {"reg",      "tasklist", "taskkill",      "net",
                           "gsettings", "dconf",   "kreadconfig5", "kwriteconfig5"};

class MemorySecrets final : public SecretStore {
public:
    QCoro::Task<Result> read(QString key) override {
        Result r;
        r.ok = values.contains(key);
        r.missing = !r.ok;
        r.value = values.value(key);
        co_return r;
    }
    QCoro::Task<Result> write(QString key, QString value) override {
        values.insert(key, value);
        Result r;
        r.ok = true;
        co_return r;
    }
    QCoro::Task<Result> remove(QString key) override {
        values.remove(key);
        Result r;
        r.ok = true;
        co_return r;
    }

private:
    QHash<QString, QString> values;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void fail(const QString& why) {
    std::fprintf(stderr, "bench_connect: %s\n", qPrintable(why));
    std::exit(1);
}

// Runs the event loop until `done` holds or the time is up.
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The recording stand-ins: each logs its name and arguments, then runs the real tool.
struct Recorder {
    QTemporaryDir dir;
    QString realPath;
    QString log() const { return dir.filePath("calls"); }

    void install() {
        realPath = qEnvironmentVariable("PATH");
        for (const QString& tool : tools) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                continue;
            QFile f(dir.filePath(tool));
            f.open(QIODevice::WriteOnly);
            // Arguments NUL-separated, a record ends with a lone RS character.
            f.write("#!/bin/sh\nprintf '%s\\0' \"$(basename \"$0\")\" \"$@\" \"$(printf "
                    "'\\036')\" >>\"$TAMRIK_BENCH_CALLS\"\nPATH=\"$TAMRIK_BENCH_REAL_PATH\" "
                    "exec \"$(basename \"$0\")\" \"$@\"\n");
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ExeOwner);
        }
        qputenv("TAMRIK_BENCH_CALLS", log().toUtf8());
        qputenv("TAMRIK_BENCH_REAL_PATH", realPath.toUtf8());
        qputenv("PATH", (dir.path() + ':' + realPath).toUtf8());
    }
    void remove() { qputenv("PATH", realPath.toUtf8()); }

    // The calls recorded from byte `from` on.
    std::vector<QStringList> calls(qint64 from) const {
        QFile f(log());
        std::vector<QStringList> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        f.seek(from);
        QStringList current;
        for (const QByteArray& part : f.readAll().split('\0')) {
            if (part == "\036") {
                out.push_back(current);
                current.clear();
            } else if (!part.isEmpty() || !current.isEmpty()) {
                current << QString::fromUtf8(part);
            }
        }
        return out;
    }
    qint64 size() const { return QFileInfo(log()).size(); }
};

// GNOME's proxy values as the product handles them, straight through GIO: the least one
// switch needs is the six read (to save them), the six written and one wait for dconf;
// the least one restore needs is the six written back, one wait and the six read again.
struct GnomeFloor {
    GSettings* root = g_settings_new("org.gnome.system.proxy");
    GSettings* http = g_settings_new("org.gnome.system.proxy.http");
    GSettings* https = g_settings_new("org.gnome.system.proxy.https");
    std::vector<std::pair<GSettings*, const char*>> keys = {
        {root, "mode"},       {http, "host"},  {http, "port"},
        {https, "host"},      {https, "port"}, {root, "ignore-hosts"}};
    std::vector<GVariant*> saved;

    ~GnomeFloor() {
        drop();
        for (GSettings* s : {root, http, https})
            g_object_unref(s);
    }
    void drop() {
        for (GVariant* v : saved)
            g_variant_unref(v);
        saved.clear();
    }
    void readAll(std::vector<GVariant*>& into) {
        for (const auto& [s, key] : keys)
            into.push_back(g_settings_get_value(s, key));
    }
    double switchOn(quint16 port) {
        QElapsedTimer t;
        t.start();
        drop();
        readAll(saved);
        g_settings_set_string(http, "host", "127.0.0.1");
        g_settings_set_int(http, "port", port);
        g_settings_set_string(https, "host", "127.0.0.1");
        g_settings_set_int(https, "port", port);
        const char* const ignore[] = {"localhost", "127.0.0.0/8", "::1", "10.0.0.0/8",
                                      "172.16.0.0/12", "192.168.0.0/16", nullptr};
        g_settings_set_strv(root, "ignore-hosts", ignore);
        g_settings_set_string(root, "mode", "manual");
        g_settings_sync();
        return double(t.nsecsElapsed()) / 1e6;
    }
    double restore() {
        QElapsedTimer t;
        t.start();
        for (std::size_t i = 0; i < keys.size(); ++i)
            g_settings_set_value(keys[i].first, keys[i].second, saved[i]);
        g_settings_sync();
        std::vector<GVariant*> back;
        readAll(back);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!g_variant_equal(back[i], saved[i]))
                fail("GNOME's proxy values did not come back in the floor's restore");
            g_variant_unref(back[i]);
        }
        return ms;
    }
};

// The service exchanges and the flushed file writes of a connect, one after another.
double prescribedIo(const Access& access, const QString& folder) {
    QElapsedTimer t;
    t.start();
    const QString config = tamrik::test::await(serviceClient()->xray(access, false));
    tamrik::test::await(serviceClient()->online());
    const QByteArray text = config.toUtf8();
    for (const auto& [name, bytes] :
         {std::pair{"preferences.json", text}, std::pair{"config.json", text},
          std::pair{"core.pid", QByteArray("4242")},
          std::pair{"proxy-prev.json", QByteArray(300, 'x')}})
        writeFileAtomic(joinPath(folder, QString::fromLatin1(name)), bytes);
    return double(t.nsecsElapsed()) / 1e6;
}

quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The engine alone on a configuration like the app's: launch to open port, and
// termination to exit once it has run for ageMs (at least until its port is open).
struct EngineTimes {
    double spawn = 0; // the start to the process running the engine's file
    double up = 0;    // the start to its open port
    double down = 0;  // termination to exit
};
EngineTimes engineAlone(const QString& exe, const QByteArray& config, double ageMs) {
    QTemporaryDir dir;
    const quint16 port = freePort();
    QByteArray text = config;
    static const QRegularExpression portField(QStringLiteral("\"port\"\\s*:\\s*\\d+"));
    // The app's inbound is the one on 127.0.0.1; its port becomes a free one.
    QString s = QString::fromUtf8(text);
    const qsizetype at = s.indexOf(QStringLiteral("127.0.0.1"));
    if (at >= 0) {
        const auto m = portField.match(s, std::max<qsizetype>(0, at - 200));
        if (m.hasMatch())
            s.replace(m.capturedStart(), m.capturedLength(),
                      QStringLiteral("\"port\":%1").arg(port));
    }
    QFile f(dir.filePath("config.json"));
    f.open(QIODevice::WriteOnly);
    f.write(s.toUtf8());
    f.close();

    EngineTimes times;
    QProcess engine;
    QElapsedTimer t;
    t.start();
    engine.start(exe, {"run", "-c", f.fileName()});
    engine.waitForStarted();
    times.spawn = double(t.nsecsElapsed()) / 1e6;
    for (;;) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(50))
            break;
        if (engine.state() != QProcess::Running || t.elapsed() > 10000)
            fail("the engine did not open its port alone: " + engine.readAllStandardOutput());
        QThread::usleep(500);
    }
    times.up = double(t.nsecsElapsed()) / 1e6;
    QThread::msleep(ulong(std::max(0.0, ageMs - times.up)));
    t.restart();
    engine.terminate();
    engine.waitForFinished(10000);
    times.down = double(t.nsecsElapsed()) / 1e6;
    return times;
}


struct Cycle {
    double connect = 0;
    double disconnect = 0;
    std::vector<QStringList> connectCalls;
    std::vector<QStringList> disconnectCalls;
};

// One fresh core and controller: a press to protected, a press to off.
Cycle cycle(const Access& access, Recorder* recorder) {
    DesktopCore::Options options;
    options.engineDir = QStringLiteral(TAMRIK_ENGINE_DIR);
    // The product's own processes and proxy setting, whichever this build has.
    options.system = System::native;
    options.mode = TunnelMode::proxy; // the figure is proxy mode's, also for root
    auto core = std::make_unique<DesktopCore>(options);
    auto home = std::make_unique<HomeState>(*core, *serviceClient(), HomeDevice::thisComputer());
    Preferences* prefs = tamrik::test::await(Preferences::instance());
    tamrik::test::await(prefs->setString(QStringLiteral("access"), access.url()));
    tamrik::test::await(home->init());
    // What the controller shows, for a failure's message.
    const auto shown = [&] {
        return QString::fromLatin1(
                   QMetaEnum::fromType<HomeState::Screen>().valueToKey(home->screen())) +
               u' ' + home->stateText();
    };
    if (home->screen() != HomeState::Home || home->buttonState() != HomeState::Off)
        fail("the controller does not start signed in and off: " + shown());
    // The first account load is not part of a press.
    spinUntil([&] { return home->account().record().has_value(); }, 10000);

    Cycle c;
    QElapsedTimer t;
    qint64 mark = recorder ? recorder->size() : 0;
    t.start();
    home->toggle();
    if (!spinUntil([&] { return home->buttonState() == HomeState::Protected && !home->busy(); },
                   30000))
        fail("no \"Интернет защищён\" after a press: " + shown() + " " + home->tunnel().error());
    c.connect = double(t.nsecsElapsed()) / 1e6 - settleMs;
    if (recorder)
        c.connectCalls = recorder->calls(mark);

    // Let the start's own follow-ups (the account load) settle, as a user would.
    spinUntil([] { return false; }, pauseMs);
    mark = recorder ? recorder->size() : 0;
    t.restart();
    home->toggle();
    if (!spinUntil([&] { return home->buttonState() == HomeState::Off && !home->busy(); }, 30000))
        fail("no \"Выключено\" after a press: " + shown());
    c.disconnect = double(t.nsecsElapsed()) / 1e6;
    if (recorder)
        c.disconnectCalls = recorder->calls(mark);
    home.reset();
    core.reset();
    return c;
}

QString names(const std::vector<QStringList>& calls) {
    QStringList out;
    for (const QStringList& call : calls)
        out << (call.size() > 1 ? call[0] + ' ' + call[1] : call[0]);
    return out.isEmpty() ? QStringLiteral("none") : out.join(", ");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("both");

    QTemporaryDir root;
    setSupportDirOverride(root.filePath("support"));
    QDir().mkpath(root.filePath("support"));
    setSecretStore(std::make_unique<MemorySecrets>());
    // The Windows stand-ins keep their registry here; a desktop backend keeps its settings
    // in the session that bench/run made for this run.
    qputenv("TAMRIK_FAKE_WIN", root.filePath("win").toUtf8());
    QDir().mkpath(root.filePath("win"));

    // The development service, ended with the run.
    test::DevService service;
    if (!service.start({"--state", root.filePath("service"), "--port", "0"}))
        fail("the development service did not come up: " + service.why);
    serviceClient().emplace(service.origin, service.origin + "/generate_204", service.ca);
    const Access access = tamrik::test::await(
        serviceClient()->registerDevice(QString(64, u'b'), QStringLiteral("Windows")));

    // The learning cycle also warms the caches.
    Recorder recorder;
    recorder.install();
    const Cycle learnt = cycle(access, &recorder);
    recorder.remove();

    QFile configFile(joinPath(supportDir(), QStringLiteral("config.json")));
    if (!configFile.open(QIODevice::ReadOnly))
        fail("the app wrote no engine configuration");
    const QByteArray config = configFile.readAll();
    const QString engine = QStringLiteral(TAMRIK_ENGINE_DIR) + "/xray";

    // Presses and floors take turns, so that a change in the machine's load weighs on both.
    const QString ioFolder = root.filePath("io");
    QDir().mkpath(ioFolder);
    GnomeFloor gnome;
    std::vector<double> connects, disconnects, spawns, ups, downs, youngDowns, ons, offs, ios;
    for (int i = 0; i < cycles; ++i) {
        const Cycle c = cycle(access, nullptr);
        connects.push_back(c.connect);
        disconnects.push_back(c.disconnect);
        const EngineTimes e = engineAlone(engine, config, settleMs + pauseMs);
        spawns.push_back(e.spawn);
        ups.push_back(e.up);
        downs.push_back(e.down);
        ons.push_back(gnome.switchOn(quint16(40000 + i)));
        offs.push_back(gnome.restore());
        ios.push_back(prescribedIo(access, ioFolder));
        // For comparison only, not a term: an engine ended as soon as its port is open.
        youngDowns.push_back(engineAlone(engine, config, 0).down);
    }
    const double connectMs = median(connects), disconnectMs = median(disconnects);
    const double spawnMs = median(spawns), upMs = median(ups), downMs = median(downs);
    const double pastSettleMs = std::max(0.0, upMs - settleMs);
    const double onMs = median(ons), offMs = median(offs), ioMs = median(ios);
    const double connectFloor = spawnMs + pastSettleMs + ioMs + onMs;
    const double disconnectFloor = downMs + offMs;
    if (which != u"disconnect")
        std::printf("connect: %.2f (target 1.5) press to \"Интернет защищён\" %.1f ms less the "
                    "prescribed 2 s settle; floor %.1f ms = engine spawn %.1f ms + its open port "
                    "past the settle %.1f ms (open %.0f ms after the spawn) + 2 service "
                    "exchanges and 4 flushed file writes %.1f ms + one in-process read and "
                    "write of GNOME's 6 proxy values with one dconf sync %.1f ms; outside tools "
                    "a press runs: %s; medians of %d\n",
                    connectMs / connectFloor, connectMs, connectFloor, spawnMs, pastSettleMs,
                    upMs, ioMs, onMs, qPrintable(names(learnt.connectCalls)), cycles);
    if (which != u"connect")
        std::printf("disconnect: %.2f (target 1.5) press to \"Выключено\" with the proxy "
                    "restored %.1f ms; floor %.1f ms = engine termination to exit %.1f ms (an "
                    "engine %.1f s old, as at a press; %.1f ms just after its port opened) "
                    "+ one "
                    "in-process restore of the 6 proxy values with one dconf sync and their "
                    "read-back %.1f ms; outside tools a press runs: %s; medians of %d\n",
                    disconnectMs / disconnectFloor, disconnectMs, disconnectFloor, downMs,
                    (settleMs + pauseMs) / 1000, median(youngDowns), offMs,
                    qPrintable(names(learnt.disconnectCalls)), cycles);
    std::fflush(stdout);
    setSecretStore(nullptr);
    setSupportDirOverride(QString());
    return 0;
}
