// The engine layer over Qt Quick with a probe module: paths from the executable's
// folder, registration before the entry, the entry by name with the host's arguments and
// the modules' import path already set, a controller refused for a module that cannot
// run, a one-shot next-frame callback on a hidden view, and plug-ins reached by name from
// the module.
#include "engine_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

namespace {

const char* const probePath = "probe/probe_module.so"; // beside the test executable

struct Probe {
    QLibrary library{QCoreApplication::applicationDirPath() + "/" + probePath};
    QByteArray events() {
        auto fn = reinterpret_cast<const char* (*)()>(library.resolve("probe_events"));
        return fn ? QByteArray(fn()) : QByteArray("(no probe)");
    }
    void clear() {
        if (auto fn = reinterpret_cast<void (*)()>(library.resolve("probe_clear")))
            fn();
    }
    bool callPlugin(const char* plugin, const char* method, const char* arg) {
        auto fn = reinterpret_cast<bool (*)(const char*, const char*, const char*)>(
            library.resolve("probe_call_plugin"));
        return fn && fn(plugin, method, arg);
    }
};

TamrikViewControllerRef controllerFor(const char* module, const char* entry,
                                      std::vector<const char*> args = {}) {
    TamrikEngineProject project{};
    project.struct_size = sizeof project;
    project.assets_path = "data/assets";
    project.icu_data_path = "data/icudtl.dat";
    project.module_path = module;
    project.entry_name = entry;
    project.entry_argc = int(args.size());
    project.entry_argv = args.data();
    TamrikEngineRef engine = TamrikEngineCreate(&project);
    return engine ? TamrikViewControllerCreate(460, 820, engine) : nullptr;
}

} // namespace

class TestEngineLayer : public QObject {
    Q_OBJECT

    QTemporaryDir elsewhere;
    Probe probe;

private slots:
    void initTestCase() {
        // Relative paths must not depend on the working folder.
        QVERIFY(QDir::setCurrent(elsewhere.path()));
    }

    void entryRunsAfterRegistrationWithTheArguments() {
        probe.clear();
        TamrikViewControllerRef controller = controllerFor(probePath, "", {"a", "b c", ""});
        QVERIFY(controller);
        // The modules' resource path is among the import paths before the entry runs: the
        // module must not change them while Qt's loader thread reads the controls ahead.
        QCOMPARE(probe.events(),
                 QByteArray("register view yes | main [a] [b c] [] | imports qrc:/qt/qml"));
        QVERIFY(TamrikViewGetNativeWindow(TamrikViewControllerGetView(controller)) != 0);
        TamrikViewControllerDestroy(controller);
    }

    void moduleThatCannotRunGetsNoController_data() {
        QTest::addColumn<QByteArray>("module");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("ran");
        QTest::newRow("no such file")
            << QByteArray("probe/absent.so") << QByteArray("") << QByteArray("");
        QTest::newRow("not a library") << QByteArray("probe") << QByteArray("") << QByteArray("");
        QTest::newRow("no such entry")
            << QByteArray(probePath) << QByteArray("probe_absent") << QByteArray("");
        QTest::newRow("entry fails") << QByteArray(probePath) << QByteArray("probe_failing_entry")
                                     << QByteArray("register view yes | failing entry");
        QTest::newRow("view does not load")
            << QByteArray(probePath) << QByteArray("probe_broken_view")
            << QByteArray("register view yes | broken view");
    }
    void moduleThatCannotRunGetsNoController() {
        QFETCH(QByteArray, module);
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, ran);
        probe.clear();
        QVERIFY(!controllerFor(module.constData(), entry.constData()));
        if (!ran.isEmpty())
            QCOMPARE(probe.events(), ran);
    }

    void nextFrameCallbackRunsOnceWhileHidden() {
        TamrikViewControllerRef controller = controllerFor(probePath, "");
        QVERIFY(controller);
        TamrikEngineRef engine = TamrikViewControllerGetEngine(controller);
        int calls = 0;
        TamrikEngineSetNextFrameCallback(
            engine, [](void* n) { ++*static_cast<int*>(n); }, &calls);
        TamrikViewControllerForceRedraw(controller);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
        TamrikViewControllerForceRedraw(controller);
        QTest::qWait(300);
        QCOMPARE(calls, 1);
        TamrikViewControllerDestroy(controller);
    }

    void pluginsAreReachedByName() {
        TamrikViewControllerRef controller = controllerFor(probePath, "");
        QVERIFY(controller);
        // Before the host registers the plug-in, the module's call finds nothing.
        QVERIFY(!probe.callPlugin("url_launcher", "launch", "https://svc.example/"));
        static std::string got;
        got.clear();
        TamrikRegistrarSetHandler(
            TamrikEngineGetRegistrarForPlugin(TamrikViewControllerGetEngine(controller),
                                              "url_launcher"),
            [](void*, const char* method, const char* arg) {
                got = std::string(method) + " " + arg;
                return true;
            },
            nullptr);
        QVERIFY(probe.callPlugin("url_launcher", "launch", "https://svc.example/"));
        QCOMPARE(QByteArray::fromStdString(got), QByteArray("launch https://svc.example/"));
        QVERIFY(!probe.callPlugin("other", "launch", "https://svc.example/"));
        TamrikViewControllerDestroy(controller);
    }
};

// The engine makes the application object, as it does for the host.
int main(int argc, char** argv) {
    TamrikEngineInitPlatform();
    TestEngineLayer test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_engine_layer.moc"
