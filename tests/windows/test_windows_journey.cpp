// The installed Windows folder (the development build, its service on loopback) under Wine
// on Xvfb, with Wine's own reg.exe and wininet.dll, the Windows engine, and
// tools/devservice with its CA in the prefix's root store, its configurations reaching a
// local tunnel server (the Linux engine serving VLESS over REALITY). Real clicks (xdotool)
// on the window; the proxy read back with reg; a request through the engine's port to a
// local origin, across the tunnel (the server's access log shows it). Wine 8's tasklist prints nothing, its taskkill refuses /FI and its net has no
// "session": those three come from test-tools (the real processes, Windows' formats).
// The companion at the end: the tray icon and its native menu in Wine's own tray, the Run
// key through Wine's reg.exe, the close to the tray, the balloons, a second start, the quit.
// Screenshots of each step land in build/windows-shots.
#include "devservice.h"
#include "tunnel_server.h"

#include "ui/palette.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString wine = QStringLiteral(TAMRIK_WINE);
const QString wineserver = QStringLiteral(TAMRIK_WINESERVER);
const QString buildRoot = QStringLiteral(TAMRIK_BUILD_ROOT);
const QString internetSettings =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
const QString runKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// The user's own proxy before the app ever ran; the bypass list has letters that no
// console code page of this (English) prefix holds.
const QString ownServer = QStringLiteral("10.20.30.40:3128");
const QString ownOverride = QStringLiteral("*.пример.рф;<local>");

// Places in the window's client area (logical pixels at 96 DPI).
const QPoint startTrial(226, 402);
const QPoint connectButton(226, 202);
const QPoint signOutAtBottom(61, 673);

struct Out {
    int code = -1;
    QString text;
};

} // namespace

class TestWindowsJourney : public QObject {
    Q_OBJECT

    QTemporaryDir root;
    QProcessEnvironment env;
    QString product = buildRoot + "/windows-dev-folder/Tamrik";
    QString shots = buildRoot + "/windows-shots";
    QString tools;
    QString originToken;
    quint16 originPort = 0;
    tamrik::test::DevService service;
    tamrik::test::TunnelServer tunnel;
    QProcess origin;
    QProcess* app = nullptr;
    int shot = 0;
    int starts = 0;

    // What the app said on its debug output in this start.
    QString appLog() {
        QFile f(root.filePath(QStringLiteral("app-%1.log").arg(starts)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    Out run(const QString& program, const QStringList& args, int timeoutMs = 60000) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(tools);
        p.start(program, args);
        Out out;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return out;
        }
        out.code = p.exitCode();
        out.text = QString::fromUtf8(p.readAllStandardOutput());
        return out;
    }

    // A value of the key as "reg query" shows it (a DWORD as 0x1), read without loss from
    // Wine's "reg export" of the key, a UTF-16 file.
    std::optional<QString> regValue(const QString& name, const QString& key = internetSettings) {
        const QString file = root.filePath("read.reg");
        QFile::remove(file);
        if (run(wine, {"reg", "export", key, "Z:" + QDir::toNativeSeparators(file), "/y"})
                .code != 0)
            return std::nullopt;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QString text = QStringDecoder(QStringDecoder::Utf16).decode(f.readAll());
        const QString section = "[HKEY_CURRENT_USER" + key.mid(4) + "]";
        const qsizetype from = text.indexOf(section, 0, Qt::CaseInsensitive);
        const qsizetype to = text.indexOf("\r\n[", from + 1);
        const QString values = text.mid(from, to < 0 ? -1 : to - from);
        const auto m = QRegularExpression("^\"" + name + "\"=(dword:([0-9a-f]{8})|\"(.*)\")\\r?$",
                                          QRegularExpression::MultilineOption)
                           .match(values);
        if (from < 0 || !m.hasMatch())
            return std::nullopt;
        if (!m.captured(2).isEmpty())
            return "0x" + QString::number(m.captured(2).toUInt(nullptr, 16), 16);
        return m.captured(3).replace("\\\"", "\"").replace("\\\\", "\\");
    }

    // Values written as the user would, through a UTF-16 registry file.
    bool regImport(const QStringList& lines) {
        const QString file = root.filePath("write.reg");
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        f.write(utf16.encode("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER" +
                             internetSettings.mid(4) + "]\r\n" + lines.join("\r\n") + "\r\n\r\n"));
        f.close();
        return run(wine, {"reg", "import", "Z:" + QDir::toNativeSeparators(file)}).code == 0;
    }

    QString appData() {
        return root.filePath("prefix/drive_c/users/" + qEnvironmentVariable("USER", "root") +
                             "/AppData/Roaming/Tamrik/Tamrik");
    }

    // The window's client area on the screen, once it is shown.
    QRect window() {
        const Out found = run("xdotool", {"search", "--onlyvisible", "--name", "^Тамрик$"});
        return geometry(found.text.section('\n', 0, 0).trimmed());
    }

    // Where an X window is on the screen.
    QRect geometry(const QString& id) {
        if (id.isEmpty())
            return {};
        const Out g = run("xdotool", {"getwindowgeometry", id});
        const auto m = QRegularExpression("Position: (\\d+),(\\d+).*Geometry: (\\d+)x(\\d+)",
                                          QRegularExpression::DotMatchesEverythingOption)
                           .match(g.text);
        return m.hasMatch() ? QRect(m.captured(1).toInt(), m.captured(2).toInt(),
                                    m.captured(3).toInt(), m.captured(4).toInt())
                            : QRect();
    }

    // A picture of the window.
    QImage screenshot(const QString& name) { return screenshotOf(name, window()); }

    // Pixels near a colour: how the screens show their states.
    static int pixelsNear(const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb p = image.pixel(x, y);
                if (qAbs(qRed(p) - qRed(colour)) < 24 && qAbs(qGreen(p) - qGreen(colour)) < 24 &&
                    qAbs(qBlue(p) - qBlue(colour)) < 24)
                    ++n;
            }
        return n;
    }

