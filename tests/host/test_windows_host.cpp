// The Windows host under Wine, against the engine stand-in: placement by DPI, the
// arguments, the title-bar theme, the first-frame reveal, a missing module, and the
// checks built into the executable. One Wine prefix serves every case.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sets up a product folder in a temporary directory, starts tamrik.exe from it under Wine and
// judges a run by its exit code, its error output and the lines it recorded. initTestCase has to
// succeed first, since it copies the binaries and prepares the environment and prefix that the
// later processes use. A case then changes the registry, the arguments or a variable, calls host()
// and examines the returned Run. The registry and env carry over from one case to the next, so a
// case that depends on a setting makes it itself.
const QString wine = QStringLiteral(TAMRIK_WINE);
const QString wineserver = QStringLiteral(TAMRIK_WINESERVER);
const QString personalize =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");

// The result of one finished run. A hung run keeps the exit code -1, which matches neither the 0
// nor the 1 that the cases expect; a record file that cannot be opened leaves the list empty.
struct Run {
    int exitCode = -1;
    QStringList record;
    QString err;
};

} // namespace

class TestWindowsHost : public QObject {
    Q_OBJECT

    QTemporaryDir root;
    QString product;
    QProcessEnvironment env;

    // The test object is the parent, so a process is still freed at the end when a failed check
    // returns before its delete.
    QProcess* process(const QString& program, const QStringList& args) {
        auto* p = new QProcess(this);
        p->setProgram(program);
        p->setArguments(args);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(root.path()); // away from the product: paths are the exe's
        return p;
    }

    bool runQuietly(const QString& program, const QStringList& args, int timeoutMs = 120000) {
        QProcess* p = process(program, args);
        p->start();
        // The order matters: the exit code means something only after the process has finished,
        // and finished normally. A program that cannot start or runs out of time also counts as
        // failed.
        const bool ok = p->waitForFinished(timeoutMs) && p->exitStatus() == QProcess::NormalExit &&
                        p->exitCode() == 0;
        if (!ok)
            qWarning() << program << args << p->readAllStandardError();
        // Deleting a QProcess that is still running kills it, so a timed-out program is not left
        // behind.
        delete p;
        return ok;
    }

    bool reg(const QStringList& args) { return runQuietly(wine, QStringList{"reg"} + args); }

