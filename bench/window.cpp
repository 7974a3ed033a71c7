// first-frame, home-ready, rss and idle-cpu: the installed tamrik against a bare Qt Quick
// Controls Material window of the same size on the same Qt (bench_bare_window), in one run.
//   first-frame  process start to the first frame on screen, interleaved runs, offscreen
//                and on Xvfb; the ratio of the medians, the larger of the two counts
//   home-ready   process start to the first frame of the signed-in home screen with the
//                account's card filled in, against the bare window's first frame,
//                interleaved runs, offscreen and on Xvfb; the larger ratio counts
//   rss          private memory (what the process alone holds among this run's processes)
//                5 s after the home screen is up, signed in and connected (the connect button
//                pressed with a real click), minus the bare window's, on Xvfb; the system's
//                own count, resident memory and the engine's own beside it
//   idle-cpu     CPU time of every thread over 60 s on the home screen, off and then
//                connected, beside three bare windows with a 1-second timer over the same
//                60 s: the median 10 s window of the app over the median 10 s window of the
//                bare ones, the whole 60 s of both beside it; the threads that took most and
//                the largest second are named
//
//   bench_window first-frame|home-ready|rss|idle-cpu INSTALLED_FOLDER
//
// The installed folder must come from a build that talks to the local development service
// (TAMRIK_SERVICE_URL on 127.0.0.1, TAMRIK_DEV_CA where the service keeps its CA): bench/run
// makes one. Everything runs in a folder of its own, on a private D-Bus session with an
// unlocked credential store on it (the measured starts read the sign-in from the store, as
// on a desktop) and a private X display; the Windows stand-ins are on the search path for
// a build that still uses them.
#include "devservice.h"
#include "machine_guid.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPoint>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/resource.h>
#include <unordered_map>
#include <unistd.h>
#include <vector>

namespace {

constexpr int frameRuns = 9;

void fail(const QString& why) {
    std::fprintf(stderr, "bench_window: %s\n", qPrintable(why));
    std::exit(1);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the bench's own events for a while, asleep between them. (processEvents with a
// time limit never waits for an event: a loop of it kept a processor busy beside the
// measured processes.)
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// A started process whose standard error is watched for lines.
struct Watched {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QByteArray err;
    QElapsedTimer clock;

    void start(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
        process->setProcessEnvironment(env);
        process->setProgram(program);
        process->setArguments(args);
        process->setStandardOutputFile(QProcess::nullDevice());
        // waitForReadyRead() wakes for the read channel only: on standard output (sent
        // nowhere) each wait would run its whole 20 ms, and every figure would be rounded up
        // to the next 20 ms.
        process->setReadChannel(QProcess::StandardError);
        clock.start();
        process->start();
        if (!process->waitForStarted(10000))
            fail("cannot start " + program);
    }
    // Milliseconds since the start until the line is seen, or -1 at the time limit.
    double waitFor(const QByteArray& line, int timeoutMs = 30000) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            err += process->readAllStandardError();
            if (err.contains(line))
                return double(clock.nsecsElapsed()) / 1e6;
            if (t.elapsed() > timeoutMs || process->state() != QProcess::Running)
                return -1;
            process->waitForReadyRead(20);
        }
    }
    qint64 pid() const { return process->processId(); }
    ~Watched() {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
};

// A process's private memory (pages no other process shares) and resident memory, in kB.
struct Memory {
    double privateKb = 0;
    double residentKb = 0;
};
Memory memoryOf(qint64 pid) {
    Memory m;
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "Rss:")
            m.residentKb = parts[1].toDouble();
        else if (parts[0] == "Private_Clean:" || parts[0] == "Private_Dirty:")
            m.privateKb += parts[1].toDouble();
    }
    return m;
}

