// The installed folder on Linux: tamrik starts, keeps its window hidden until the
// module's root view has drawn a frame, hands its arguments to the module, and without
// the module ends with exit code 1 and one line on standard error.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QProcessEnvironment runEnvironment(const QString& home, bool trace) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/share");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    if (trace)
        env.insert("TAMRIK_TRACE", "1");
    else
        env.remove("TAMRIK_TRACE");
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
    }

    void startsHiddenAndShowsOnFirstFrame() {
        QProcess* p = start(folder, {"a", "b c"}, true);
        QVERIFY(p->waitForStarted());
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += p->readAllStandardError()).contains("host: window shown"),
                                 60000);
        const QString log = QString::fromUtf8(err);
        // 460 x 820 logical at (10, 10), in physical pixels of the screen's scale.
        const double scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble();
        const QString placed = QStringLiteral("host: window %1x%2 at %3,%4 hidden")
                                   .arg(int(460 * scale))
                                   .arg(int(820 * scale))
                                   .arg(int(10 * scale))
                                   .arg(int(10 * scale));
        const QStringList order = {placed, "module: arguments [a] [b c]",
                                   "engine: first frame drawn", "host: window shown"};
        qsizetype at = 0;
        for (const QString& step : order) {
            const qsizetype next = log.indexOf(step, at);
            QVERIFY2(next >= 0, qPrintable("missing or out of order: " + step + "\n" + log));
            at = next + step.size();
        }
        QCOMPARE(log.count("host: window shown"), 1);

        // On a real display the window is on screen, under its caption.
        if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
            QProcess info;
            info.start("xwininfo", {"-name", "Тамрик"});
            QVERIFY(info.waitForFinished(10000));
            QVERIFY2(info.readAllStandardOutput().contains("Map State: IsViewable"),
                     info.readAllStandardError().constData());
        }
        QCOMPARE(p->state(), QProcess::Running);
        p->terminate();
        QVERIFY(p->waitForFinished(20000));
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
        QVERIFY2(!err.contains("window shown") && !err.contains("module:"), err.constData());
        QFile::remove(elsewhere + "/data/app.so");
    }
};

QTEST_GUILESS_MAIN(TestRunner)
#include "test_runner.moc"