    // The Wine server reads the DPI only when it starts.
    bool setDpi(int dpi) {
        // Stores the value, tells the server to stop, then waits until it is gone. Without the
        // wait the next program could still join the old server and see the old DPI. A failed step
        // skips the rest.
        return reg({"add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                    "/d", QString::number(dpi), "/f"}) &&
               runQuietly(wineserver, {"-k"}) && runQuietly(wineserver, {"-w"});
    }

    Run host(const QStringList& args = {}) {
        const QString recordFile = root.filePath("record.txt");
        // Otherwise a run that writes nothing would be judged by the lines of the run before it.
        QFile::remove(recordFile);
        QProcess* p = process(wine, QStringList{product + "/tamrik.exe"} + args);
        // A copy, so that the record variable does not reach the other programs started with env.
        QProcessEnvironment e = env;
        e.insert("TAMRIK_TEST_RECORD", recordFile);
        p->setProcessEnvironment(e);
        p->start();
        Run run;
        if (!p->waitForFinished(120000)) {
            // kill() only asks for the end; the second wait makes sure of it before the object is
            // deleted.
            p->kill();
            p->waitForFinished();
            run.err = "hung";
        } else {
            run.exitCode = p->exitCode();
            run.err = QString::fromUtf8(p->readAllStandardError());
        }
        delete p;
        QFile f(recordFile);
        if (f.open(QIODevice::ReadOnly))
            run.record = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        return run;
    }

    // A run that reached its first frame: shown only then, normally, and closed with 0.
    void verifyShownOnFirstFrame(const Run& run) {
        QCOMPARE(run.exitCode, 0);
        // A missing line gives -1, which is ruled out before drawn + 1 is used; otherwise the
        // record's first line would be taken for the one after the frame.
        const qsizetype drawn = run.record.indexOf("frame drawn, window visible no");
        QVERIFY2(drawn >= 0, qPrintable(run.record.join('\n')));
        // The very next line is wanted, so nothing may be recorded between the drawing and the
        // reveal. value() gives an empty string past the end.
        QCOMPARE(run.record.value(drawn + 1), "after callback, window visible yes");
        QVERIFY(run.record.contains("title Тамрик class RUNNER_WIN32_WINDOW"));
        QVERIFY(run.record.contains("content fills client yes"));
        QVERIFY(run.record.contains("registrar url_launcher"));
        QVERIFY(run.record.contains("plug-in handler set"));
        // While running: fonts reach the engine, a scale change takes the suggested place.
        QVERIFY(run.record.contains("fonts reloaded"));
        // The place is the same whatever DPI the run started with: 690 by 1230 is 460 by 820 at
        // 150 %.
        QVERIFY(run.record.contains("after dpi change window 100 50 690 1230"));
        QVERIFY(run.record.contains("after dpi change content fills client yes"));
        QCOMPARE(run.record.last(), "controller destroyed");
    }

private slots:
    void initTestCase() {
        product = root.filePath("product");
        QVERIFY(QDir().mkpath(product + "/data"));
        const QString built = QStringLiteral(TAMRIK_WINDOWS_DIR);
        const QStringList files = {"tamrik.exe", "url_launcher_plugin.dll",
                                   "test-engine/tamrik_engine.dll", "test-dwmapi/dwmapi.dll",
                                   "tests/tamrik_host_checks.exe",
                                   "tests/tamrik_test_idle.exe"};
        // section('/', -1) drops the build subfolder, so "test-engine/tamrik_engine.dll" lands
        // beside tamrik.exe, where Windows looks for its DLLs first.
        for (const QString& file : files)
            QVERIFY2(QFile::copy(built + "/" + file, product + "/" + file.section('/', -1)),
                     qPrintable(file));
        // An empty file is enough here: the runs reach their first frame with it, and
        // missingModuleEndsWithoutWindow only takes it away.
        QFile module(product + "/data/app.so");
        QVERIFY(module.open(QIODevice::WriteOnly));
        module.close();

        env = QProcessEnvironment::systemEnvironment();
        // The prefix lies inside root, so the user's own Wine settings stay untouched and
        // everything goes with the temporary directory.
        env.insert("WINEPREFIX", root.filePath("prefix"));
        env.insert("WINEDEBUG", "-all");
        // Our dwmapi.dll beside the executable first; no browser or runtime installers.
        env.insert("WINEDLLOVERRIDES", "dwmapi=n,b;mscoree=;mshtml=");
        env.insert("HOME", root.path());
        // Creating the prefix is slower than an ordinary run, so it gets twice the usual time.
        QVERIFY(runQuietly(wine, {"wineboot", "-i"}, 240000));
    }

    // The server is stopped before root is destroyed, so that it does not keep working in a prefix
    // that is being removed.
    void cleanupTestCase() { runQuietly(wineserver, {"-k"}); }

    void checksBuiltIntoTheExecutable() {
        // The checks hand this path to Windows calls; Wine's Z: drive stands for the root of the
        // Unix file system.
        QProcess* p = process(wine, {product + "/tamrik_host_checks.exe",
                                     "Z:" + QDir::toNativeSeparators(product + "/tamrik.exe")});
        p->start();
        QVERIFY(p->waitForFinished(120000));
        const QByteArray out = p->readAllStandardOutput();
        // The program's output serves as the message, so a failure shows its FAIL lines.
        QVERIFY2(p->exitCode() == 0, out.constData());
        QVERIFY(out.contains("0 failures"));
        delete p;
    }

    void placementFollowsDpi_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("window");
        QTest::newRow("100 %") << 96 << "window 10 10 460 820";
        // Sizes and offsets are scaled by dpi / 96 and the fraction is dropped: at 120 the offset
        // 10 becomes 12.5, so 12, while 460 by 820 becomes 575 by 1025. At 168 the offset 17.5
        // becomes 17.
        QTest::newRow("125 %") << 120 << "window 12 12 575 1025";
        QTest::newRow("150 %") << 144 << "window 15 15 690 1230";
        QTest::newRow("175 %") << 168 << "window 17 17 805 1435";
    }
    void placementFollowsDpi() {
        QFETCH(int, dpi);
        QFETCH(QString, window);
        QVERIFY(setDpi(dpi));
        const Run run = host();
        QVERIFY(run.record.contains(QStringLiteral("dpi %1").arg(dpi)));
        QVERIFY2(run.record.contains(window), qPrintable(run.record.join('\n')));
        verifyShownOnFirstFrame(run);
    }

    void projectAndArgumentsReachTheEngine() {
        // The last placement row leaves the prefix at 168.
        QVERIFY(setDpi(96));
        // A space, an empty argument and Cyrillic letters each have to survive the command line.
        // The count of 4 includes the empty one and leaves out the program's name.
        const Run run = host({"a", "b c", "", "Тамрик"});
        verifyShownOnFirstFrame(run);
        const QStringList expected = {"assets data\\assets",
                                      "icu data\\icudtl.dat",
                                      "module data\\app.so",
                                      "entry []",
                                      "argc 4",
                                      "arg [a]",
                                      "arg [b c]",
                                      "arg []",
                                      "arg [Тамрик]"};
        // Compared as one slice, so the order counts and no other line may come in between.
        const qsizetype from = run.record.indexOf("assets data\\assets");
        QCOMPARE(run.record.mid(from, expected.size()), expected);
    }

    void titleBarFollowsAppMode_data() {
        QTest::addColumn<QString>("light");
        QTest::addColumn<QStringList>("calls");
        // At creation, and again when the system's colours change while it runs.
        const QString dark = "dwm attribute 20 size 4 value 1";
        const QString light = "dwm attribute 20 size 4 value 0";
        // The two values are opposites: AppsUseLightTheme 0 is expected as attribute value 1, and
        // 1 as 0. Without the setting no call is made at all.
        QTest::newRow("dark apps") << "0" << QStringList{dark, dark};
        QTest::newRow("light apps") << "1" << QStringList{light, light};
        QTest::newRow("not set") << "" << QStringList{};
    }
    void titleBarFollowsAppMode() {
        QFETCH(QString, light);
        QFETCH(QStringList, calls);
        // The result is ignored because reg delete fails when the value is not there, as when this
        // row is run alone.
        if (light.isEmpty())
            runQuietly(wine, {"reg", "delete", personalize, "/v", "AppsUseLightTheme", "/f"});
        else
            QVERIFY(reg({"add", personalize, "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d",
                         light, "/f"}));
        const Run run = host();
        verifyShownOnFirstFrame(run);
        // The whole filtered list is compared, so a missing or an extra call fails too.
        QCOMPARE(run.record.filter("dwm "), calls);
    }

    // A start for the tray: the first frame shows nothing; the window stays hidden.
    void startForTheTrayStaysHidden() {
        QVERIFY(setDpi(96));
        const Run run = host({"--tray"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.record.contains("after callback, window visible no"),
                 qPrintable(run.record.join('\n')));
        // verifyShownOnFirstFrame does not fit here, as it expects a visible window.
        QCOMPARE(run.record.filter("next-frame"), QStringList());
    }

    // The close button while the module keeps running: the window hides and the run goes
    // on; the module's quit then ends it as a close does.
    void closeKeptHidesThenQuitEnds() {
        env.insert("TAMRIK_TEST_CLOSE", "hide-quit");
        const Run run = host();
        // Removed before the first check, since a failed check leaves the method and the variable
        // would then steer the following cases.
        env.remove("TAMRIK_TEST_CLOSE");
        QCOMPARE(run.exitCode, 0);
        const qsizetype asked = run.record.indexOf("close requested");
        QVERIFY2(asked >= 0, qPrintable(run.record.join('\n')));
        QCOMPARE(run.record.value(asked + 1), "close kept, window visible no");
        QCOMPARE(run.record.last(), "controller destroyed");
    }

    // A second start while the first runs hidden: the first window comes forward, the
    // second ends at once without loading the engine.
    void laterStartBringsTheFirstForward() {
        // A record of its own, because host() deletes and rewrites record.txt for the second
        // start.
        const QString firstRecord = root.filePath("first.txt");
        QFile::remove(firstRecord);
        QProcess* first = process(wine, {product + "/tamrik.exe"});
        QProcessEnvironment e = env;
        e.insert("TAMRIK_TEST_RECORD", firstRecord);
        e.insert("TAMRIK_TEST_CLOSE", "hide");
        first->setProcessEnvironment(e);
        first->start();
        // Reads the file afresh on each call, as the first process goes on writing while the wait
        // below polls it.
        auto record = [&] {
            QFile f(firstRecord);
            return f.open(QIODevice::ReadOnly)
                       ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                       : QStringList();
        };
        // The second start must not come earlier: only now is there a hidden window to bring
        // forward.
        QTRY_VERIFY_WITH_TIMEOUT(record().contains("close kept, window visible no"), 120000);

        const Run second = host();
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(second.record.filter("controller").isEmpty(), qPrintable(second.record.join('\n')));

        // Nothing here closes the first process; it has to end by itself once it was brought
        // forward. Its record is read after that, when it is complete.
        QVERIFY(first->waitForFinished(60000));
        QCOMPARE(first->exitCode(), 0);
        QVERIFY2(record().contains("brought forward, window visible yes"),
                 qPrintable(record().join('\n')));
        delete first;
    }

    void missingModuleEndsWithoutWindow() {
        QVERIFY(QFile::rename(product + "/data/app.so", product + "/data/app.so.away"));
        const Run run = host();
        // Put back before any check can leave the method, since the other runs need the module.
        QFile::rename(product + "/data/app.so.away", product + "/data/app.so");
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.record.contains("no module"));
        QCOMPARE(run.record.filter("frame drawn"), QStringList());
        QCOMPARE(run.record.filter("next-frame"), QStringList());
        QVERIFY2(run.err.contains("Failed to create view controller."), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestWindowsHost)
#include "test_windows_host.moc"