// Private memory counted against this run's processes alone. The system's count (smaps'
// Private_*) calls a page private when no process at all maps it beside this one, so a
// library page of Qt that some other program on the machine has touched too (another
// user's app, a test running beside the bench) is not counted, and the figure moved by
// 6 MB with what else ran. Here a page is the process's own when no other process of this
// run (the bench and what it started: the bare window, the bus, the display, the engine)
// maps the same physical page, whatever else runs on the machine.
// Reading physical page numbers needs root (CAP_SYS_ADMIN); without it every number reads
// 0 and the system's count is used, said in the line.
class PageOwners {
public:
    // Reads every page of the bench's processes. False when the page numbers are hidden.
    bool read() {
        owners.clear();
        pages.clear();
        for (qint64 pid : runProcesses())
            if (!readProcess(pid))
                return false;
        return true;
    }
    // The process's pages that no other process of the run maps, in kB.
    double privateKb(qint64 pid) const {
        const auto it = pages.find(pid);
        if (it == pages.end())
            return 0;
        double n = 0;
        for (quint64 frame : it->second)
            n += owners.at(frame) == pid;
        return n * double(sysconf(_SC_PAGESIZE)) / 1024;
    }

private:
    // The bench and its descendants.
    static std::vector<qint64> runProcesses() {
        std::map<qint64, qint64> parentOf;
        for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = name.toLongLong(&number);
            QFile stat("/proc/" + name + "/stat");
            if (!number || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray all = stat.readAll();
            // The fields after the command's name: state, parent, ...
            const QList<QByteArray> fields = all.mid(all.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1)
                parentOf[pid] = fields[1].toLongLong();
        }
        std::vector<qint64> run{qint64(getpid())};
        for (std::size_t i = 0; i < run.size(); ++i)
            for (const auto& [pid, parent] : parentOf)
                if (parent == run[i])
                    run.push_back(pid);
        return run;
    }

    bool readProcess(qint64 pid) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        const int pagemap = ::open(qPrintable(QStringLiteral("/proc/%1/pagemap").arg(pid)), O_RDONLY);
        if (!maps.open(QIODevice::ReadOnly) || pagemap < 0) {
            if (pagemap >= 0)
                ::close(pagemap);
            return true; // gone meanwhile
        }
        const quint64 pageSize = quint64(sysconf(_SC_PAGESIZE));
        std::set<quint64>& own = pages[pid];
        std::vector<quint64> entries;
        bool hidden = false;
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2 || parts[1].startsWith("---") || line.contains("[vsyscall]"))
                continue;
            const QList<QByteArray> range = parts[0].split('-');
            const quint64 from = range[0].toULongLong(nullptr, 16) / pageSize;
            const quint64 to = range[1].toULongLong(nullptr, 16) / pageSize;
            entries.resize(to - from);
            const ssize_t got = pread(pagemap, entries.data(), entries.size() * 8, off_t(from * 8));
            for (ssize_t i = 0; i < got / 8; ++i) {
                const quint64 e = entries[std::size_t(i)];
                if (!(e >> 63)) // not resident
                    continue;
                const quint64 frame = e & ((quint64(1) << 55) - 1);
                if (frame == 0) {
                    hidden = true;
                    break;
                }
                if (!own.insert(frame).second)
                    continue;
                const auto [it, fresh] = owners.emplace(frame, pid);
                if (!fresh && it->second != pid)
                    it->second = -1; // two of the run's processes map it
            }
            if (hidden)
                break;
        }
        ::close(pagemap);
        return !hidden;
    }

    std::unordered_map<quint64, qint64> owners; // physical page -> its one process, or -1
    std::map<qint64, std::set<quint64>> pages;
};

// Each thread's time on a processor in milliseconds, by thread id, with its name.
struct ThreadTime {
    QString name;
    double ms = 0;
};
QMap<QString, ThreadTime> threadTimes(qint64 pid) {
    QMap<QString, ThreadTime> out;
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(task + "/" + tid + "/schedstat"), comm(task + "/" + tid + "/comm");
        if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        out[tid] = {QString::fromUtf8(comm.readAll().trimmed()),
                    stat.readAll().split(' ').first().toDouble() / 1e6};
    }
    return out;
}

// The threads that took most between two readings, "name ms", the largest first.
QString topThreads(const QMap<QString, ThreadTime>& before, const QMap<QString, ThreadTime>& after) {
    QMap<QString, double> byName;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        byName[it->name] += it->ms - before.value(it.key()).ms;
    std::vector<std::pair<double, QString>> sorted;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        sorted.push_back({it.value(), it.key()});
    std::sort(sorted.rbegin(), sorted.rend());
    QStringList out;
    for (std::size_t i = 0; i < sorted.size() && i < 4; ++i)
        out << QStringLiteral("%1 %2").arg(sorted[i].second).arg(sorted[i].first, 0, 'f', 1);
    return out.join(QStringLiteral(", "));
}

