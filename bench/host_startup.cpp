// host-startup: how long tamrik takes from its start until its window is shown on the
// module's first frame (offscreen), against a start of the same runner whose engine finds
// no module and gives up (the process, Qt and the engine layer without the app), in the
// same run. Medians of several runs.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 9;

QProcessEnvironment environment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/share");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/run/no-bus");
    env.insert("QT_LOGGING_RULES", "tamrik.*.debug=true");
    return env;
}

// Milliseconds until the window is shown, or until the process ends when it never is.
double once(const QString& folder, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.setReadChannel(QProcess::StandardError);
    p.start(folder + "/tamrik", {});
    QByteArray err;
    while (p.waitForReadyRead(30000) || p.state() == QProcess::Running) {
        err += p.readAllStandardError();
        if (err.contains("tamrik.host: window shown"))
            break;
        if (p.state() != QProcess::Running)
            break;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    p.kill();
    p.waitForFinished();
    return ms;
}

double median(const QString& folder, const QProcessEnvironment& env) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i)
        t.push_back(once(folder, env));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString home = tmp.filePath("home");
    QDir().mkpath(home + "/run");
    QFile::setPermissions(home + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString built = QStringLiteral(TAMRIK_BUILD_DIR);
    const QString bare = tmp.filePath("bare");
    QDir().mkpath(bare);
    for (const char* f : {"tamrik", "libtamrik_engine.so", "libtamrik_url_launcher.so"})
        QFile::copy(built + "/" + f, bare + "/" + f);

    const QProcessEnvironment env = environment(home);
    once(built, env); // warm the file cache
    const double baseline = median(bare, env);
    const double shown = median(built, env);
    std::printf("host-startup first frame: %.0f ms, %.2f x a start without the module "
                "(%.0f ms) (target: below 3 x)\n",
                shown, shown / baseline, baseline);
    return 0;
}