    void click(QPoint at) {
        const QRect area = window();
        QVERIFY(area.isValid());
        // The pointer rests on the control before the press, as a hand's would.
        run("xdotool", {"mousemove", QString::number(area.x() + at.x()),
                        QString::number(area.y() + at.y())});
        QTest::qWait(400);
        run("xdotool", {"click", "1"});
    }

    // A click that a window just shown under Wine may not take yet is given again, only
    // while nothing of it has been seen.
    template <typename Seen>
    bool clickUntil(QPoint at, Seen seen, int waitMs = 15000) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            click(at);
            if (QTest::qWaitFor(seen, waitMs))
                return true;
        }
        return false;
    }

    QByteArray serviceLog;
    bool serviceSaw(const QByteArray& line) {
        serviceLog += service.takeRequests();
        return serviceLog.contains(line);
    }

    // A click whose request reaches the service (the requests before it are forgotten).
    bool clickUntilServiceSaw(QPoint at, const QByteArray& request) {
        serviceSaw({});
        serviceLog.clear();
        return clickUntil(at, [&] { return serviceSaw(request); });
    }

    void scrollToBottom() {
        const QRect area = window();
        run("xdotool", {"mousemove", QString::number(area.center().x()),
                        QString::number(area.center().y())});
        for (int i = 0; i < 12; ++i)
            run("xdotool", {"click", "5"});
        QTest::qWait(1500);
    }

    // Wine anew (a changed display scale is read at its start). The old server is waited
    // for: a start that meets it while it ends gets no server and draws no window.
    void restartWine() {
        run(wineserver, {"-k"});
        run(wineserver, {"-w"});
    }

    void startApp() {
        app = new QProcess(this);
        app->setProcessEnvironment(env);
        // Child tools are found in the working folder first (after the exe's own).
        app->setWorkingDirectory(tools);
        // Its debug output (the renderer it chose) into a file of this start.
        app->setStandardOutputFile(QProcess::nullDevice());
        app->setStandardErrorFile(root.filePath(QStringLiteral("app-%1.log").arg(++starts)));
        app->start(wine, {product + "/tamrik.exe"});
        QVERIFY(app->waitForStarted());
        QVERIFY2(QTest::qWaitFor([&] { return window().isValid(); }, 90000), "no window");
    }

    void killApp() {
        // As Task Manager would: the process ends at once, nothing of it runs on exit.
        if (app) {
            app->kill();
            app->waitForFinished(20000);
            delete app;
            app = nullptr;
        }
        QVERIFY(QTest::qWaitFor([&] { return !window().isValid(); }, 20000));
    }

    int enginesRunning() {
        return int(run(wine, {"tasklist.exe", "/FI", "IMAGENAME eq xray.exe", "/NH"})
                       .text.count("xray.exe"));
    }
    bool engineRunning() { return enginesRunning() > 0; }

    void verifyConnected(const QString& name) {
        QVERIFY2(QTest::qWaitFor([&] { return regValue("ProxyEnable") == "0x1"; }, 90000),
                 "the proxy was never switched on");
        const QString server = regValue("ProxyServer").value_or(QString());
        const auto port = QRegularExpression("^127\\.0\\.0\\.1:(\\d+)$").match(server);
        QVERIFY2(port.hasMatch(), qPrintable(server));
        QVERIFY(regValue("ProxyOverride").value_or(QString()).startsWith("<local>;localhost;127.*"));
        // A request through the engine's port reaches the local origin across the tunnel.
        const QString target = QStringLiteral("127.0.0.1:%1").arg(originPort);
        const int before = tunnel.carried(target);
        const Out fetched =
            run("curl", {"-sS", "-m", "10", "-x", "http://" + server,
                         QStringLiteral("http://%1/origin.txt").arg(target)});
        QCOMPARE(fetched.text.trimmed(), originToken);
        QVERIFY2(tunnel.carriedMore(target, before), qPrintable(tunnel.accessLog()));
        qInfo().noquote() << "tunnel server:" << tunnel.accessLog().trimmed().split('\n').last();
        // "Интернет защищён" in the brand green under the button.
        QTest::qWait(1500);
        const QImage shown = screenshot(name);
        QVERIFY2(pixelsNear(shown, qRgb(0x23, 0x85, 0x4f)) > 400, "no protected state drawn");
    }

    // The connect button pressed while connected: the user's own proxy is back.
    void disconnectAndVerifyRestored() {
        QVERIFY(clickUntil(connectButton, [&] { return regValue("ProxyEnable") != "0x1"; }));
        verifyRestored();
    }

    // The user's own proxy settings, as they were before the app ever ran.
    bool putOwnProxy() {
        return regImport({"\"ProxyEnable\"=dword:00000000", "\"ProxyServer\"=\"" + ownServer + "\"",
                          "\"ProxyOverride\"=\"" + ownOverride + "\""});
    }

    // The display's scale for the next start of Wine's programs.
    bool setDpi(int dpi) {
        return run(wine, {"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                          "REG_DWORD", "/d", QString::number(dpi), "/f"})
                   .code == 0;
    }

    void verifyRestored() {
        // The three values are put back one after another.
        const auto restored = [&] {
            return regValue("ProxyEnable") == "0x0" && regValue("ProxyServer") == ownServer &&
                   regValue("ProxyOverride") == ownOverride;
        };
        (void)QTest::qWaitFor(restored, 60000); // the comparisons below say which one is not back
        QCOMPARE(regValue("ProxyEnable").value_or("(none)"), "0x0");
        QCOMPARE(regValue("ProxyServer").value_or("(none)"), ownServer);
        QCOMPARE(regValue("ProxyOverride").value_or("(none)"), ownOverride);
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(appData() + "/proxy-prev.json"); },
                                10000));
        QVERIFY(QTest::qWaitFor([&] { return !engineRunning(); }, 15000));
        QTest::qWait(1500); // the button settles into its off look
    }

    // The product's tray icon in Wine's own tray ("Wine System Tray", which Wine's explorer
    // draws at the top left when the display has no tray of its own): its first place, a
    // square as high as the tray.
    QRect trayIcon() {
        const Out found =
            run("xdotool", {"search", "--onlyvisible", "--name", "^Wine System Tray$"});
        const QRect tray = geometry(found.text.section('\n', 0, 0).trimmed());
        return tray.isValid() ? QRect(tray.topLeft(), QSize(tray.height(), tray.height())) : QRect();
    }

    void pointAndClick(QPoint at, const char* button) {
        run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
        QTest::qWait(300);
        run("xdotool", {"click", button});
    }

    // The visible windows of a program that have no name and some size: a popup menu, a
    // balloon.
    QList<QRect> unnamedWindows(const QString& program) {
        QList<QRect> found;
        const QStringList ids = run("xdotool", {"search", "--onlyvisible", "--class", program})
                                    .text.split('\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            if (!run("xdotool", {"getwindowname", id.trimmed()}).text.trimmed().isEmpty())
                continue;
            const QRect r = geometry(id.trimmed());
            if (r.width() > 40 && r.height() > 20)
                found << r;
        }
        return found;
    }

    // The tray's menu, opened by a right click on the icon, as a native popup.
    QRect openTrayMenu() {
        QRect menu;
        for (int attempt = 0; attempt < 3 && !menu.isValid(); ++attempt) {
            pointAndClick(trayIcon().center(), "3");
            (void)QTest::qWaitFor(
                [&] {
                    const QList<QRect> shown = unnamedWindows("tamrik.exe");
                    menu = shown.value(0);
                    return menu.isValid();
                },
                5000);
        }
        return menu;
    }

    // Row N of the tray's menu (open, the protection, the start with the system, quit,
    // then a separator and the version): rows of one height within the popup's 3-pixel
    // border.
    static QPoint menuRow(const QRect& menu, int row) {
        const int height = (menu.height() - 6 - 9) / 5;
        return {menu.x() + menu.width() / 3, menu.y() + 3 + row * height + height / 2};
    }

    // A picture of part of the screen.
    QImage screenshotOf(const QString& name, const QRect& area) {
        const QString file = QStringLiteral("%1/%2-%3.png").arg(shots).arg(++shot, 2, 10, QChar('0')).arg(name);
        run("import", {"-window", "root", "-crop",
                       QStringLiteral("%1x%2+%3+%4")
                           .arg(area.width())
                           .arg(area.height())
                           .arg(area.x())
                           .arg(area.y()),
                       "+repage", file});
        return QImage(file);
    }

    // Wine's tray shows one balloon at a time, below its icon, as a nameless window of
    // Wine's explorer; a shown one is pictured and waited out.
    void verifyBalloon(const QString& name) {
        QRect balloon;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         balloon = unnamedWindows("explorer.exe").value(0);
                         return balloon.isValid();
                     },
                     20000),
                 "no balloon shown");
        QTest::qWait(500);
        screenshotOf(name, balloon.united(trayIcon()).adjusted(-4, -4, 4, 4));
        QVERIFY2(QTest::qWaitFor([&] { return unnamedWindows("explorer.exe").isEmpty(); }, 40000),
                 "the balloon stays");
    }

    // The test tool that asks the product's window for its state or closes it as the
    // caption's button does.
    Out windowTool(const QString& command) {
        return run(wine, {QStringLiteral(TAMRIK_WINDOWS_DIR "/test-tools/tamrik_test_window.exe"),
                          command});
    }
    QString windowState() { return windowTool("state").text.trimmed(); }