// CPU time in milliseconds of the ended children a process waited for (the tools it ran).
double childrenMs(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    f.open(QIODevice::ReadOnly);
    const QByteArray all = f.readAll();
    const QList<QByteArray> fields = all.mid(all.lastIndexOf(')') + 2).split(' ');
    // cutime and cstime are fields 16 and 17 of the line; here from field 3 on.
    double ticks = 0;
    for (int i = 13; i <= 14 && i < fields.size(); ++i)
        ticks += fields[i].toDouble();
    return ticks * 1000 / double(sysconf(_SC_CLK_TCK));
}

struct Bench {
    QString installed;
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    tamrik::test::DevService service;
    std::unique_ptr<QProcess> bus, display, keyring;
    QString displayName;
    QString origin;

    ~Bench() {
        service.stop();
        for (auto* p : {keyring.get(), display.get(), bus.get()})
            if (p && p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
            }
    }

    QString path(const QString& name) const { return root.filePath(name); }

    void prepare() {
        for (const char* d : {"home", "config", "data", "cache", "run", "win", "services"})
            QDir().mkpath(path(d));
        QFile::setPermissions(path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
        env.insert("HOME", path("home"));
        env.insert("XDG_CONFIG_HOME", path("config"));
        env.insert("XDG_DATA_HOME", path("data"));
        env.insert("XDG_CACHE_HOME", path("cache"));
        env.insert("XDG_RUNTIME_DIR", path("run"));
        env.insert("QT_LOGGING_RULES", "tamrik.*.debug=true");
        env.remove("QT_QPA_PLATFORM");
        env.remove("WAYLAND_DISPLAY");
        // The Windows stand-ins, for a build that still switches the proxy through them.
        const QString fakeBin = QStringLiteral(TAMRIK_FAKE_BIN);
        env.insert("PATH", fakeBin + ':' + env.value("PATH"));
        env.insert("LD_LIBRARY_PATH", QStringLiteral(TAMRIK_FAKE_LIB) +
                                          (env.contains("LD_LIBRARY_PATH")
                                               ? ':' + env.value("LD_LIBRARY_PATH")
                                               : QString()));
        env.insert("TAMRIK_FAKE_WIN", path("win"));
        // The registry stand-in keeps its state where the product's runs look for it.
        qputenv("TAMRIK_FAKE_WIN", path("win").toUtf8());
        if (!tamrik::test::setMachineGuid("0c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5",
                                          fakeBin + "/reg"))
            fail("the registry stand-in took no machine identity");
        startBus();
        startKeyring();
        startDisplay();
    }

    // The system's credential store on the private bus, unlocked, as a signed-in user has
    // it: the app's starts read the sign-in from it, the way they do on a desktop.
    void startKeyring() {
        keyring = std::make_unique<QProcess>();
        keyring->setProcessEnvironment(env);
        keyring->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyring->setStandardOutputFile(QProcess::nullDevice());
        keyring->start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        if (!keyring->waitForStarted(5000))
            fail("no gnome-keyring-daemon for the credential store");
        keyring->write("bench-password");
        keyring->waitForBytesWritten(5000);
        keyring->closeWriteChannel();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QProcess ask;
            ask.setProcessEnvironment(env);
            ask.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                    "string:org.freedesktop.secrets"});
            if (ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("boolean true"))
                return;
            spin(50);
        }
        fail("the credential store did not come up on the private bus");
    }

    // A session bus that can start the desktop's settings service and the accessibility
    // bus (on which the connect button is found) and nothing else.
    void startBus() {
        for (const char* service : {"ca.desrt.dconf.service", "org.a11y.Bus.service"}) {
            const QString file = QStringLiteral("/usr/share/dbus-1/services/") + service;
            if (QFile::exists(file))
                QFile::copy(file, path("services/") + service);
        }
        QFile conf(path("bus.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write(QStringLiteral(
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                       "<auth>EXTERNAL</auth><servicedir>%2</servicedir>"
                       "<policy context=\"default\"><allow send_destination=\"*\" "
                       "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                       "</policy></busconfig>")
                       .arg(path("run"), path("services"))
                       .toUtf8());
        conf.close();
        bus = std::make_unique<QProcess>();
        bus->setProcessEnvironment(env);
        bus->start("dbus-daemon", {"--config-file=" + conf.fileName(), "--nofork",
                                   "--print-address=1"});
        if (!bus->waitForStarted(5000))
            fail("no dbus-daemon");
        QByteArray address;
        while (!address.contains('\n') && bus->waitForReadyRead(5000))
            address += bus->readAllStandardOutput();
        if (!address.contains('\n'))
            fail("the private session bus gave no address");
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address.trimmed()));
    }

    void startDisplay() {
        int n = 90;
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
               QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            ++n;
        displayName = QStringLiteral(":%1").arg(n);
        display = std::make_unique<QProcess>();
        display->start("Xvfb", {displayName, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                "-noreset"});
        if (!display->waitForStarted(5000))
            fail("no Xvfb");
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
            if (t.elapsed() > 10000 || display->state() != QProcess::Running)
                fail("Xvfb did not come up");
            QThread::msleep(20);
        }
    }

    // The renderer tamrik picks on the display; the bare window is drawn by the same one,
    // so that the figures compare the app and not two renderers.
    QString renderer = QStringLiteral("OpenGL");
    void findRenderer() {
        Watched w;
        w.start(installed + "/tamrik", {}, on("xcb"));
        if (w.waitFor("tamrik.embedding: first frame on screen") < 0)
            fail("tamrik showed no first frame on Xvfb: " + QString::fromUtf8(w.err));
        if (w.err.contains("tamrik.embedding: renderer: software"))
            renderer = QStringLiteral("software");
    }
    QProcessEnvironment bareOn(const QString& platform) const {
        QProcessEnvironment e = on(platform);
        if (platform == u"xcb" && renderer == u"software")
            e.insert("QT_QUICK_BACKEND", "software");
        return e;
    }

    QProcessEnvironment on(const QString& platform) const {
        QProcessEnvironment e = env;
        if (platform == u"offscreen") {
            e.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            e.insert("QT_QPA_PLATFORM", "xcb");
            e.insert("DISPLAY", displayName);
        }
        return e;
    }

    // The development service where the build expects it, and a signed-in app.
    void startService() {
        const QUrl url(QStringLiteral(TAMRIK_SERVICE_URL));
        const QString ca = QStringLiteral(TAMRIK_DEV_CA);
        if (url.host() != u"127.0.0.1" || ca.isEmpty())
            fail("this build does not talk to the local development service (bench/run makes "
                 "one that does)");
        origin = url.toString();
        if (!service.start({"--state", QFileInfo(ca).absolutePath(), "--port",
                            QString::number(url.port())},
                           env))
            fail("the development service did not come up on port " +
                 QString::number(url.port()) + ": " + service.why);
        signIn(ca);
    }

    void signIn(const QString& ca) {
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(origin + "/app/register"));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(ca));
        req.setSslConfiguration(tls);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QJsonObject body{{"device", QString(64, u'c')},
                         {"platform", "windows"},
                         {"name", "Windows"},
                         {"consent", true}};
        QNetworkReply* reply = nam.post(req, QJsonDocument(body).toJson());
        while (!reply->isFinished())
            spin(20);
        const QString link =
            QJsonDocument::fromJson(reply->readAll()).object().value("url").toString();
        if (link.isEmpty())
            fail("the development service registered no device: " + reply->errorString());
        reply->deleteLater();
        // The sign-in as the app keeps it while no credential store answers; its first
        // start moves it into the store (storeSignIn).
        const QString support = path("data") + "/" + QStringLiteral(TAMRIK_COMPANY) + "/" +
                                QStringLiteral(TAMRIK_PRODUCT);
        QDir().mkpath(support);
        QFile prefs(support + "/preferences.json");
        prefs.open(QIODevice::WriteOnly);
        prefs.write(QJsonDocument(QJsonObject{{"access", link}}).toJson());
        prefs.close();
        prefs.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        supportDir = support;
    }
    QString supportDir;

    // One start signed in, after which the sign-in lives in the credential store and the
    // preferences file no longer holds it: the measured starts read it from the store.
    void storeSignIn() {
        auto app = homeOff();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QFile prefs(supportDir + "/preferences.json");
            if (prefs.open(QIODevice::ReadOnly) &&
                !QJsonDocument::fromJson(prefs.readAll()).object().contains("access")) {
                std::printf("sign-in: read from the credential store\n");
                return;
            }
            spin(50);
        }
        fail("the sign-in did not move into the credential store: " + QString::fromUtf8(app->err));
    }

    // Ends the engine that a connected run leaves behind (the app never stops it).
    void endEngine() {
        QFile pid(supportDir + "/core.pid");
        if (pid.open(QIODevice::ReadOnly)) {
            const qint64 p = pid.readAll().trimmed().toLongLong();
            if (p > 0)
                ::kill(pid_t(p), SIGTERM);
            pid.close();
            pid.remove();
        }
        QFile::remove(supportDir + "/proxy-prev.json");
    }

    // The engine a connected run started, from its pid file.
    qint64 enginePid() const {
        QFile pid(supportDir + "/core.pid");
        return pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
    }

    // tamrik signed in on the home screen, off, with its card drawn.
    std::unique_ptr<Watched> homeOff() {
        auto app = std::make_unique<Watched>();
        app->start(installed + "/tamrik", {}, on("xcb"));
        if (app->waitFor("tamrik.home: card on screen") < 0)
            fail("tamrik did not draw the home screen with its card: " +
                 QString::fromUtf8(app->err));
        return app;
    }

    // The centre of the connect button on screen, found once on the accessibility bus by
    // the name a screen reader says for it, as the journey finds its controls. Only that
    // start has accessibility on: its bridge would weigh in the measured starts' memory and
    // CPU, and the host puts the window at the same place every time.
    std::optional<QPoint> buttonAt;
    QPoint connectButton() {
        if (buttonAt)
            return *buttonAt;
        static const char* finder = R"(
import sys, gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
pid, name = int(sys.argv[1]), sys.argv[2]
def walk(node, depth):
    if node is None or depth > 60:
        return None
    try:
        if node.get_name() == name and node.get_state_set().contains(Atspi.StateType.SHOWING):
            e = node.get_extents(Atspi.CoordType.SCREEN)
            if e.width > 0 and e.height > 0:
                return e
        for i in range(node.get_child_count()):
            found = walk(node.get_child_at_index(i), depth + 1)
            if found:
                return found
    except gi.repository.GLib.Error:
        pass
    return None
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    try:
        if app is not None and app.get_process_id() == pid:
            e = walk(app, 0)
            if e:
                print(e.x + e.width // 2, e.y + e.height // 2)
                sys.exit(0)
    except gi.repository.GLib.Error:
        pass
sys.exit(1)
)";
        QProcessEnvironment seen = on("xcb");
        seen.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        Watched app;
        app.start(installed + "/tamrik", {}, seen);
        if (app.waitFor("tamrik.home: home off") < 0)
            fail("tamrik did not reach the home screen: " + QString::fromUtf8(app.err));
        QElapsedTimer waited;
        waited.start();
        QByteArray why;
        while (waited.elapsed() < 30000) {
            QProcess find;
            find.setProcessEnvironment(seen);
            // The system's own Python, which has the accessibility bindings (as the journey).
            find.start("/usr/bin/python3",
                       {"-c", finder, QString::number(app.pid()), "Включить защиту"});
            if (find.waitForFinished(10000) && find.exitCode() == 0) {
                const QList<QByteArray> xy = find.readAllStandardOutput().trimmed().split(' ');
                if (xy.size() == 2) {
                    buttonAt = QPoint(xy[0].toInt(), xy[1].toInt());
                    return *buttonAt;
                }
            }
            why = find.readAllStandardError();
            spin(200);
        }
        fail("no connect button named \"Включить защиту\" on the accessibility bus: " +
             QString::fromUtf8(why));
        return {};
    }
    void click(QPoint at) {
        QProcess x;
        x.setProcessEnvironment(on("xcb"));
        x.start("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()),
                            "click", "1"});
        if (!x.waitForFinished(10000) || x.exitCode() != 0)
            fail("xdotool could not click");
    }

    // tamrik on the home screen, connected by a click.
    std::unique_ptr<Watched> connected() {
        const QPoint button = connectButton();
        auto app = std::make_unique<Watched>();
        app->start(installed + "/tamrik", {}, on("xcb"));
        if (app->waitFor("tamrik.home: home off") < 0)
            fail("tamrik did not reach the home screen: " + QString::fromUtf8(app->err));
        spin(500); // the first frames settle
        click(button);
        if (app->waitFor("tamrik.home: home protected") < 0)
            fail("no \"Интернет защищён\" after the click: " + QString::fromUtf8(app->err));
        return app;
    }
};

