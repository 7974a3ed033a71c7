// The installed folder on Linux: tamrik starts, keeps its window hidden until the
// module's root view has drawn a frame, hands its arguments to the module, and without
// the module ends with exit code 1 and one line on standard error.
#include <QDir>
#include <QMap>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// Asks the shown top-level windows with the given caption to close, as a window
// manager's close button does. Gives how many were asked.
int closeWindowsNamed(const QByteArray& caption) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return 0;
    }
    const xcb_window_t rootWindow = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
    int asked = 0;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, rootWindow), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto* attrs = xcb_get_window_attributes_reply(
                c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool shown = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attrs);
            auto* prop = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], netName, utf8, 0, 256), nullptr);
            const bool named =
                prop && QByteArray(static_cast<const char*>(xcb_get_property_value(prop)),
                                   xcb_get_property_value_length(prop)) == caption;
            std::free(prop);
            if (!shown || !named)
                continue;
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = children[i];
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(c, 0, children[i], XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&event));
            ++asked;
        }
        std::free(tree);
    }
    xcb_flush(c);
    xcb_disconnect(c);
    return asked;
}

QProcessEnvironment runEnvironment(const QString& home, bool trace) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/share");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    // No session bus to find, and none started on the display's behalf.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/run/no-bus");
    if (trace)
        env.insert("QT_LOGGING_RULES", "tamrik.*.debug=true");
    else
        env.remove("QT_LOGGING_RULES");
    return env;
}

} // namespace

class TestRunner : public QObject {
    Q_OBJECT

    QTemporaryDir root;
    QString folder; // the installed product
    QString home;
    QString elsewhere; // the working folder of every run, away from the product

    QProcess* start(const QString& dir, const QStringList& args, bool trace) {
        auto* p = new QProcess(this);
        p->setProgram(dir + "/tamrik");
        p->setArguments(args);
        p->setWorkingDirectory(elsewhere);
        p->setProcessEnvironment(runEnvironment(home, trace));
        p->start();
        return p;
    }

private slots:
    void initTestCase() {
        folder = root.filePath("product");
        home = root.filePath("home");
        elsewhere = root.filePath("elsewhere");
        QVERIFY(QDir().mkpath(home + "/run"));
        QFile::setPermissions(home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
        QVERIFY(QDir().mkpath(elsewhere));
        QProcess install;
        install.start(CMAKE_COMMAND, {"--install", TAMRIK_BUILD_DIR, "--prefix", folder});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
        for (const char* item :
             {"tamrik", "libtamrik_engine.so", "libtamrik_url_launcher.so", "data/app.so"})
            QVERIFY2(QFile::exists(folder + "/" + item), item);
        // The tunnel engine lies next to tamrik, ready to run.
        QVERIFY(QFileInfo(folder + "/xray").isExecutable());
    }

    void startsHiddenAndShowsOnFirstFrame() {
        QProcess* p = start(folder, {"a", "b c"}, true);
        QVERIFY(p->waitForStarted());
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT(
            (err += p->readAllStandardError()).contains("tamrik.embedding: first frame on screen"), 60000);
        const QString log = QString::fromUtf8(err);
        // 460 x 820 logical, in physical pixels of the screen's scale; on a display the
        // window manager places it, without a display it lies at (10, 10).
        const double scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble();
        const bool display = qgetenv("QT_QPA_PLATFORM") == "xcb";
        const QString placed =
            display ? QStringLiteral("tamrik.host: window %1x%2 placed by the window manager, hidden")
                          .arg(int(460 * scale))
                          .arg(int(820 * scale))
                    : QStringLiteral("tamrik.host: window %1x%2 at %3,%4 hidden")
                          .arg(int(460 * scale))
                          .arg(int(820 * scale))
                          .arg(int(10 * scale))
                          .arg(int(10 * scale));
        // The smallest window the screens are checked at: 360 x 560 logical.
        const QString smallest = QStringLiteral("tamrik.host: window at least %1x%2")
                                     .arg(int(360 * scale))
                                     .arg(int(560 * scale));
        QVERIFY2(log.contains(smallest), qPrintable(log));
        // Shown when the first frame is ready, which is then drawn into the shown window.
        const QStringList order = {placed, "tamrik.main: arguments [a] [b c]",
                                   "tamrik.embedding: first frame ready",
                                   "tamrik.host: window shown",
                                   "tamrik.embedding: first frame on screen"};
        qsizetype at = 0;
        for (const QString& step : order) {
            const qsizetype next = log.indexOf(step, at);
            QVERIFY2(next >= 0, qPrintable("missing or out of order: " + step + "\n" + log));
            at = next + step.size();
        }
        QCOMPARE(log.count("tamrik.host: window shown"), 1);
        // The engine read the controls ahead on Qt's loader thread, without a fault.
        QVERIFY2(!log.contains("controls not read ahead"), qPrintable(log));

        QCOMPARE(p->state(), QProcess::Running);
        if (qgetenv("QT_QPA_PLATFORM") != "xcb") {
            p->terminate();
            QVERIFY(p->waitForFinished(20000));
            return;
        }
        // On a real display the window is on screen under its caption, and closing it
        // ends the run with 0.
        QProcess info;
        info.start("xwininfo", {"-name", "Тамрик"});
        QVERIFY(info.waitForFinished(10000));
        const QString shown = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(shown.contains("Map State: IsViewable"), info.readAllStandardError().constData());
        // It asks for no place of its own: the window manager chooses, as for any window.
        const QString id =
            QRegularExpression("Window id: (0x[0-9a-f]+)").match(shown).captured(1);
        QVERIFY2(!id.isEmpty(), qPrintable(shown));
        QProcess hints;
        hints.start("xprop", {"-id", id, "WM_NORMAL_HINTS", "WM_CLASS"});
        QVERIFY(hints.waitForFinished(10000));
        const QByteArray asked = hints.readAllStandardOutput();
        QVERIFY2(asked.contains("WM_NORMAL_HINTS") && !asked.contains("specified location"),
                 asked.constData());
        // Its class names the shipped desktop entry.
        QVERIFY2(asked.contains("\"tamrik\""), asked.constData());
        QCOMPARE(closeWindowsNamed("Тамрик"), 1);
        if (!p->waitForFinished(20000)) {
            p->kill();
            p->waitForFinished();
            QFAIL(qPrintable("still running after the close:\n" + err + p->readAllStandardError()));
        }
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
    }

    // The shipped folder carries a desktop entry and its icon; its installer puts them into
    // the user's data folder with Exec pointing at that folder's tamrik, quoted so that a
    // folder with spaces starts too.
    void desktopEntryInstallsForTheUser() {
        const QString spaced = root.filePath("my apps/Тамрик");
        QVERIFY(QDir().mkpath(spaced));
        for (const char* item : {"tamrik.desktop", "tamrik.svg", "install-desktop-entry"})
            QVERIFY2(QFile::copy(folder + "/" + item, spaced + "/" + item), item);
        QFile::setPermissions(spaced + "/install-desktop-entry",
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QString data = root.filePath("data-home");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", data);
        p.setProcessEnvironment(env);
        p.start(spaced + "/install-desktop-entry", {});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());

        QFile entry(data + "/applications/tamrik.desktop");
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QMap<QString, QString> keys;
        const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QString("[Desktop Entry]"));
        for (const QString& line : lines.mid(1))
            keys.insert(line.section('=', 0, 0), line.section('=', 1));
        QCOMPARE(keys.value("Type"), QString("Application"));
        QCOMPARE(keys.value("Name"), QString("Тамрик"));
        QCOMPARE(keys.value("Exec"), "\"" + spaced + "/tamrik\"");
        QCOMPARE(keys.value("Icon"), QString("tamrik"));
        QCOMPARE(keys.value("StartupWMClass"), QString("tamrik"));
        QCOMPARE(keys.value("Terminal"), QString("false"));
        QVERIFY(QFileInfo(data + "/icons/hicolor/scalable/apps/tamrik.svg").size() > 100);
        // The folder's own entry starts the product by name, the icon lies beside it.
        QVERIFY(QFileInfo(folder + "/tamrik").isExecutable());
    }