private slots:
    void initTestCase() {
        QDir(shots).removeRecursively();
        QVERIFY(QDir().mkpath(shots));
        QVERIFY2(QFile::exists(product + "/tamrik.exe"), "scripts/windows/build --dev makes it");
        tools = root.filePath("tools");
        QVERIFY(QDir().mkpath(tools));
        for (const char* tool : {"tasklist.exe", "taskkill.exe", "net.exe"})
            QVERIFY(QFile::copy(QStringLiteral(TAMRIK_WINDOWS_DIR "/test-tools/") + tool,
                                tools + "/" + tool));

        env = QProcessEnvironment::systemEnvironment();
        env.insert("WINEPREFIX", root.filePath("prefix"));
        env.insert("WINEDEBUG", "-all");
        env.insert("WINEDLLOVERRIDES", "mscoree=;mshtml=");
        env.insert("HOME", root.path());
        // The folder as shipped: no renderer named, the app tries each. Its debug output goes
        // to its standard error, the renderer's name in it. An English prefix.
        env.remove("TAMRIK_QUICK_BACKEND");
        env.remove("QT_QUICK_BACKEND");
        env.remove("QSG_RHI_BACKEND");
        env.insert("QT_FORCE_STDERR_LOGGING", "1");
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("LANG", "C.UTF-8");
        QVERIFY(run(wine, {"wineboot", "-i"}, 240000).code == 0);
        // Wine 8 has no bcryptprimitives.dll, without which the engine's Go runtime ends at
        // once; Windows 10 and later have it in system32.
        const QString system32 = root.filePath("prefix/drive_c/windows/system32");
        QFile::remove(system32 + "/bcryptprimitives.dll");
        QVERIFY(QFile::copy(QStringLiteral(TAMRIK_WINDOWS_DIR "/test-system32/bcryptprimitives.dll"),
                            system32 + "/bcryptprimitives.dll"));

        // The development service on the port the build was made for, its CA trusted.
        QFile portFile(buildRoot + "/windows-dev/service-port");
        QVERIFY(portFile.open(QIODevice::ReadOnly));
        const QString port = QString::fromLatin1(portFile.readAll()).trimmed();
        QVERIFY2(service.start({"--state", root.filePath("service"), "--port", port}),
                 qPrintable(service.why));
        QVERIFY2(tunnel.start(root.filePath("tunnel"), root.filePath("service")),
                 qPrintable(tunnel.why));
        // The engine as shipped, under Wine: the release the source tree pins.
        const Out version = run(wine, {product + "/xray.exe", "version"});
        qInfo().noquote() << "xray.exe version:" << version.text.section('\n', 0, 0);
        QVERIFY2(version.code == 0 && version.text.startsWith("Xray " + tamrik::test::pinnedEngineVersion() + " "),
                 qPrintable(version.text));
        QVERIFY(run("python3", {QStringLiteral(TAMRIK_SOURCE_DIR "/tests/windows/root_ca_reg.py"),
                                service.ca, root.filePath("ca.reg")})
                    .code == 0);
        QVERIFY(run(wine, {"reg", "import", "Z:" + QDir::toNativeSeparators(root.filePath("ca.reg"))})
                    .code == 0);
        // No Tahoma in a bare prefix: Wine's UI font names map to one with Cyrillic.
        for (const char* face : {"Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "Segoe UI"})
            QVERIFY(run(wine, {"reg", "add", "HKCU\\Software\\Wine\\Fonts\\Replacements", "/v",
                               face, "/t", "REG_SZ", "/d", "DejaVu Sans", "/f"})
                        .code == 0);

        // The local origin behind the tunnel.
        originToken = QStringLiteral("origin-%1").arg(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(QDir().mkpath(root.filePath("www")));
        QFile page(root.filePath("www/origin.txt"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(originToken.toUtf8());
        page.close();
        originPort = quint16(20000 + QCoreApplication::applicationPid() % 20000);
        origin.start("python3", {"-m", "http.server", QString::number(originPort), "--bind",
                                 "127.0.0.1", "--directory", root.filePath("www")});
        QVERIFY(origin.waitForStarted());

        // The user's own proxy settings.
        QVERIFY(putOwnProxy());
        QCOMPARE(regValue("ProxyOverride").value_or("(none)"), ownOverride);
        // What reg query prints through a pipe in this prefix loses those letters.
        const QString queried =
            run(wine, {"reg", "query", internetSettings, "/v", "ProxyOverride"}).text;
        qInfo("reg query in this prefix: %s", qPrintable(queried.simplified()));
        qInfo("prefix locale: %s",
              qPrintable(run(wine, {"reg", "query", "HKCU\\Control Panel\\International", "/v",
                                    "LocaleName"})
                             .text.simplified()));
    }

    void cleanupTestCase() {
        if (app) {
            app->kill();
            app->waitForFinished();
        }
        run(wineserver, {"-k"});
        service.stop();
        tunnel.stop();
        origin.kill();
        origin.waitForFinished();
    }

    void welcomeIsDrawn() {
        startApp();
        QImage shown;
        QString renderer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto named = QRegularExpression("renderer: (Direct3D 11|OpenGL|software)")
                                       .match(appLog());
                renderer = named.hasMatch() ? named.captured(1) : "unnamed";
                shot = 0;
                shown = screenshot("welcome-" + renderer.toLower().replace(' ', '-'));
                // The filled start button and the product's title in the main text colour.
                return pixelsNear(shown, qRgb(0x23, 0x85, 0x4f)) > 2000 &&
                       pixelsNear(shown, qRgb(0x1b, 0x24, 0x30)) > 150;
            },
            60000));
        QTest::qWait(1000); // the start-up behind the screen settles
        QVERIFY(pixelsNear(shown, qRgb(0xf4, 0xf6, 0xf5)) > shown.width() * shown.height() / 16);
        qInfo("renderer chosen: %s; what the app said of it:\n%s", qPrintable(renderer),
              qPrintable(appLog().split('\n').filter("renderer:").join('\n')));
        QVERIFY(renderer != "unnamed");
    }

    void freeTrialConnects() {
        QVERIFY(clickUntilServiceSaw(startTrial, "POST /app/register"));
        verifyConnected("connected");
        QVERIFY(QFile::exists(appData() + "/proxy-prev.json"));
        QVERIFY(engineRunning());
    }

    void disconnectRestoresTheUsersProxy() {
        disconnectAndVerifyRestored();
        screenshot("disconnected");
    }

    void signOutLeadsToWelcome() {
        scrollToBottom();
        screenshot("menu");
        const auto welcome = [&] {
            return pixelsNear(screenshot("signed-out"), qRgb(0x23, 0x85, 0x4f)) > 2000;
        };
        QVERIFY(clickUntil(signOutAtBottom, welcome));
    }

    void engineOutlivingTheAppIsAdopted() {
        QVERIFY(clickUntilServiceSaw(startTrial, "POST /app/register"));
        verifyConnected("connected-again");
        killApp();
        // The engine and the switched proxy stay as they are until the next start.
        QVERIFY(engineRunning());
        QCOMPARE(regValue("ProxyEnable"), std::optional<QString>("0x1"));
        startApp();
        verifyConnected("adopted");
        disconnectAndVerifyRestored();
        screenshot("adopted-disconnected");
    }

    // An engine of ours that no pid file names any more (the file lost) is found by its
    // executable's path and ended by the next start, so it does not run on unseen, nor
    // beside the engine of the next connect.
    void strayEngineIsEndedByTheNextStart() {
        QVERIFY(clickUntilServiceSaw(connectButton, "GET /app/xray"));
        verifyConnected("stray-connected");
        killApp();
        QVERIFY(QFile::remove(appData() + "/core.pid"));
        startApp();
        // Nothing names the engine now: the start-up ends it by its executable's path and
        // puts the user's proxy back.
        QVERIFY(QTest::qWaitFor([&] { return regValue("ProxyEnable") == "0x0"; }, 60000));
        QVERIFY(QTest::qWaitFor([&] { return enginesRunning() == 0; }, 15000));
        screenshot("stray-ended");
        QVERIFY(clickUntilServiceSaw(connectButton, "GET /app/xray"));
        verifyConnected("stray-replaced");
        QCOMPARE(enginesRunning(), 1);
        disconnectAndVerifyRestored();
    }

    // An earlier run left our proxy on and its saved file cut short: the start-up switches
    // our proxy off, sets the file aside and says so (the picture shows the notice).
    void damagedSavedFileIsToldAtStartUp() {
        killApp();
        QVERIFY(regImport({"\"ProxyServer\"=\"127.0.0.1:9\"",
                           "\"ProxyOverride\"=\"<local>;localhost;127.*;10.*;192.168.*;172.16.*;"
                           "172.17.*;172.18.*;172.19.*;172.20.*;172.21.*;172.22.*;172.23.*;172.24.*;"
                           "172.25.*;172.26.*;172.27.*;172.28.*;172.29.*;172.30.*;172.31.*\"",
                           "\"ProxyEnable\"=dword:00000001"}));
        {
            QFile saved(appData() + "/proxy-prev.json");
            QVERIFY(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
            saved.write("{\"ProxyEnable\":");
        }
        startApp();
        QVERIFY(QTest::qWaitFor(
            [&] { return QFile::exists(appData() + "/proxy-prev.damaged.json"); }, 60000));
        QVERIFY(QTest::qWaitFor([&] { return regValue("ProxyEnable") == "0x0"; }, 30000));
        QTest::qWait(1500);
        screenshot("damaged-file-told");
        QVERIFY(!QFile::exists(appData() + "/proxy-prev.json"));
    }

    // The engine's view is a child of the host's window: it follows the window's size.
    void viewFollowsTheWindowSize() {
        const QString id = run("xdotool", {"search", "--onlyvisible", "--name", "^Тамрик$"})
                               .text.section('\n', 0, 0)
                               .trimmed();
        QVERIFY(!id.isEmpty());
        run("xdotool", {"windowsize", id, "620", "700"});
        QVERIFY(QTest::qWaitFor([&] { return window().width() == 620; }, 10000));
        QTest::qWait(1500);
        const QImage shown = screenshot("resized");
        QCOMPARE(shown.width(), 620);
        // The screen's background reaches the new far corner: no part of the window is
        // left undrawn.
        const QRgb corner = shown.pixel(shown.width() - 4, shown.height() - 4);
        QVERIFY2(qAbs(qRed(corner) - 0xf4) < 12 && qAbs(qGreen(corner) - 0xf6) < 12,
                 qPrintable(QString::number(corner, 16)));
    }

    // The connect button's power sign at each display scale, drawn by the renderer the
    // folder chose: the window grows with the scale, and the sign's bar and circle are
    // there in the button's colour (its pictures are to be looked at too).
    void powerSignAtEveryScale_data() {
        QTest::addColumn<int>("dpi");
        for (int dpi : {96, 120, 144, 192})
            QTest::addRow("%d dpi", dpi) << dpi;
    }
    void powerSignAtEveryScale() {
        QFETCH(int, dpi);
        killApp();
        QVERIFY(setDpi(dpi));
        restartWine();
        startApp();
        const qreal scale = dpi / 96.0;
        QTest::qWait(3000); // the home screen after the start-up's reads
        const QImage shown = screenshot(QStringLiteral("power-sign-%1dpi").arg(dpi));
        QVERIFY2(shown.width() >= int(440 * scale), qPrintable(QString::number(shown.width())));
        // Around the button's centre, inside its ring: the sign's pixels in the "off" grey.
        const QPoint centre = (QPointF(connectButton) * scale).toPoint();
        const QRgb grey = qRgb(0x6b, 0x76, 0x84);
        const auto inkAt = [&](QPointF offset) {
            const QPoint at = centre + (offset * scale).toPoint();
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const QRgb p = shown.pixel(at + QPoint(dx, dy));
                    if (qAbs(qRed(p) - qRed(grey)) < 40 && qAbs(qGreen(p) - qGreen(grey)) < 40 &&
                        qAbs(qBlue(p) - qBlue(grey)) < 40)
                        return true;
                }
            return false;
        };
        // The sign is 84 px, its circle of radius 32 about (0, 4) from the button's centre,
        // the bar from 36 px above the centre down to it.
        for (const QPointF& p : {QPointF(0, -24), QPointF(0, 36), QPointF(-32, 4), QPointF(32, 4),
                                 QPointF(-22.6, 26.6), QPointF(22.6, 26.6)})
            QVERIFY2(inkAt(p), qPrintable(QStringLiteral("%1 dpi: no sign at (%2, %3)")
                                              .arg(dpi)
                                              .arg(p.x())
                                              .arg(p.y())));
    }

    // The companion beside the window. The tray icon follows the tunnel: a grey ring off,
    // a green disc on.
    void trayIconFollowsTheTunnel() {
        killApp();
        QVERIFY(setDpi(96));
        // The user's own proxy again (the damaged file's step left ours switched off).
        QVERIFY(putOwnProxy());
        restartWine();
        startApp();
        QTest::qWait(3000);
        QVERIFY2(QTest::qWaitFor([&] { return trayIcon().isValid(); }, 30000), "no tray icon");
        const QImage off = screenshotOf("tray-off", trayIcon());
        QVERIFY2(pixelsNear(off, tamrik::palette::secondary) > 3, "no grey ring");
        QCOMPARE(pixelsNear(off, tamrik::palette::green), 0);
        QVERIFY(clickUntilServiceSaw(connectButton, "GET /app/xray"));
        verifyConnected("tray-connected");
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitFor(
            [&] { return pixelsNear(screenshotOf("tray-on", trayIcon()), tamrik::palette::green) > 10; },
            10000));
    }

    // The tray's menu as Wine draws a native popup; its switch writes the per-user Run key
    // through Wine's own reg.exe (a start that way opens in the tray), and takes it away.
    void trayMenuSwitchesTheStartWithTheSystem() {
        const QString entry =
            "\"" + QString("Z:" + product + "/tamrik.exe").replace('/', '\\') + "\" --tray";
        QVERIFY(!regValue("Tamrik", runKey));
        for (const bool on : {true, false}) {
            const QRect menu = openTrayMenu();
            QVERIFY2(menu.isValid(), "the tray's menu did not open");
            screenshotOf(on ? "tray-menu" : "tray-menu-autostart-on",
                         menu.united(trayIcon()).adjusted(-4, -4, 4, 4));
            pointAndClick(menuRow(menu, 2), "1");
            QVERIFY2(QTest::qWaitFor([&] { return regValue("Tamrik", runKey).has_value() == on; },
                                     30000),
                     on ? "no Run key written" : "the Run key stays");
            if (on)
                QCOMPARE(regValue("Tamrik", runKey).value_or("(none)"), entry);
        }
    }

    // The caption's close button while connected: the window goes, the app stays (the
    // engine and the proxy with it) and its balloon says where; a click on the icon
    // brings the window back; a second close says nothing more.
    void closeWhileConnectedHidesToTheTray() {
        QVERIFY(windowTool("close").code == 0);
        QVERIFY(QTest::qWaitFor([&] { return windowState() == "hidden"; }, 20000));
        verifyBalloon("balloon-hidden");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(app->state(), QProcess::Running);
        QVERIFY(engineRunning());
        QCOMPARE(regValue("ProxyEnable"), std::optional<QString>("0x1"));
        pointAndClick(trayIcon().center(), "1");
        QVERIFY(QTest::qWaitFor([&] { return windowState() == "visible"; }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return window().isValid(); }, 20000));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return pixelsNear(screenshot("shown-from-tray"), tamrik::palette::green) > 400;
                     },
                     20000),
                 "the window came back undrawn");
        QVERIFY(windowTool("close").code == 0);
        QVERIFY(QTest::qWaitFor([&] { return windowState() == "hidden"; }, 20000));
        QTest::qWait(3000);
        QVERIFY2(unnamedWindows("explorer.exe").isEmpty(), "a second balloon for the same close");
    }

    // The engine ends while the window is hidden (as in a crash): the app's poll puts the
    // user's proxy back and its balloon says protection dropped.
    void engineEndedWhileHiddenPutsTheProxyBack() {
        QElapsedTimer since;
        QVERIFY(run(wine, {tools + "/taskkill.exe", "/F", "/IM", "xray.exe"}).code == 0);
        since.start();
        QVERIFY(QTest::qWaitFor([&] { return regValue("ProxyEnable") == "0x0"; }, 30000));
        qInfo("the user's proxy was back within %lld ms of the engine's end (each look at the "
              "registry is a reg export under Wine)",
              since.elapsed());
        verifyRestored();
        if (QTest::currentTestFailed())
            return;
        verifyBalloon("balloon-dropped");
        QCOMPARE(app->state(), QProcess::Running);
        QCOMPARE(windowState(), "hidden");
    }

    // A second start while the first runs hidden: the first window comes forward, the
    // second start ends with 0 and the first run goes on alone.
    void laterStartBringsTheHiddenWindowForward() {
        QProcess second;
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(tools);
        second.start(wine, {product + "/tamrik.exe"});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(QTest::qWaitFor([&] { return window().isValid(); }, 20000));
        QCOMPARE(windowState(), "visible");
        QCOMPARE(app->state(), QProcess::Running);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QImage shown = screenshot("brought-forward");
                         return pixelsNear(shown, qRgb(0xf4, 0xf6, 0xf5)) >
                                shown.width() * shown.height() / 16;
                     },
                     20000),
                 "the window came forward undrawn");
    }

    // "Выход" in the tray's menu ends the app with 0.
    void quitFromTheTrayMenu() {
        const QRect menu = openTrayMenu();
        QVERIFY2(menu.isValid(), "the tray's menu did not open");
        pointAndClick(menuRow(menu, 3), "1");
        QVERIFY(app->waitForFinished(30000));
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);
        delete app;
        app = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return !trayIcon().isValid(); }, 20000));
    }
};

QTEST_GUILESS_MAIN(TestWindowsJourney)
#include "test_windows_journey.moc"