void firstFrame(Bench& b) {
    QStringList parts;
    double worst = 0;
    for (const QString platform : {"xcb", "offscreen"}) {
        std::vector<double> product, bare;
        auto once = [&](const QString& program, const QStringList& args, const QByteArray& line) {
            Watched w;
            w.start(program, args,
                    program == b.installed + "/tamrik" ? b.on(platform) : b.bareOn(platform));
            const double ms = w.waitFor(line);
            if (ms < 0)
                fail(program + " showed no first frame on " + platform + ": " +
                     QString::fromUtf8(w.err));
            return ms;
        };
        const QString bareExe = QStringLiteral(TAMRIK_BARE_WINDOW);
        // Warm the file cache.
        once(b.installed + "/tamrik", {}, "tamrik.embedding: first frame on screen");
        once(bareExe, {}, "bare: first frame on screen");
        for (int i = 0; i < frameRuns; ++i) {
            bare.push_back(once(bareExe, {}, "bare: first frame on screen"));
            product.push_back(once(b.installed + "/tamrik", {}, "tamrik.embedding: first frame on screen"));
        }
        b.endEngine();
        const double p = median(product), r = median(bare);
        worst = std::max(worst, p / r);
        parts << QStringLiteral("%1 %2 (tamrik %3 ms, bare window %4 ms)")
                     .arg(platform == u"xcb" ? "on Xvfb, " + b.renderer + " renderer"
                                             : QStringLiteral("offscreen"))
                     .arg(p / r, 0, 'f', 2)
                     .arg(p, 0, 'f', 0)
                     .arg(r, 0, 'f', 0);
    }
    std::printf("first-frame: %.2f (target 1.15) %s, medians of %d interleaved runs\n", worst,
                qPrintable(parts.join(QStringLiteral("; "))), frameRuns);
}