    // One run at a time: a start while a run is up asks it to come forward and ends with
    // 0; a run that was killed leaves nothing behind that stops the next start.
    void oneRunAtATimeAndAKilledRunLeavesNothing() {
        auto firstFrame = [](QProcess* p, QByteArray& err) {
            return QTest::qWaitFor(
                [&] {
                    err += p->readAllStandardError();
                    return err.contains("tamrik.embedding: first frame on screen") ||
                           p->state() == QProcess::NotRunning;
                },
                60000) &&
                   err.contains("tamrik.embedding: first frame on screen");
        };
        QProcess* killed = start(folder, {}, true);
        QByteArray killedErr;
        QVERIFY2(firstFrame(killed, killedErr), killedErr.constData());
        killed->kill();
        QVERIFY(killed->waitForFinished(20000));

        QProcess* running = start(folder, {}, true);
        QByteArray err;
        QVERIFY2(firstFrame(running, err), err.constData());

        QProcess* second = start(folder, {}, true);
        QVERIFY(second->waitForFinished(30000));
        const QByteArray secondErr = second->readAllStandardError();
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QVERIFY2(second->exitCode() == 0, secondErr.constData());
        QVERIFY2(secondErr.contains("another run has the window: it was brought forward"),
                 secondErr.constData());
        QVERIFY2(!secondErr.contains("tamrik.main:"), secondErr.constData());
        QTRY_VERIFY_WITH_TIMEOUT(
            (err += running->readAllStandardError()).contains("tamrik.host: window brought forward"),
            20000);
        QCOMPARE(running->state(), QProcess::Running);
        running->kill();
        QVERIFY(running->waitForFinished(20000));
    }

    void withoutTheModuleExitsOneWithoutWindow() {
        const QString broken = root.filePath("broken");
        QVERIFY(QDir().mkpath(broken + "/data"));
        for (const char* item : {"tamrik", "libtamrik_engine.so", "libtamrik_url_launcher.so"})
            QVERIFY(QFile::copy(folder + "/" + item, broken + "/" + item));
        // The product's own module lies in the working folder: it must not be picked up.
        QVERIFY(QDir().mkpath(elsewhere + "/data"));
        QFile::copy(folder + "/data/app.so", elsewhere + "/data/app.so");

        QProcess* quiet = start(broken, {}, false);
        QVERIFY(quiet->waitForFinished(60000));
        QCOMPARE(quiet->exitStatus(), QProcess::NormalExit);
        QCOMPARE(quiet->exitCode(), 1);
        const QStringList lines =
            QString::fromUtf8(quiet->readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, QStringList{"Failed to create view controller."});

        QProcess* traced = start(broken, {}, true);
        QVERIFY(traced->waitForFinished(60000));
        QCOMPARE(traced->exitCode(), 1);
        const QByteArray err = traced->readAllStandardError();
        QVERIFY2(!err.contains("window shown") && !err.contains("tamrik.main:"), err.constData());
        QFile::remove(elsewhere + "/data/app.so");
    }
};

QTEST_GUILESS_MAIN(TestRunner)
#include "test_runner.moc"