void homeReady(Bench& b) {
    QStringList parts;
    double worst = 0;
    for (const QString platform : {"xcb", "offscreen"}) {
        std::vector<double> product, bare;
        auto once = [&](const QString& program, const QByteArray& line) {
            Watched w;
            w.start(program, {},
                    program == b.installed + "/tamrik" ? b.on(platform) : b.bareOn(platform));
            const double ms = w.waitFor(line);
            if (ms < 0)
                fail(program + " did not show " + QString::fromUtf8(line) + " on " + platform +
                     ": " + QString::fromUtf8(w.err));
            return ms;
        };
        const QString bareExe = QStringLiteral(TAMRIK_BARE_WINDOW);
        once(b.installed + "/tamrik", "tamrik.home: card on screen");
        once(bareExe, "bare: first frame on screen");
        for (int i = 0; i < frameRuns; ++i) {
            bare.push_back(once(bareExe, "bare: first frame on screen"));
            product.push_back(once(b.installed + "/tamrik", "tamrik.home: card on screen"));
        }
        const double p = median(product), r = median(bare);
        worst = std::max(worst, p / r);
        parts << QStringLiteral("%1 %2 (tamrik %3 ms, bare window's first frame %4 ms)")
                     .arg(platform == u"xcb" ? "on Xvfb, " + b.renderer + " renderer"
                                             : QStringLiteral("offscreen"))
                     .arg(p / r, 0, 'f', 2)
                     .arg(p, 0, 'f', 0)
                     .arg(r, 0, 'f', 0);
    }
    std::printf("home-ready: %.2f (target 1.5) process start to the signed-in home screen drawn "
                "with the account's card filled in; %s, medians of %d interleaved runs\n",
                worst, qPrintable(parts.join(QStringLiteral("; "))), frameRuns);

    // Where the time goes: one more run on Xvfb with every trace line stamped with the
    // milliseconds since the process started.
    QProcessEnvironment env = b.on("xcb");
    env.insert("QT_MESSAGE_PATTERN", "%{time process} %{if-category}%{category}: %{endif}%{message}");
    Watched w;
    w.start(b.installed + "/tamrik", {}, env);
    if (w.waitFor("tamrik.home: card on screen") < 0)
        fail("no home screen for the profile: " + QString::fromUtf8(w.err));
    QStringList steps;
    for (const QByteArray& raw : w.err.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype space = line.indexOf(' ');
        bool number = false;
        const double seconds = line.left(space).toDouble(&number);
        if (!number || !line.contains("tamrik."))
            continue;
        steps << QStringLiteral("%1 %2").arg(seconds * 1000, 0, 'f', 0).arg(
                     QString::fromUtf8(line.mid(space + 1)));
    }
    std::printf("home-ready profile (ms since the process started, one run on Xvfb): %s\n",
                qPrintable(steps.join(QStringLiteral("; "))));
}

void rss(Bench& b) {
    std::vector<double> diffs, products, bares, residents, engines, engineResidents, systems;
    bool ownCount = true;
    for (int i = 0; i < 3; ++i) {
        Watched bare;
        bare.start(QStringLiteral(TAMRIK_BARE_WINDOW), {"--timer"}, b.bareOn("xcb"));
        if (bare.waitFor("bare: first frame on screen") < 0)
            fail("the bare window shows nothing");
        auto app = b.connected();
        spin(5000);
        Memory p = memoryOf(app->pid()), r = memoryOf(bare.pid());
        Memory e = memoryOf(b.enginePid());
        systems.push_back((p.privateKb - r.privateKb) / 1024);
        PageOwners pages;
        if (pages.read()) {
            p.privateKb = pages.privateKb(app->pid());
            r.privateKb = pages.privateKb(bare.pid());
            e.privateKb = pages.privateKb(b.enginePid());
        } else {
            ownCount = false;
        }
        products.push_back(p.privateKb / 1024);
        bares.push_back(r.privateKb / 1024);
        diffs.push_back((p.privateKb - r.privateKb) / 1024);
        residents.push_back((p.residentKb - r.residentKb) / 1024);
        engines.push_back(e.privateKb / 1024);
        engineResidents.push_back(e.residentKb / 1024);
        app.reset();
        b.endEngine();
    }
    const QString counted =
        ownCount ? QStringLiteral("the pages no other process of this run maps (the system's "
                                  "count, lowered by whatever else maps the same libraries: "
                                  "%1 MB)")
                       .arg(median(systems), 0, 'f', 1)
                 : QStringLiteral("the system's count (page numbers hidden without root: lower "
                                  "while other programs map the same libraries)");
    std::printf("rss: %.1f MB (target at most 15 MB) private memory, tamrik %.1f MB - bare window "
                "%.1f MB, %s, 5 s after \"Интернет защищён\" on Xvfb, %s renderer; resident "
                "%.1f MB over the bare window's; the engine beside it %.1f MB private, %.1f MB "
                "resident; medians of 3\n",
                median(diffs), median(products), median(bares), qPrintable(counted),
                qPrintable(b.renderer), median(residents), median(engines),
                median(engineResidents));
}

// The bench's own CPU time, every thread, in milliseconds: it reads the others every
// second and should otherwise sleep beside them.
double selfMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// How often the threads of a process have been woken (switched to after waiting).
qint64 wakeUps(qint64 pid) {
    qint64 n = 0;
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(task + "/" + tid + "/status");
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return n;
}

// CPU time of every thread of a process since `before`, in milliseconds.
double cpuSince(const QMap<QString, ThreadTime>& before, const QMap<QString, ThreadTime>& after) {
    double ms = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        ms += it->ms - before.value(it.key()).ms;
    return ms;
}

// The app and three bare windows over the same 60 s, read every second. A process that
// does next to nothing on its tick (70-100 us) is now and then charged a millisecond or
// more in one second without a wake-up or a page fault more (the machine's noise, seen in
// the bare windows as often as in the app): one bare window's 60 s moved between 3.8 and
// 15.7 ms, and the app's with it. Both sides are therefore taken by the same statistic:
// the 60 s cut into six windows of 10 s, and the median window of each side (the app's
// six; the eighteen of the three bare windows). Every periodic job of an idle app comes
// round within 10 s (the 1 s poll, the 5 s wake check and saved-file look, the 10 s
// liveness check of an adopted engine), so each window holds all of them and the median
// drops only noise; the whole 60 s of both sides are printed beside it.
void idleCpu(Bench& b) {
    constexpr int windows = 6;
    constexpr int windowSeconds = 10;
    constexpr int bareCount = 3;
    auto list = [](const std::vector<double>& v) {
        QStringList out;
        for (double x : v)
            out << QString::number(x, 'f', 2);
        return out.join(QStringLiteral(", "));
    };
    for (const bool connected : {false, true}) {
        std::vector<std::unique_ptr<Watched>> bares;
        for (int i = 0; i < bareCount; ++i) {
            auto bare = std::make_unique<Watched>();
            bare->start(QStringLiteral(TAMRIK_BARE_WINDOW), {"--timer"}, b.bareOn("xcb"));
            if (bare->waitFor("bare: first frame on screen") < 0)
                fail("the bare window shows nothing");
            bares.push_back(std::move(bare));
        }
        auto app = connected ? b.connected() : b.homeOff();
        spin(5000);
        const auto p0 = threadTimes(app->pid());
        std::vector<QMap<QString, ThreadTime>> r0;
        for (const auto& bare : bares)
            r0.push_back(threadTimes(bare->pid()));
        const double c0 = childrenMs(app->pid());
        const double self0 = selfMs();
        const qint64 w0 = wakeUps(app->pid()), bw0 = wakeUps(bares[0]->pid());
        // The largest second of each, to tell a figure that one second made.
        double appWorst = 0, bareWorst = 0;
        auto pLast = p0, pWindow = p0;
        auto rLast = r0, rWindow = r0;
        double cWindow = c0;
        std::vector<double> appWindows, bareWindows;
        for (int w = 0; w < windows; ++w) {
            for (int s = 0; s < windowSeconds; ++s) {
                spin(1000);
                const auto pNow = threadTimes(app->pid());
                appWorst = std::max(appWorst, cpuSince(pLast, pNow));
                pLast = pNow;
                for (int i = 0; i < bareCount; ++i) {
                    const auto rNow = threadTimes(bares[i]->pid());
                    bareWorst = std::max(bareWorst, cpuSince(rLast[i], rNow));
                    rLast[i] = rNow;
                }
            }
            const double cNow = childrenMs(app->pid());
            appWindows.push_back(cpuSince(pWindow, pLast) + cNow - cWindow);
            pWindow = pLast;
            cWindow = cNow;
            for (int i = 0; i < bareCount; ++i) {
                bareWindows.push_back(cpuSince(rWindow[i], rLast[i]));
                rWindow[i] = rLast[i];
            }
        }
        const double children = childrenMs(app->pid()) - c0;
        const double self = selfMs() - self0;
        const qint64 wakes = wakeUps(app->pid()) - w0, bareWakes = wakeUps(bares[0]->pid()) - bw0;
        const double p = cpuSince(p0, pLast) + children;
        std::vector<std::pair<double, int>> bareMs; // each bare window's 60 s, its index
        for (int i = 0; i < bareCount; ++i)
            bareMs.push_back({cpuSince(r0[i], rLast[i]), i});
        std::sort(bareMs.begin(), bareMs.end());
        const auto [r, at] = bareMs[bareCount / 2];
        // An even count has two middles: their mean.
        auto middle = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            const std::size_t n = v.size();
            return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        };
        const double appMedian = middle(appWindows), bareMedian = middle(bareWindows);
        app.reset();
        b.endEngine();
        std::printf("idle-cpu %s: %.2f (target 1.5) the median %d s of CPU, every thread, over "
                    "the same %d s on the home screen %s, on Xvfb, %s renderer: tamrik %.2f ms "
                    "(its %d: %s), a bare window with a 1 s timer %.2f ms (the median of the %d "
                    "of 3 bare windows beside it); the whole %d s: tamrik %.1f ms, the median "
                    "bare window %.1f ms (%.1f, %.1f, %.1f), %.2f; wake-ups: tamrik %lld, a bare "
                    "window %lld; the largest second: tamrik's %.2f ms, the bare windows' %.2f "
                    "ms; tamrik's threads: %s, the tools it ran %.0f ms; the median bare "
                    "window's: %s; the bench's own %.0f ms\n",
                    connected ? "connected" : "off", appMedian / bareMedian, windowSeconds,
                    windows * windowSeconds, connected ? "while connected" : "signed in and off",
                    qPrintable(b.renderer), appMedian, windows, qPrintable(list(appWindows)),
                    bareMedian, int(bareWindows.size()), windows * windowSeconds, p, r,
                    bareMs[0].first, bareMs[1].first, bareMs[2].first, p / r, wakes, bareWakes,
                    appWorst, bareWorst, qPrintable(topThreads(p0, pLast)), children,
                    qPrintable(topThreads(r0[at], rLast[at])), self);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        fail("usage: bench_window first-frame|home-ready|rss|idle-cpu INSTALLED_FOLDER");
    const QString which = QString::fromUtf8(argv[1]);
    Bench b;
    b.installed = QString::fromUtf8(argv[2]);
    if (!QFile::exists(b.installed + "/tamrik"))
        fail("no tamrik in " + b.installed);
    b.prepare();
    b.startService();
    b.findRenderer();
    b.storeSignIn();
    if (which == u"first-frame")
        firstFrame(b);
    else if (which == u"home-ready")
        homeReady(b);
    else if (which == u"rss")
        rss(b);
    else if (which == u"idle-cpu")
        idleCpu(b);
    else
        fail("no benchmark " + which);
    std::fflush(stdout);
    return 0;
}
